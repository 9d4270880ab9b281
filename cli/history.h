// The history of interactive sessions in a file of its own, one line of input a line: read
// when a session starts, each line appended as it is entered (so that a session that is
// killed loses nothing), and cut to its last MaxLines lines when the session ends. A history
// that cannot be read or written never stops a session: the first failure is reported once
// on standard error, and the file is left alone for the rest of the session.
//
// Only what is the user's own is used: the folder that holds the history's name, and the file
// itself after a link is followed, with the folder that holds that file, must belong to the
// user (the effective user id), and the file must be a regular file; anything else is refused
// as a failure. Appends and cuts of several sessions are kept apart by a lock on a file beside
// the history (its name with ".lock"), so that no session loses another's lines.
#pragma once

#include <cstddef>
#include <string_view>

#include "state_file.h"

namespace Cli::History {

// The lines the file keeps.
inline constexpr int MaxLines = 1000;

// Where the history lives.
using Place = StateFile::Place;

// The place that the environment gives: KALK_HISTORY when it is set (empty: no history),
// else $XDG_STATE_HOME/kalk/history for an absolute XDG_STATE_HOME, else
// $HOME/.local/state/kalk/history for an absolute HOME; no history without any of them. Null
// stands for unset.
Place Locate(const char* kalkHistory, const char* stateHome, const char* home);

// Uses the file at place from now on; a path that did not fit is reported at once.
void Open(const Place& place);

// Whether the file is in use: opened, and nothing has failed.
bool Active();

// Gives the file's last MaxLines lines to add, oldest first; lines longer than the session
// keeps are left out. Only the file's last MaxLines * (Session::LineBytes + 1) bytes are
// read. A missing file is an empty history.
using LineVisitor = void (*)(const char* line, void* context);
void Load(LineVisitor add, void* context);

// Adds a line at the file's end (created with mode 0600, and its folders with mode 0700 when
// they are kalk's own); a line longer than the session keeps is not added.
void Append(std::string_view line);

// Cuts the file to its last MaxLines lines: they are written to a new file in the file's own
// folder (through a link: the folder of the file it points to) that then replaces the old one,
// so that a failure on the way leaves the old file whole. The new file keeps the old one's
// group and permissions; when the group cannot be kept, only the owner's.
void Trim();

}  // namespace Cli::History
