// kalk's help: the overview of the line language (shown by "?" and by --help), and the
// answers to the help requests of a session.
#pragma once

#include <string_view>

namespace Cli::Help {

// Where a help text goes, piece by piece.
using Put = void (*)(std::string_view text);

// Whether line is a help request: a line whose part before its comment has at most
// kalk::MaxExpressionLength bytes and "?" as its first character other than a blank, which
// starts no expression. Answer too reads the line without its comment.
bool IsRequest(std::string_view line);

// The answer to a help request: "?" the overview, "? NAME" what NAME means (a function, a
// variable or a constant; for an unknown name the nearest names), "?*" the constants and the
// variables. A bracket after NAME is allowed: "? SIN(" is "? SIN".
void Answer(std::string_view line, Put put);

// The overview: operators, numbers, degrees, ANS, assignments, the help requests, the keys of
// a session, and the functions grouped by kind.
void Overview(Put put);

}  // namespace Cli::Help
