// The evaluator's grammar and state as the built-in functions see them: one evaluation, the
// handle that the rules pass down, with the engine it runs on, its text, its Cursor and its
// error record. The built-in functions read their own arguments by re-entering the rules at the
// Cursor, record their errors with SetError, and are registered in the function table. A front
// end needs none of it (eval/expr_eval.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "eval/expr_eval.h"
#include "runtime/real80.h"
#include "runtime/short_text.h"

namespace kalk::ExprEval {

class Evaluation;

// --- function table ---

using FunctionHandler = void (*)(Evaluation& ev, Real80& result);

struct FunctionEntry {
  ShortText Name;  // in capitals
  FunctionHandler Handler;
};

// Entries 1 to FunctionCount (entry 0 is unused); empty names match nothing. Filled once for
// the whole process, then only read, by every thread.
extern FunctionEntry FunctionTable[FunctionCount + 1];
// Builds FindFunction's lookup from the names in FunctionTable: once the table is filled.
void IndexFunctionTable();

// WordDelimiters: blank ! % ( ) * + , - / ; = \ ^. NoChar is none of them.
bool IsWordDelimiter(int c);

// The reading position and the text's bytes as the rules hold them in registers (grammar.cpp).
struct Reader;
// What a factor that starts with a plain literal turned out to be (grammar.cpp).
enum class PlainKind : int;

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

  // --- grammar: each rule reads its level at the Cursor into result ---

  void ReadSum(Real80& result);      // sum = product { ("+" | "-") product }
  void ReadProduct(Real80& result);  // product = power { ("*" | "/" | "%" | "\") power | postfix-group }
  void ReadPower(Real80& result);    // power = signed [ "^" power ]
  void ReadSigned(Real80& result);   // signed = [ "+" | "-" ] postfix
  void ReadPostfix(Real80& result);  // postfix = group { "!" }
  void ReadGroup(Real80& result);    // group = "(" sum ")" | primary
  void ReadPrimary(Real80& result);  // primary = number | name
  // ReadSum's value returned instead of stored, for the evaluation entry: it tests the value
  // before it stores it, and an 80-bit value read back from memory just after its store is slow.
  Real80 SumAtCursor();

  // The argument of a one-argument function: a bracketed sum with its "!" marks, or a signed
  // operand.
  void ReadArgument(Real80& x);
  // ReadArgument's value returned instead of stored, for the built-in functions that compute
  // with it at once.
  Real80 ArgumentValue();
  // "(" sum "," sum ")", the arguments of a two-argument function.
  void ReadTwoArguments(Real80& a, Real80& b);
  // "(" sum { "," sum } ")" with count sums (2 or more): the general reading of the
  // two-argument built-ins' arguments, and of a host function's.
  void ReadArguments(Real80* values, int count);

  // --- operands ---

  // A numeric literal at the Cursor: digits and points, "~" exponents, a glued name multiplying.
  Real80 ReadNumber();
  // A name at the Cursor: a function call, a variable or a constant.
  void ReadName(Real80& result);
  // ReadName's value returned instead of stored; 0 after an error. A stored name's value then
  // comes straight from its entry, without a slot.
  Real80 NameValue();

 private:
  // --- the rules' parts (grammar.cpp) ---

  bool Failed() const { return ErrorCode != ErrNone; }
  Reader AtTheCursor();
  Real80 RaiseUnexpectedEnd(unsigned pos);
  Real80 Raise(uint8_t code, unsigned pos);
  void RaiseNegativeFactorial(unsigned start, Real80 value);
  void RaiseStrayCharacter();
  Real80 SumEntry();
  Real80 PowerEntry();
  Real80 SignedEntry();
  Real80 PostfixEntry();
  Real80 PowerAtCursor();
  Real80 NameAtCursor();
  Real80 RaiseToPower(Real80 base, unsigned start);
  Real80 ApplyFactorials(Real80 value);
  Real80 ProductFrom(Real80 held, int op, unsigned opPos);
  Real80 SumRest(Real80 sum, int op, Real80 product, int productOp, unsigned opPos);
  template <typename Part>
  Real80 Call(Reader& r, Part part);
  Real80 NumberRule(Reader& r);
  Real80 PrimaryRule(Reader& r);
  Real80 SumRule(Reader& r);
  template <bool InlineSum = false>
  Real80 GroupRule(Reader& r);
  template <bool InlineSum = false>
  Real80 PostfixRule(Reader& r);
  template <bool InlineSum = false>
  Real80 SignedRule(Reader& r);
  template <bool InlineSum = false>
  Real80 PowerRule(Reader& r);
  Real80 AfterFactorials(Reader& r, PlainKind kind, Real80 value, unsigned start);
  Real80 FirstFactor(Reader& r);
  Real80 PlainProduct(Reader& r, int& next);
  Real80 SumFrom(Reader& r);
  Real80 ProductRule(Reader& r);
  template <Real80 (Evaluation::*Rule)(Reader&)>
  Real80 FromTheCursor();
  bool ReadPlainArguments(Reader& r, Real80& a, Real80& b);

  // --- the operands' parts (operands.cpp) ---

  uint8_t ByteAt(int pos) const { return static_cast<uint8_t>(ExprText.Chars[pos - 1]); }
  int ScanWord(int pos, int& firstRefused) const;
  int NextOfClass(int pos, uint8_t ends) const;
  ShortText CompletedWordText(char prefix, int start, int length) const;
  void RaiseBadLiteral(uint8_t code, uint16_t pos, char prefix, int start, int length);
  Real80 LookUpStoredName(uint16_t start, std::string_view name);
  Real80 ReadStoredName();
  Real80 ReadRefusedLiteral(int start, int end, int firstRefused);
  Real80 CallHostFunction(const HostFunction& function);
};

}  // namespace kalk::ExprEval
