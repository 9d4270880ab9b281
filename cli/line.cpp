// One line of kalk on the engine, through the library's public interface alone.
#include "line.h"

#include <kalk/kalk.h>

#include <string_view>

namespace Cli {

// A start without memory is tried again by the next line, which then reports error 33.
void StartEngine() { kalk::Start(); }

void StopEngine() { kalk::Stop(); }

bool IsBlankLine(std::string_view text) {
  for (char c : text)
    if (!IsBlank(c)) return false;
  return true;
}

// The library reads the calculator's line (kalk::Run); here its outcome is put in the form the
// reports take.
LineResult RunLine(std::string_view line) {
  const kalk::LineResult done = kalk::Run(line);
  LineResult result;
  switch (done.Kind) {
    case kalk::LineKind::Blank:  // kalk skips blank lines before they come here
    case kalk::LineKind::Value:
      result.Kind = LineKind::Value;
      break;
    case kalk::LineKind::Assigned:
      result.Kind = LineKind::Assigned;
      break;
    case kalk::LineKind::Deleted:
      result.Kind = LineKind::Deleted;
      break;
    case kalk::LineKind::Failed:
      result.Kind = LineKind::Failed;
      result.Code = done.Code;
      result.Pos = static_cast<uint32_t>(done.Position);
      result.Text = done.ErrorText;
      return result;
  }
  result.Value = done.Value;
  result.Name = done.Name;
  if (done.StoreMessage.Length > 0) {
    result.HasMessage = true;
    result.Message = done.StoreMessage;
  }
  return result;
}

}  // namespace Cli
