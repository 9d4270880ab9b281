#include "cli/line.h"

#include <string_view>

#include "cli/messages.h"
#include "eval/expr_eval.h"
#include "mathlib/startup.h"
#include "numtext/num_text.h"
#include "store/name_store.h"

namespace Cli {

using namespace kalk;

namespace {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

LineResult Failure(uint8_t code, size_t pos, std::string_view text) {
  LineResult result{};
  result.Kind = LineKind::Failed;
  result.Code = code;
  result.Pos = static_cast<uint32_t>(pos);
  result.Text = ShortText(text);
  return result;
}

// The engine's error record as a line's outcome.
LineResult EngineFailure() {
  LineResult result = Failure(ExprEval::ErrorCode, ExprEval::ErrorPos, {});
  result.Text = ExprEval::ErrorText;
  return result;
}

// NAME = [EXPRESSION], where equals is the index of the first "=" in the line. The name is
// what the evaluator reads back as one word: a letter or "_", then letters, digits and "_";
// blanks may stand around it.
LineResult RunAssignment(std::string_view line, size_t equals) {
  size_t nameBegin = 0;
  while (nameBegin < equals && IsBlank(line[nameBegin])) ++nameBegin;
  size_t nameEnd = equals;
  while (nameEnd > nameBegin && IsBlank(line[nameEnd - 1])) --nameEnd;
  std::string_view typed = line.substr(nameBegin, nameEnd - nameBegin);
  if (typed.empty()) return Failure(ErrBadVariableName, equals + 1, {});
  for (size_t i = 0; i < typed.size(); ++i) {
    if (i == 0 ? !IsNameStart(typed[i]) : !IsNameChar(typed[i])) {
      return Failure(ErrBadVariableName, nameBegin + i + 1, typed);
    }
  }
  if (typed.size() > static_cast<size_t>(MaxVariableName)) {
    return Failure(ErrNameTooLong, nameBegin + MaxVariableName + 1, typed);
  }
  ShortText name = NumText::UpperText(ShortText(typed));
  // a function's name always wins over a variable's, so such a variable could never be read
  if (ExprEval::FindFunction(name.View()) != 0) return Failure(ErrFunctionName, nameBegin + 1, name.View());
  // a variable named ANS would hide the last result for good
  if (name.View() == "ANS") return Failure(ErrAnsReserved, nameBegin + 1, name.View());

  LineResult result{};
  result.Name = BoundedText<40>(name.View());
  if (IsBlankLine(line.substr(equals + 1))) {
    if (!NameStore::DeleteVariable(name)) return Failure(ErrNoSuchVariable, nameBegin + 1, name.View());
    result.Kind = LineKind::Deleted;
    return result;
  }

  // positions of errors count in the line as typed, from just after the "="
  if (!ExprEval::Evaluate(line, static_cast<uint16_t>(equals + 2), result.Value)) return EngineFailure();
  if (NameStore::IsVariable(name)) {
    NameStore::SetVariableValue(name, result.Value);
  } else {
    NameStore::AddVariable(name, result.Value);
    if (NameStore::StoreStatus == NameStore::StatusNoMemory) return Failure(ErrNoMemory, nameBegin + 1, {});
    if (NameStore::StoreStatus != NameStore::StatusOk)
      return Failure(ErrBadVariableName, nameBegin + 1, typed);
  }
  result.Kind = LineKind::Assigned;
  return result;
}

}  // namespace

void StartEngine() { Engine::Start(); }

bool IsBlankLine(std::string_view text) {
  for (char c : text)
    if (!IsBlank(c)) return false;
  return true;
}

LineResult RunLine(std::string_view line) {
  LineResult result{};
  // an overlong line is the evaluator's error 3 whatever its form, so it goes there whole
  size_t equals = line.find('=');
  if (line.size() <= static_cast<size_t>(ExprEval::MaxExprLength) && equals != std::string_view::npos) {
    result = RunAssignment(line, equals);
  } else if (ExprEval::Evaluate(line, 1, result.Value)) {
    result.Kind = LineKind::Value;
  } else {
    result = EngineFailure();
  }
  if (result.Kind == LineKind::Value || result.Kind == LineKind::Assigned) {
    // the full value, not its display form, so that ANS goes on from it exactly
    NameStore::SetConstantValue(ShortText("ANS"), result.Value);
  }
  if (NameStore::MessagePending) {
    result.HasMessage = result.Kind != LineKind::Failed;
    result.Message = NameStore::StoreMessage;
    NameStore::MessagePending = false;
  }
  return result;
}

}  // namespace Cli
