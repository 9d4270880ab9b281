// The classes of the bytes that the engine's readers test, in one table, so that a test on a
// byte is one load and one bit test; and the one upper-casing of names. Used by the number
// reading and the tokens of NumText, the evaluator's rules and operands, the store's names and
// the library's variable names.
#pragma once

#include <cstdint>

namespace kalk::NumText::Chars {

inline constexpr uint8_t WordEnd = 1;     // the 14 word delimiters: blank ! % ( ) * + , - / ; = \ ^
inline constexpr uint8_t TokenEnd = 2;    // the 13 token delimiters of ExtractToken: the same without "!"
inline constexpr uint8_t NumberPart = 4;  // a digit or "."
inline constexpr uint8_t NameStart = 8;   // a letter or "_"
inline constexpr uint8_t NamePart = 16;   // a letter, a digit or "_": what a variable's name goes on with

struct ClassTable {
  uint8_t Of[256];
};

constexpr ClassTable MakeClassTable() {
  ClassTable table{};
  for (const char* c = " %()*+,-/;=\\^"; *c != '\0'; ++c)
    table.Of[static_cast<uint8_t>(*c)] = WordEnd | TokenEnd;
  table.Of[static_cast<uint8_t>('!')] = WordEnd;
  for (int c = '0'; c <= '9'; ++c) table.Of[c] = NumberPart;
  table.Of[static_cast<uint8_t>('.')] = NumberPart;
  for (int c = '0'; c <= '9'; ++c) table.Of[c] |= NamePart;
  for (int c = 'A'; c <= 'Z'; ++c) table.Of[c] = table.Of[c + ('a' - 'A')] = NameStart | NamePart;
  table.Of[static_cast<uint8_t>('_')] = NameStart | NamePart;
  return table;
}

inline constexpr ClassTable Classes = MakeClassTable();

// Whether byte c (0..255) is of the class; NoChar is of none, and is tested before.
inline bool Is(uint8_t c, uint8_t charClass) { return (Classes.Of[c] & charClass) != 0; }

inline bool IsDigit(int c) { return static_cast<unsigned>(c - '0') <= 9u; }

// The byte with a..z turned into A..Z; every other byte, the codes 128 to 255 too, unchanged.
inline char Upper(uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c); }
inline char Upper(char c) { return Upper(static_cast<uint8_t>(c)); }

// The same tests on a char of a text.
inline bool Is(char c, uint8_t charClass) { return Is(static_cast<uint8_t>(c), charClass); }

}  // namespace kalk::NumText::Chars
