// The evaluator's grammar and state as the built-in functions see them: they read their own
// arguments by re-entering the rules at the Cursor, record their errors with SetError, and are
// registered in the function table. A front end needs none of it (eval/expr_eval.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "eval/expr_eval.h"
#include "runtime/real80.h"
#include "runtime/short_text.h"

namespace kalk::ExprEval {

// --- state ---

extern constinit thread_local ShortText ExprText;  // the expression being evaluated; the rules only read it
extern constinit thread_local uint16_t Cursor;     // 1-based position of the next character to read

// The character at the Cursor, or NoChar past the end of the text.
inline int CurrentChar() { return ExprText.At(Cursor); }
// Whether the Cursor has moved past the end of the text.
inline bool TextEnded() { return Cursor > ExprText.Length; }

// --- primitives ---

// WordDelimiters: blank ! % ( ) * + , - / ; = \ ^. NoChar is none of them.
bool IsWordDelimiter(int c);

// Records an error, replacing any earlier record.
void SetError(uint8_t code, uint16_t pos, const ShortText& text);
// Moves the Cursor over blanks (code 32 only).
void SkipBlanks();
// The upper-cased run of characters from the Cursor to the next word delimiter or the end;
// the Cursor moves past it.
ShortText ReadWord();

// --- function table ---

using FunctionHandler = void (*)(Real80& result);

struct FunctionEntry {
  ShortText Name;  // in capitals
  FunctionHandler Handler;
};

// Entries 1 to FunctionCount (entry 0 is unused); empty names match nothing. Filled once for
// the whole process, then only read, by every thread.
extern FunctionEntry FunctionTable[FunctionCount + 1];
// Builds FindFunction's lookup from the names in FunctionTable: once the table is filled.
void IndexFunctionTable();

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

// --- operands ---

// A numeric literal at the Cursor: digits and points, "~" exponents, a glued name multiplying.
Real80 ReadNumber();
// A name at the Cursor: a function call, a variable or a constant.
void ReadName(Real80& result);
// ReadName's value returned instead of stored; 0 after an error. A stored name's value then
// comes straight from its entry, without a slot.
Real80 NameValue();

}  // namespace kalk::ExprEval
