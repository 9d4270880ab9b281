// A text composed on the stack, cut at its capacity: what kalk writes must not need the heap,
// since the error being reported may be that memory ran out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Cli {

// The part of text from index from, at most count bytes, cut at the end of text rather than
// checked with an exception (which would bring the C++ runtime's exception machinery into kalk).
inline std::string_view Part(std::string_view text, size_t from, size_t count = std::string_view::npos) {
  if (from > text.size()) from = text.size();
  const size_t rest = text.size() - from;
  return std::string_view(text.data() + from, count < rest ? count : rest);
}

template <size_t Capacity>
class FixedText {
 public:
  FixedText& operator+=(char c) {
    if (Length < Capacity) Chars[Length++] = c;
    return *this;
  }
  FixedText& operator+=(std::string_view text) {
    for (char c : text) *this += c;
    return *this;
  }
  // The decimal digits of value.
  void AppendNumber(uint32_t value) {
    char digits[10];
    size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) *this += digits[--count];
  }
  std::string_view View() const { return {Chars, Length}; }
  size_t Size() const { return Length; }
  void Clear() { Length = 0; }

 private:
  char Chars[Capacity];
  size_t Length = 0;
};

}  // namespace Cli
