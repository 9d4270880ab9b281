// Drives the evaluation entry with arbitrary bytes, the way kalk feeds it: the input is a
// session of lines, each an expression, an assignment NAME = EXPR (evaluated in the whole line
// from just after the "=") or a deletion NAME =, run through kalk's own line handling. After
// every line it checks what must always hold: a finite value or an error record in range, the
// Cursor within the text's reach, the text untouched, the same outcome behind a prefix, the
// store's lists whole, and no heap block taken by an evaluation.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "builtins/startup.h"
#include "cli/line.h"
#include "cli/messages.h"
#include "eval/grammar.h"
#include "fuzz/fuzz_check.h"
#include "store/name_store.h"
#include "tests/kalk_lines.h"

namespace kalk {
namespace {

constexpr size_t MaxInput = 300;

using FuzzCheck::CountingHeap;
using FuzzCheck::HeapCalls;
using FuzzCheck::Require;

using FuzzCheck::RequireStoreWhole;

bool HasLowerCase(const ShortText& text) {
  for (int i = 0; i < text.Length; ++i)
    if (text.Chars[i] >= 'a' && text.Chars[i] <= 'z') return true;
  return false;
}

// The error record and the Cursor after one evaluation.
struct Outcome {
  bool Ok;
  Real80 Value;
  uint8_t Code;
  uint16_t Pos;
  uint16_t Cursor;
  ShortText Text;
};

Outcome EvaluateCounted(std::string_view text, uint16_t start, std::string_view line) {
  Outcome o{};
  ExprEval::EngineState& engine = Startup::ThreadEngine();
  engine.Random.Reset();
  int64_t blocksBefore = FuzzCheck::StoreMemory.LiveBlocks();
  ExprEval::ErrorRecord record;
  HeapCalls = 0;
  CountingHeap = true;
  o.Ok = ExprEval::Evaluate(engine, text, start, o.Value, record);
  CountingHeap = false;
  FuzzCheck::LastRecord = record;
  Require(HeapCalls == 0, "the evaluation allocated on the heap", line);
  Require(FuzzCheck::StoreMemory.LiveBlocks() == blocksBefore, "the evaluation changed the store's blocks",
          line);
  o.Code = record.Code;
  o.Pos = record.Pos;
  o.Cursor = record.Cursor;
  o.Text = record.Text;
  return o;
}

// The rules only read the text: the same evaluation made here rule by rule, as the entry makes
// it, holds the text as it was given once the rules are done, and stops where the entry's did.
void RequireTextUnchanged(std::string_view line, uint16_t start, uint16_t cursor) {
  ExprEval::EngineState& engine = Startup::ThreadEngine();
  engine.Random.Reset();
  ExprEval::Evaluation ev(engine, line);
  ev.Cursor = start < 1 ? 1 : start;
  (void)ev.SumAtCursor();
  Require(ev.Cursor == cursor, "the rules stopped elsewhere than the evaluation entry", line);
  Require(ev.ExprText.View() == line, "ExprText changed", line);
}

// One evaluation through the entry, with every property of its outcome checked, and once more
// behind a prefix of two characters: starting later in a longer line only moves the positions.
bool EvaluateChecked(std::string_view line, uint16_t start, Real80& result) {
  const Outcome o = EvaluateCounted(line, start, line);
  result = o.Value;

  size_t openBrackets = 0;
  for (char c : line) openBrackets += c == '(';
  const size_t bound = line.size() + openBrackets + 1;
  const bool evaluated = line.size() <= static_cast<size_t>(ExprEval::MaxExprLength);

  if (o.Ok) {
    Require(o.Code == 0, "success with an error recorded", line);
    Require(std::isfinite(o.Value), "success with a value that is not finite", line);
    Require(o.Cursor > line.size(), "success with text left unread", line);
  } else {
    const int code = o.Code;
    Require(code >= 1 && code <= ExprEval::LastErrorCode, "error code outside the table", line);
    Require(o.Pos >= 1 && o.Pos <= bound, "error position out of reach", line);
    if (code == ExprEval::ErrTooLong) {
      Require(!evaluated && o.Pos == ExprEval::MaxExprLength + 1, "error 3 misplaced", line);
    } else {
      Require(evaluated, "a text over the limit was evaluated", line);
    }
    // Only a missing bracket or comma, an empty exponent and the end of the text lie past the
    // last character.
    switch (code) {
      case ExprEval::ErrUnexpectedEnd:
        Require(o.Pos > line.size(), "error 28 inside the text", line);
        break;
      case ExprEval::ErrCloseBracket:
      case ExprEval::ErrOpenBracket:
      case ExprEval::ErrComma:
      case ExprEval::ErrTooLong:
        break;
      case ExprEval::ErrBadExponent:  // an empty exponent after a sign at the end
        Require(o.Pos <= line.size() + 1, "error 1 beyond the end of the text", line);
        break;
      case ExprEval::ErrNotFinite:
        Require(o.Pos == start, "error 4 not where reading began", line);
        break;
      default:
        Require(o.Pos <= line.size(), "error past the end of the text", line);
    }
    switch (code) {
      case ExprEval::ErrExponentSign:
      case ExprEval::ErrTooLong:
      case ExprEval::ErrNotFinite:
      case ExprEval::ErrCloseBracket:
      case ExprEval::ErrOpenBracket:
      case ExprEval::ErrComma:
      case ExprEval::ErrDivisionByZero:
      case ExprEval::ErrNegativeBase:
      case ExprEval::ErrOperandExpected:
      case ExprEval::ErrUnexpectedEnd:
        Require(o.Text.Length == 0, "error text should be empty", line);
        break;
      case ExprEval::ErrBadExponent:
      case ExprEval::ErrBadNumber:
      case ExprEval::ErrUnknownName:
        Require(!HasLowerCase(o.Text), "error text not upper-cased", line);
        Require(code == ExprEval::ErrBadExponent || o.Text.Length > 0, "error text empty", line);
        break;
      case ExprEval::ErrTrailingText:
        Require(o.Pos == o.Cursor && o.Pos <= line.size(), "error 19 not at the Cursor inside the text",
                line);
        Require(o.Text.View() == line.substr(o.Pos - 1), "error 19 text is not the rest of the line", line);
        break;
      default:  // the domain errors and "!" after a negative value quote a number
        Require(o.Text.Length >= 2 && o.Text.Chars[0] == ' ', "error text is no displayed number", line);
    }
  }
  if (!evaluated) return o.Ok;
  Require(o.Cursor >= start && o.Cursor <= bound, "Cursor out of reach", line);
  RequireTextUnchanged(line, start, o.Cursor);

  if (line.size() + 2 > static_cast<size_t>(ExprEval::MaxExprLength)) return o.Ok;
  char shiftedChars[ExprEval::MaxExprLength];
  shiftedChars[0] = 'Z';
  shiftedChars[1] = '=';
  std::memcpy(shiftedChars + 2, line.data(), line.size());
  const Outcome s = EvaluateCounted(std::string_view(shiftedChars, line.size() + 2),
                                    static_cast<uint16_t>(start + 2), line);
  Require(s.Ok == o.Ok, "a prefix changed the outcome", line);
  if (o.Ok) {
    Require(std::memcmp(&s.Value, &o.Value, 10) == 0, "a prefix changed the value", line);
  } else {
    Require(s.Code == o.Code && s.Pos == o.Pos + 2 && s.Text == o.Text, "a prefix changed the error", line);
  }
  Require(s.Cursor == o.Cursor + 2, "a prefix moved the Cursor differently", line);
  return o.Ok;
}

// The evaluation of a line with every check above, on the text and from the start that kalk
// gives it: the whole line, or what follows the "=" of NAME = EXPRESSION. It changes nothing.
void CheckEvaluation(std::string_view line) {
  Real80 result = 0;
  size_t equals = line.find('=');
  if (line.size() > static_cast<size_t>(ExprEval::MaxExprLength) || equals == std::string_view::npos) {
    EvaluateChecked(line, 1, result);
  } else if (!Cli::IsBlankLine(line.substr(equals + 1))) {
    EvaluateChecked(line, static_cast<uint16_t>(equals + 2), result);
  }
}

// The line through kalk's own line handling, which assigns, deletes and writes ANS, with what
// must hold of its outcome and of the store after it.
void RunKalkLine(std::string_view line) {
  size_t openBrackets = 0;
  for (char c : line) openBrackets += c == '(';
  const size_t bound = line.size() + openBrackets + 1;
  NameStore::Store& store = FuzzCheck::DefaultStore();
  const int32_t before = store.VariableCount();
  const Cli::LineResult result = Cli::RunLine(line);
  Require(!store.MessagePending, "a store message was left pending", line);
  const int32_t after = store.VariableCount();
  bool found = false;
  switch (result.Kind) {
    case Cli::LineKind::Failed:
      Require(result.Code >= 1 && result.Code <= kalk::Errors::LastResultName,
              "line error code outside the table", line);
      Require(result.Pos >= 1 && result.Pos <= bound, "line error position out of reach", line);
      Require(after == before, "a failed line changed the variables", line);
      return;
    case Cli::LineKind::Value:
      Require(std::isfinite(result.Value) && after == before, "a value line went wrong", line);
      break;
    case Cli::LineKind::Assigned: {
      Real80 stored = store.VariableValue(ShortText(result.Name.View()), found);
      Require(found && std::memcmp(&stored, &result.Value, 10) == 0, "the variable does not read back", line);
      Require(after == before || after == before + 1, "an assignment miscounted the variables", line);
      break;
    }
    case Cli::LineKind::Deleted:
      Require(after == before - 1, "a deletion miscounted the variables", line);
      return;
  }
  Real80 ans = store.ConstantValue(ShortText("ANS"), found);
  Require(found && std::memcmp(&ans, &result.Value, 10) == 0, "ANS does not hold the result", line);
}

}  // namespace
}  // namespace kalk

using namespace kalk;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzCheck::StartLikeKalk();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MaxInput) return -1;
  FuzzCheck::StartInput();
  // every line that holds more than blanks, comments too: the evaluation reads them as any text
  for (const TestSupport::KalkLine& read :
       TestSupport::KalkLines(std::string_view(reinterpret_cast<const char*>(data), size))) {
    const std::string_view line = read.Text;
    if (Cli::IsBlankLine(line)) continue;
    CheckEvaluation(line);
    // kalk's line handling: a line of blanks and a comment is skipped before it, as in a session
    if (!Cli::IsBlankLine(kalk::LineWithoutComment(line))) RunKalkLine(line);
    RequireStoreWhole(line);
  }
  FuzzCheck::BackToStart();
  return 0;
}
