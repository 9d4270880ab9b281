// The operator grammar: seven rules that compute while they read, loosest first, and the
// argument readers through which the built-in and host functions re-enter them.
//
// The rules read through a Reader, a local that holds the text's bytes and length and the
// reading position, so that the three stay in registers; the shared Cursor is brought up to the
// position before every call that can read it (an operand reader, a built-in function, a raiser,
// a part of the rules out of line) and the position is read back after it. The parts out of line
// take and leave their position in the Cursor too.
//
// Most of a text is plain numbers between "+", "-", "*" and "/". A sum reads such stretches in
// one loop that makes no call, so that its sum and product stay in registers (the x87 unit has
// no callee-saved registers: a value live across a call goes through memory, and 80-bit loads
// and stores are slow). The first factor of a sum, read before anything is live, may be of any
// kind; at a later factor that is not plain the loop hands its state to the general loops,
// which read the rest of the sum with the seven rules.
#include "eval/grammar.h"

#include <cstdint>
#include <string_view>

#include "mathlib/math_kernel.h"
#include "numtext/char_classes.h"
#include "numtext/num_text.h"
#include "numtext/soft_real80.h"

namespace kalk::ExprEval {

namespace Chars = NumText::Chars;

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
  bool EndedAt(unsigned pos) const { return pos > Length; }
  // SkipBlanks. Written as a test before the loop, so that the compiler sees a second pass
  // over the same position as the no-op it is.
  void SkipBlanks() {
    if (Here() != ' ') return;
    do ++Pos;
    while (Here() == ' ');
  }
  // Whether the byte at index i (0-based) ends a word: a word delimiter, or the end.
  bool WordEndsAt(unsigned i) const {
    return i == Length || Chars::Is(static_cast<uint8_t>(Chars[i]), Chars::WordEnd);
  }
};

// A reader at the Cursor. The address of the evaluation's text is made opaque, so that the
// compiler keeps it in a register instead of working it out again from the handle at every byte.
inline Reader Evaluation::AtTheCursor() {
  const char* chars = ExprText.Chars;
  asm("" : "+r"(chars));
  return {chars, ExprText.Length, Cursor};
}

// The raisers stay out of line, so that the texts they build take no room in the frames of the
// recursion and the reading paths stay short. A failed rule's value carries no meaning: the
// rules return 0 after raising.

// The text ended where an operand, or the right side of an operator, was expected.
[[gnu::noinline, gnu::cold]] Real80 Evaluation::RaiseUnexpectedEnd(unsigned pos) {
  SetError(ErrUnexpectedEnd, static_cast<uint16_t>(pos), ShortText());
  return 0;
}

[[gnu::noinline, gnu::cold]] Real80 Evaluation::Raise(uint8_t code, unsigned pos) {
  SetError(code, static_cast<uint16_t>(pos), ShortText());
  return 0;
}

[[gnu::noinline, gnu::cold]] void Evaluation::RaiseNegativeFactorial(unsigned start, Real80 value) {
  SetError(ErrNegativeFactorial, static_cast<uint16_t>(start), NumText::FormatNumber(value));
}

// A character that starts no operand: the word from it on is the text, and the Cursor moves
// past that word.
[[gnu::noinline, gnu::cold]] void Evaluation::RaiseStrayCharacter() {
  const uint16_t pos = Cursor;
  SetError(ErrUnknownName, pos, ReadWord());
}

// --- the parts out of line: each reads from the Cursor and leaves it after what it has read ---

// Calls a part out of line from a rule: the Cursor at the reader's position before, the
// reader's position at the Cursor after.
template <typename Part>
inline Real80 Evaluation::Call(Reader& r, Part part) {
  Cursor = static_cast<uint16_t>(r.Pos);
  const Real80 value = part();
  r.Pos = Cursor;
  return value;
}

// Puts value into memory and has it loaded from there at its next use: for a value that waits
// while the next operand is read. The compiler would otherwise store it and load it again at
// once, and on this CPU an 80-bit value loaded just after it was stored waits for the store.
[[gnu::always_inline]] inline void WaitInMemory(Real80& slot, Real80 value) {
  slot = value;
  asm("" : "+m"(slot));
}

// --- literals ---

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
  while (end < length && Chars::IsDigit(chars[end]))
    integer = integer * 10 + static_cast<unsigned>(chars[end++] - '0');
  afterPoint = 0;
  unsigned digits = end - first;
  if (end < length && chars[end] == '.') {
    const unsigned point = end++;
    while (end < length && Chars::IsDigit(chars[end]))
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
// sign, blanks and the digits of the exponent (an exponent after the word). The value is ParseNumber's value
// of the mantissa, times the power of ten. i is the index of the literal's first byte; on success it is the
// index of the byte after the literal. No error is possible on success.
// When whole is given, it is set to the literal's value when that is a whole number written
// without point or exponent and below 2^31, else to NotWhole.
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
    // An exponent after the word: it ends after the "~"; the sign may stand between blanks.
    while (e < length && chars[e] == ' ') ++e;
    if (e == length || (chars[e] != '+' && chars[e] != '-')) return false;
    negative = chars[e++] == '-';
    while (e < length && chars[e] == ' ') ++e;
  }
  const unsigned exponentFirst = e;
  int32_t exponent = 0;
  while (e < length && Chars::IsDigit(chars[e]) && exponent < MathKernel::TabledPowers)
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
      !Chars::Is(static_cast<uint8_t>(chars[end]), Chars::NameStart))
    return false;
  // A "~" anywhere in the word makes it an exponent form, whatever stands before it.
  for (unsigned i = end + 1; !r.WordEndsAt(i); ++i)
    if (chars[i] == '~') return false;
  mantissa = MantissaValue(integer, afterPoint);
  name = end;
  return true;
}

// A literal at the position (a digit or "."), read plain when it can be, else by ReadNumber.
[[gnu::always_inline]] inline Real80 Evaluation::NumberRule(Reader& r) {
  unsigned i = r.Pos - 1;
  Real80 value;
  if (ReadPlainLiteral(r, i, value)) {
    r.Pos = i + 1;
    return value;
  }
  unsigned name;
  if (ReadGluedMantissa(r, value, name)) {
    // The glued name multiplies the mantissa; after its error the mantissa is returned.
    r.Pos = name + 1;
    const Real80 multiplier = Call(r, [this] { return NameValue(); });
    return Failed() ? value : value * multiplier;
  }
  return Call(r, [this] { return ReadNumber(); });
}

// What a factor that starts with a plain literal turned out to be.
enum class PlainKind : int {
  None,    // not a plain factor: nothing has moved
  Factor,  // a plain factor, read
  Base,    // the signed literal is the base of a power: the position stands on the "^"
  // the literal, without its sign, has "!" marks: the position stands on the first
  Factorial,
  NegatedFactorial,  // the same after a "-", which applies after the marks
};

// A factor that the power rule reads without a call: an optional sign, a plain literal, and,
// after the blanks that follow, no "!" and no "^". The position stands on it, after blanks,
// inside the text, and no error is recorded. On success the position moves past the factor and
// its blanks, as the power rule leaves it. A "^" after the literal makes the signed literal the
// base of a power, as the power rule reads it, and a "!" gives the literal without its sign;
// the position then moves onto that character. Otherwise nothing moves.
// When whole is given, it is set as ReadPlainLiteral sets it, with the sign.
[[gnu::always_inline]] inline PlainKind ScanPlainFactor(Reader& r, Real80& value, int64_t* whole = nullptr) {
  const unsigned length = r.Length;
  const char* chars = r.Chars;
  unsigned i = r.Pos - 1;
  const char sign = chars[i];
  if (sign == '+' || sign == '-') {
    do ++i;
    while (i < length && chars[i] == ' ');
    if (i == length) return PlainKind::None;
  }
  if (!ReadPlainLiteral(r, i, value, whole)) return PlainKind::None;
  while (i < length && chars[i] == ' ') ++i;
  PlainKind kind = PlainKind::Factor;
  if (i < length && chars[i] == '!') {
    r.Pos = i + 1;
    return sign == '-' ? PlainKind::NegatedFactorial : PlainKind::Factorial;
  }
  if (i < length && chars[i] == '^') kind = PlainKind::Base;
  if (sign == '-') {
    value = -value;
    if (whole != nullptr && *whole != NotWhole) *whole = -*whole;
  }
  r.Pos = i + 1;
  return kind;
}

// A plain factor alone, as ScanPlainFactor reads it; false, with nothing moved, for anything
// else, the base of a power too.
[[gnu::always_inline]] inline bool ReadPlainFactor(Reader& r, Real80& value) {
  Reader scan = r;
  if (ScanPlainFactor(scan, value) != PlainKind::Factor) return false;
  r = scan;
  return true;
}

// --- the rules, inlined into the parts out of line ---

// primary = number | name
[[gnu::always_inline]] inline Real80 Evaluation::PrimaryRule(Reader& r) {
  if (Failed()) return 0;
  const int c = r.Here();
  if (Chars::IsDigit(c) || c == '.') {
    const Real80 value = NumberRule(r);
    r.SkipBlanks();
    return value;
  }
  Real80 result = 0;
  if (c != NoChar && Chars::Is(static_cast<uint8_t>(c), Chars::NameStart)) {
    result = Call(r, [this] { return NameValue(); });
  } else if (c != NoChar && Chars::Is(static_cast<uint8_t>(c), Chars::WordEnd)) {
    // The word read from a delimiter is empty, and the Cursor stays on it.
    Raise(ErrOperandExpected, r.Pos);
  } else {
    Call(r, [this] {
      RaiseStrayCharacter();
      return Real80(0);
    });
  }
  r.SkipBlanks();
  return result;
}

// group = "(" sum ")" | primary. The caller has made sure that the text has not ended. With
// InlineSum the sum in the brackets is read in the rule's own frame, one call fewer for each
// bracket; the part of the rules that reads most brackets takes it so.
template <bool InlineSum>
[[gnu::always_inline]] inline Real80 Evaluation::GroupRule(Reader& r) {
  if (r.Here() != '(') return PrimaryRule(r);
  ++r.Pos;
  r.SkipBlanks();
  const Real80 result = InlineSum ? SumRule(r) : Call(r, [this] { return SumEntry(); });
  r.SkipBlanks();
  if (!Failed() && r.Here() == ')') {
    ++r.Pos;
    r.SkipBlanks();
    return result;
  }
  // An inner error stands when the reading stopped inside the text away from the fault: the
  // missing ")" there is only a consequence of it.
  if (Failed() && !r.Ended() && ErrorPos != r.Pos) return 0;
  // At the end of the text, or on the very character at fault, a missing ")" replaces an
  // inner error; a ")" that is present leaves it standing.
  if (r.Here() != ')') Raise(ErrCloseBracket, r.Pos);
  ++r.Pos;  // over the ")", or over the place where it was missing
  r.SkipBlanks();
  return 0;
}

// postfix = group { "!" }
template <bool InlineSum>
[[gnu::always_inline]] inline Real80 Evaluation::PostfixRule(Reader& r) {
  const unsigned start = r.Pos;
  r.SkipBlanks();
  if (r.Ended()) return RaiseUnexpectedEnd(r.Pos);
  const Real80 result = GroupRule<InlineSum>(r);
  if (Failed()) return result;
  r.SkipBlanks();
  if (r.Here() != '!') return result;
  if (result < 0) {
    RaiseNegativeFactorial(start, result);
    return 0;
  }
  return Call(r, [this, result] { return ApplyFactorials(result); });
}

// signed = [ "+" | "-" ] postfix
template <bool InlineSum>
[[gnu::always_inline]] inline Real80 Evaluation::SignedRule(Reader& r) {
  const int sign = r.Here();
  if (sign == '+' || sign == '-') ++r.Pos;
  r.SkipBlanks();
  if (r.Ended()) return RaiseUnexpectedEnd(r.Pos);
  const Real80 result = PostfixRule<InlineSum>(r);
  // The sign applies after the factorial: -3! is -6.
  return sign == '-' && !Failed() ? -result : result;
}

// power = signed [ "^" power ]
template <bool InlineSum>
[[gnu::always_inline]] inline Real80 Evaluation::PowerRule(Reader& r) {
  // The caller has skipped the blanks before the base, so errors 9 and 10 point at the base.
  const unsigned start = r.Pos;
  r.SkipBlanks();
  if (r.Ended()) return RaiseUnexpectedEnd(r.Pos);
  const Real80 result = SignedRule<InlineSum>(r);
  if (Failed() || r.Here() != '^') return result;
  return Call(r, [this, result, start] { return RaiseToPower(result, start); });
}

// --- the plain stretches of a sum ---

// The rest of a factor whose plain literal has "!" marks, as ScanPlainFactor found it: the marks,
// the sign after them, and a power after that, as the postfix, signed and power rules read them
// (a literal is never negative, so no error is possible before the power). start is where the
// factor began.
[[gnu::always_inline]] inline Real80 Evaluation::AfterFactorials(Reader& r, PlainKind kind, Real80 value,
                                                                 unsigned start) {
  value = Call(r, [this, value] { return ApplyFactorials(value); });
  if (kind == PlainKind::NegatedFactorial) value = -value;
  if (r.Here() == '^') value = Call(r, [this, value, start] { return RaiseToPower(value, start); });
  return value;
}

// A factor at the position, after blanks, inside the text, with no error recorded: plain, or
// by the power rule out of line. The position is left after its blanks.
[[gnu::always_inline]] inline Real80 Evaluation::FirstFactor(Reader& r) {
  Real80 value;
  const unsigned start = r.Pos;  // where errors 9 and 10 of a power point
  const PlainKind kind = ScanPlainFactor(r, value);
  if (kind == PlainKind::Factor) return value;
  if (kind != PlainKind::None) {
    value = kind == PlainKind::Base ? Call(r, [this, value, start] { return RaiseToPower(value, start); })
                                    : AfterFactorials(r, kind, value, start);
    if (!Failed()) r.SkipBlanks();
    return value;
  }
  value = r.Here() != NoChar && Chars::Is(static_cast<uint8_t>(r.Here()), Chars::NameStart)
              ? Call(r, [this] { return NameAtCursor(); })
              : Call(r, [this] { return PowerAtCursor(); });
  if (!Failed()) r.SkipBlanks();
  return value;
}

// product = power { ("*" | "/" | "%" | "\") power | postfix-group }, from its first factor on,
// which the position stands on, after blanks, inside the text, with no error recorded. The first
// factor is read by the power rule out of line when it is not plain (no product is live yet);
// later plain factors are read here, and the rest of the product from the first that is not
// plain by the general loop. next is the character after the product and its blanks.
[[gnu::always_inline]] inline Real80 Evaluation::PlainProduct(Reader& r, int& next) {
  Real80 product = FirstFactor(r);
  if (Failed()) return 0;
  int op;
  unsigned opPos;
  for (;;) {
    next = r.Here();
    if (next != '*' && next != '/' && next != '%' && next != '\\') {
      if (next != '(') return product;
      // An implicit multiplication: the general loop goes on from the "(".
      op = -1;
      opPos = 0;
      break;
    }
    ++r.Pos;
    if (r.Ended()) return RaiseUnexpectedEnd(r.Pos);
    opPos = r.Pos;  // just after the operator, where a zero divisor is reported
    r.SkipBlanks();
    if (r.Ended()) return RaiseUnexpectedEnd(r.Pos);
    op = next;
    Real80 right;
    if (op == '%' || op == '\\' || !ReadPlainFactor(r, right)) break;
    if (op == '*') {
      product = product * right;
    } else if (right == 0) {  // "/"
      return Raise(ErrDivisionByZero, opPos);
    } else {
      product = product / right;
    }
  }
  product = Call(r, [this, product, op, opPos] { return ProductFrom(product, op, opPos); });
  if (Failed()) return 0;
  r.SkipBlanks();
  next = r.Here();
  return product;
}

// The rest of a sum from the first product that the plain loop below does not read, from the
// Cursor: sum and op so far, and the product in the middle, as ProductFrom takes it (productOp 0:
// the Cursor is on its first factor). Here the sum goes through memory around the calls of the
// rules.
Real80 Evaluation::SumRest(Real80 sum, int op, Real80 product, int productOp, unsigned opPos) {
  Reader r = AtTheCursor();
  int next;
  if (productOp == 0) {
    product = PlainProduct(r, next);
  } else {
    product = Call(r, [this, product, productOp, opPos] { return ProductFrom(product, productOp, opPos); });
    if (!Failed()) {
      r.SkipBlanks();
      next = r.Here();
    }
  }
  for (;;) {
    if (Failed()) break;
    const Real80 total = op == 0 ? product : op == '+' ? sum + product : sum - product;
    if (next != '+' && next != '-') {
      Cursor = static_cast<uint16_t>(r.Pos);
      return total;
    }
    WaitInMemory(sum, total);  // while the next product is read
    op = next;
    ++r.Pos;
    if (r.Ended()) {
      RaiseUnexpectedEnd(r.Pos);
      break;
    }
    r.SkipBlanks();
    if (r.Ended()) {
      RaiseUnexpectedEnd(r.Pos);
      break;
    }
    product = PlainProduct(r, next);
  }
  // Only an error leaves the loop here.
  Cursor = static_cast<uint16_t>(r.Pos);
  return 0;
}

// sum = product { ("+" | "-") product }, from its first product on, which the position stands
// on, after blanks, inside the text. Its first factor, before anything is live, is read by the
// power rule out of line when it is not plain; after it, while the factors are plain, the loop
// runs here with no call, so that the sum and the product stay in registers. At the first
// factor that is not plain SumRest takes over.
[[gnu::always_inline]] inline Real80 Evaluation::SumFrom(Reader& r) {
  // An error recorded before (in the first of two arguments): the rules read on as they do
  // then, and stop after the first product.
  if (Failed()) return Call(r, [this] { return ProductFrom(0, 0, 0); });
  Real80 product = FirstFactor(r);
  if (Failed()) return 0;
  Real80 sum = 0;
  int op = 0;  // none before the first product
  for (;;) {
    // The factors of the product so far are read, with the blanks after them.
    const int next = r.Here();
    if (next == '*' || next == '/' || next == '%' || next == '\\') {
      ++r.Pos;
      if (r.Ended()) return RaiseUnexpectedEnd(r.Pos);
      const unsigned opPos = r.Pos;  // just after the operator, where a zero divisor is reported
      r.SkipBlanks();
      if (r.Ended()) return RaiseUnexpectedEnd(r.Pos);
      Real80 right;
      if (next == '%' || next == '\\' || !ReadPlainFactor(r, right))
        return Call(r,
                    [this, sum, op, product, next, opPos] { return SumRest(sum, op, product, next, opPos); });
      if (next == '*') {
        product = product * right;
      } else if (right == 0) {  // "/"
        return Raise(ErrDivisionByZero, opPos);
      } else {
        product = product / right;
      }
      continue;
    }
    // An implicit multiplication: the product goes on in the general loop.
    if (next == '(') return Call(r, [this, sum, op, product] { return SumRest(sum, op, product, -1, 0); });
    sum = op == 0 ? product : op == '+' ? sum + product : sum - product;
    if (next != '+' && next != '-') return sum;
    ++r.Pos;
    if (r.Ended()) return RaiseUnexpectedEnd(r.Pos);
    r.SkipBlanks();
    if (r.Ended()) return RaiseUnexpectedEnd(r.Pos);
    op = next;
    if (!ReadPlainFactor(r, product)) return Call(r, [this, sum, op] { return SumRest(sum, op, 0, 0, 0); });
  }
}

// --- the general loop of a product ---

// product = power { ("*" | "/" | "%" | "\") power | postfix-group }, from a factor at the Cursor
// on: it combines the product so far, held, with that factor by op (0: it is the first; opPos is
// where a zero divisor is reported). An op of -1 means that the factor before the Cursor is combined already,
// and the loop goes on at the operator after it.
Real80 Evaluation::ProductFrom(Real80 held, int op, unsigned opPos) {
  Reader r = AtTheCursor();
  // The product so far waits in memory (held) while the next factor is read; the product that
  // comes out of a step stays in a register, and is returned from there.
  for (;;) {
    Real80 product = 0;  // set by every step that goes on
    if (op == -1) {
      product = held;
    } else {
      const Real80 right = PowerRule<>(r);
      if (Failed()) break;
      bool zeroDivisor = false;
      if (op == 0) {
        product = right;
      } else if (op == '*') {
        product = held * right;
      } else if (op == '/') {
        zeroDivisor = right == 0;
        if (!zeroDivisor) product = held / right;
      } else {
        // "%" and "\" divide by the whole part of the divisor, so 0.5 is as much a zero as 0.
        zeroDivisor = MathKernel::Truncate(right) == 0;
        if (!zeroDivisor)
          product = op == '%' ? MathKernel::IntQuotient(held, right) : MathKernel::IntRemainder(held, right);
      }
      r.SkipBlanks();
      if (zeroDivisor) {
        Raise(ErrDivisionByZero, opPos);
        break;
      }
    }
    op = r.Here();
    while (op == '(') {
      // Implicit multiplication: the Cursor stays on the "(", and the right operand is a
      // postfix operand, not a power, so 2(3)! is 12 while 2(3)^2 stops before the "^".
      WaitInMemory(held, product);
      const Real80 factor = Call(r, [this] { return PostfixEntry(); });
      if (Failed()) break;
      product = held * factor;
      op = r.Here();
    }
    if (Failed()) break;
    if (op != '%' && op != '*' && op != '/' && op != '\\') {
      Cursor = static_cast<uint16_t>(r.Pos);
      return product;
    }
    WaitInMemory(held, product);
    ++r.Pos;
    if (r.Ended()) {
      RaiseUnexpectedEnd(r.Pos);
      break;
    }
    opPos = r.Pos;
    r.SkipBlanks();
    if (r.Ended()) {
      RaiseUnexpectedEnd(r.Pos);
      break;
    }
  }
  // Only an error leaves the loop here.
  Cursor = static_cast<uint16_t>(r.Pos);
  return 0;
}

// sum = product { ("+" | "-") product }
[[gnu::always_inline]] inline Real80 Evaluation::SumRule(Reader& r) {
  r.SkipBlanks();
  if (r.Ended()) return RaiseUnexpectedEnd(r.Pos);
  return SumFrom(r);
}

// product = power { ("*" | "/" | "%" | "\") power | postfix-group }
[[gnu::always_inline]] inline Real80 Evaluation::ProductRule(Reader& r) {
  r.SkipBlanks();
  if (r.Ended()) return RaiseUnexpectedEnd(r.Pos);
  return Call(r, [this] { return ProductFrom(0, 0, 0); });
}

// A rule from the Cursor, which it leaves after what the rule has read.
template <Real80 (Evaluation::*Rule)(Reader&)>
inline Real80 Evaluation::FromTheCursor() {
  Reader r = AtTheCursor();
  const Real80 value = (this->*Rule)(r);
  Cursor = static_cast<uint16_t>(r.Pos);
  return value;
}

Real80 Evaluation::SumEntry() { return FromTheCursor<&Evaluation::SumRule>(); }
Real80 Evaluation::PowerEntry() { return FromTheCursor<&Evaluation::PowerRule<false>>(); }
Real80 Evaluation::SignedEntry() { return FromTheCursor<&Evaluation::SignedRule<false>>(); }
Real80 Evaluation::PostfixEntry() { return FromTheCursor<&Evaluation::PostfixRule<false>>(); }
Real80 Evaluation::PowerAtCursor() { return FromTheCursor<&Evaluation::PowerRule<true>>(); }

// The power rule on a name, which the Cursor stands on, after blanks, inside the text, with no
// error recorded: no sign, no group, so the postfix rule and the power rule both start on it.
Real80 Evaluation::NameAtCursor() {
  Reader r = AtTheCursor();
  const unsigned start = r.Pos;
  Real80 value = Call(r, [this] { return NameValue(); });
  r.SkipBlanks();  // the primary rule's
  if (!Failed()) {
    r.SkipBlanks();  // the postfix rule's
    if (r.Here() == '!') {
      if (value < 0) {
        RaiseNegativeFactorial(start, value);
      } else {
        value = Call(r, [this, value] { return ApplyFactorials(value); });
      }
    }
    if (!Failed() && r.Here() == '^')
      value = Call(r, [this, value, start] { return RaiseToPower(value, start); });
  }
  Cursor = static_cast<uint16_t>(r.Pos);
  return Failed() ? 0 : value;
}

Real80 Evaluation::RaiseToPower(Real80 base, unsigned start) {
  Reader r = AtTheCursor();
  ++r.Pos;
  r.SkipBlanks();
  Cursor = static_cast<uint16_t>(r.Pos);
  if (r.Ended()) return RaiseUnexpectedEnd(r.Pos);
  // The exponent is itself a power: "^" associates to the right.
  const unsigned exponentStart = r.Pos;
  Real80 exponent;
  int64_t whole;
  const PlainKind kind = ScanPlainFactor(r, exponent, &whole);
  Cursor = static_cast<uint16_t>(r.Pos);
  if (kind == PlainKind::Factor && whole != NotWhole) {
    // A whole exponent as written: no test of its fraction, and no reading of its bits.
    if (base == 0 && whole < 0) return Raise(ErrDivisionByZero, start);
    return MathKernel::PowerWhole(base, static_cast<int32_t>(whole));
  }
  if (kind == PlainKind::Base) {
    exponent = RaiseToPower(exponent, exponentStart);
  } else if (kind == PlainKind::Factorial || kind == PlainKind::NegatedFactorial) {
    exponent = AfterFactorials(r, kind, exponent, exponentStart);
    Cursor = static_cast<uint16_t>(r.Pos);
  } else if (kind == PlainKind::None) {
    exponent = PowerEntry();
  }
  if (Failed()) return exponent;
  if (base == 0 && exponent < 0) return Raise(ErrDivisionByZero, start);
  if (base < 0 && exponent != MathKernel::Truncate(exponent)) return Raise(ErrNegativeBase, start);
  return MathKernel::Power(base, exponent);
}

// The sign has been tested once: a factorial is never negative, so 3!! is 720.
Real80 Evaluation::ApplyFactorials(Real80 value) {
  Reader r = AtTheCursor();
  while (r.Here() == '!') {
    value = MathKernel::Factorial(value);
    ++r.Pos;
    r.SkipBlanks();
  }
  Cursor = static_cast<uint16_t>(r.Pos);
  return value;
}

// The arguments "(" a "," b ")" when both are plain factors alone, as ReadTwoArguments reads
// them through two sums of one plain product; false, with nothing moved, otherwise.
inline bool Evaluation::ReadPlainArguments(Reader& r, Real80& a, Real80& b) {
  if (Failed() || r.Here() != '(') return false;
  Reader inner = r;
  ++inner.Pos;
  inner.SkipBlanks();
  Real80 first, second;
  if (inner.Ended() || !ReadPlainFactor(inner, first) || inner.Here() != ',') return false;
  ++inner.Pos;
  inner.SkipBlanks();
  if (inner.Ended() || !ReadPlainFactor(inner, second) || inner.Here() != ')') return false;
  ++inner.Pos;
  inner.SkipBlanks();
  a = first;
  b = second;
  r = inner;
  return true;
}

// --- the rules' entries for the other callers ---

void Evaluation::ReadSum(Real80& result) { result = SumEntry(); }

Real80 Evaluation::SumAtCursor() { return SumEntry(); }

void Evaluation::ReadProduct(Real80& result) { result = FromTheCursor<&Evaluation::ProductRule>(); }

void Evaluation::ReadPower(Real80& result) { result = PowerEntry(); }

void Evaluation::ReadSigned(Real80& result) { result = SignedEntry(); }

void Evaluation::ReadPostfix(Real80& result) { result = PostfixEntry(); }

void Evaluation::ReadGroup(Real80& result) {
  if (TextEnded()) return;  // the result stays as it was
  result = FromTheCursor<&Evaluation::GroupRule<false>>();
}

void Evaluation::ReadPrimary(Real80& result) {
  if (Failed()) return;  // the result stays as it was
  const Real80 value = FromTheCursor<&Evaluation::PrimaryRule>();
  if (!Failed()) result = value;
}

// --- argument readers of the built-in functions ---

// A bracketed argument keeps its own "!" marks (SIN(3)! is the sine of 6); an unbracketed one
// is a signed postfix operand, so SIN 2^2 is (SIN 2)^2.
Real80 Evaluation::ArgumentValue() {
  Reader r = AtTheCursor();
  r.SkipBlanks();
  Real80 x;
  if (r.Here() == '(') {
    // A plain factor alone in the brackets, with no "!" after them, is read here: the group
    // rule reads the same, through a sum of one plain product.
    Reader inner = r;
    ++inner.Pos;
    inner.SkipBlanks();
    if (!inner.Ended() && !Failed() && ReadPlainFactor(inner, x) && inner.Here() == ')') {
      ++inner.Pos;
      inner.SkipBlanks();
      if (inner.Here() != '!') {
        Cursor = static_cast<uint16_t>(inner.Pos);
        return x;
      }
    }
    x = Call(r, [this] { return PostfixEntry(); });
  } else {
    x = Call(r, [this] { return SignedEntry(); });
  }
  r.SkipBlanks();
  Cursor = static_cast<uint16_t>(r.Pos);
  return x;
}

void Evaluation::ReadArgument(Real80& x) { x = ArgumentValue(); }

void Evaluation::ReadTwoArguments(Real80& a, Real80& b) {
  Reader r = AtTheCursor();
  r.SkipBlanks();
  if (ReadPlainArguments(r, a, b)) {
    Cursor = static_cast<uint16_t>(r.Pos);
    return;
  }
  // the general reading of any count of arguments; after an error the values mean nothing and
  // are left alone
  Real80 values[2];
  ReadArguments(values, 2);
  if (Failed()) return;
  a = values[0];
  b = values[1];
}

bool ReadLiteral(std::string_view text, Real80& value) {
  const Reader r{text.data(), static_cast<unsigned>(text.size()), 1};
  unsigned i = 0;
  return !text.empty() && text.size() <= static_cast<size_t>(MaxExprLength) &&
         ReadPlainLiteral(r, i, value) && i == text.size();
}

void Evaluation::ReadArguments(Real80* values, int count) {
  Reader r = AtTheCursor();
  r.SkipBlanks();
  // As in a group: after an inner error the "," and ")" checks run only where the reading
  // stopped at the end of the text or on the very character at fault.
  auto stopsAfterError = [this, &r] { return Failed() && !r.Ended() && ErrorPos != r.Pos; };
  // "(" sum { "," sum } ")", each step ending the reading at its fault; the Cursor is set after.
  auto readBracketed = [&]() -> void {
    if (r.Here() != '(') {
      Raise(ErrOpenBracket, r.Pos);
      return;
    }
    ++r.Pos;
    for (int i = 0; i < count; ++i) {
      if (i > 0) {
        ++r.Pos;  // over the ","
        r.SkipBlanks();
      }
      values[i] = Call(r, [this] { return SumEntry(); });
      r.SkipBlanks();
      if (stopsAfterError()) return;
      const bool last = i + 1 == count;
      if (r.Here() != (last ? ')' : ',')) {
        Raise(last ? ErrCloseBracket : ErrComma, r.Pos);
        return;
      }
    }
    ++r.Pos;
    r.SkipBlanks();
  };
  readBracketed();
  Cursor = static_cast<uint16_t>(r.Pos);
}

}  // namespace kalk::ExprEval
