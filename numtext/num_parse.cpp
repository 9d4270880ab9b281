// The reading half of NumText: unsigned decimal numbers, character counts and name tokens.
// The number's roundings run in integer arithmetic with the bits of the Real80 operations
// (numtext/soft_real80.h), so reading raises no floating-point flag.
#include <cstring>

#include "numtext/char_classes.h"
#include "numtext/num_text.h"
#include "numtext/soft_real80.h"

namespace kalk::NumText {

namespace {

using Chars::IsDigit;

constexpr uint64_t EveryByte(uint8_t b) { return 0x0101010101010101ULL * b; }

// The bytes of 8 characters, the first in the lowest byte.
inline uint64_t LoadEight(const unsigned char* p) {
  uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

// How many of the 8 characters, from the first, are digits. A byte counts as a digit when its
// high nibble is 3 and stays 3 with 6 added; a carry out of a byte of FA or more can only
// disturb the bytes after it, and it is no digit itself.
inline int LeadingDigits(uint64_t bytes) {
  const uint64_t high = EveryByte(0xF0);
  const uint64_t other =
      ((bytes & high) ^ EveryByte(0x30)) | (((bytes + EveryByte(0x06)) & high) ^ EveryByte(0x30));
  return other == 0 ? 8 : __builtin_ctzll(other) / 8;
}

// The number that the first count (1 to 8) of the characters make, digits all of them: the
// bytes after them are shifted out, and those before the most significant digit are zeros.
inline uint64_t DigitsValue(uint64_t bytes, int count) {
  uint64_t d = (bytes - EveryByte('0')) << (64 - 8 * count);  // a borrow only moves upwards, out
  d = d * 10 + (d >> 8);                                      // pairs, in every other byte
  d = (((d & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
       (((d >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
      32;
  return d;
}

constexpr uint64_t PowersOfTenBelow9[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// A run of digits from i on, 8 characters at a time, accumulated into integer while it stays
// below 2^64. i stops at the first character that is no digit (or the end), and false is
// returned with i on the first digit that would take the integer past 2^64 - 1, from which the
// reading must round.
inline bool AccumulateDigits(const unsigned char* chars, size_t length, size_t& i, uint64_t& integer) {
  while (i < length) {
    uint64_t bytes;
    int count;
    if (i + 8 <= length) {
      bytes = LoadEight(chars + i);
      count = LeadingDigits(bytes);
    } else if (length >= 8) {
      // The last characters, as the high bytes of the last 8: shifted down, zeros follow them.
      bytes = LoadEight(chars + length - 8) >> (8 * (8 - (length - i)));
      count = LeadingDigits(bytes);
    } else {
      count = 0;
      bytes = 0;
      while (i + count < length && IsDigit(chars[i + count])) {
        bytes |= static_cast<uint64_t>(chars[i + count]) << (8 * count);
        ++count;
      }
    }
    if (count == 0) return true;
    uint64_t next;
    if (__builtin_mul_overflow(integer, PowersOfTenBelow9[count], &next) ||
        __builtin_add_overflow(next, DigitsValue(bytes, count), &next)) {
      // Somewhere in these digits: one at a time up to the one that overflows.
      while (!__builtin_mul_overflow(integer, 10u, &next) &&
             !__builtin_add_overflow(next, chars[i] - '0', &next)) {
        integer = next;
        ++i;
      }
      return false;
    }
    integer = next;
    i += static_cast<size_t>(count);
    if (count < 8) return true;
  }
  return true;
}

// A text of digits with at most one point (the common case), read in blocks of 8 digits; false,
// with value untouched, for every other text, which the general reading below takes. While the
// digits read as one integer stay below 2^64 the integer is exact; from the digit that would
// take it past, each step is rounded as the general reading rounds it.
inline bool ReadCleanDecimal(const unsigned char* chars, size_t length, Real80& value) {
  size_t i = 0;
  uint64_t integer = 0;
  bool exact = AccumulateDigits(chars, length, i, integer);
  bool seenPoint = false;
  size_t point = 0;
  if (exact && i < length && chars[i] == '.') {
    seenPoint = true;
    point = i++;
    exact = AccumulateDigits(chars, length, i, integer);
  }
  if (exact) {
    if (i != length) return false;
    if (integer == 0) {
      value = 0;
    } else {
      Soft::StoreReal80(Soft::DecimalBits(integer, seenPoint ? static_cast<int>(length - point - 1) : 0),
                        value);
    }
    return true;
  }
  // The rest must be digits too, with at most one point in the whole text.
  const size_t firstInexact = i;
  for (size_t j = i; j < length; ++j) {
    if (IsDigit(chars[j])) continue;
    if (chars[j] != '.' || seenPoint) return false;
    seenPoint = true;
    point = j;
  }
  Soft::Real a = Soft::FromInteger(integer);  // at least 10^18: 20 digits are needed to overflow
  const Soft::Real ten = Soft::FromInteger(10);
  for (size_t j = firstInexact; j < length; ++j) {
    if (chars[j] == '.') continue;
    a = Soft::AddDigit(Soft::Multiply(a, ten), chars[j] - '0');
  }
  Soft::StoreReal80(Soft::Scale(a, seenPoint ? -static_cast<int>(length - point - 1) : 0), value);
  return true;
}

}  // namespace

int16_t ParseNumber(std::string_view text, Real80& value) {
  const size_t length = text.size() < 255 ? text.size() : 255;
  const unsigned char* chars = reinterpret_cast<const unsigned char*>(text.data());
  if (length > 0 && ReadCleanDecimal(chars, length, value)) return 0;
  value = 0;
  if (length == 0) return 1;  // nothing to read is refused at the first position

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
  while (start < text.Length && Chars::Is(text.Chars[start], Chars::TokenEnd)) ++start;
  int end = start;
  while (end < text.Length && !Chars::Is(text.Chars[end], Chars::TokenEnd)) ++end;
  ShortText token;
  token.Assign(text.Chars + start, static_cast<size_t>(end - start));
  return token;
}

}  // namespace kalk::NumText
