// Drives FormatNumber and FormatFixed with arbitrary 80-bit patterns (NaNs, denormals and the
// encodings the x87 unit itself refuses included) and arbitrary widths and decimals.
// Input: 10 bytes of the real (significand little-endian, then sign and exponent), 2 bytes of
// width, 2 bytes of decimals; missing bytes read as 0.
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

namespace kalk {
namespace {

std::string Shown(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    char hex[5];
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

[[noreturn]] void Fail(const char* what, Real80 x, int width, int decimals, std::string_view text) {
  char bits[22];
  Runtime::FormatReal80Bits(x, bits);
  std::fprintf(stderr, "\nbroken: %s\nx %s (%.21Lg) width %d decimals %d\ntext (%zu) \"%s\"\n", what, bits, x,
               width, decimals, text.size(), Shown(text).c_str());
  std::abort();
}

// The digits of a display text: where the last shown digit stands (as a power of ten), how
// many digits from the first nonzero one to the end the layout keeps, and the exponent.
struct DigitLayout {
  bool Valid = false;
  bool Scientific = false;
  int Exponent = 0;          // the number after "E", 0 for the fixed form
  int LeadingDigitZero = 0;  // 1 when the scientific mantissa starts with "0"
};

DigitLayout ReadLayout(std::string_view body) {
  DigitLayout layout;
  size_t i = 0;
  if (i < body.size() && body[i] == '-') ++i;
  size_t digits = 0;
  while (i < body.size() && ((body[i] >= '0' && body[i] <= '9') || body[i] == '.')) {
    digits += body[i] != '.';
    ++i;
  }
  if (digits == 0) return layout;
  if (i < body.size() && body[i] == 'E') {
    layout.Scientific = true;
    size_t first = body[0] == '-' ? 1 : 0;
    layout.LeadingDigitZero = body[first] == '0';
    ++i;
    if (i >= body.size() || (body[i] != '+' && body[i] != '-')) return layout;
    bool negative = body[i] == '-';
    ++i;
    size_t expDigits = 0;
    int exponent = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
      exponent = exponent * 10 + (body[i] - '0');
      ++i;
      ++expDigits;
    }
    if (expDigits == 0 || expDigits > 4) return layout;
    layout.Exponent = negative ? -exponent : exponent;
  }
  layout.Valid = i == body.size();
  return layout;
}

// The decimal exponent of the first nonzero digit of a fixed-form body, or 1 << 20 when all
// digits are zero.
int FixedLeadExponent(std::string_view body) {
  size_t point = body.find('.');
  std::string_view whole =
      body.substr(body[0] == '-' ? 1 : 0, point == std::string_view::npos ? std::string_view::npos
                                                                          : point - (body[0] == '-' ? 1 : 0));
  size_t firstNonzero = whole.find_first_not_of('0');
  if (firstNonzero != std::string_view::npos) return static_cast<int>(whole.size() - firstNonzero) - 1;
  if (point == std::string_view::npos) return 1 << 20;
  std::string_view fraction = body.substr(point + 1);
  size_t lead = fraction.find_first_not_of('0');
  return lead == std::string_view::npos ? 1 << 20 : -static_cast<int>(lead) - 1;
}

// Reading body back lands within two units of the place unitExponent of x. A display that
// rounded up past the largest real is read one decade lower.
bool ReadsBackNear(std::string_view body, Real80 x, int unitExponent) {
  std::string text(body);
  Real80 back = std::strtold(text.c_str(), nullptr);
  Real80 reference = x;
  if (std::isinf(back)) {
    size_t e = text.find('E');
    if (e == std::string::npos) return false;
    int exponent = std::atoi(text.c_str() + e + 1);
    text = text.substr(0, e) + "E" + std::to_string(exponent - 1);
    back = std::strtold(text.c_str(), nullptr);
    reference = x / 10;
    unitExponent -= 1;
  }
  Real80 tolerance = 2 * std::pow(10.0L, static_cast<Real80>(unitExponent));
  return std::fabs(back - reference) <= tolerance;
}

bool IsValidFinite(const Runtime::Real80Fields& f) {
  if (f.BiasedExponent == 0x7FFF) return false;
  // Unnormals (a nonzero exponent without the integer bit) are no numbers to the x87 unit.
  return f.BiasedExponent == 0 || (f.Significand >> 63) != 0;
}

void CheckFormatNumber(Real80 x, const Runtime::Real80Fields& f) {
  ShortText t = NumText::FormatNumber(x);
  std::string_view text = t.View();
  if (!IsValidFinite(f)) return;  // only that it returns a text
  if (text.size() > 24) Fail("FormatNumber longer than 24", x, 0, 0, text);
  if (text.size() < 2 || text[0] != ' ' || text[1] == ' ')
    Fail("FormatNumber without exactly one blank", x, 0, 0, text);
  std::string_view body = text.substr(1);
  DigitLayout layout = ReadLayout(body);
  if (!layout.Valid) Fail("FormatNumber is no number", x, 0, 0, text);
  if (layout.Scientific && body.find('.') != std::string_view::npos && body[body.find('E') - 1] == '0')
    Fail("FormatNumber mantissa keeps a trailing zero", x, 0, 0, text);
  if (f.BiasedExponent == 0) {
    if (body != "0" && body != "-0") Fail("a zero or denormal shows as something else", x, 0, 0, text);
    return;
  }
  Real80 magnitude = std::fabs(x);
  bool outside = magnitude < NumText::FixedLowBound || magnitude > NumText::FixedHighBound;
  if (layout.Scientific != outside)
    Fail("FormatNumber chose the wrong form for the magnitude", x, 0, 0, text);
  if (layout.Scientific) {
    if (layout.LeadingDigitZero) {
      // The estimate of the decimal exponent overshoots only for tiny magnitudes.
      if (magnitude >= 1e-205L) Fail("FormatNumber starts with a 0 digit", x, 0, 0, text);
      return;  // 14 significant digits only
    }
    if (!ReadsBackNear(body, x, layout.Exponent - 14))
      Fail("FormatNumber reads back too far off", x, 0, 0, text);
  } else {
    int lead = FixedLeadExponent(body);
    if (lead == 1 << 20) Fail("FormatNumber shows a nonzero value as zero", x, 0, 0, text);
    if (lead + 19 < 15) return;  // fewer than 15 significant digits kept
    int unit = lead - 17 > -18 ? lead - 17 : -18;
    if (!ReadsBackNear(body, x, unit)) Fail("FormatNumber reads back too far off", x, 0, 0, text);
  }
}

void CheckFormatFixed(Real80 x, const Runtime::Real80Fields& f, int16_t width, int16_t decimals) {
  ShortText t = NumText::FormatFixed(x, width, decimals);
  std::string_view text = t.View();
  if (f.BiasedExponent != 0x7FFF && !IsValidFinite(f)) return;  // only that it returns a text
  int field = width == -1 && decimals == -1 ? 23 : width;
  if (field > 255) field = 255;
  size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) Fail("FormatFixed gives blanks only", x, width, decimals, text);
  std::string_view body = text.substr(start);
  bool scientific = body.find('E') != std::string_view::npos;
  // A scientific text of a positive value keeps its sign blank even when it outgrows the field.
  int natural = static_cast<int>(body.size()) + (scientific && body[0] != '-' ? 1 : 0);
  if (static_cast<int>(text.size()) != (natural > field ? natural : field))
    Fail("FormatFixed not right-aligned in its field", x, width, decimals, text);
  if (f.BiasedExponent == 0x7FFF) {
    bool infinity = (f.Significand >> 48) == 0x8000;
    std::string_view expected = !infinity ? "NAN" : f.Negative ? "-INF" : "INF";
    if (body != expected) Fail("FormatFixed of an infinity or NaN", x, width, decimals, text);
    return;
  }
  DigitLayout layout = ReadLayout(body);
  if (!layout.Valid) Fail("FormatFixed is no number", x, width, decimals, text);
  int effectiveDecimals = width == -1 && decimals == -1 ? -1 : decimals;
  if (effectiveDecimals < 0) {
    int digits = field - 8 < 2 ? 2 : field - 8 > 18 ? 18 : field - 8;
    if (!layout.Scientific || body.size() + (body[0] != '-') != static_cast<size_t>(digits + 8))
      Fail("FormatFixed scientific form of the wrong length", x, width, decimals, text);
    if (f.BiasedExponent == 0 || layout.LeadingDigitZero) return;
    if (!ReadsBackNear(body, x, layout.Exponent - digits + 1))
      Fail("FormatFixed scientific form reads back too far off", x, width, decimals, text);
    return;
  }
  // The fixed form gives way to 18 scientific digits from a decimal exponent of 36 on.
  if (layout.Scientific != (std::fabs(x) >= 1e36L)) {
    if (std::fabs(x) < 1e35L || std::fabs(x) >= 1e37L)
      Fail("FormatFixed chose the wrong form for the magnitude", x, width, decimals, text);
  }
  if (layout.Scientific) return;
  int m = decimals > 18 ? 18 : decimals;
  size_t point = body.find('.');
  size_t shown = point == std::string_view::npos ? 0 : body.size() - point - 1;
  if (shown != static_cast<size_t>(m) || (m == 0) != (point == std::string_view::npos))
    Fail("FormatFixed shows the wrong number of decimals", x, width, decimals, text);
  if (f.BiasedExponent == 0) return;
  int lead = FixedLeadExponent(body);
  int unit = lead != 1 << 20 && lead - 17 > -m ? lead - 17 : -m;
  if (!ReadsBackNear(body, x, unit)) Fail("FormatFixed reads back too far off", x, width, decimals, text);
}

}  // namespace
}  // namespace kalk

using namespace kalk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t bytes[14] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  uint64_t significand;
  std::memcpy(&significand, bytes, 8);
  uint16_t signAndExponent = static_cast<uint16_t>(bytes[8] | bytes[9] << 8);
  int16_t width = static_cast<int16_t>(bytes[10] | bytes[11] << 8);
  int16_t decimals = static_cast<int16_t>(bytes[12] | bytes[13] << 8);
  Real80 x = Runtime::MakeReal80(signAndExponent >> 15, signAndExponent & 0x7FFF, significand);
  Runtime::Real80Fields f = Runtime::SplitReal80(x);

  CheckFormatNumber(x, f);
  CheckFormatFixed(x, f, width, decimals);
  CheckFormatFixed(x, f, -1, -1);
  return 0;
}
