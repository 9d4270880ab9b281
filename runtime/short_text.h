// Length-prefixed texts of at most 255 bytes, with 1-based positions. A value type: no heap.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace kalk {

// What a position outside a text reads as: no character at all, equal to no byte.
inline constexpr int NoChar = -1;

// Selects the constructor of an empty text whose every byte is zero, which can be constant
// initialised (module state that must not wait for a dynamic initialiser).
struct ZeroFilled {};
inline constexpr ZeroFilled Zeroed;

// A text that keeps at most Capacity bytes; storing a longer one keeps its first Capacity bytes.
// Copies move only the bytes in use, so passing a short text around stays cheap.
template <int Capacity>
struct BoundedText {
  static_assert(Capacity >= 1 && Capacity <= 255);
  uint8_t Length;
  char Chars[Capacity];  // Chars[0] is position 1; bytes past Length are undefined

  constexpr BoundedText() : Length(0) {}
  constexpr explicit BoundedText(ZeroFilled) : Length(0), Chars{} {}
  BoundedText(std::string_view text) { Assign(text.data(), text.size()); }
  BoundedText(const char* text) { Assign(text, std::strlen(text)); }
  BoundedText(const BoundedText& other) { Assign(other.Chars, other.Length); }
  template <int Other>
  BoundedText(const BoundedText<Other>& other) {
    Assign(other.Chars, other.Length);
  }
  BoundedText& operator=(const BoundedText& other) {
    Assign(other.Chars, other.Length);
    return *this;
  }

  // Replaces the contents with the first Capacity bytes of [text, text + size).
  void Assign(const char* text, size_t size) {
    Length = static_cast<uint8_t>(size < Capacity ? size : Capacity);
    if (Length > 0) std::memmove(Chars, text, Length);
  }
  // Adds one byte at the end; a full text stays as it is.
  void Append(char c) {
    if (Length < Capacity) Chars[Length++] = c;
  }
  // Adds bytes at the end, cut at the capacity.
  void Append(std::string_view text) {
    size_t room = Capacity - Length;
    size_t n = text.size() < room ? text.size() : room;
    if (n > 0) std::memcpy(Chars + Length, text.data(), n);
    Length = static_cast<uint8_t>(Length + n);
  }
  // The byte at 1-based position pos, as 0..255, or NoChar outside the text.
  int At(int pos) const {
    return pos >= 1 && pos <= Length ? static_cast<unsigned char>(Chars[pos - 1]) : NoChar;
  }
  std::string_view View() const { return {Chars, Length}; }
};

using ShortText = BoundedText<255>;

template <int A, int B>
bool operator==(const BoundedText<A>& a, const BoundedText<B>& b) {
  return a.Length == b.Length && std::memcmp(a.Chars, b.Chars, a.Length) == 0;
}

// Position of the first occurrence of needle in text, or 0. An empty needle is found nowhere.
int TextPos(std::string_view needle, const ShortText& text);
// Position of the first byte c in text, or 0.
int TextPos(char c, const ShortText& text);

// count bytes from position pos: pos below 1 counts as 1; empty when pos is past the end or
// count is negative; stops at the end of the text.
ShortText TextCopy(const ShortText& text, int pos, int count);

// Removes count bytes at pos; nothing when pos < 1, pos > 255 or count < 1; stops at the end.
void TextDelete(ShortText& text, int pos, int count);

// a followed by b, cut at 255 bytes.
ShortText TextJoin(const ShortText& a, std::string_view b);

}  // namespace kalk
