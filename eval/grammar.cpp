// The operator grammar: seven rules that compute while they read, loosest first, and the
// argument readers through which the built-in and host functions re-enter them.
//
// The rules read through a Reader (eval/reader.h), a local that holds the text's bytes and
// length and the reading position, so that the three stay in registers. The operand readers and
// the built-in functions read from the Cursor instead: WithCursor brings the Cursor to the
// reader's position for such a call and the reader to the Cursor after it. A part of the rules
// that runs out of line is called through OutOfLine, which hands it the reader's position and
// takes back where it stopped, and the entries start the rules at the Cursor through AtCursor:
// these are the only places where a reader and the Cursor meet.
//
// Most of a text is plain numbers between "+", "-", "*" and "/". A sum reads such stretches in
// one loop that makes no call, so that its sum and product stay in registers (the x87 unit has
// no callee-saved registers: a value live across a call goes through memory, and 80-bit loads
// and stores are slow). The first factor of a sum, read before anything is live, may be of any
// kind; at a later factor that is not plain the loop hands its state to the general loops,
// which read the rest of the sum with the seven rules. A plain path only decides that it may run
// and reads a plain factor; every operator is applied by the same ProductStep and SumStep as in
// the general loops. Without the fast paths (eval/reader.h) the general loops read everything.
#include "eval/grammar.h"

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "eval/grammar_testing.h"
#include "eval/reader.h"
#include "mathlib/math_kernel.h"
#include "numtext/char_classes.h"
#include "numtext/num_text.h"

namespace kalk::ExprEval {

namespace Chars = NumText::Chars;

namespace {

// Puts value into memory and has it loaded from there at its next use: for a value that waits
// while the next operand is read. The compiler would otherwise store it and load it again at
// once, and on this CPU an 80-bit value loaded just after it was stored waits for the store.
[[gnu::always_inline]] inline void WaitInMemory(Real80& slot, Real80 value) {
  slot = value;
  asm("" : "+m"(slot));
}

inline bool IsProductOperator(int c) { return c == '*' || c == '/' || c == '%' || c == '\\'; }

// The operators of a plain stretch: their steps call nothing. "%" and "\" go to the general loop.
inline bool IsPlainOperator(int c) { return c == '*' || c == '/'; }

// One step of a sum: the sum so far and the product after it, by op ("+" or "-"; 0 for the
// first product, which is the sum so far).
[[gnu::always_inline]] inline Real80 SumStep(int op, Real80 sum, Real80 product) {
  return op == 0 ? product : op == '+' ? sum + product : sum - product;
}

// What ScanPlainOperand found at the position.
enum class PlainKind {
  None,     // no plain operand: nothing has moved
  Factor,   // a factor, read whole
  Literal,  // the literal of a power's group, read: the rest of the power follows
};

struct PlainOperand {
  Real80 Value;           // the factor, sign applied; or the literal, without its sign
  int Sign;               // "+", "-" or 0: the sign before the literal
  unsigned LiteralStart;  // the position where the literal begins
};

// An operand that the power rule begins with an optional sign and a plain literal, read without
// a call. The position stands on it, after blanks, inside the text, and no error is recorded.
// Where no "!" and no "^" follow the literal and its blanks, the factor is read whole: the
// position moves past it and its blanks, as the power rule leaves it (Factor). Where one of them
// follows, the literal is the group of the postfix rule, and the position moves just past it
// (Literal). Otherwise nothing moves (None). When whole is given, it is set as ReadPlainLiteral
// sets it, with the sign.
[[gnu::always_inline]] inline PlainKind ScanPlainOperand(Reader& r, PlainOperand& operand,
                                                         int64_t* whole = nullptr) {
  const unsigned length = r.Length;
  const char* chars = r.Chars;
  unsigned i = r.Pos - 1;
  const char sign = chars[i];
  if (sign == '+' || sign == '-') {
    do ++i;
    while (i < length && chars[i] == ' ');
    if (i == length) return PlainKind::None;
  }
  const unsigned first = i;
  if (!ReadPlainLiteral(r, i, operand.Value, whole)) return PlainKind::None;
  const unsigned end = i;
  while (i < length && chars[i] == ' ') ++i;
  if (i < length && (chars[i] == '!' || chars[i] == '^')) {
    operand.Sign = sign == '+' || sign == '-' ? sign : 0;
    operand.LiteralStart = first + 1;
    r.Pos = end + 1;
    return PlainKind::Literal;
  }
  if (sign == '-') {
    operand.Value = -operand.Value;
    if (whole != nullptr && *whole != NotWhole) *whole = -*whole;
  }
  r.Pos = i + 1;
  return PlainKind::Factor;
}

// A plain factor alone, as ScanPlainOperand reads it; false, with nothing moved, for anything
// else.
[[gnu::always_inline]] inline bool ReadPlainFactor(Reader& r, Real80& value) {
  Reader scan = r;
  PlainOperand operand;
  if (ScanPlainOperand(scan, operand) != PlainKind::Factor) return false;
  value = operand.Value;
  r = scan;
  return true;
}

// An item of a bracketed list that is a plain factor alone, as a sum of one plain product reads
// it: blanks, the factor, and end (the "," or ")" after it), then the blanks after that. False for
// anything else, with r moved anywhere.
[[gnu::always_inline]] inline bool ReadPlainItem(Reader& r, Real80& value, char end) {
  r.SkipBlanks();
  if (r.Ended() || !ReadPlainFactor(r, value) || r.Here() != end) return false;
  ++r.Pos;
  r.SkipBlanks();
  return true;
}

}  // namespace

// --- where a reader and the Cursor meet ---

// A reader at the Cursor. The address of the evaluation's text is made opaque, so that the
// compiler keeps it in a register instead of working it out again from the handle at every byte.
inline Reader Evaluation::AtTheCursor() {
  const char* chars = ExprText.Chars;
  asm("" : "+r"(chars));
  return {chars, ExprText.Length, Cursor};
}

// Runs reading, an operand reader or a raiser that reads from the Cursor: the Cursor at the
// reader's position before, the reader's position at the Cursor after.
template <typename Reading>
[[gnu::always_inline]] inline auto Evaluation::WithCursor(Reader& r, Reading reading) {
  Cursor = static_cast<uint16_t>(r.Pos);
  if constexpr (std::is_void_v<decltype(reading())>) {
    reading();
    r.Pos = Cursor;
  } else {
    const auto value = reading();
    r.Pos = Cursor;
    return value;
  }
}

// Part, a part of the rules, on a reader at the Cursor; the Cursor then stands where the part
// stopped, whichever way it returned. The arguments are passed on as they are given, so that a
// part may keep a value waiting in its caller's own argument (WaitInMemory): a copy of it would
// be loaded just after the caller stored it.
template <auto Part, typename... Args>
[[gnu::always_inline]] inline auto Evaluation::AtCursor(Args&&... args) {
  Reader r = AtTheCursor();
  if constexpr (std::is_void_v<decltype((this->*Part)(r, std::forward<Args>(args)...))>) {
    (this->*Part)(r, std::forward<Args>(args)...);
    Cursor = static_cast<uint16_t>(r.Pos);
  } else {
    const auto value = (this->*Part)(r, std::forward<Args>(args)...);
    Cursor = static_cast<uint16_t>(r.Pos);
    return value;
  }
}

// Part, one of the parts of the rules out of line (the *AtCursor functions at the end), from a
// rule, on the rule's reader.
template <auto Part, typename... Args>
[[gnu::always_inline]] inline Real80 Evaluation::OutOfLine(Reader& r, Args... args) {
  return WithCursor(r, [this, &args...] { return (this->*Part)(args...); });
}

// --- raisers ---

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

// --- the operators' steps ---

// Moves over the blanks before an operand; false, with error 28, where the text ends before it.
[[gnu::always_inline]] inline bool Evaluation::SkipToOperand(Reader& r) {
  r.SkipBlanks();
  if (!r.Ended()) return true;
  RaiseUnexpectedEnd(r.Pos);
  return false;
}

// Steps over the operator at the position and the blanks after it; opPos is set just after the
// operator, where a zero divisor is reported. False, with error 28, where the text ends after
// the operator or after its blanks.
[[gnu::always_inline]] inline bool Evaluation::StepOverOperator(Reader& r, unsigned& opPos) {
  ++r.Pos;
  if (r.Ended()) {
    RaiseUnexpectedEnd(r.Pos);
    return false;
  }
  opPos = r.Pos;
  return SkipToOperand(r);
}

// One step of a product: held, the product so far, and the right operand, by op. A zero divisor
// of "/", or one whose whole part is zero for "%" and "\" (0.5 is as much a zero as 0), is error
// 9 at opPos, and the step gives false.
[[gnu::always_inline]] inline bool Evaluation::ProductStep(int op, Real80 held, Real80 right, unsigned opPos,
                                                           Real80& product) {
  if (op == '*') {
    product = held * right;
    return true;
  }
  if (op == '/') {
    if (right != 0) {
      product = held / right;
      return true;
    }
  } else if (MathKernel::Truncate(right) != 0) {
    product = op == '%' ? MathKernel::IntQuotient(held, right) : MathKernel::IntRemainder(held, right);
    return true;
  }
  Raise(ErrDivisionByZero, opPos);
  return false;
}

// --- operands ---

// A literal at the position (a digit or "."): read plain when it can be, else by ReadNumber.
[[gnu::always_inline]] inline Real80 Evaluation::NumberRule(Reader& r) {
  if (FastPaths()) {
    unsigned i = r.Pos - 1;
    Real80 value;
    if (ReadPlainLiteral(r, i, value)) {
      r.Pos = i + 1;
      return value;
    }
    unsigned name;
    if (ReadGluedMantissa(r, value, name)) {
      r.Pos = name + 1;
      return WithCursor(r, [this, &value] { return TimesGluedName(value); });
    }
  }
  return WithCursor(r, [this] { return ReadNumber(); });
}

// primary = number | name
template <Evaluation::Operand Start>
[[gnu::always_inline]] inline Real80 Evaluation::PrimaryRule(Reader& r) {
  if constexpr (Start == Operand::Name) {
    const Real80 result = WithCursor(r, [this] { return NameValue(); });
    r.SkipBlanks();
    return result;
  }
  if (Failed()) return 0;
  const int c = r.Here();
  if (Chars::IsDigit(c) || c == '.') {
    const Real80 value = NumberRule(r);
    r.SkipBlanks();
    return value;
  }
  Real80 result = 0;
  if (c != NoChar && Chars::Is(static_cast<uint8_t>(c), Chars::NameStart)) {
    result = WithCursor(r, [this] { return NameValue(); });
  } else if (c != NoChar && Chars::Is(static_cast<uint8_t>(c), Chars::WordEnd)) {
    // The word read from a delimiter is empty, and the Cursor stays on it.
    Raise(ErrOperandExpected, r.Pos);
  } else {
    WithCursor(r, [this] { RaiseStrayCharacter(); });
  }
  r.SkipBlanks();
  return result;
}

// --- the rules ---

// group = "(" sum ")" | primary. The caller has made sure that the text has not ended. With
// AnyWithSumInline the sum in the brackets is read in the rule's own frame, one call fewer for
// each bracket; the part of the rules that reads most brackets takes it so.
template <Evaluation::Operand Start>
[[gnu::always_inline]] inline Real80 Evaluation::GroupRule(Reader& r) {
  if (Start == Operand::Name || r.Here() != '(') return PrimaryRule<Start>(r);
  ++r.Pos;
  r.SkipBlanks();
  Real80 result;
  if constexpr (Start == Operand::AnyWithSumInline) {
    result = SumRule(r);
  } else {
    result = OutOfLine<&Evaluation::SumAtCursor>(r);
  }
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

// The rules below the product end in their operators: each of these applies one rule's
// operator to what the rule before it has read, for the rule itself and for a literal that the
// plain path has read in place of the group.

// The postfix rule's "!" marks after its group, which began at start: the marks, after blanks.
[[gnu::always_inline]] inline Real80 Evaluation::AfterGroup(Reader& r, Real80 group, unsigned start) {
  if (Failed()) return group;
  r.SkipBlanks();
  if (r.Here() != '!') return group;
  if (group < 0) {
    RaiseNegativeFactorial(start, group);
    return 0;
  }
  return OutOfLine<&Evaluation::FactorialsAtCursor>(r, group);
}

// The signed rule's sign ("+", "-" or none) after its postfix operand: the sign applies after
// the factorial, so -3! is -6.
[[gnu::always_inline]] inline Real80 Evaluation::AfterPostfix(int sign, Real80 value) {
  return sign == '-' && !Failed() ? -value : value;
}

// The power rule's "^" and exponent after its signed base, which began at start.
[[gnu::always_inline]] inline Real80 Evaluation::AfterSigned(Reader& r, Real80 base, unsigned start) {
  if (Failed() || r.Here() != '^') return base;
  return OutOfLine<&Evaluation::ExponentAtCursor>(r, base, start);
}

// The power rule from just after a literal that the plain path has read as its group: value is
// the literal, which began at literalStart, sign the sign before it, and start where the power
// began.
[[gnu::always_inline]] inline Real80 Evaluation::PowerAfterLiteral(Reader& r, Real80 literal, int sign,
                                                                   unsigned literalStart, unsigned start) {
  return AfterSigned(r, AfterPostfix(sign, AfterGroup(r, literal, literalStart)), start);
}

// postfix = group { "!" }
template <Evaluation::Operand Start>
[[gnu::always_inline]] inline Real80 Evaluation::PostfixRule(Reader& r) {
  const unsigned start = r.Pos;
  if constexpr (Start != Operand::Name) {
    if (!SkipToOperand(r)) return 0;
  }
  return AfterGroup(r, GroupRule<Start>(r), start);
}

// The "!" marks from the position on, after a value that is not negative: the sign has been
// tested once, a factorial is never negative, so 3!! is 720.
[[gnu::always_inline]] inline Real80 Evaluation::ApplyFactorials(Reader& r, Real80 value) {
  while (r.Here() == '!') {
    value = MathKernel::Factorial(value);
    ++r.Pos;
    r.SkipBlanks();
  }
  return value;
}

// signed = [ "+" | "-" ] postfix
template <Evaluation::Operand Start>
[[gnu::always_inline]] inline Real80 Evaluation::SignedRule(Reader& r) {
  if constexpr (Start == Operand::Name) {
    return PostfixRule<Start>(r);
  } else {
    const int sign = r.Here();
    if (sign == '+' || sign == '-') ++r.Pos;
    if (!SkipToOperand(r)) return 0;
    return AfterPostfix(sign, PostfixRule<Start>(r));
  }
}

// power = signed [ "^" power ]
template <Evaluation::Operand Start>
[[gnu::always_inline]] inline Real80 Evaluation::PowerRule(Reader& r) {
  // The caller has skipped the blanks before the base, so errors 9 and 10 point at the base.
  const unsigned start = r.Pos;
  if constexpr (Start != Operand::Name) {
    if (!SkipToOperand(r)) return 0;
  }
  return AfterSigned(r, SignedRule<Start>(r), start);
}

// The "^" at the position and the exponent after it, applied to base; start is where the base
// began, where errors 9 and 10 point. The exponent is itself a power: "^" associates to the right.
[[gnu::always_inline]] inline Real80 Evaluation::ApplyExponent(Reader& r, Real80 base, unsigned start) {
  ++r.Pos;
  if (!SkipToOperand(r)) return 0;
  const unsigned exponentStart = r.Pos;
  Real80 exponent;
  PlainOperand plain;
  int64_t whole;
  const PlainKind kind = FastPaths() ? ScanPlainOperand(r, plain, &whole) : PlainKind::None;
  if (kind == PlainKind::Factor) {
    exponent = plain.Value;
    if (whole != NotWhole) {
      // A whole exponent as written: no test of its fraction, and no reading of its bits.
      if (const uint8_t refusal = PowerRefusal(base, exponent, true)) return Raise(refusal, start);
      return MathKernel::PowerWhole(base, static_cast<int32_t>(whole));
    }
  } else {
    exponent = kind == PlainKind::Literal
                   ? PowerAfterLiteral(r, plain.Value, plain.Sign, plain.LiteralStart, exponentStart)
                   : OutOfLine<&Evaluation::PowerAtCursor>(r);
    if (Failed()) return exponent;
  }
  if (const uint8_t refusal = PowerRefusal(base, exponent)) return Raise(refusal, start);
  return MathKernel::Power(base, exponent);
}

// product = power { ("*" | "/" | "%" | "\") power | postfix-group }, the general loop, from a
// factor at the position on: it combines held, the product so far, with that factor by op (0:
// it is the first; opPos is where a zero divisor is reported). An op of -1 means that the factor
// before the position is combined already, and the loop goes on at the operator after it. held
// is the caller's argument, where the product waits.
[[gnu::always_inline]] inline Real80 Evaluation::ProductLoop(Reader& r, Real80& held, int op,
                                                             unsigned opPos) {
  // The product so far waits in memory (held) while the next factor is read; the product that
  // comes out of a step stays in a register, and is returned from there.
  for (;;) {
    Real80 product = 0;  // set by every step that goes on
    if (op == -1) {
      product = held;
    } else {
      const Real80 right = PowerRule<>(r);
      if (Failed()) return 0;
      r.SkipBlanks();
      if (op == 0) {
        product = right;
      } else if (!ProductStep(op, held, right, opPos, product)) {
        return 0;
      }
    }
    op = r.Here();
    while (op == '(') {
      // Implicit multiplication: the position stays on the "(", and the right operand is a
      // postfix operand, not a power, so 2(3)! is 12 while 2(3)^2 stops before the "^".
      WaitInMemory(held, product);
      const Real80 factor = OutOfLine<&Evaluation::PostfixAtCursor>(r);
      if (Failed()) return 0;
      product = held * factor;
      op = r.Here();
    }
    if (!IsProductOperator(op)) return product;
    WaitInMemory(held, product);
    if (!StepOverOperator(r, opPos)) return 0;
  }
}

// product = power { ("*" | "/" | "%" | "\") power | postfix-group }
[[gnu::always_inline]] inline Real80 Evaluation::ProductRule(Reader& r) {
  if (!SkipToOperand(r)) return 0;
  return OutOfLine<&Evaluation::ProductLoopAtCursor>(r, Real80(0), 0, 0u);
}

// sum = product { ("+" | "-") product }, the general loop, from the first product that the
// plain loop does not read: sum and op so far, and the product in the middle, as ProductLoop
// takes it (productOp 0: the position is on its first factor). Here the sum goes through memory
// around the calls of the rules, in the caller's argument.
[[gnu::always_inline]] inline Real80 Evaluation::SumLoop(Reader& r, Real80& sum, int op, Real80 product,
                                                         int productOp, unsigned opPos) {
  int next = 0;
  if (productOp == 0) {
    product = PlainProduct(r, next);
  } else {
    product = OutOfLine<&Evaluation::ProductLoopAtCursor>(r, product, productOp, opPos);
    if (!Failed()) {
      r.SkipBlanks();
      next = r.Here();
    }
  }
  for (;;) {
    if (Failed()) return 0;
    const Real80 total = SumStep(op, sum, product);
    if (next != '+' && next != '-') return total;
    WaitInMemory(sum, total);  // while the next product is read
    op = next;
    unsigned afterOperator;
    if (!StepOverOperator(r, afterOperator)) return 0;
    product = PlainProduct(r, next);
  }
}

// sum = product { ("+" | "-") product }
[[gnu::always_inline]] inline Real80 Evaluation::SumRule(Reader& r) {
  if (!SkipToOperand(r)) return 0;
  return PlainSum(r);
}

// --- the plain stretches of a sum ---

// A factor at the position, after blanks, inside the text, with no error recorded: plain, or by
// the power rule out of line. The position is left after its blanks.
[[gnu::always_inline]] inline Real80 Evaluation::FirstFactor(Reader& r) {
  const unsigned start = r.Pos;  // where errors 9 and 10 of a power point
  PlainOperand plain;
  const PlainKind kind = ScanPlainOperand(r, plain);
  if (kind == PlainKind::Factor) return plain.Value;
  Real80 value;
  if (kind == PlainKind::Literal) {
    value = PowerAfterLiteral(r, plain.Value, plain.Sign, plain.LiteralStart, start);
    if (!Failed()) r.SkipBlanks();
    return value;
  }
  // The power rule made for a name keeps neither a sum nor a literal in its frame, and the one
  // for a group reads the sum in its own.
  const int c = r.Here();
  if (c == '(') {
    value = OutOfLine<&Evaluation::PowerWithSumAtCursor>(r);
  } else if (c != NoChar && Chars::Is(static_cast<uint8_t>(c), Chars::NameStart)) {
    value = OutOfLine<&Evaluation::PowerOfNameAtCursor>(r);
  } else {
    value = OutOfLine<&Evaluation::PowerAtCursor>(r);
  }
  if (!Failed()) r.SkipBlanks();
  return value;
}

// product = power { ("*" | "/" | "%" | "\") power | postfix-group }, from its first factor on,
// which the position stands on, after blanks, inside the text, with no error recorded. The first
// factor is read by the power rule out of line when it is not plain (no product is live yet);
// later plain factors are read here, and the rest of the product from the first that is not
// plain by the general loop. next is the character after the product and its blanks.
[[gnu::always_inline]] inline Real80 Evaluation::PlainProduct(Reader& r, int& next) {
  Real80 product = 0;
  int op = 0;
  unsigned opPos = 0;
  if (FastPaths()) {
    product = FirstFactor(r);
    if (Failed()) return 0;
    for (;;) {
      next = r.Here();
      if (!IsProductOperator(next)) {
        if (next != '(') return product;
        op = -1;  // an implicit multiplication: the general loop goes on from the "("
        break;
      }
      if (!StepOverOperator(r, opPos)) return 0;
      op = next;
      Real80 right;
      if (!IsPlainOperator(op) || !ReadPlainFactor(r, right)) break;
      if (!ProductStep(op == '*' ? '*' : '/', product, right, opPos, product)) return 0;
    }
  }
  product = OutOfLine<&Evaluation::ProductLoopAtCursor>(r, product, op, opPos);
  if (Failed()) return 0;
  r.SkipBlanks();
  next = r.Here();
  return product;
}

// sum = product { ("+" | "-") product }, from its first product on, which the position stands
// on, after blanks, inside the text. Its first factor, before anything is live, is read by the
// power rule out of line when it is not plain; after it, while the factors are plain, the loop
// runs here with no call, so that the sum and the product stay in registers. At the first
// factor that is not plain the general loop takes over.
[[gnu::always_inline]] inline Real80 Evaluation::PlainSum(Reader& r) {
  // An error recorded before (in the first of two arguments): the rules read on as they do
  // then, and stop after the first product.
  if (Failed()) return OutOfLine<&Evaluation::ProductLoopAtCursor>(r, Real80(0), 0, 0u);
  if (!FastPaths()) return OutOfLine<&Evaluation::SumLoopAtCursor>(r, Real80(0), 0, Real80(0), 0, 0u);
  Real80 product = FirstFactor(r);
  if (Failed()) return 0;
  Real80 sum = 0;
  int op = 0;  // none before the first product
  for (;;) {
    // The factors of the product so far are read, with the blanks after them.
    const int next = r.Here();
    if (IsProductOperator(next)) {
      unsigned opPos;
      if (!StepOverOperator(r, opPos)) return 0;
      Real80 right;
      if (!IsPlainOperator(next) || !ReadPlainFactor(r, right))
        return OutOfLine<&Evaluation::SumLoopAtCursor>(r, sum, op, product, next, opPos);
      if (!ProductStep(next == '*' ? '*' : '/', product, right, opPos, product)) return 0;
      continue;
    }
    // An implicit multiplication: the product goes on in the general loop.
    if (next == '(') return OutOfLine<&Evaluation::SumLoopAtCursor>(r, sum, op, product, -1, 0u);
    sum = SumStep(op, sum, product);
    if (next != '+' && next != '-') return sum;
    unsigned afterOperator;
    if (!StepOverOperator(r, afterOperator)) return 0;
    op = next;
    if (!ReadPlainFactor(r, product))
      return OutOfLine<&Evaluation::SumLoopAtCursor>(r, sum, op, Real80(0), 0, 0u);
  }
}

// --- the parts of the rules out of line, each from the Cursor ---

Real80 Evaluation::SumAtCursor() { return AtCursor<&Evaluation::SumRule>(); }
Real80 Evaluation::PowerAtCursor() { return AtCursor<&Evaluation::PowerRule<>>(); }
Real80 Evaluation::PowerWithSumAtCursor() {
  return AtCursor<&Evaluation::PowerRule<Operand::AnyWithSumInline>>();
}
Real80 Evaluation::PowerOfNameAtCursor() { return AtCursor<&Evaluation::PowerRule<Operand::Name>>(); }
Real80 Evaluation::SignedAtCursor() { return AtCursor<&Evaluation::SignedRule<>>(); }
Real80 Evaluation::PostfixAtCursor() { return AtCursor<&Evaluation::PostfixRule<>>(); }
Real80 Evaluation::FactorialsAtCursor(Real80 value) { return AtCursor<&Evaluation::ApplyFactorials>(value); }
Real80 Evaluation::ExponentAtCursor(Real80 base, unsigned start) {
  return AtCursor<&Evaluation::ApplyExponent>(base, start);
}
Real80 Evaluation::ProductLoopAtCursor(Real80 held, int op, unsigned opPos) {
  return AtCursor<&Evaluation::ProductLoop>(held, op, opPos);
}
Real80 Evaluation::SumLoopAtCursor(Real80 sum, int op, Real80 product, int productOp, unsigned opPos) {
  return AtCursor<&Evaluation::SumLoop>(sum, op, product, productOp, opPos);
}

// --- argument readers of the built-in and host functions ---

// A bracketed argument keeps its own "!" marks (SIN(3)! is the sine of 6); an unbracketed one
// is a signed postfix operand, so SIN 2^2 is (SIN 2)^2.
[[gnu::always_inline]] inline Real80 Evaluation::ArgumentRule(Reader& r) {
  r.SkipBlanks();
  Real80 x;
  if (r.Here() != '(') {
    x = OutOfLine<&Evaluation::SignedAtCursor>(r);
  } else {
    // A plain factor alone in the brackets, with no "!" after them, is read here: the group
    // rule reads the same, through a sum of one plain product.
    Reader inner = r;
    ++inner.Pos;
    if (FastPaths() && !Failed() && ReadPlainItem(inner, x, ')') && inner.Here() != '!') {
      r = inner;
      return x;
    }
    x = OutOfLine<&Evaluation::PostfixAtCursor>(r);
  }
  r.SkipBlanks();
  return x;
}

Real80 Evaluation::ArgumentValue() { return AtCursor<&Evaluation::ArgumentRule>(); }

// The arguments "(" a "," b ")" when both are plain factors alone, as ArgumentsRule reads them
// through two sums of one plain product; false, with nothing moved, otherwise.
[[gnu::always_inline]] inline bool Evaluation::ReadPlainArguments(Reader& r, Real80& a, Real80& b) {
  if (Failed() || r.Here() != '(') return false;
  Reader inner = r;
  ++inner.Pos;
  Real80 first, second;
  if (!ReadPlainItem(inner, first, ',') || !ReadPlainItem(inner, second, ')')) return false;
  a = first;
  b = second;
  r = inner;
  return true;
}

// "(" sum { "," sum } ")", each step ending the reading at its fault.
[[gnu::always_inline]] inline void Evaluation::ArgumentsRule(Reader& r, Real80* values, int count) {
  r.SkipBlanks();
  // As in a group: after an inner error the "," and ")" checks run only where the reading
  // stopped at the end of the text or on the very character at fault.
  auto stopsAfterError = [this, &r] { return Failed() && !r.Ended() && ErrorPos != r.Pos; };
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
    values[i] = OutOfLine<&Evaluation::SumAtCursor>(r);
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
}

void Evaluation::ReadArguments(Real80* values, int count) {
  AtCursor<&Evaluation::ArgumentsRule>(values, count);
}

// Plain arguments are read at once; any others by the general reading of any count of
// arguments, after whose error the values mean nothing and are left alone.
[[gnu::always_inline]] inline void Evaluation::TwoArgumentsRule(Reader& r, Real80* a, Real80* b) {
  if (FastPaths()) {
    Reader plain = r;
    plain.SkipBlanks();
    if (ReadPlainArguments(plain, *a, *b)) {
      r = plain;
      return;
    }
  }
  Real80 values[2];
  WithCursor(r, [this, &values] { ReadArguments(values, 2); });
  if (Failed()) return;
  *a = values[0];
  *b = values[1];
}

void Evaluation::ReadTwoArguments(Real80& a, Real80& b) { AtCursor<&Evaluation::TwoArgumentsRule>(&a, &b); }

// --- the entries of single rules, for the tests ---

void Testing::ReadSum(Evaluation& ev, Real80& result) { result = ev.SumAtCursor(); }

void Testing::ReadProduct(Evaluation& ev, Real80& result) {
  result = ev.AtCursor<&Evaluation::ProductRule>();
}

void Testing::ReadPower(Evaluation& ev, Real80& result) { result = ev.PowerAtCursor(); }

void Testing::ReadSigned(Evaluation& ev, Real80& result) { result = ev.SignedAtCursor(); }

void Testing::ReadPostfix(Evaluation& ev, Real80& result) { result = ev.PostfixAtCursor(); }

void Testing::ReadGroup(Evaluation& ev, Real80& result) {
  if (ev.TextEnded()) return;  // the result stays as it was
  result = ev.AtCursor<&Evaluation::GroupRule<>>();
}

void Testing::ReadPrimary(Evaluation& ev, Real80& result) {
  if (ev.Failed()) return;  // the result stays as it was
  const Real80 value = ev.AtCursor<&Evaluation::PrimaryRule<>>();
  if (!ev.Failed()) result = value;
}

void Testing::ReadArgument(Evaluation& ev, Real80& result) { result = ev.ArgumentValue(); }

void Testing::ReadName(Evaluation& ev, Real80& result) { result = ev.NameValue(); }

}  // namespace kalk::ExprEval
