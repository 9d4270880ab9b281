// The texts of the program itself on standard error; the messages of the error codes are the
// library's (kalk::ErrorMessage).
#pragma once

#include <string_view>

namespace Cli {

// Standard input could not be read; the system's reason follows.
inline constexpr std::string_view ReadFailedMessage = "kalk: chyba pri cteni vstupu: ";
// Standard output could not be written; the system's reason follows.
inline constexpr std::string_view WriteFailedMessage = "kalk: chyba pri zapisu na standardni vystup: ";

}  // namespace Cli
