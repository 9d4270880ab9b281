// Drives ParseNumber with arbitrary texts of up to 255 bytes, through both of its entries.
// The reported position is 0 or inside the text, the value is 0 whenever it refuses, and a
// text of digits and points that fits the exact range reads as the nearest real.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "numtext/num_text.h"
#include "runtime/real80.h"
#include "runtime/short_text.h"

namespace kalk {
namespace {

[[noreturn]] void Fail(const char* what, std::string_view text, int position, Real80 value) {
  char bits[22];
  Runtime::FormatReal80Bits(value, bits);
  std::fprintf(stderr, "\nbroken: %s\nposition %d value %s\ntext (%zu) \"", what, position, bits,
               text.size());
  for (unsigned char c : text) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\')
      std::fputc(c, stderr);
    else
      std::fprintf(stderr, "\\x%02X", c);
  }
  std::fprintf(stderr, "\"\n");
  std::abort();
}

bool SameBits(Real80 a, Real80 b) { return std::memcmp(&a, &b, 10) == 0; }

}  // namespace
}  // namespace kalk

using namespace kalk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 255) return -1;
  std::string_view text(reinterpret_cast<const char*>(data), size);

  Real80 value = 1;
  int position = NumText::ParseNumber(ShortText(text), value);
  Real80 fromView = 1;
  int positionFromView = NumText::ParseNumber(text, fromView);
  if (position != positionFromView || !SameBits(value, fromView))
    Fail("the two entries disagree", text, position, value);

  size_t points = 0;
  bool digitsAndPoints = !text.empty();
  bool foreign = false;  // a byte that is no digit, point, blank or tab
  for (char c : text) {
    points += c == '.';
    bool digit = c >= '0' && c <= '9';
    digitsAndPoints = digitsAndPoints && (digit || c == '.');
    foreign = foreign || !(digit || c == '.' || c == ' ' || c == '\t');
  }
  // Positions count the text after its surplus points were dropped.
  size_t kept = text.size() - (points > 1 ? points - 1 : 0);
  // The empty text, which holds no number, is refused at its first position.
  size_t reach = text.empty() ? 1 : kept;
  if (position < 0 || static_cast<size_t>(position) > reach)
    Fail("position outside the text", text, position, value);
  if (position != 0 && !(value == 0 && !std::signbit(value)))
    Fail("refused with a value other than 0", text, position, value);
  if (foreign && position == 0) Fail("accepted a byte that is no digit or point", text, position, value);
  if (!digitsAndPoints) return 0;
  if (position != 0) Fail("refused a text of digits and points", text, position, value);

  // Below 2^64 as one integer and at most 27 digits after the point, the value is exact up
  // to one final rounding: the real nearest to the text.
  std::string keptText;
  unsigned __int128 integer = 0;
  size_t afterPoint = 0;
  bool seenPoint = false;
  bool fits = true;
  for (char c : text) {
    if (c == '.') {
      if (!seenPoint) keptText += c;
      seenPoint = true;
      continue;
    }
    keptText += c;
    afterPoint += seenPoint;
    integer = integer * 10 + static_cast<unsigned>(c - '0');
    if (integer >> 64) fits = false;
    if (fits == false) break;
  }
  if (!fits || afterPoint > 27) return 0;
  Real80 nearest = keptText == "." ? 0 : std::strtold(keptText.c_str(), nullptr);
  if (!SameBits(value, nearest)) Fail("not the nearest real", text, position, value);
  return 0;
}
