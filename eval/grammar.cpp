// The operator grammar: seven rules that compute while they read, loosest first, and the two
// argument readers through which the built-in functions re-enter them.
//
// The rules keep the reading position in a local, pos, and their values in the x87 registers;
// the shared Cursor is brought up to pos before every call that can read it (an operand reader,
// a built-in function, a raiser, a rule out of line) and pos is read back after it.
//
// Most of a text is plain numbers between "+", "-", "*" and "/". A sum reads such stretches in
// one loop that makes no call, so that its sum and product stay in registers (the x87 unit has
// no callee-saved registers: a value live across a call goes through memory, and 80-bit loads
// and stores are slow). The first factor of a sum, read before anything is live, may be of any
// kind; at a later factor that is not plain the loop hands its state to the general loops,
// which read the rest of the sum with the seven rules.
#include <cstdint>
#include <string_view>

#include "eval/char_classes.h"
#include "eval/expr_eval.h"
#include "mathlib/math_kernel.h"
#include "numtext/num_text.h"
#include "numtext/soft_real80.h"

namespace kalk::ExprEval {

namespace {

// The byte at pos, or NoChar past the end; a pos of 0 wraps round and reads as past the end.
inline int CharAt(unsigned pos) {
  const unsigned index = pos - 1u;
  return index < ExprText.Length ? static_cast<uint8_t>(ExprText.Chars[index]) : NoChar;
}

inline bool EndedAt(unsigned pos) { return pos > ExprText.Length; }

// SkipBlanks on pos. Written as a test before the loop, so that the compiler sees a second
// pass over the same position as the no-op it is.
inline unsigned BlanksFrom(unsigned pos) {
  if (CharAt(pos) != ' ') return pos;
  do ++pos;
  while (CharAt(pos) == ' ');
  return pos;
}

inline bool Failed() { return ErrorCode != ErrNone; }

// The raisers stay out of line, so that the texts they build take no room in the frames of the
// recursion and the reading paths stay short. A failed rule's value carries no meaning: the
// rules return 0 after raising.

// The text ended where an operand, or the right side of an operator, was expected.
[[gnu::noinline, gnu::cold]] Real80 RaiseUnexpectedEnd(unsigned pos) {
  SetError(ErrUnexpectedEnd, static_cast<uint16_t>(pos), ShortText());
  return 0;
}

[[gnu::noinline, gnu::cold]] Real80 Raise(uint8_t code, unsigned pos) {
  SetError(code, static_cast<uint16_t>(pos), ShortText());
  return 0;
}

[[gnu::noinline, gnu::cold]] void RaiseNegativeFactorial(unsigned start, Real80 value) {
  SetError(ErrNegativeFactorial, static_cast<uint16_t>(start), NumText::FormatNumber(value));
}

// A character that starts no operand: the word from it on is the text, and the Cursor moves
// past that word.
[[gnu::noinline, gnu::cold]] void RaiseStrayCharacter() {
  const uint16_t pos = Cursor;
  SetError(ErrUnknownName, pos, ReadWord());
}

// --- the parts out of line ---

// The entries read from the Cursor and leave the Cursor after what they have read.
[[gnu::noinline]] Real80 SumEntry();
[[gnu::noinline]] Real80 PowerEntry();
[[gnu::noinline]] Real80 SignedEntry();
[[gnu::noinline]] Real80 PostfixEntry();
[[gnu::noinline]] Real80 RaiseToPower(Real80 base, unsigned start);
[[gnu::noinline]] Real80 ApplyFactorials(Real80 value);

// The loop of a product, from its first factor, or entered in the middle.
[[gnu::noinline]] Real80 ProductFrom(unsigned& pos);
[[gnu::noinline]] Real80 ProductFrom(unsigned& pos, Real80 product, int op, unsigned opPos);

// Calls an entry from a rule: the Cursor at pos before, pos at the Cursor after.
template <Real80 (*Entry)()>
inline Real80 Call(unsigned& pos) {
  Cursor = static_cast<uint16_t>(pos);
  const Real80 value = Entry();
  pos = Cursor;
  return value;
}

// --- literals ---

// Whether the byte at index i (0-based) ends a word: a word delimiter, or the end of the text.
inline bool WordEndsAt(const char* chars, unsigned length, unsigned i) {
  return i == length || Chars::Is(static_cast<uint8_t>(chars[i]), Chars::WordEnd);
}

// A plain literal, which ReadNumber would read with no call but ParseNumber's and PowerOfTen's
// for a whole exponent below 128, read here without a call: a mantissa of digits with at most
// one point, 19 digits at most (one exact integer), ending the word, or followed by "~" and the
// digits of the exponent (case B), or by "~" that ends the word, blanks, a sign, blanks and the
// digits of the exponent (case A). The value is ParseNumber's value of the mantissa, times the
// power of ten. i is the index of the literal's first byte; on success it is the index of the
// byte after the literal. No error is possible on success.
[[gnu::always_inline]] inline bool ReadPlainLiteral(unsigned& i, Real80& value) {
  const unsigned length = ExprText.Length;
  const char* chars = ExprText.Chars;
  const unsigned first = i;
  unsigned end = i;
  uint64_t integer = 0;
  while (end < length && Chars::IsDigit(chars[end]))
    integer = integer * 10 + static_cast<unsigned>(chars[end++] - '0');
  int afterPoint = 0;
  unsigned digits = end - first;
  if (end < length && chars[end] == '.') {
    const unsigned point = end++;
    while (end < length && Chars::IsDigit(chars[end]))
      integer = integer * 10 + static_cast<unsigned>(chars[end++] - '0');
    afterPoint = static_cast<int>(end - point - 1);
    digits = end - first - 1;
  }
  if (digits > 19 || end == first) return false;  // not exact, or not a literal at all
  const Real80 mantissa = NumText::Soft::Decimal(integer, afterPoint);
  if (WordEndsAt(chars, length, end)) {
    value = mantissa;
    i = end;
    return true;
  }
  if (chars[end] != '~') return false;
  unsigned e = end + 1;
  bool negative = false;
  if (WordEndsAt(chars, length, e)) {
    // Case A: the word ends after the "~"; the sign may stand between blanks.
    while (e < length && chars[e] == ' ') ++e;
    if (e == length || (chars[e] != '+' && chars[e] != '-')) return false;
    negative = chars[e++] == '-';
    while (e < length && chars[e] == ' ') ++e;
  }
  const unsigned exponentFirst = e;
  int32_t exponent = 0;
  while (e < length && Chars::IsDigit(chars[e]) && exponent < MathKernel::TabledPowers)
    exponent = exponent * 10 + (chars[e++] - '0');
  if (e == exponentFirst || exponent >= MathKernel::TabledPowers || !WordEndsAt(chars, length, e))
    return false;
  value = mantissa * MathKernel::TabledPowerOfTen(negative ? -exponent : exponent);
  i = e;
  return true;
}

// A literal at pos (a digit or "."), read plain when it can be, else by ReadNumber.
inline Real80 NumberAt(unsigned& pos) {
  unsigned i = pos - 1;
  Real80 value;
  if (ReadPlainLiteral(i, value)) {
    pos = i + 1;
    return value;
  }
  return Call<ReadNumber>(pos);
}

// --- the rules, inlined into their entries ---

// primary = number | name
[[gnu::always_inline]] inline Real80 PrimaryRule(unsigned& pos) {
  if (Failed()) return 0;
  const int c = CharAt(pos);
  if (Chars::IsDigit(c) || c == '.') {
    const Real80 value = NumberAt(pos);
    pos = BlanksFrom(pos);
    return value;
  }
  Real80 result = 0;
  if (c != NoChar && Chars::Is(static_cast<uint8_t>(c), Chars::NameStart)) {
    Cursor = static_cast<uint16_t>(pos);
    ReadName(result);
    pos = Cursor;
  } else if (c != NoChar && Chars::Is(static_cast<uint8_t>(c), Chars::WordEnd)) {
    // The word read from a delimiter is empty, and the Cursor stays on it.
    Raise(ErrOperandExpected, pos);
  } else {
    Cursor = static_cast<uint16_t>(pos);
    RaiseStrayCharacter();
    pos = Cursor;
  }
  pos = BlanksFrom(pos);
  return result;
}

// group = "(" sum ")" | primary. The caller has made sure that the text has not ended.
[[gnu::always_inline]] inline Real80 GroupRule(unsigned& pos) {
  if (CharAt(pos) != '(') return PrimaryRule(pos);
  pos = BlanksFrom(pos + 1);
  const Real80 result = Call<SumEntry>(pos);
  pos = BlanksFrom(pos);
  if (!Failed() && CharAt(pos) == ')') {
    pos = BlanksFrom(pos + 1);
    return result;
  }
  // An inner error stands when the reading stopped inside the text away from the fault: the
  // missing ")" there is only a consequence of it.
  if (Failed() && !EndedAt(pos) && ErrorPos != pos) return 0;
  // At the end of the text, or on the very character at fault, a missing ")" replaces an
  // inner error; a ")" that is present leaves it standing.
  if (CharAt(pos) != ')') Raise(ErrCloseBracket, pos);
  pos = BlanksFrom(pos + 1);  // over the ")", or over the place where it was missing
  return 0;
}

// postfix = group { "!" }
[[gnu::always_inline]] inline Real80 PostfixRule(unsigned& pos) {
  const unsigned start = pos;
  pos = BlanksFrom(pos);
  if (EndedAt(pos)) return RaiseUnexpectedEnd(pos);
  const Real80 result = GroupRule(pos);
  if (Failed()) return result;
  pos = BlanksFrom(pos);
  if (CharAt(pos) != '!') return result;
  if (result < 0) {
    RaiseNegativeFactorial(start, result);
    return 0;
  }
  Cursor = static_cast<uint16_t>(pos);
  const Real80 value = ApplyFactorials(result);
  pos = Cursor;
  return value;
}

// signed = [ "+" | "-" ] postfix
[[gnu::always_inline]] inline Real80 SignedRule(unsigned& pos) {
  const int sign = CharAt(pos);
  if (sign == '+' || sign == '-') ++pos;
  pos = BlanksFrom(pos);
  if (EndedAt(pos)) return RaiseUnexpectedEnd(pos);
  const Real80 result = PostfixRule(pos);
  // The sign applies after the factorial: -3! is -6.
  return sign == '-' && !Failed() ? -result : result;
}

// power = signed [ "^" power ]
[[gnu::always_inline]] inline Real80 PowerRule(unsigned& pos) {
  // The caller has skipped the blanks before the base, so errors 9 and 10 point at the base.
  const unsigned start = pos;
  pos = BlanksFrom(pos);
  if (EndedAt(pos)) return RaiseUnexpectedEnd(pos);
  const Real80 result = SignedRule(pos);
  if (Failed() || CharAt(pos) != '^') return result;
  Cursor = static_cast<uint16_t>(pos);
  const Real80 value = RaiseToPower(result, start);
  pos = Cursor;
  return value;
}

// --- the plain stretches of a sum ---

// A factor that the power rule reads without a call: an optional sign, a plain literal, and,
// after the blanks that follow, no "!" and no "^". pos stands on it, after blanks, inside the
// text, and no error is recorded. On success pos moves past the factor and its blanks, as the
// power rule leaves it; otherwise nothing moves.
[[gnu::always_inline]] inline bool ReadPlainFactor(unsigned& pos, Real80& value) {
  const unsigned length = ExprText.Length;
  const char* chars = ExprText.Chars;
  unsigned i = pos - 1;
  const char sign = chars[i];
  if (sign == '+' || sign == '-') {
    do ++i;
    while (i < length && chars[i] == ' ');
    if (i == length) return false;
  }
  if (!ReadPlainLiteral(i, value)) return false;
  while (i < length && chars[i] == ' ') ++i;
  if (i < length && (chars[i] == '!' || chars[i] == '^')) return false;
  if (sign == '-') value = -value;
  pos = i + 1;
  return true;
}

// A factor read by the power rule out of line: pos stands on it, after blanks, inside the text.
[[gnu::noinline]] Real80 PowerAt(unsigned& pos) { return PowerRule(pos); }

// product = power { ("*" | "/" | "%" | "\") power | postfix-group }, from its first factor on,
// which pos stands on, after blanks, inside the text, with no error recorded. The first factor
// is read by the power rule out of line when it is not plain (no product is live yet); later
// plain factors are read here, and the rest of the product from the first that is not plain by
// the general loop. next is the character after the product and its blanks.
[[gnu::always_inline]] inline Real80 PlainProduct(unsigned& pos, int& next) {
  Real80 product;
  if (!ReadPlainFactor(pos, product)) {
    product = PowerAt(pos);
    if (Failed()) return 0;
    pos = BlanksFrom(pos);
  }
  int op;
  unsigned opPos;
  for (;;) {
    next = CharAt(pos);
    if (next != '*' && next != '/' && next != '%' && next != '\\') {
      if (next != '(') return product;
      // An implicit multiplication: the general loop goes on from the "(".
      op = -1;
      opPos = 0;
      break;
    }
    ++pos;
    if (EndedAt(pos)) return RaiseUnexpectedEnd(pos);
    opPos = pos;  // just after the operator, where a zero divisor is reported
    pos = BlanksFrom(pos);
    if (EndedAt(pos)) return RaiseUnexpectedEnd(pos);
    op = next;
    Real80 right;
    if (op == '%' || op == '\\' || !ReadPlainFactor(pos, right)) break;
    if (op == '*') {
      product = product * right;
    } else if (right == 0) {  // "/"
      return Raise(ErrDivisionByZero, opPos);
    } else {
      product = product / right;
    }
  }
  product = ProductFrom(pos, product, op, opPos);
  if (Failed()) return 0;
  pos = BlanksFrom(pos);
  next = CharAt(pos);
  return product;
}

// The rest of a sum from the first product that the plain loop below does not read: sum and op
// so far, and the product in the middle, as ProductFrom takes it (op 0: pos is on its first
// factor). Here the sum goes through memory around the calls of the rules.
[[gnu::noinline]] Real80 SumRest(unsigned& pos, Real80 sum, int op, Real80 product, int productOp,
                                 unsigned opPos) {
  int next;
  if (productOp == 0) {
    product = PlainProduct(pos, next);
  } else {
    product = ProductFrom(pos, product, productOp, opPos);
    if (!Failed()) {
      pos = BlanksFrom(pos);
      next = CharAt(pos);
    }
  }
  for (;;) {
    if (Failed()) return 0;
    sum = op == 0 ? product : op == '+' ? sum + product : sum - product;
    if (next != '+' && next != '-') return sum;
    op = next;
    ++pos;
    if (EndedAt(pos)) return RaiseUnexpectedEnd(pos);
    pos = BlanksFrom(pos);
    if (EndedAt(pos)) return RaiseUnexpectedEnd(pos);
    product = PlainProduct(pos, next);
  }
}

// sum = product { ("+" | "-") product }, from its first product on, which pos stands on, after
// blanks, inside the text. Its first factor, before anything is live, is read by the power rule
// out of line when it is not plain; after it, while the factors are plain, the loop runs here
// with no call, so that the sum and the product stay in registers. At the first factor that is
// not plain SumRest takes over.
Real80 SumFrom(unsigned& pos) {
  // An error recorded before (in the first of two arguments): the rules read on as they do
  // then, and stop after the first product.
  if (Failed()) return ProductFrom(pos);
  Real80 product;
  if (!ReadPlainFactor(pos, product)) {
    product = PowerAt(pos);
    if (Failed()) return 0;
    pos = BlanksFrom(pos);
  }
  Real80 sum = 0;
  int op = 0;  // none before the first product
  for (;;) {
    // The factors of the product so far are read, with the blanks after them.
    const int next = CharAt(pos);
    if (next == '*' || next == '/' || next == '%' || next == '\\') {
      ++pos;
      if (EndedAt(pos)) return RaiseUnexpectedEnd(pos);
      const unsigned opPos = pos;  // just after the operator, where a zero divisor is reported
      pos = BlanksFrom(pos);
      if (EndedAt(pos)) return RaiseUnexpectedEnd(pos);
      Real80 right;
      if (next == '%' || next == '\\' || !ReadPlainFactor(pos, right))
        return SumRest(pos, sum, op, product, next, opPos);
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
    if (next == '(') return SumRest(pos, sum, op, product, -1, 0);
    sum = op == 0 ? product : op == '+' ? sum + product : sum - product;
    if (next != '+' && next != '-') return sum;
    ++pos;
    if (EndedAt(pos)) return RaiseUnexpectedEnd(pos);
    pos = BlanksFrom(pos);
    if (EndedAt(pos)) return RaiseUnexpectedEnd(pos);
    op = next;
    if (!ReadPlainFactor(pos, product)) return SumRest(pos, sum, op, 0, 0, 0);
  }
}

// --- the general loops ---

// product = power { ("*" | "/" | "%" | "\") power | postfix-group }, from a factor on: it
// combines into product by op (0: it is the first; opPos is where a zero divisor is reported).
// An op of -1 means that the factor before pos is combined already, and the loop goes on at the
// operator after it.
Real80 ProductFrom(unsigned& pos) { return ProductFrom(pos, 0, 0, 0); }

Real80 ProductFrom(unsigned& pos, Real80 product, int op, unsigned opPos) {
  for (;;) {
    if (op != -1) {
      const Real80 right = PowerRule(pos);
      if (Failed()) return right;
      if (op == 0) {
        product = right;
      } else if (op == '*') {
        product = product * right;
      } else if (op == '/') {
        if (right == 0) {
          Raise(ErrDivisionByZero, opPos);
        } else {
          product = product / right;
        }
      } else if (MathKernel::Truncate(right) == 0) {
        // "%" and "\" divide by the whole part of the divisor, so 0.5 is as much a zero as 0.
        Raise(ErrDivisionByZero, opPos);
      } else if (op == '%') {
        product = MathKernel::IntQuotient(product, right);
      } else {
        product = MathKernel::IntRemainder(product, right);
      }
      pos = BlanksFrom(pos);
      if (Failed()) return product;  // error 9
    }
    for (;;) {
      op = CharAt(pos);
      if (op != '(') break;
      // Implicit multiplication: the Cursor stays on the "(", and the right operand is a
      // postfix operand, not a power, so 2(3)! is 12 while 2(3)^2 stops before the "^".
      const Real80 factor = Call<PostfixEntry>(pos);
      if (Failed()) return factor;
      product = product * factor;
    }
    if (op != '%' && op != '*' && op != '/' && op != '\\') return product;
    ++pos;
    if (EndedAt(pos)) return RaiseUnexpectedEnd(pos);
    opPos = pos;
    pos = BlanksFrom(pos);
    if (EndedAt(pos)) return RaiseUnexpectedEnd(pos);
  }
}

// sum = product { ("+" | "-") product }
inline Real80 SumRule(unsigned& pos) {
  pos = BlanksFrom(pos);
  if (EndedAt(pos)) return RaiseUnexpectedEnd(pos);
  return SumFrom(pos);
}

// product = power { ("*" | "/" | "%" | "\") power | postfix-group }
inline Real80 ProductRule(unsigned& pos) {
  pos = BlanksFrom(pos);
  if (EndedAt(pos)) return RaiseUnexpectedEnd(pos);
  return ProductFrom(pos);
}

template <Real80 (*Rule)(unsigned&)>
inline Real80 AtCursor() {
  unsigned pos = Cursor;
  const Real80 value = Rule(pos);
  Cursor = static_cast<uint16_t>(pos);
  return value;
}

Real80 SumEntry() { return AtCursor<SumRule>(); }
Real80 PowerEntry() { return AtCursor<PowerRule>(); }
Real80 SignedEntry() { return AtCursor<SignedRule>(); }
Real80 PostfixEntry() { return AtCursor<PostfixRule>(); }

// The steps of the power rule from its "^" on: few factors have an exponent.
Real80 RaiseToPower(Real80 base, unsigned start) {
  Cursor = static_cast<uint16_t>(BlanksFrom(Cursor + 1u));
  if (TextEnded()) return RaiseUnexpectedEnd(Cursor);
  const Real80 exponent = PowerEntry();  // the exponent is itself a power: "^" associates to the right
  if (Failed()) return exponent;
  if (base == 0 && exponent < 0) return Raise(ErrDivisionByZero, start);
  if (base < 0 && exponent != MathKernel::Truncate(exponent)) return Raise(ErrNegativeBase, start);
  return MathKernel::Power(base, exponent);
}

// The "!" marks from the Cursor on, which stands on the first. The sign has been tested once:
// a factorial is never negative, so 3!! is 720.
Real80 ApplyFactorials(Real80 value) {
  unsigned pos = Cursor;
  while (CharAt(pos) == '!') {
    value = MathKernel::Factorial(value);
    pos = BlanksFrom(pos + 1);
  }
  Cursor = static_cast<uint16_t>(pos);
  return value;
}

}  // namespace

// --- the rules' entries for the other callers ---

void ReadSum(Real80& result) { result = SumEntry(); }

void ReadProduct(Real80& result) { result = AtCursor<ProductRule>(); }

void ReadPower(Real80& result) { result = PowerEntry(); }

void ReadSigned(Real80& result) { result = SignedEntry(); }

void ReadPostfix(Real80& result) { result = PostfixEntry(); }

void ReadGroup(Real80& result) {
  if (TextEnded()) return;  // the result stays as it was
  result = AtCursor<GroupRule>();
}

void ReadPrimary(Real80& result) {
  if (Failed()) return;  // the result stays as it was
  const Real80 value = AtCursor<PrimaryRule>();
  if (!Failed()) result = value;
}

// --- argument readers of the built-in functions ---

// A bracketed argument keeps its own "!" marks (SIN(3)! is the sine of 6); an unbracketed one
// is a signed postfix operand, so SIN 2^2 is (SIN 2)^2.
void ReadArgument(Real80& x) {
  unsigned pos = BlanksFrom(Cursor);
  if (CharAt(pos) == '(') {
    // A plain factor alone in the brackets, with no "!" after them, is read here: the group
    // rule reads the same, through a sum of one plain product.
    unsigned inner = BlanksFrom(pos + 1);
    Real80 value;
    if (!EndedAt(inner) && !Failed() && ReadPlainFactor(inner, value) && CharAt(inner) == ')') {
      inner = BlanksFrom(inner + 1);
      if (CharAt(inner) != '!') {
        x = value;
        Cursor = static_cast<uint16_t>(inner);
        return;
      }
    }
    x = Call<PostfixEntry>(pos);
  } else {
    x = Call<SignedEntry>(pos);
  }
  Cursor = static_cast<uint16_t>(BlanksFrom(pos));
}

// The arguments "(" a "," b ")" when both are plain factors alone, as ReadTwoArguments reads
// them through two sums of one plain product; false, with nothing moved, otherwise.
inline bool ReadPlainArguments(unsigned& pos, Real80& a, Real80& b) {
  if (Failed() || CharAt(pos) != '(') return false;
  unsigned inner = BlanksFrom(pos + 1);
  Real80 first, second;
  if (EndedAt(inner) || !ReadPlainFactor(inner, first) || CharAt(inner) != ',') return false;
  inner = BlanksFrom(inner + 1);
  if (EndedAt(inner) || !ReadPlainFactor(inner, second) || CharAt(inner) != ')') return false;
  a = first;
  b = second;
  pos = BlanksFrom(inner + 1);
  return true;
}

void ReadTwoArguments(Real80& a, Real80& b) {
  unsigned pos = BlanksFrom(Cursor);
  if (ReadPlainArguments(pos, a, b)) {
    Cursor = static_cast<uint16_t>(pos);
    return;
  }
  // As in a group: after an inner error the "," and ")" checks run only where the reading
  // stopped at the end of the text or on the very character at fault.
  auto stopsAfterError = [&pos] { return Failed() && !EndedAt(pos) && ErrorPos != pos; };
  if (CharAt(pos) != '(') {
    Raise(ErrOpenBracket, pos);
  } else {
    ++pos;
    a = Call<SumEntry>(pos);
    pos = BlanksFrom(pos);
    if (stopsAfterError()) {
    } else if (CharAt(pos) != ',') {
      Raise(ErrComma, pos);
    } else {
      pos = BlanksFrom(pos + 1);
      b = Call<SumEntry>(pos);
      pos = BlanksFrom(pos);
      if (stopsAfterError()) {
      } else if (CharAt(pos) != ')') {
        Raise(ErrCloseBracket, pos);
      } else {
        pos = BlanksFrom(pos + 1);
      }
    }
  }
  Cursor = static_cast<uint16_t>(pos);
}

}  // namespace kalk::ExprEval
