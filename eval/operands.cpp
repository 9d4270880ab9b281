// The operands: numeric literals with "~" exponents and glued names, and names of functions,
// variables and constants. Words are read where they stand in ExprText; a copy is made only for
// the text of an error.
#include <cstring>

#include "eval/grammar.h"
#include "eval/reader.h"
#include "mathlib/math_kernel.h"
#include "numtext/char_classes.h"
#include "numtext/num_text.h"
#include "store/name_store.h"

namespace kalk::ExprEval {

namespace Chars = NumText::Chars;

namespace {

using Chars::Upper;

// The position, counted from 1 in the run as written, of its first character that is no digit
// and no point, or 0 when there is none. ParseNumber refuses exactly that character (a tab or a
// blank too), but counts after removing the surplus points; counting as written is what the
// reading below needs. The empty run is refused at 1, as ParseNumber refuses it.
int FirstRefused(const char* run, int length) {
  if (length == 0) return 1;
  for (int i = 0; i < length; ++i) {
    if (!Chars::Is(static_cast<uint8_t>(run[i]), Chars::NumberPart)) return i + 1;
  }
  return 0;
}

Real80 ParseRun(const char* run, int length) {
  Real80 value;  // always written
  NumText::ParseNumber(std::string_view(run, static_cast<size_t>(length)), value);
  return value;
}

}  // namespace

// The end of the word from pos on (its first word delimiter, or length + 1); firstRefused is
// set to the position of its first character that is no digit and no point, or 0 for none.
inline int Evaluation::ScanWord(int pos, int& firstRefused) const {
  const int length = ExprText.Length;
  for (; pos <= length; ++pos) {
    const uint8_t c = ByteAt(pos);
    if (Chars::Is(c, Chars::WordEnd)) break;
    if (!Chars::Is(c, Chars::NumberPart) && firstRefused == 0) firstRefused = pos;
  }
  return pos;
}

// The first position from pos on that holds a character of the class, or length + 1.
inline int Evaluation::NextOfClass(int pos, uint8_t ends) const {
  const int length = ExprText.Length;
  while (pos <= length && !Chars::Is(ByteAt(pos), ends)) ++pos;
  return pos;
}

// The literal as it stands in the text from position start, upper-cased, with the "0" or "1"
// put in front of it: the completed word that the errors of a literal report.
[[gnu::noinline]] ShortText Evaluation::CompletedWordText(char prefix, int start, int length) const {
  ShortText word;
  if (prefix != '\0') word.Append(prefix);
  for (int pos = start; pos < start + length; ++pos) word.Append(Upper(ByteAt(pos)));
  return word;
}

[[gnu::noinline]] void Evaluation::RaiseBadLiteral(uint8_t code, uint16_t pos, char prefix, int start,
                                                   int length) {
  SetError(code, pos, CompletedWordText(prefix, start, length));
}

// The value of the upper-cased name, which stood at start, in the evaluator's order after the
// built-ins: a host function's call, a compiled program's parameter, a variable, a constant; 0
// after the error of an unknown name.
Real80 Evaluation::LookUpStoredName(uint16_t start, std::string_view name) {
  // the host's functions come before the store's names, as the built-ins do
  if (Engine.Hosts.Count != 0) {
    if (const HostFunction* function = FindHostFunction(Engine, name)) return CallHostFunction(*function);
  }
  // A found value leaves the store's status at success, as a lookup by value does.
  NameStore::Store& store = Engine.Store;
  if (Engine.Overlay != nullptr) {
    const Parameters& overlay = *Engine.Overlay;
    for (int i = 0; i < overlay.Count; ++i) {
      if (overlay.Names[i].View() == name) {
        store.StoreStatus = NameStore::StatusOk;
        return overlay.Values[i];
      }
    }
  }
  if (const NameStore::VariableEntry* variable = store.FindVariable(name)) {
    store.StoreStatus = NameStore::StatusOk;
    return variable->Value;
  }
  if (const NameStore::ConstantEntry* constant = store.FindConstant(name)) {
    store.StoreStatus = NameStore::StatusOk;
    return constant->Value;
  }
  SetError(ErrUnknownName, start, ShortText(name));
  return 0;
}

// The value of a variable, else a constant, named by the word at the Cursor; the Cursor moves
// past the word. Out of line: most names are read from their token, and the buffer of a whole
// word would only widen the frame of every name read.
[[gnu::noinline]] Real80 Evaluation::ReadStoredName() {
  const uint16_t start = Cursor;
  const int end = NextOfClass(Cursor, Chars::WordEnd);  // this word ends at "!" too
  char key[255];
  int length = 0;
  for (int pos = Cursor; pos < end; ++pos) key[length++] = Upper(ByteAt(pos));
  Cursor = static_cast<uint16_t>(end);
  return LookUpStoredName(start, std::string_view(key, static_cast<size_t>(length)));
}

// The rest of a literal whose completed word has a refused character: one of four readings
// applies, tested in this order: an exponent after a "~" that ends the word, an exponent within
// the word, a glued name, a character that ends no number. start and end bound the word in ExprText; the
// Cursor stands at end.
[[gnu::noinline]] Real80 Evaluation::ReadRefusedLiteral(int start, int end, int firstRefused) {
  const int length = end - start;
  const char* word = length > 0 ? ExprText.Chars + (start - 1) : "";

  // The completed word: a "0" before a leading point, a "1" before a leading "~". Positions
  // below count in it; pos(i) maps its i-th character back onto ExprText.
  const char prefix = length == 0 ? '\0' : word[0] == '.' ? '0' : word[0] == '~' ? '1' : '\0';
  const int shift = prefix == '\0' ? 0 : 1;
  auto pos = [start, shift](int i) { return static_cast<uint16_t>(start + i - 1 - shift); };

  // P: the completed word's first refused character, in the completed word as written (the
  // empty word is refused at 1, as ParseNumber refuses it).
  const int p = length == 0 ? 1 : firstRefused - start + 1 + shift;
  // The mantissa: the completed word before its first refused character.
  const Real80 value = prefix == '1' ? ParseRun("1", 1) : ParseRun(word, p - 1 - shift);

  if (length > 0 && word[length - 1] == '~') {
    // An exponent after the word: it ended just after the "~", normally at the exponent's sign.
    int sign;
    const unsigned exponentFirst = PastExponentSign(ExprText.Chars, ExprText.Length, Cursor - 1u, sign);
    if (sign == NoChar) {
      Cursor = pos(p);
      SetError(ErrExponentSign, Cursor, ShortText());
      return 0;
    }
    const uint16_t exponentStart = static_cast<uint16_t>(exponentFirst + 1);
    const int exponentEnd = NextOfClass(exponentStart, Chars::WordEnd);
    Cursor = static_cast<uint16_t>(exponentEnd);
    const int exponentLength = exponentEnd - exponentStart;
    const char* exponentWord = exponentLength > 0 ? ExprText.Chars + (exponentStart - 1) : "";
    const int p2 = FirstRefused(exponentWord, exponentLength);
    if (p2 == 0) {
      const Real80 exponent = ParseRun(exponentWord, exponentLength);
      return value * MathKernel::PowerOfTen(sign == '+' ? exponent : -exponent);
    }
    Cursor = static_cast<uint16_t>(exponentStart + p2 - 1);
    RaiseBadLiteral(ErrBadExponent, Cursor, '\0', exponentStart, exponentLength);
    return 0;
  }
  if (std::memchr(word, '~', static_cast<size_t>(length)) != nullptr) {
    // An exponent within the word: it follows the refused character.
    const char* exponentPart = word + (p - shift);
    const int exponentLength = length - (p - shift);
    const int p2 = FirstRefused(exponentPart, exponentLength);
    if (p2 == 0) return value * MathKernel::PowerOfTen(ParseRun(exponentPart, exponentLength));
    Cursor = pos(p + p2);
    RaiseBadLiteral(ErrBadExponent, Cursor, prefix, start, length);
    return 0;
  }
  if (Chars::Is(static_cast<uint8_t>(word[p - 1 - shift]), Chars::NameStart)) {
    Cursor = pos(p);
    return TimesGluedName(value);
  }
  // A character that ends no number.
  Cursor = pos(p);
  RaiseBadLiteral(ErrBadNumber, Cursor, prefix, start, length);
  return 0;
}

// --- operands ---

Real80 Evaluation::ReadNumber() {
  const int start = Cursor;
  int firstRefused = 0;
  const int end = ScanWord(start, firstRefused);
  Cursor = static_cast<uint16_t>(end);
  // Digits and points alone: a leading "0" before a point would change nothing, so the word is
  // read where it stands.
  if (firstRefused == 0 && end > start) return ParseRun(ExprText.Chars + (start - 1), end - start);
  return ReadRefusedLiteral(start, end, firstRefused);
}

Real80 Evaluation::NameValue() {
  // The token: the name cut from at most FunctionWindow characters, as ExtractToken cuts it, and
  // upper-cased. "!" does not end it, so SIN! is no call of SIN.
  const int windowEnd =
      Cursor + FunctionNameWindow <= ExprText.Length + 1 ? Cursor + FunctionNameWindow : ExprText.Length + 1;
  const int start = Cursor;
  int pos = start;
  while (pos < windowEnd && Chars::Is(ByteAt(pos), Chars::TokenEnd)) ++pos;
  const bool fromStart = pos == start;
  char token[FunctionNameWindow];
  int length = 0;
  while (pos < windowEnd && !Chars::Is(ByteAt(pos), Chars::TokenEnd)) token[length++] = Upper(ByteAt(pos++));

  const int index = FindFunction(std::string_view(token, static_cast<size_t>(length)));
  if (index != 0 && FunctionTable[index].Handler != nullptr) {
    Cursor = static_cast<uint16_t>(Cursor + FunctionTable[index].Name.Length);
    Real80 result = 0;
    FunctionTable[index].Handler(*this, result);
    return ErrorCode == ErrNone ? result : 0;
  }
  // A token that is the whole word from the Cursor on (it ended before the window did, or at the
  // end of the text) is the stored name already, up to a "!", which ends a word but no token.
  if (FastPaths() && fromStart && length > 0 && (pos < windowEnd || windowEnd == ExprText.Length + 1)) {
    for (int i = 0; i < length; ++i) {
      if (token[i] == '!') {
        length = i;
        break;
      }
    }
    if (length > 0) {
      Cursor = static_cast<uint16_t>(start + length);
      return LookUpStoredName(static_cast<uint16_t>(start),
                              std::string_view(token, static_cast<size_t>(length)));
    }
  }
  return ReadStoredName();
}

bool ReadLiteral(std::string_view text, Real80& value) {
  const Reader r{text.data(), static_cast<unsigned>(text.size()), 1};
  unsigned i = 0;
  return !text.empty() && text.size() <= static_cast<size_t>(MaxExprLength) &&
         ReadPlainLiteral(r, i, value) && i == text.size();
}

const HostFunction* FindHostFunction(const EngineState& engine, std::string_view upperName) {
  for (int i = 0; i < engine.Hosts.Count; ++i) {
    if (engine.Hosts.Items[i].Name.View() == upperName) return &engine.Hosts.Items[i];
  }
  return nullptr;
}

// A host function's call, its name read: its arguments as a built-in's of as many are read, then
// its callback, while the engine takes no other call. A refusal is error 37 just after the name,
// where a built-in's domain errors stand, with the host's text.
Real80 Evaluation::CallHostFunction(const HostFunction& function) {
  Real80 arguments[MaxHostArguments];
  const int count = function.Arguments;
  const HostCallback callback = function.Callback;
  void* const context = function.Context;
  const uint16_t argumentsStart = Cursor;
  if (count == 1) {
    arguments[0] = ArgumentValue();
  } else {
    ReadArguments(arguments, count);
  }
  if (ErrorCode != ErrNone) return 0;
  Real80 result = 0;
  char refusal[256];
  refusal[0] = '\0';
  Engine.InHostCall = true;
  const int refused = callback(arguments, count, &result, refusal, sizeof refusal, context);
  Engine.InHostCall = false;
  if (refused != 0) {
    refusal[sizeof refusal - 1] = '\0';
    SetError(ErrHostRefused, argumentsStart, ShortText(std::string_view(refusal)));
    return 0;
  }
  return result;
}

}  // namespace kalk::ExprEval
