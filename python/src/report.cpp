#include "report.h"

#include <kalk/kalk.h>

#include <cstdint>

namespace KalkPython {

namespace {

// kalk's window of a long line: this many bytes around the error position, with "..." where
// it is cut; shorter lines are shown whole.
constexpr size_t WindowBytes = 72;
constexpr size_t WindowBefore = 36;
constexpr size_t WholeLineBytes = 76;

// The character that starts at text[i], read as UTF-8: its code point and its length in bytes,
// or a length of 0 when text[i] starts no well-formed sequence.
struct Utf8Character {
  size_t Length;
  uint32_t Code;
};

Utf8Character ReadUtf8(std::string_view text, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return {1, lead};
  size_t length;
  uint32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return {0, 0};
  }
  if (i + length > text.size()) return {0, 0};
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return {0, 0};
    code = code << 6 | (next & 0x3Fu);
  }
  if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return {0, 0};
  if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return {0, 0};
  return {length, code};
}

// The C0 controls, DEL and the C1 controls: characters that a terminal may act on.
bool IsControl(uint32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

// Adds the character at text[i] as it is shown, one cell (a tab aside), "?" for a control or a
// byte of no well-formed sequence; returns how many bytes of text it takes.
size_t ShowCharacter(std::string_view text, size_t i, std::string& shown) {
  const Utf8Character character = ReadUtf8(text, i);
  if (character.Length == 0 || (IsControl(character.Code) && character.Code != '\t')) {
    shown += '?';
    return 1;
  }
  shown += text.substr(i, character.Length);
  return character.Length;
}

bool IsContinuationByte(std::string_view text, size_t i) {
  return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
}

// The line (or a window of it) and under it a caret at 1-based position; a position past the
// end stands just after the last character. Tabs are copied into the caret line so that the
// caret lands under its character however wide a terminal makes them.
void ShowLineWithCaret(std::string_view line, size_t position, std::string& out) {
  const size_t caretIndex = position > 0 ? position - 1 : 0;
  size_t begin = 0;
  size_t end = line.size();
  if (line.size() > WholeLineBytes) {
    const size_t anchor = caretIndex < line.size() ? caretIndex : line.size();
    begin = anchor > WindowBefore ? anchor - WindowBefore : 0;
    if (begin + WindowBytes < line.size()) end = begin + WindowBytes;
    if (end == line.size() && end > WindowBytes) begin = end - WindowBytes;
    // cut between characters, not inside one
    for (int step = 0; step < 3 && begin > 0 && IsContinuationByte(line, begin); ++step) ++begin;
    for (int step = 0; step < 3 && end < line.size() && IsContinuationByte(line, end); ++step) ++end;
  }
  std::string shown;
  std::string caret;
  if (begin > 0) {
    shown += "...";
    caret += "   ";
  }
  bool caretPlaced = false;
  const std::string_view window = line.substr(begin, end - begin);
  for (size_t i = 0; i < window.size();) {
    const size_t length = ShowCharacter(window, i, shown);
    if (!caretPlaced) {
      if (begin + i + length > caretIndex) {
        caret += '^';
        caretPlaced = true;
      } else {
        caret += window[i] == '\t' ? '\t' : ' ';
      }
    }
    i += length;
  }
  if (end < line.size()) shown += "...";
  if (!caretPlaced) caret += '^';
  out += shown;
  out += '\n';
  out += caret;
}

}  // namespace

std::string ErrorReport(std::string_view line, int code, int position, std::string_view text,
                        std::string_view hint) {
  std::string report = "Chyba " + std::to_string(code) + ": ";
  report += kalk::ErrorMessage(code);
  // a number's text starts with the blank of its display form, which says nothing here
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty()) {
    report += ": ";
    for (size_t i = 0; i < text.size();) i += ShowCharacter(text, i, report);
  }
  if (!hint.empty()) {
    report += " (napoveda: ";
    report += hint;
    report += ')';
  }
  report += '\n';
  ShowLineWithCaret(line, position > 0 ? static_cast<size_t>(position) : 0, report);
  return report;
}

}  // namespace KalkPython
