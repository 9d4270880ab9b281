// What the rules and the operand readers share inside the evaluator: the switch of the fast
// paths, the reading position as the rules hold it, and the literals that are read without a
// call. Not for the built-in functions, which read through eval/grammar.h.
#pragma once

#include <cstdint>

#include "eval/grammar.h"
#include "mathlib/math_kernel.h"
#include "numtext/char_classes.h"
#include "numtext/soft_real80.h"
#include "runtime/real80.h"
#include "runtime/runtime.h"
#include "runtime/short_text.h"

namespace kalk::ExprEval {

// --- the fast paths ---

// Whether the evaluator takes its fast paths: the plain stretches of sums and products, the
// literals, exponents and arguments read without a call, the names read from their token and
// the function lookup by length. Each only decides that it may run, and gives what the general
// rules give, bit for bit. A build with KALK_FAST_PATHS=OFF has none of them; the evaluator of
// the differential tests (KALK_FAST_PATHS_SWITCH) takes them while FastPathsOn is set.
#if defined(KALK_FAST_PATHS_SWITCH)
extern bool FastPathsOn;
inline bool FastPaths() { return FastPathsOn; }
#elif defined(KALK_FAST_PATHS) && KALK_FAST_PATHS == 0
constexpr bool FastPaths() { return false; }
#else
constexpr bool FastPaths() { return true; }
#endif

// --- the reading position ---

// The text and the reading position, as the rules hold them. The text's length is a byte of
// ExprText, which the compiler must read again after any store; copied here, it need not. The
// text does not change while the rules read it.
struct Reader {
  const char* Chars;  // Chars[0] is position 1
  unsigned Length;
  unsigned Pos;

  // The byte at pos, or NoChar past the end; a pos of 0 wraps round and reads as past the end.
  int At(unsigned pos) const {
    const unsigned index = pos - 1u;
    return index < Length ? static_cast<uint8_t>(Chars[index]) : NoChar;
  }
  int Here() const { return At(Pos); }
  bool Ended() const { return Pos > Length; }
  // SkipBlanks. Written as a test before the loop, so that the compiler sees a second pass
  // over the same position as the no-op it is.
  void SkipBlanks() {
    if (Here() != ' ') return;
    do ++Pos;
    while (Here() == ' ');
  }
  // Whether the byte at index i (0-based) ends a word: a word delimiter, or the end.
  bool WordEndsAt(unsigned i) const {
    return i == Length || NumText::Chars::Is(static_cast<uint8_t>(Chars[i]), NumText::Chars::WordEnd);
  }
};

// --- literals ---

// The exponent after a literal's word that ends in "~": blanks, the exponent's sign, blanks. From
// index i (0-based), just after the "~", the index of the exponent's first byte; sign is its "+"
// or "-", or NoChar where the blanks are followed by no sign (the index then stands there).
[[gnu::always_inline]] inline unsigned PastExponentSign(const char* chars, unsigned length, unsigned i,
                                                        int& sign) {
  while (i < length && chars[i] == ' ') ++i;
  if (i == length || (chars[i] != '+' && chars[i] != '-')) {
    sign = NoChar;
    return i;
  }
  sign = chars[i++];
  while (i < length && chars[i] == ' ') ++i;
  return i;
}

// ParseNumber's value of a mantissa read as the exact integer of its digits, afterPoint of them
// after the point. A whole number below 2^63 over an exact power of ten (up to 10^27) is one
// division, rounded once to nearest: the x87 unit gives that quotient under the engine's control
// word, which the rules always run under, in a fraction of the time of the integer division.
[[gnu::always_inline]] inline Real80 MantissaValue(uint64_t integer, int afterPoint) {
  if (afterPoint > 0 && afterPoint <= 27 && integer != 0 && integer < Runtime::IntegerBit)
    return static_cast<Real80>(static_cast<int64_t>(integer)) / MathKernel::TabledPowerOfTen(afterPoint);
  return NumText::Soft::Decimal(integer, afterPoint);
}

// What ReadPlainLiteral reports for a literal that is no whole number as written.
inline constexpr int64_t NotWhole = INT64_MIN;

// The mantissa of a literal from index first: digits with at most one point, 19 digits at most,
// read as one exact integer with afterPoint of them after the point. end is left on the byte
// after it; false when there is no digit or point, or more than 19 digits.
[[gnu::always_inline]] inline bool ScanMantissa(const Reader& r, unsigned first, unsigned& end,
                                                uint64_t& integer, int& afterPoint) {
  const unsigned length = r.Length;
  const char* chars = r.Chars;
  end = first;
  integer = 0;
  while (end < length && NumText::Chars::IsDigit(chars[end]))
    integer = integer * 10 + static_cast<unsigned>(chars[end++] - '0');
  afterPoint = 0;
  unsigned digits = end - first;
  if (end < length && chars[end] == '.') {
    const unsigned point = end++;
    while (end < length && NumText::Chars::IsDigit(chars[end]))
      integer = integer * 10 + static_cast<unsigned>(chars[end++] - '0');
    afterPoint = static_cast<int>(end - point - 1);
    digits = end - first - 1;
  }
  return digits <= 19 && end != first;
}

// A plain literal, which ReadNumber would read with no call but ParseNumber's and PowerOfTen's
// for a whole exponent below 128, read here without a call: a mantissa of digits with at most
// one point, 19 digits at most (one exact integer), ending the word, or followed by "~" and the
// digits of the exponent (an exponent within the word), or by "~" that ends the word, blanks, a
// sign, blanks and the digits of the exponent (an exponent after the word). The value is
// ParseNumber's value of the mantissa, times the power of ten. i is the index of the literal's
// first byte; on success it is the index of the byte after the literal. No error is possible on
// success. When whole is given, it is set to the literal's value when that is a whole number
// written without point or exponent and below 2^31, else to NotWhole.
[[gnu::always_inline]] inline bool ReadPlainLiteral(const Reader& r, unsigned& i, Real80& value,
                                                    int64_t* whole = nullptr) {
  const unsigned length = r.Length;
  const char* chars = r.Chars;
  unsigned end;
  uint64_t integer;
  int afterPoint;
  if (!ScanMantissa(r, i, end, integer, afterPoint)) return false;
  const Real80 mantissa = MantissaValue(integer, afterPoint);
  if (whole != nullptr) *whole = NotWhole;
  if (r.WordEndsAt(end)) {
    value = mantissa;
    if (whole != nullptr && afterPoint == 0 && integer <= INT32_MAX) *whole = static_cast<int64_t>(integer);
    i = end;
    return true;
  }
  if (chars[end] != '~') return false;
  unsigned e = end + 1;
  bool negative = false;
  if (r.WordEndsAt(e)) {
    // An exponent after the word: it ends after the "~".
    int sign;
    e = PastExponentSign(chars, length, e, sign);
    if (sign == NoChar) return false;
    negative = sign == '-';
  }
  const unsigned exponentFirst = e;
  int32_t exponent = 0;
  while (e < length && NumText::Chars::IsDigit(chars[e]) && exponent < MathKernel::TabledPowers)
    exponent = exponent * 10 + (chars[e++] - '0');
  if (e == exponentFirst || exponent >= MathKernel::TabledPowers || !r.WordEndsAt(e)) return false;
  value = mantissa * MathKernel::TabledPowerOfTen(negative ? -exponent : exponent);
  i = e;
  return true;
}

// A literal whose mantissa (digits with at most one point, 19 digits at most) is followed by a
// letter or "_", in a word with no "~": ReadNumber's glued name. mantissa is ParseNumber's value
// of the mantissa, and name the index (0-based) of the name's first byte.
inline bool ReadGluedMantissa(const Reader& r, Real80& mantissa, unsigned& name) {
  const char* chars = r.Chars;
  unsigned end;
  uint64_t integer;
  int afterPoint;
  if (!ScanMantissa(r, r.Pos - 1, end, integer, afterPoint) || end == r.Length ||
      !NumText::Chars::Is(static_cast<uint8_t>(chars[end]), NumText::Chars::NameStart))
    return false;
  // A "~" anywhere in the word makes it an exponent form, whatever stands before it.
  for (unsigned i = end + 1; !r.WordEndsAt(i); ++i)
    if (chars[i] == '~') return false;
  mantissa = MantissaValue(integer, afterPoint);
  name = end;
  return true;
}

// A glued name multiplies the literal's mantissa: the name at the Cursor, read as any name,
// times the mantissa; after the name's error, the mantissa. The mantissa is read where the
// caller keeps it, after the name: a copy made before would be loaded just after its store.
inline Real80 Evaluation::TimesGluedName(const Real80& mantissa) {
  const Real80 multiplier = NameValue();
  return ErrorCode == ErrNone ? mantissa * multiplier : mantissa;
}

}  // namespace kalk::ExprEval
