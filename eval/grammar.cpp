// The operator grammar: seven rules that compute while they read, loosest first, and the two
// argument readers through which the built-in functions re-enter them.
#include "eval/expr_eval.h"
#include "mathlib/math_kernel.h"
#include "numtext/num_text.h"

namespace kalk::ExprEval {

namespace {

// The character at the Cursor, as CurrentChar reads it, with one comparison: a Cursor of 0
// wraps round and reads, like one past the end, as no character.
inline int Peek() {
  const unsigned index = Cursor - 1u;
  return index < ExprText.Length ? static_cast<uint8_t>(ExprText.Chars[index]) : NoChar;
}

// The rules' own copy of SkipBlanks, so that the blank steps between tokens inline. Written as
// a test before the loop, so that the compiler sees a second pass over the same Cursor as the
// no-op it is.
inline void PassBlanks() {
  if (Peek() != ' ') return;
  do ++Cursor;
  while (Peek() == ' ');
}

inline bool Failed() { return ErrorCode != ErrNone; }

// The raisers stay out of line, so that the texts they build take no room in the frames of the
// recursion and the reading paths stay short.

// The text ended where an operand, or the right side of an operator, was expected.
[[gnu::noinline, gnu::cold]] void RaiseUnexpectedEnd() { SetError(ErrUnexpectedEnd, Cursor, ShortText()); }

[[gnu::noinline, gnu::cold]] void Raise(uint8_t code, uint16_t pos) { SetError(code, pos, ShortText()); }

[[gnu::noinline, gnu::cold]] void RaiseNegativeFactorial(uint16_t start, Real80 value) {
  SetError(ErrNegativeFactorial, start, NumText::FormatNumber(value));
}

// A character that starts no operand: the word from it on is the text, and the Cursor moves
// past that word.
[[gnu::noinline, gnu::cold]] void RaiseStrayCharacter() {
  const uint16_t pos = Cursor;
  SetError(ErrUnknownName, pos, ReadWord());
}

inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }
inline bool IsNameStart(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// The five tightest rules are written once below and inlined into the product rule, so that a
// factor costs one call of the recursion instead of six; ReadPower, ReadSigned, ReadPostfix,
// ReadGroup and ReadPrimary are their entries for the other callers.
[[gnu::always_inline]] inline void PowerRule(Real80& result);
[[gnu::noinline]] void RaiseToPower(Real80& result, uint16_t start);
[[gnu::always_inline]] inline void SignedRule(Real80& result);
[[gnu::always_inline]] inline void PostfixRule(Real80& result);
[[gnu::always_inline]] inline void GroupRule(Real80& result);
[[gnu::always_inline]] inline void PrimaryRule(Real80& result);

}  // namespace

// --- operators ---

// sum = product { ("+" | "-") product }
void ReadSum(Real80& result) {
  PassBlanks();
  if (TextEnded()) return RaiseUnexpectedEnd();
  ReadProduct(result);
  if (Failed()) return;
  PassBlanks();
  if (TextEnded()) return;
  for (;;) {
    const int op = Peek();
    if (op != '+' && op != '-') return;
    if (Failed()) return;
    ++Cursor;
    if (TextEnded()) return RaiseUnexpectedEnd();
    PassBlanks();
    if (TextEnded()) return RaiseUnexpectedEnd();
    Real80 right;
    ReadProduct(right);
    if (Failed()) return;
    if (op == '+') {
      result = result + right;
    } else {
      result = result - right;
    }
    PassBlanks();
  }
}

// product = power { ("*" | "/" | "%" | "\") power | postfix-group }
void ReadProduct(Real80& result) {
  PassBlanks();
  if (TextEnded()) return RaiseUnexpectedEnd();
  PowerRule(result);
  if (Failed()) return;
  PassBlanks();
  if (TextEnded()) return;
  for (;;) {
    const int op = Peek();
    if (op != '%' && op != '(' && op != '*' && op != '/' && op != '\\') return;
    if (Failed()) return;
    Real80 right;
    if (op == '(') {
      // Implicit multiplication: the Cursor stays on the "(", and the right operand is a
      // postfix operand, not a power, so 2(3)! is 12 while 2(3)^2 stops before the "^".
      ReadPostfix(right);
      if (!Failed()) result = result * right;
      continue;
    }
    ++Cursor;
    if (TextEnded()) return RaiseUnexpectedEnd();
    const uint16_t opPos = Cursor;  // just after the operator, where a zero divisor is reported
    PassBlanks();
    if (TextEnded()) return RaiseUnexpectedEnd();
    PowerRule(right);
    if (Failed()) return;
    if (op == '*') {
      result = result * right;
    } else if (op == '/') {
      if (right == 0) {
        Raise(ErrDivisionByZero, opPos);
      } else {
        result = result / right;
      }
    } else if (MathKernel::Truncate(right) == 0) {
      // "%" and "\" divide by the whole part of the divisor, so 0.5 is as much a zero as 0.
      Raise(ErrDivisionByZero, opPos);
    } else if (op == '%') {
      result = MathKernel::IntQuotient(result, right);
    } else {
      result = MathKernel::IntRemainder(result, right);
    }
    PassBlanks();  // after an error 9 the loop ends at its first step
  }
}

namespace {

// power = signed [ "^" power ]
void PowerRule(Real80& result) {
  // The caller has skipped the blanks before the base, so errors 9 and 10 point at the base.
  const uint16_t start = Cursor;
  PassBlanks();
  if (TextEnded()) return RaiseUnexpectedEnd();
  SignedRule(result);
  if (Failed()) return;
  if (TextEnded() || Peek() != '^') return;
  RaiseToPower(result, start);
}

// The steps of the power rule from its "^" on, out of line: few factors have an exponent.
void RaiseToPower(Real80& result, uint16_t start) {
  ++Cursor;
  PassBlanks();
  if (TextEnded()) return RaiseUnexpectedEnd();
  Real80 exponent;
  ReadPower(exponent);  // the exponent is itself a power: "^" associates to the right
  if (Failed()) return;
  const Real80 base = result;
  if (base == 0 && exponent < 0) {
    Raise(ErrDivisionByZero, start);
  } else if (base < 0 && exponent != MathKernel::Truncate(exponent)) {
    Raise(ErrNegativeBase, start);
  } else {
    result = MathKernel::Power(base, exponent);
  }
}

// signed = [ "+" | "-" ] postfix
void SignedRule(Real80& result) {
  const int sign = Peek();
  if (sign == '+' || sign == '-') ++Cursor;
  PassBlanks();
  if (TextEnded()) return RaiseUnexpectedEnd();
  PostfixRule(result);
  // The sign applies after the factorial: -3! is -6.
  if (sign == '-' && !Failed()) result = -result;
}

// postfix = group { "!" }
void PostfixRule(Real80& result) {
  const uint16_t start = Cursor;
  PassBlanks();
  if (TextEnded()) return RaiseUnexpectedEnd();
  GroupRule(result);
  if (Failed()) return;
  PassBlanks();
  if (TextEnded()) return;
  if (Peek() != '!') return;
  if (result < 0) return RaiseNegativeFactorial(start, result);
  // The sign is tested once: a factorial is never negative, so 3!! is 720.
  while (Peek() == '!') {
    result = MathKernel::Factorial(result);
    ++Cursor;
    PassBlanks();
  }
}

// group = "(" sum ")" | primary
void GroupRule(Real80& result) {
  if (TextEnded()) return;  // only after the caller has raised 28
  if (Peek() != '(') return PrimaryRule(result);
  ++Cursor;
  PassBlanks();
  ReadSum(result);
  PassBlanks();
  // An inner error stands when the reading stopped inside the text away from the fault: the
  // missing ")" there is only a consequence of it.
  if (Failed() && !TextEnded() && ErrorPos != Cursor) return;
  // At the end of the text, or on the very character at fault, a missing ")" replaces an
  // inner error; a ")" that is present leaves it standing.
  if (TextEnded() || Peek() != ')') Raise(ErrCloseBracket, Cursor);
  ++Cursor;  // over the ")", or over the place where it was missing
  PassBlanks();
}

// primary = number | name
void PrimaryRule(Real80& result) {
  if (Failed()) return;
  const int c = Peek();
  if (IsDigit(c) || c == '.') {
    result = ReadNumber();
  } else if (IsNameStart(c)) {
    ReadName(result);
  } else if (IsWordDelimiter(c)) {
    // The word read from a delimiter is empty, and the Cursor stays on it.
    Raise(ErrOperandExpected, Cursor);
  } else {
    RaiseStrayCharacter();
  }
  PassBlanks();
}

}  // namespace

void ReadPower(Real80& result) { PowerRule(result); }
void ReadSigned(Real80& result) { SignedRule(result); }
void ReadPostfix(Real80& result) { PostfixRule(result); }
void ReadGroup(Real80& result) { GroupRule(result); }
void ReadPrimary(Real80& result) { PrimaryRule(result); }

// --- argument readers of the built-in functions ---

// A bracketed argument keeps its own "!" marks (SIN(3)! is the sine of 6); an unbracketed one
// is a signed postfix operand, so SIN 2^2 is (SIN 2)^2.
void ReadArgument(Real80& x) {
  PassBlanks();
  if (Peek() == '(') {
    ReadPostfix(x);
  } else {
    ReadSigned(x);
  }
  PassBlanks();
}

void ReadTwoArguments(Real80& a, Real80& b) {
  PassBlanks();
  if (Peek() != '(') return Raise(ErrOpenBracket, Cursor);
  ++Cursor;
  ReadSum(a);
  PassBlanks();
  // As in a group: after an inner error the "," and ")" checks run only where the reading
  // stopped at the end of the text or on the very character at fault.
  if (Failed() && !TextEnded() && ErrorPos != Cursor) return;
  if (Peek() != ',') return Raise(ErrComma, Cursor);
  ++Cursor;
  PassBlanks();
  ReadSum(b);
  PassBlanks();
  if (Failed() && !TextEnded() && ErrorPos != Cursor) return;
  if (Peek() != ')') return Raise(ErrCloseBracket, Cursor);
  ++Cursor;
  PassBlanks();
}

}  // namespace kalk::ExprEval
