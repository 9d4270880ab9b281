// Texts as kalk shows them to a person: the characters of a line read as UTF-8, the ones a
// terminal would act on shown as "?", and a long line cut to a window around a position with a
// caret under it. kalk's reports show lines this one way, and so does the Python module, whose
// errors look as kalk's do. Header-only, over the standard library alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Cli::ShownText {

// The character that starts at text[i], read as UTF-8: its code point and its length in bytes,
// or a length of 0 when text[i] starts no well-formed sequence (a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate, a code point above U+10FFFF).
struct Utf8Character {
  size_t Length;
  uint32_t Code;
};

inline Utf8Character ReadUtf8(std::string_view text, size_t i) {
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
inline bool IsControl(uint32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

// How many bytes of text the character at text[i] takes when it is shown as it is: printable
// ASCII, a tab, printable UTF-8; 0 when it is shown as "?", one cell for its byte: a control
// byte, a C1 control, a byte of no well-formed UTF-8 sequence.
inline size_t ShownAsItIs(std::string_view text, size_t i) {
  const Utf8Character character = ReadUtf8(text, i);
  if (character.Length == 0 || (IsControl(character.Code) && character.Code != '\t')) return 0;
  return character.Length;
}

// Adds the character at text[i] to out as it is shown (one terminal cell each, a tab aside);
// returns how many bytes of text it takes. Out takes += of a character and of a string_view.
template <class Out>
size_t ShowCharacter(std::string_view text, size_t i, Out& out) {
  if (const size_t length = ShownAsItIs(text, i); length > 0) {
    out += text.substr(i, length);
    return length;
  }
  out += '?';
  return 1;
}

// A long line is shown as a window of this many bytes around the error position, with "..."
// where it is cut; shorter lines are shown whole.
inline constexpr size_t WindowBytes = 72;
inline constexpr size_t WindowBefore = 36;
inline constexpr size_t WholeLineBytes = 76;

// Adds to line and caret the line (or a window of it) as it is shown, and under it a caret at
// the 1-based position; a position past the end stands just after the last character. Tabs are
// copied into the caret line so that the caret lands under its character however wide the
// terminal makes them.
template <class Out>
void ShowLineWithCaret(std::string_view text, size_t position, Out& line, Out& caret) {
  const size_t caretIndex = position > 0 ? position - 1 : 0;
  auto continues = [&](size_t i) {
    return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  size_t begin = 0;
  size_t end = text.size();
  if (text.size() > WholeLineBytes) {
    const size_t anchor = caretIndex < text.size() ? caretIndex : text.size();
    begin = anchor > WindowBefore ? anchor - WindowBefore : 0;
    if (begin + WindowBytes < text.size()) end = begin + WindowBytes;
    if (end == text.size() && end > WindowBytes) begin = end - WindowBytes;
    // cut between characters, not inside one
    for (int step = 0; step < 3 && begin > 0 && continues(begin); ++step) ++begin;
    for (int step = 0; step < 3 && end < text.size() && continues(end); ++step) ++end;
  }
  if (begin > 0) {
    line += std::string_view("...");
    caret += std::string_view("   ");
  }
  bool caretPlaced = false;
  const std::string_view window = text.substr(begin, end - begin);
  for (size_t i = 0; i < window.size();) {
    const size_t length = ShowCharacter(window, i, line);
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
  if (end < text.size()) line += std::string_view("...");
  if (!caretPlaced) caret += '^';
}

}  // namespace Cli::ShownText
