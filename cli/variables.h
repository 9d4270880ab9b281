// The variables of interactive sessions, kept in a file of their own from one session to the
// next: restored when a session starts, and saved after each line that sets or deletes one,
// before its answer is shown, so that a session killed at any moment loses no change that it
// answered. Scripts and pipes neither read nor write the file.
//
// The file is one variable a line, readable and exact:
//   X = 4000:C90FDAA22168C235  # 3.14159265358979324
// the stored name, "=", the value's bits as kalk --json gives them (sign and biased exponent,
// a colon, the significand, in hex) and a comment with the value's display form, which is not
// read. Blank lines and comments are skipped, as in kalk's lines. A line that cannot be read
// is reported with its number and stays in the file as it is; the rest are restored.
//
// A save takes the file's lock (the same rules as the history's, cli/state_file.h), reads the
// file as it is then and writes a new one beside it that replaces it: every line as it was but
// those of the variables that this session changed since its last save, which are written anew
// in their place (or left out, when deleted), and the new ones at the end. So sessions that
// share the file lose none of each other's variables, and a crash or a full disk at any moment
// leaves the old file or the new one, never a half. The file must be a regular file of the
// user's own in a folder of the user's own; a link in its place is not followed. A file that
// cannot be read is never written: the session goes on without it, with one notice. A save
// that fails keeps the old file, is said once, and is tried again at the next change and at the
// session's end.
#pragma once

#include <string_view>

#include "state_file.h"

namespace Cli::Variables {

// The place that the environment gives: KALK_VARIABLES when it is set (empty: no file), else
// $XDG_STATE_HOME/kalk/variables, else $HOME/.local/state/kalk/variables (see
// StateFile::Locate). Null stands for unset.
StateFile::Place Locate(const char* kalkVariables, const char* stateHome, const char* home);

// Uses the file at place from now on; a path that did not fit is reported at once.
void Open(const StateFile::Place& place);

// Whether the file is in use: opened, and not refused.
bool Active();

// Restores the file's variables into the engine, and says how many on standard error, on one
// line; a missing file has none.
void Load();

// A line set or deleted the variable name (its stored name): the file is saved now.
void Changed(std::string_view name);

// At the session's end: the changes that could not be saved are tried once more, and said
// again when they still cannot be.
void Finish();

}  // namespace Cli::Variables
