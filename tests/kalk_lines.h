// kalk's input as its session reads it, worked out here on its own for the tests and the fuzz
// targets that check what kalk answers: lines split at LF, a CR just before the LF dropped, each
// line kept to its first 4096 bytes; a line is blank, and gets no answer, when nothing but
// blanks and tabs stands before its end or before a "#", which starts a comment.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalk::TestSupport {

// The bytes of a line that kalk keeps and answers.
inline constexpr size_t KalkLineBytes = 4096;

struct KalkLine {
  std::string Text;  // what kalk answers: the line's first KalkLineBytes bytes
  bool Blank;        // kalk gives it no answer
};

// One line as kalk reads it, given without its LF.
inline KalkLine ReadAsKalk(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  const std::string_view code = raw.substr(0, raw.find('#'));
  return {std::string(raw.substr(0, KalkLineBytes)), code.find_first_not_of(" \t") == std::string_view::npos};
}

// Every line of input as kalk reads it; bytes after the last LF make a line too.
inline std::vector<KalkLine> KalkLines(std::string_view input) {
  std::vector<KalkLine> lines;
  size_t begin = 0;
  while (begin < input.size()) {
    size_t end = input.find('\n', begin);
    if (end == std::string_view::npos) end = input.size();
    lines.push_back(ReadAsKalk(input.substr(begin, end - begin)));
    begin = end + 1;
  }
  return lines;
}

// The lines of input that kalk answers, in order: those that are not blank.
inline std::vector<std::string> AnsweredLines(std::string_view input) {
  std::vector<std::string> answered;
  for (KalkLine& line : KalkLines(input))
    if (!line.Blank) answered.push_back(std::move(line.Text));
  return answered;
}

}  // namespace kalk::TestSupport
