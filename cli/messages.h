// The Czech messages of kalk: one for each error code of the engine, and kalk's own codes,
// which follow the engine's table.
#pragma once

#include <cstdint>
#include <string_view>

namespace Cli {

// --- kalk's own error codes ---

inline constexpr uint8_t ErrBadVariableName = 29;  // the left side of "=" is no variable name
inline constexpr uint8_t ErrNameTooLong = 30;      // a variable name of more than 40 characters
inline constexpr uint8_t ErrFunctionName = 31;     // a built-in function's name used for a variable
inline constexpr uint8_t ErrNoSuchVariable = 32;   // deleting a variable that does not exist
inline constexpr uint8_t ErrNoMemory = 33;         // no memory for a line or a variable
inline constexpr uint8_t ErrAnsReserved = 34;      // assigning or deleting ANS, which holds the last result
inline constexpr uint8_t LastKalkErrorCode = 34;

// The longest variable name kalk accepts; the store keeps 40 characters of a name.
inline constexpr int MaxVariableName = 40;

// The message for an error code, in Czech without diacritics; a fixed text for a code
// without one.
std::string_view ErrorMessage(int code);

// --- the messages of the program itself, on standard error ---

// Standard input could not be read; the system's reason follows.
inline constexpr std::string_view ReadFailedMessage = "kalk: chyba pri cteni vstupu: ";
// Standard output could not be written; the system's reason follows.
inline constexpr std::string_view WriteFailedMessage = "kalk: chyba pri zapisu na standardni vystup: ";

}  // namespace Cli
