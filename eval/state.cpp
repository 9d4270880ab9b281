// The evaluator's state, its three primitives, the function table and the evaluation entry.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "eval/grammar.h"
#include "eval/grammar_testing.h"
#include "eval/reader.h"
#include "numtext/char_classes.h"

namespace kalk::ExprEval {

namespace Chars = NumText::Chars;

FunctionEntry FunctionTable[FunctionCapacity + 1];

#if defined(KALK_FAST_PATHS_SWITCH)
bool FastPathsOn = true;
#endif

// --- primitives ---

bool IsWordDelimiter(int c) {
  return static_cast<unsigned>(c) <= 255u &&
         Chars::Is(static_cast<uint8_t>(c), Chars::WordEnd);  // NoChar is none
}

void Evaluation::SetError(uint8_t code, uint16_t pos, const ShortText& text) {
  ErrorCode = code;
  ErrorPos = pos;
  ErrorText = text;
}

void Evaluation::SkipBlanks() {
  while (CurrentChar() == ' ') ++Cursor;
}

ShortText Evaluation::ReadWord() {
  ShortText word;
  // NoChar stops the word at the end of the text, and also before its start (a Cursor of 0).
  for (int c = CurrentChar(); c != NoChar && !IsWordDelimiter(c); c = CurrentChar()) {
    word.Append(Chars::Upper(static_cast<uint8_t>(c)));
    ++Cursor;
  }
  return word;
}

// --- function table ---

namespace {

// Whether a name whose length and first character equal the token's has its other characters too.
inline bool SameTail(const ShortText& name, std::string_view token) {
  for (int i = 1; i < name.Length; ++i) {
    if (name.Chars[i] != token[i]) return false;
  }
  return true;
}

// FindFunction's lookup: the entries of each name length with their first characters, in the
// table's order, so that a token is compared with the few names of its own length, a byte
// each. Filled with the table, only read after it; an entry found here is checked against the
// table itself, whose names count.
struct LookupEntry {
  uint8_t First;
  uint8_t Index;  // 0 ends a list
};

LookupEntry EntriesOfLength[LongestFunctionName + 1][FunctionCapacity + 1];

}  // namespace

void IndexFunctionTable() {
  int counts[LongestFunctionName + 1] = {};
  for (auto& list : EntriesOfLength) list[0] = {0, 0};
  for (int index = 1; index <= FunctionCapacity; ++index) {
    const ShortText& name = FunctionTable[index].Name;
    // (a longer name would never match a token; the built-ins' are checked when compiled)
    if (name.Length == 0 || name.Length > LongestFunctionName) continue;
    LookupEntry* list = EntriesOfLength[name.Length];
    list[counts[name.Length]++] = {static_cast<uint8_t>(name.Chars[0]), static_cast<uint8_t>(index)};
    list[counts[name.Length]] = {0, 0};
  }
}

int FindFunction(std::string_view upperToken) {
  if (upperToken.empty() || upperToken.size() > LongestFunctionName) return 0;
  if (!FastPaths()) {
    // each entry in the table's order, the first equal name
    for (int index = 1; index <= FunctionCapacity; ++index)
      if (FunctionTable[index].Name.View() == upperToken) return index;
    return 0;
  }
  const uint8_t first = static_cast<uint8_t>(upperToken[0]);
  for (const LookupEntry* entry = EntriesOfLength[upperToken.size()]; entry->Index != 0; ++entry) {
    if (entry->First != first) continue;
    const ShortText& name = FunctionTable[entry->Index].Name;
    if (name.Length == upperToken.size() && static_cast<uint8_t>(name.Chars[0]) == first &&
        SameTail(name, upperToken))
      return entry->Index;
  }
  return 0;
}

// --- the evaluation entry ---

bool Evaluate(EngineState& engine, std::string_view text, uint16_t start, Real80& result,
              ErrorRecord& error) {
  if (text.size() > static_cast<size_t>(MaxExprLength)) {
    // A longer text is refused whole: cutting it would evaluate something the user never wrote.
    error.Code = ErrTooLong;
    error.Pos = static_cast<uint16_t>(MaxExprLength + 1);
    error.Text = ShortText();
    return false;
  }
  Evaluation ev(engine, text);
  // Position 0 lies before the text, where no character is; reading starts at 1 at the earliest.
  ev.Cursor = start < 1 ? 1 : start;
  const uint16_t readingStart = ev.Cursor;
  const Real80 value = ev.SumAtCursor();
  error.Cursor = ev.Cursor;
  if (ev.ErrorCode == ErrNone) {
    if (!ev.TextEnded()) {
      // Text that no rule reads: a stray ")", a second operand after a blank, ",", ";", "=".
      ev.SetError(
          ErrTrailingText, ev.Cursor,
          ShortText(std::string_view(ev.ExprText.Chars + ev.Cursor - 1, ev.ExprText.Length - ev.Cursor + 1)));
    } else if (!Runtime::IsFinite(value)) {
      ev.SetError(ErrNotFinite, readingStart, ShortText());
    } else {
      result = value;
      return true;
    }
  }
  error.Code = ev.ErrorCode;
  error.Pos = ev.ErrorPos;
  error.Text = ev.ErrorText;
  return false;
}

}  // namespace kalk::ExprEval
