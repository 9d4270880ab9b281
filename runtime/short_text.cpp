/*
 * Searches, copies, cuts and joins short texts, turning the callers' 1-based positions into
 * offsets in Chars, which leaves 0 free to mean not found.
 */
#include "runtime/short_text.h"

namespace kalk {

int TextPos(std::string_view needle, const ShortText& text) {
  // Without this test, find would place an empty needle at offset 0, thus position 1.
  if (needle.empty() || needle.size() > text.Length) return 0;
  size_t found = text.View().find(needle);
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

int TextPos(char c, const ShortText& text) {
  const void* hit = text.Length > 0 ? std::memchr(text.Chars, c, text.Length) : nullptr;
  return hit ? static_cast<int>(static_cast<const char*>(hit) - text.Chars) + 1 : 0;
}

ShortText TextCopy(const ShortText& text, int pos, int count) {
  ShortText result;
  if (pos < 1) pos = 1;
  if (count < 0 || pos > text.Length) return result;
  int available = text.Length - pos + 1;
  result.Assign(text.Chars + pos - 1, static_cast<size_t>(count < available ? count : available));
  return result;
}

void TextDelete(ShortText& text, int pos, int count) {
  if (pos < 1 || pos > 255 || count < 1 || pos > text.Length) return;
  int available = text.Length - pos + 1;
  if (count >= available) {
    text.Length = static_cast<uint8_t>(pos - 1);
    return;
  }
  // Deleting 2 bytes at 2 from ABCDE moves DE down and leaves ADE; source and target may overlap,
  // hence memmove.
  std::memmove(text.Chars + pos - 1, text.Chars + pos - 1 + count, static_cast<size_t>(available - count));
  text.Length = static_cast<uint8_t>(text.Length - count);
}

ShortText TextJoin(const ShortText& a, std::string_view b) {
  // Appending to a copy leaves a intact, even when b views its bytes.
  ShortText result = a;
  result.Append(b);
  return result;
}

}  // namespace kalk
