// The reading half of NumText: unsigned decimal numbers, character counts and name tokens.
// The number's roundings run in integer arithmetic with the bits of the Real80 operations
// (numtext/soft_real80.h), so reading raises no floating-point flag.
#include <cstring>

#include "numtext/num_text.h"
#include "numtext/soft_real80.h"

namespace kalk::NumText {

namespace {

inline bool IsDigit(unsigned char c) { return static_cast<unsigned>(c - '0') <= 9u; }

struct DelimiterTable {
  bool Is[256];
  constexpr DelimiterTable() : Is() {
    for (char c : {' ', '%', '(', ')', '*', '+', ',', '-', '/', ';', '=', '\\', '^'})
      Is[static_cast<unsigned char>(c)] = true;
  }
};
constexpr DelimiterTable Delimiters;

}  // namespace

int16_t ParseNumber(std::string_view text, Real80& value) {
  value = 0;
  const size_t length = text.size() < 255 ? text.size() : 255;
  if (length == 0) return 1;  // nothing to read is refused at the first position
  const unsigned char* chars = reinterpret_cast<const unsigned char*>(text.data());

  // Digits, with every point after the first dropped; a refused byte (a blank or a tab too) is
  // reported at its place in the text without the dropped points. While the digits read as
  // one integer stay below 2^64 the accumulation a := a * 10 + digit is exact, so it runs in
  // an integer; from the digit where it would leave that range on, each step is rounded as
  // the Real80 operations round it.
  uint64_t integer = 0;
  size_t firstInexact = length;  // the digit that takes the integer past 2^64 - 1
  int afterPoint = 0;
  int droppedPoints = 0;
  bool seenPoint = false;
  int digits = 0;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = chars[i];
    if (IsDigit(c)) {
      afterPoint += seenPoint;
      if (++digits < 20) {  // 19 digits always fit
        integer = integer * 10 + (c - '0');
      } else if (firstInexact == length) {
        uint64_t next;
        if (__builtin_mul_overflow(integer, 10u, &next) || __builtin_add_overflow(next, c - '0', &next))
          firstInexact = i;
        else
          integer = next;
      }
    } else if (c == '.') {
      droppedPoints += seenPoint;
      seenPoint = true;
    } else {
      return static_cast<int16_t>(static_cast<int>(i) + 1 - droppedPoints);
    }
  }
  if (integer == 0 && firstInexact == length) return 0;  // 0 / 10^k is 0

  Soft::Real a = Soft::FromInteger(integer);  // nonzero: at least 10^18 when a digit follows
  const Soft::Real ten = Soft::FromInteger(10);
  for (size_t i = firstInexact; i < length; ++i) {
    const unsigned char c = chars[i];
    if (c == '.') continue;
    a = Soft::AddDigit(Soft::Multiply(a, ten), c - '0');
  }
  value = Soft::ToReal80(Soft::Scale(a, -afterPoint));
  return 0;
}

int16_t ParseNumber(const ShortText& text, Real80& value) { return ParseNumber(text.View(), value); }

uint8_t CountChar(char c, const ShortText& text) {
  int count = 0;
  for (int i = 0; i < text.Length; ++i) count += text.Chars[i] == c;
  return static_cast<uint8_t>(count);
}

ShortText ExtractToken(const ShortText& text) {
  int start = 0;
  while (start < text.Length && Delimiters.Is[static_cast<unsigned char>(text.Chars[start])]) ++start;
  int end = start;
  while (end < text.Length && !Delimiters.Is[static_cast<unsigned char>(text.Chars[end])]) ++end;
  ShortText token;
  token.Assign(text.Chars + start, static_cast<size_t>(end - start));
  return token;
}

}  // namespace kalk::NumText
