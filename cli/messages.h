// The texts of the program itself on standard error; the messages of the error codes are the
// library's (kalk::ErrorMessage).
#pragma once

#include <string_view>

namespace Cli {

// Standard input could not be read; the system's reason follows.
inline constexpr std::string_view ReadFailedMessage = "kalk: chyba pri cteni vstupu: ";
// Standard output could not be written; the system's reason follows.
inline constexpr std::string_view WriteFailedMessage = "kalk: chyba pri zapisu na standardni vystup: ";

// The history file could not be read or written; its path and the system's reason follow.
inline constexpr std::string_view HistoryReadFailedMessage =
    "kalk: historii nelze nacist, sezeni pokracuje bez ni: ";
inline constexpr std::string_view HistoryWriteFailedMessage =
    "kalk: historii nelze zapsat, sezeni pokracuje bez ni: ";

// The greeting's second line when an interactive session reads plain lines.
inline constexpr std::string_view LineEditingMissingMessage =
    "Upravy radku, historie a doplnovani klavesou Tab jsou vypnute: chybi knihovna libedit.\n";
inline constexpr std::string_view LineEditingNotBuiltMessage =
    "Upravy radku, historie a doplnovani klavesou Tab jsou vypnute: kalk je sestaven bez libedit.\n";

}  // namespace Cli
