// The evaluator's state, its three primitives, the function table and the evaluation entry.
#include <cmath>
#include <cstring>

#include "eval/expr_eval.h"

namespace ExprEval {

ShortText ExprText;
uint16_t Cursor = 0;
uint8_t ErrorCode = ErrNone;
uint16_t ErrorPos = 0;
ShortText ErrorText;

FunctionEntry FunctionTable[FunctionCount + 1];

// --- primitives ---

bool IsWordDelimiter(int c) {
  switch (c) {
    case ' ':
    case '!':
    case '%':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
    case ';':
    case '=':
    case '\\':
    case '^':
      return true;
    default:
      return false;  // NoChar included
  }
}

void SetError(uint8_t code, uint16_t pos, const ShortText& text) {
  ErrorCode = code;
  ErrorPos = pos;
  ErrorText = text;
}

void SkipBlanks() {
  while (CurrentChar() == ' ') ++Cursor;
}

ShortText ReadWord() {
  ShortText word;
  // NoChar stops the word at the end of the text, and also before its start (a Cursor of 0).
  for (int c = CurrentChar(); c != NoChar && !IsWordDelimiter(c); c = CurrentChar()) {
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    word.Append(static_cast<char>(c));
    ++Cursor;
  }
  return word;
}

// --- function table ---

int FindFunction(std::string_view upperToken) {
  if (upperToken.empty()) return 0;
  for (int index = 1; index <= FunctionCount; ++index) {
    const ShortText& name = FunctionTable[index].Name;
    if (name.Length == upperToken.size() && name.Chars[0] == upperToken[0] &&
        std::memcmp(name.Chars, upperToken.data(), name.Length) == 0)
      return index;
  }
  return 0;
}

// --- the evaluation entry ---

bool Evaluate(std::string_view text, uint16_t start, Real80& result) {
  if (text.size() > static_cast<size_t>(MaxExprLength)) {
    // A longer text is refused whole: cutting it would evaluate something the user never wrote.
    SetError(ErrTooLong, MaxExprLength + 1, ShortText());
    return false;
  }
  ExprText.Assign(text.data(), text.size());
  // Position 0 lies before the text, where no character is; reading starts at 1 at the earliest.
  Cursor = start < 1 ? 1 : start;
  const uint16_t readingStart = Cursor;
  ErrorCode = ErrNone;
  ReadSum(result);
  if (ErrorCode != ErrNone) return false;
  if (!TextEnded()) {
    // Text that no rule reads: a stray ")", a second operand after a blank, ",", ";", "=".
    SetError(ErrTrailingText, Cursor,
             ShortText(std::string_view(ExprText.Chars + Cursor - 1, ExprText.Length - Cursor + 1)));
    return false;
  }
  if (!std::isfinite(result)) {
    SetError(ErrNotFinite, readingStart, ShortText());
    return false;
  }
  return true;
}

}  // namespace ExprEval
