// One line of kalk: an expression, an assignment NAME = EXPRESSION, or NAME = to delete.
#pragma once

#include <string_view>

#include "report.h"

namespace Cli {

// Starts the engine for the program: once, before the first line.
void StartEngine();
// Releases the engine's store at the program's end (the process would take it along, but a
// memory checker then finds it still held).
void StopEngine();

// Runs one line on the engine: evaluates it, or creates, changes or deletes the variable, and
// puts a successful result into ANS. The store's message, if one is pending, comes with the
// result and is taken off the store. Error positions count in the whole line.
LineResult RunLine(std::string_view line);

// A blank of kalk's own line syntax (blank lines, the name of an assignment, what follows its
// "="): a space or a tab. The expression text itself goes to the engine as typed. In every
// line "#" starts a comment to the line's end (kalk::LineWithoutComment): a line of blanks and
// a comment is blank, and a command or a help request is what stands before the comment.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether text holds nothing but blanks.
bool IsBlankLine(std::string_view text);

// text without the blanks at its start and its end.
std::string_view TrimBlanks(std::string_view text);

// --- kalk's commands ---

// Whether a line is one of kalk's commands: its first character other than a blank is ":",
// which starts no expression.
bool IsCommand(std::string_view line);
// The angle unit (kalk::AngleUnits) named by a word of kalk's: deg, rad or grad, in any case;
// -1 for any other word.
int AngleUnitNamed(std::string_view word);
// The language (of kalk's texts) named by a word of kalk's: cs or en, in any case; false for any
// other word.
bool LanguageNamed(std::string_view word, kalk::Language& language);
// Runs a command line: ":deg", ":rad" or ":grad" sets the engine's angle unit. Kind Value with
// Value the unit for a command that ran; Failed with error 39 at the command's word for one
// that is none.
LineResult RunCommand(std::string_view line);

}  // namespace Cli
