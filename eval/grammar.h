// The evaluator's grammar and state as the built-in functions see them: one evaluation, the
// handle that the rules pass down, with the engine it runs on, its text, its Cursor and its
// error record. The built-in functions read their own arguments by re-entering the rules at the
// Cursor, record their errors with SetError, and are registered in the function table. A front
// end needs none of it (eval/expr_eval.h); the entries of single rules, for the tests, are in
// eval/grammar_testing.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "eval/expr_eval.h"
#include "mathlib/math_kernel.h"
#include "runtime/real80.h"
#include "runtime/short_text.h"

namespace kalk::ExprEval {

class Evaluation;

// --- function table ---

using FunctionHandler = void (*)(Evaluation& ev, Real80& result);

// A function's name is read from at most this many characters at the Cursor (the token), so a
// name in the table is shorter: the built-ins check theirs when they are compiled.
inline constexpr int FunctionNameWindow = 10;
inline constexpr int LongestFunctionName = FunctionNameWindow - 1;
// The most functions the table holds.
inline constexpr int FunctionCapacity = 64;

struct FunctionEntry {
  ShortText Name;  // in capitals
  FunctionHandler Handler;
};

// Entries 1 to FunctionCapacity (entry 0 is unused), filled from 1 on; empty names match
// nothing. Filled once for the whole process, then only read, by every thread.
extern FunctionEntry FunctionTable[FunctionCapacity + 1];
// Builds FindFunction's lookup from the names in FunctionTable: once the table is filled.
void IndexFunctionTable();

// --- the operators' domains ---

// The error of base ^ exponent, for the operator "^" and for POWER: a zero base to a negative
// power is error 9, a negative base to a power that is not whole error 10; ErrNone for any
// other. exponentWhole tells that the exponent is known to be whole.
[[gnu::always_inline]] inline uint8_t PowerRefusal(Real80 base, Real80 exponent, bool exponentWhole = false) {
  if (exponent < 0 && base == 0) return ErrDivisionByZero;
  if (!exponentWhole && base < 0 && exponent != MathKernel::Truncate(exponent)) return ErrNegativeBase;
  return ErrNone;
}

// The reading position and the text's bytes as the rules hold them in registers (eval/reader.h).
struct Reader;

// The value of text when it is a literal that the rules read plainly, without a call (digits
// with at most one point, 19 digits at most, and a "~" exponent below 128 in or after the word),
// exactly as they read it in any expression; false for any other text.
bool ReadLiteral(std::string_view text, Real80& value);

// One evaluation of a text on an engine: made by Evaluate, and by the tests of single rules.
class Evaluation {
 public:
  Evaluation(EngineState& engine, std::string_view text) : Engine(engine) {
    ExprText.Assign(text.data(), text.size());
  }
  Evaluation(const Evaluation&) = delete;
  Evaluation& operator=(const Evaluation&) = delete;

  // --- state ---

  EngineState& Engine;          // the store, angle unit and random sequence the text reads
  ShortText ExprText;           // the expression being evaluated; the rules only read it
  uint16_t Cursor = 0;          // 1-based position of the next character to read
  uint8_t ErrorCode = ErrNone;  // 0, or the code of the recorded error
  uint16_t ErrorPos = 0;        // the position recorded with the error
  ShortText ErrorText;          // its text: a word, a number, or empty

  // The character at the Cursor, or NoChar past the end of the text.
  int CurrentChar() const { return ExprText.At(Cursor); }
  // Whether the Cursor has moved past the end of the text.
  bool TextEnded() const { return Cursor > ExprText.Length; }

  // --- primitives ---

  // Records an error, replacing any earlier record.
  void SetError(uint8_t code, uint16_t pos, const ShortText& text);
  // Moves the Cursor over blanks (code 32 only).
  void SkipBlanks();
  // The upper-cased run of characters from the Cursor to the next word delimiter or the end;
  // the Cursor moves past it.
  ShortText ReadWord();

  // --- the grammar's entry ---

  // sum = product { ("+" | "-") product }, the whole grammar, from the Cursor, which it leaves
  // after what it has read: the evaluation entry's rule. The value is returned, not stored: the
  // entry tests it before it stores it, and an 80-bit value read back from memory just after its
  // store is slow.
  Real80 SumAtCursor();

  // --- argument readers of the built-in and host functions ---

  // The argument of a one-argument function: a bracketed sum with its "!" marks, or a signed
  // operand.
  Real80 ArgumentValue();
  // "(" sum "," sum ")", the arguments of a two-argument function.
  void ReadTwoArguments(Real80& a, Real80& b);
  // "(" sum { "," sum } ")" with count sums (2 or more): the general reading of the
  // two-argument built-ins' arguments, and of a host function's.
  void ReadArguments(Real80* values, int count);

  // --- operands ---

  // A numeric literal at the Cursor: digits and points, "~" exponents, a glued name multiplying.
  Real80 ReadNumber();
  // A name at the Cursor: a function call, a variable or a constant; 0 after an error. A stored
  // name's value comes straight from its entry, without a slot.
  Real80 NameValue();

 private:
  friend struct Testing;

  // --- where the rules' reader and the Cursor meet (grammar.cpp) ---

  Reader AtTheCursor();
  template <typename Reading>
  auto WithCursor(Reader& r, Reading reading);
  template <auto Part, typename... Args>
  auto AtCursor(Args&&... args);
  template <auto Part, typename... Args>
  Real80 OutOfLine(Reader& r, Args... args);

  // --- the parts of the rules out of line, each from the Cursor (grammar.cpp), as SumAtCursor ---

  Real80 PowerAtCursor();
  Real80 PowerWithSumAtCursor();  // the sum in a group read in the power's own frame
  Real80 PowerOfNameAtCursor();   // a power whose base starts with a name
  Real80 SignedAtCursor();
  Real80 PostfixAtCursor();
  Real80 FactorialsAtCursor(Real80 value);
  Real80 ExponentAtCursor(Real80 base, unsigned start);
  Real80 ProductLoopAtCursor(Real80 held, int op, unsigned opPos);
  Real80 SumLoopAtCursor(Real80 sum, int op, Real80 product, int productOp, unsigned opPos);

  // --- the rules and their parts (grammar.cpp) ---

  bool Failed() const { return ErrorCode != ErrNone; }
  Real80 RaiseUnexpectedEnd(unsigned pos);
  Real80 Raise(uint8_t code, unsigned pos);
  void RaiseNegativeFactorial(unsigned start, Real80 value);
  void RaiseStrayCharacter();
  bool SkipToOperand(Reader& r);
  bool StepOverOperator(Reader& r, unsigned& opPos);
  bool ProductStep(int op, Real80 held, Real80 right, unsigned opPos, Real80& product);
  // What the rules from the power down are instantiated for: any operand, any operand with the
  // sum in a group read in the rule's own frame, or an operand that starts with a name at the
  // position, after blanks, inside the text, with no error recorded.
  enum class Operand { Any, AnyWithSumInline, Name };
  Real80 NumberRule(Reader& r);
  template <Operand Start = Operand::Any>
  Real80 PrimaryRule(Reader& r);
  template <Operand Start = Operand::Any>
  Real80 GroupRule(Reader& r);
  template <Operand Start = Operand::Any>
  Real80 PostfixRule(Reader& r);
  template <Operand Start = Operand::Any>
  Real80 SignedRule(Reader& r);
  template <Operand Start = Operand::Any>
  Real80 PowerRule(Reader& r);
  Real80 AfterGroup(Reader& r, Real80 group, unsigned start);
  Real80 AfterPostfix(int sign, Real80 value);
  Real80 AfterSigned(Reader& r, Real80 base, unsigned start);
  Real80 PowerAfterLiteral(Reader& r, Real80 literal, int sign, unsigned literalStart, unsigned start);
  Real80 ApplyFactorials(Reader& r, Real80 value);
  Real80 ApplyExponent(Reader& r, Real80 base, unsigned start);
  Real80 ProductLoop(Reader& r, Real80& held, int op, unsigned opPos);
  Real80 ProductRule(Reader& r);
  Real80 SumLoop(Reader& r, Real80& sum, int op, Real80 product, int productOp, unsigned opPos);
  Real80 SumRule(Reader& r);
  Real80 FirstFactor(Reader& r);
  Real80 PlainProduct(Reader& r, int& next);
  Real80 PlainSum(Reader& r);
  Real80 ArgumentRule(Reader& r);
  void TwoArgumentsRule(Reader& r, Real80* a, Real80* b);
  void ArgumentsRule(Reader& r, Real80* values, int count);
  bool ReadPlainArguments(Reader& r, Real80& a, Real80& b);

  // --- the operands' parts (operands.cpp) ---

  uint8_t ByteAt(int pos) const { return static_cast<uint8_t>(ExprText.Chars[pos - 1]); }
  int ScanWord(int pos, int& firstRefused) const;
  int NextOfClass(int pos, uint8_t ends) const;
  ShortText CompletedWordText(char prefix, int start, int length) const;
  void RaiseBadLiteral(uint8_t code, uint16_t pos, char prefix, int start, int length);
  Real80 TimesGluedName(const Real80& mantissa);
  Real80 LookUpStoredName(uint16_t start, std::string_view name);
  Real80 ReadStoredName();
  Real80 ReadRefusedLiteral(int start, int end, int firstRefused);
  Real80 CallHostFunction(const HostFunction& function);
};

}  // namespace kalk::ExprEval
