// One line of kalk on the engine, through the library's public interface alone.
#include "line.h"

#include <kalk/kalk.h>

#include <string_view>

#include "fixed_text.h"

namespace Cli {

namespace {

LineResult Failure(int code, size_t pos, const kalk::Text& text) {
  LineResult result;
  result.Kind = LineKind::Failed;
  result.Code = code;
  result.Pos = static_cast<uint32_t>(pos);
  result.Text = text;
  return result;
}

// A refusal of the library, its position counted from offset in the line.
LineResult Refusal(const kalk::Result& refused, size_t offset) {
  return Failure(refused.Code, offset + static_cast<size_t>(refused.Position), refused.ErrorText);
}

void TakeMessage(const kalk::Result& done, LineResult& result) {
  if (done.StoreMessage.Length == 0) return;
  result.HasMessage = true;
  result.Message = done.StoreMessage;
}

// NAME = [EXPRESSION], where equals is the index of the first "=" in the line. The name is
// what the evaluator reads back as one word (the library's rule); blanks may stand around it.
LineResult RunAssignment(std::string_view line, size_t equals) {
  size_t nameBegin = 0;
  while (nameBegin < equals && IsBlank(line[nameBegin])) ++nameBegin;
  size_t nameEnd = equals;
  while (nameEnd > nameBegin && IsBlank(line[nameEnd - 1])) --nameEnd;
  const std::string_view typed = Part(line, nameBegin, nameEnd - nameBegin);
  // no name at all is reported at the "="
  if (typed.empty()) return Failure(kalk::Errors::BadVariableName, equals + 1, kalk::Text());
  if (kalk::Result refused = kalk::CheckVariableName(typed); !refused.Ok())
    return Refusal(refused, nameBegin);

  LineResult result;
  if (IsBlankLine(Part(line, equals + 1))) {
    const kalk::Result deleted = kalk::DeleteVariable(typed);
    if (!deleted.Ok()) return Refusal(deleted, nameBegin);
    result.Kind = LineKind::Deleted;
    result.Name = deleted.Name;
    TakeMessage(deleted, result);
    return result;
  }

  // positions of errors count in the line as typed, from just after the "="
  const kalk::Result value = kalk::Evaluate(line, static_cast<int>(equals + 2));
  if (!value.Ok()) return Failure(value.Code, static_cast<size_t>(value.Position), value.ErrorText);
  const kalk::Result assigned = kalk::SetVariable(typed, value.Value);
  if (!assigned.Ok()) return Refusal(assigned, nameBegin);
  result.Kind = LineKind::Assigned;
  result.Name = assigned.Name;
  result.Value = value.Value;
  TakeMessage(assigned, result);
  return result;
}

}  // namespace

// A start without memory is tried again by the next line, which then reports error 33.
void StartEngine() { kalk::Start(); }

void StopEngine() { kalk::Stop(); }

bool IsBlankLine(std::string_view text) {
  for (char c : text)
    if (!IsBlank(c)) return false;
  return true;
}

LineResult RunLine(std::string_view line) {
  LineResult result;
  // an overlong line is the evaluator's error 3 whatever its form, so it goes there whole
  const size_t equals = line.find('=');
  if (line.size() <= static_cast<size_t>(kalk::MaxExpressionLength) && equals != std::string_view::npos) {
    result = RunAssignment(line, equals);
  } else if (const kalk::Result value = kalk::Evaluate(line); value.Ok()) {
    result.Kind = LineKind::Value;
    result.Value = value.Value;
  } else {
    result = Failure(value.Code, static_cast<size_t>(value.Position), value.ErrorText);
  }
  // the full value, not its display form, so that ANS goes on from it exactly
  if (result.Kind == LineKind::Value || result.Kind == LineKind::Assigned) kalk::SetLastResult(result.Value);
  return result;
}

}  // namespace Cli
