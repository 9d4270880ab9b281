// One line of kalk: an expression, an assignment NAME = EXPRESSION, or NAME = to delete.
#pragma once

#include <string_view>

#include "cli/report.h"

namespace Cli {

using namespace kalk;

// Runs one line on the engine: evaluates it, or creates, changes or deletes the variable, and
// puts a successful result into ANS. The store's message, if one is pending, comes with the
// result and is taken off the store. Error positions count in the whole line.
LineResult RunLine(std::string_view line);

}  // namespace Cli
