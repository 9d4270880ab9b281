#include "report.h"

#include "fixed_text.h"
#include "help.h"
#include "messages.h"
#include "output.h"
#include "shown_text.h"

namespace Cli {

namespace {

// The parts of a report are bounded (a window of the line, a message, a text of at most 255
// bytes), so the capacities below are never reached.
using LinePart = FixedText<256>;
using Report = FixedText<1024>;

using ShownText::IsControl;
using ShownText::ReadUtf8;
using ShownText::ShowCharacter;
using ShownText::ShownAsItIs;
using ShownText::Utf8Character;

// The line (or a window of it) and under it a caret at 1-based position pos, each line ended.
void ShowLineWithCaret(std::string_view line, uint32_t pos, Report& out) {
  LinePart shown;
  LinePart caret;
  ShownText::ShowLineWithCaret(line, pos, shown, caret);
  out += shown.View();
  out += '\n';
  out += caret.View();
  out += '\n';
}

void WriteOut(std::string_view text) { Output::Put(text); }

void WriteDecimal(uint32_t value) {
  FixedText<10> digits;
  digits.AppendNumber(value);
  WriteOut(digits.View());
}

// A value as the style shows it.
kalk::Text Shown(long double x, const Style& style) {
  if (style.Base != 0) {
    const kalk::Text whole = kalk::InBase(x, style.Base);
    if (whole.Length > 0) return whole;
  }
  if (style.FixedDecimals >= 0) return kalk::Fixed(x, style.FixedDecimals);
  if (style.Exact) return kalk::Exact(x);
  if (style.Engineering) return kalk::Engineering(x, style.SignificantDigits, style.SiPrefix);
  if (style.SignificantDigits > 0) return kalk::Significant(x, style.SignificantDigits);
  return kalk::Display(x);
}

// The bytes of text inside a JSON string. Well-formed UTF-8 stays the same characters, as
// they are; quotes, backslashes and the control characters (C0, DEL, C1) are escaped; each byte
// that belongs to no well-formed UTF-8 sequence becomes U+FFFD, the replacement character,
// written \uFFFD.
void WriteJsonChars(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  size_t runStart = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    const Utf8Character character = ReadUtf8(text, i);
    if (character.Length > 1 && !IsControl(character.Code)) {
      i += character.Length;
      continue;
    }
    WriteOut(Part(text, runStart, i - runStart));
    i += character.Length > 0 ? character.Length : 1;
    runStart = i;
    if (character.Length == 0) {
      WriteOut("\\uFFFD");
      continue;
    }
    switch (character.Code) {
      case '"':
        WriteOut("\\\"");
        break;
      case '\\':
        WriteOut("\\\\");
        break;
      case '\b':
        WriteOut("\\b");
        break;
      case '\f':
        WriteOut("\\f");
        break;
      case '\n':
        WriteOut("\\n");
        break;
      case '\r':
        WriteOut("\\r");
        break;
      case '\t':
        WriteOut("\\t");
        break;
      default: {
        const uint32_t code = character.Code;
        const char escape[] = {'\\', 'u', '0', '0', hex[code >> 4], hex[code & 0xF]};
        WriteOut(std::string_view(escape, sizeof escape));
      }
    }
  }
  WriteOut(Part(text, runStart));
}

void WriteJsonString(std::string_view text) {
  WriteOut("\"");
  WriteJsonChars(text);
  WriteOut("\"");
}

void WriteJsonNumber(long double x, const Style& style) {
  WriteOut(",\"value\":");
  WriteJsonString(kalk::Display(x).View());
  WriteOut(",\"bits\":\"");
  WriteOut(kalk::Bits(x).View());
  WriteOut("\"");
  if (style.FixedDecimals >= 0) {
    WriteOut(",\"fixed\":");
    WriteJsonString(kalk::Fixed(x, style.FixedDecimals).View());
  }
  // each form asked for in a field of its own; "base" holds what the plain output shows
  if (style.Engineering) {
    WriteOut(",\"eng\":");
    WriteJsonString(kalk::Engineering(x, style.SignificantDigits, style.SiPrefix).View());
  } else if (style.SignificantDigits > 0) {
    WriteOut(",\"sig\":");
    WriteJsonString(kalk::Significant(x, style.SignificantDigits).View());
  }
  if (style.Exact) {
    WriteOut(",\"exact\":");
    WriteJsonString(kalk::Exact(x).View());
  }
  if (style.Base != 0) {
    WriteOut(",\"base\":");
    WriteJsonString(Shown(x, style).View());
  }
}

// The library's hint for the error of this line, if it has one.
std::string_view HintFor(std::string_view line, const LineResult& result) {
  kalk::Result error;
  error.Code = result.Code;
  error.Position = static_cast<int>(result.Pos);
  error.ErrorText = result.Text;
  return kalk::ErrorHint(error, line, SessionLanguage());
}

// The error's message with its hint, as both output forms show it.
template <size_t Capacity>
void AppendMessage(FixedText<Capacity>& out, std::string_view line, const LineResult& result, bool withText) {
  out += kalk::ErrorMessage(result.Code, SessionLanguage());
  // a number's text starts with the blank of its display form, which says nothing here
  std::string_view text = result.Text.View();
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (withText && !text.empty()) {
    out += ": ";
    for (size_t i = 0; i < text.size();) i += ShowCharacter(text, i, out);
  }
  if (const std::string_view hint = HintFor(line, result); !hint.empty()) {
    out += Say(Message::HintHead);
    out += hint;
    out += ')';
  }
}

}  // namespace

void PutVisible(std::string_view text, void (*put)(std::string_view)) {
  size_t runStart = 0;
  for (size_t i = 0; i < text.size();) {
    if (const size_t length = ShownAsItIs(text, i); length > 0) {
      i += length;
      continue;
    }
    if (i > runStart) put(Part(text, runStart, i - runStart));
    put("?");
    runStart = ++i;
  }
  if (runStart < text.size()) put(Part(text, runStart));
}

void WriteResult(std::string_view line, const LineResult& result, const Style& style) {
  switch (result.Kind) {
    case LineKind::Value:
      WriteOut(Shown(result.Value, style).View());
      WriteOut("\n");
      return;
    case LineKind::Assigned:
    case LineKind::Deleted:
      if (result.HasMessage && !style.Quiet) {
        WriteOut(result.Message.View());
        WriteOut("\n");
      } else if (result.Kind == LineKind::Assigned) {
        WriteOut(Shown(result.Value, style).View());
        WriteOut("\n");
      }
      return;
    case LineKind::Failed:
      break;
  }
  Report report;
  ShowLineWithCaret(line, result.Pos, report);
  report += Say(Message::ErrorHead);
  report.AppendNumber(result.Code);
  report += ": ";
  AppendMessage(report, line, result, true);
  report += '\n';
  Output::PutError(report.View());
}

void WriteJson(std::string_view line, const LineResult& result, const Style& style) {
  WriteOut("{\"input\":");
  WriteJsonString(line);
  switch (result.Kind) {
    case LineKind::Value:
      WriteJsonNumber(result.Value, style);
      break;
    case LineKind::Assigned:
      WriteOut(",\"name\":");
      WriteJsonString(result.Name.View());
      WriteJsonNumber(result.Value, style);
      break;
    case LineKind::Deleted:
      WriteOut(",\"deleted\":");
      WriteJsonString(result.Name.View());
      break;
    case LineKind::Failed:
      WriteOut(",\"error\":{\"code\":");
      WriteDecimal(result.Code);
      WriteOut(",\"pos\":");
      WriteDecimal(result.Pos);
      WriteOut(",\"text\":");
      WriteJsonString(result.Text.View());
      WriteOut("},\"message\":");
      {
        Report message;
        AppendMessage(message, line, result, false);
        WriteJsonString(message.View());
      }
      break;
  }
  WriteOut("}\n");
}

namespace {

constexpr std::string_view AngleWords[] = {"deg", "rad", "grad"};
constexpr Message AngleNames[] = {Message::AnglesInDegrees, Message::AnglesInRadians, Message::AnglesInGrads};

}  // namespace

void WriteAngle(int unit, const Style& style) {
  if (!style.Quiet) WriteOut(Say(AngleNames[unit]));
}

void WriteJsonAngle(std::string_view line, int unit) {
  WriteOut("{\"input\":");
  WriteJsonString(line);
  WriteOut(",\"angle\":\"");
  WriteOut(AngleWords[unit]);
  WriteOut("\"}\n");
}

void WriteHelp(std::string_view line) { Help::Answer(line, WriteOut); }

void WriteJsonHelp(std::string_view line) {
  WriteOut("{\"input\":");
  WriteJsonString(line);
  WriteOut(",\"help\":\"");
  Help::Answer(line, WriteJsonChars);
  WriteOut("\"}\n");
}

}  // namespace Cli
