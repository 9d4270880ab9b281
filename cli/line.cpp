// One line of kalk on the engine, through the library's public interface alone.
#include "line.h"

#include <kalk/kalk.h>

#include <string_view>

#include "messages.h"

namespace Cli {

// A start without memory is tried again by the next line, which then reports error 33.
void StartEngine() { kalk::Start(); }

void StopEngine() { kalk::Stop(); }

bool IsCommand(std::string_view typed) {
  const std::string_view line = kalk::LineWithoutComment(typed);
  size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  return first < line.size() && line[first] == ':';
}

namespace {

// Whether word is the lower-case name, in any case.
bool IsWord(std::string_view word, std::string_view name) {
  if (word.size() != name.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
    if (c != name[i]) return false;
  }
  return true;
}

}  // namespace

int AngleUnitNamed(std::string_view word) {
  if (IsWord(word, "deg")) return kalk::AngleUnits::Degrees;
  if (IsWord(word, "rad")) return kalk::AngleUnits::Radians;
  if (IsWord(word, "grad")) return kalk::AngleUnits::Grads;
  return -1;
}

bool LanguageNamed(std::string_view word, kalk::Language& language) {
  if (IsWord(word, "cs")) {
    language = kalk::Language::Czech;
  } else if (IsWord(word, "en")) {
    language = kalk::Language::English;
  } else {
    return false;
  }
  return true;
}

LineResult RunCommand(std::string_view typed) {
  // the comment ends the line: the word's position counts in the line as typed
  const std::string_view line = kalk::LineWithoutComment(typed);
  size_t begin = 0;
  while (begin < line.size() && IsBlank(line[begin])) ++begin;
  ++begin;  // the ":"
  while (begin < line.size() && IsBlank(line[begin])) ++begin;
  size_t end = line.size();
  while (end > begin && IsBlank(line[end - 1])) --end;
  const std::string_view word = line.substr(begin, end - begin);
  LineResult result;
  const int unit = AngleUnitNamed(word);
  if (unit < 0 || kalk::SetAngleUnit(unit) != kalk::Errors::None) {
    result.Kind = LineKind::Failed;
    result.Code = kalk::Errors::BadArgument;
    result.Pos = static_cast<uint32_t>(begin + 1);
    result.Text.Length = static_cast<uint8_t>(word.size() < 255 ? word.size() : 255);
    for (size_t i = 0; i < result.Text.Length; ++i) result.Text.Chars[i] = word[i];
    result.Text.Chars[result.Text.Length] = '\0';
    return result;
  }
  result.Kind = LineKind::Value;
  result.Value = unit;
  return result;
}

bool IsBlankLine(std::string_view text) {
  for (char c : text)
    if (!IsBlank(c)) return false;
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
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
    result.Message = kalk::StoreMessage(done, SessionLanguage());
  }
  return result;
}

}  // namespace Cli
