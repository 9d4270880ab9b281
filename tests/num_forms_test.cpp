// The display forms beside FormatNumber's: significant digits and engineering notation against
// the exact decimal expansion worked out here in decimal arithmetic of the test's own; the exact
// form read back through the engine's own evaluation at every exponent; the bases.
#include "numtext/num_forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "eval/expr_eval.h"
#include "numtext/num_text.h"
#include "runtime/real80.h"
#include "runtime/runtime.h"
#include "tests/engine_start.h"
#include "tests/test_support.h"

namespace kalk {
namespace {

using TestSupport::Bits;
using TestSupport::ControlWord;
using TestSupport::FromBits;
using TestSupport::LoadControlWord;
using TestSupport::StatusWord;

std::string Text(const ShortText& t) { return std::string(t.View()); }

// --- the exact decimal expansion, in base 10^9 ---

// A nonnegative integer as base-10^9 limbs, the lowest first.
using Decimal = std::vector<uint32_t>;

constexpr uint32_t LimbBase = 1000000000;

void MultiplyBy(Decimal& n, uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t& limb : n) {
    const uint64_t product = static_cast<uint64_t>(limb) * factor + carry;
    limb = static_cast<uint32_t>(product % LimbBase);
    carry = product / LimbBase;
  }
  while (carry != 0) {
    n.push_back(static_cast<uint32_t>(carry % LimbBase));
    carry /= LimbBase;
  }
}

std::string DigitsOf(const Decimal& n) {
  std::string digits = std::to_string(n.back());
  for (size_t i = n.size() - 1; i-- > 0;) {
    const std::string limb = std::to_string(n[i]);
    digits += std::string(9 - limb.size(), '0') + limb;
  }
  return digits;
}

// |x| (finite, not zero) as its exact decimal digits, without zeros at either end, and the
// decimal exponent of the first: significand * 2^e is significand * 2^e exactly for e >= 0, and
// significand * 5^-e / 10^-e for e < 0, both products in decimal limbs.
struct Expansion {
  std::string Digits;
  int Exponent;
};

Expansion ExactExpansion(Real80 x) {
  const Runtime::Real80Fields f = Runtime::SplitReal80(x);
  int e = (f.BiasedExponent == 0 ? 1 : f.BiasedExponent) - 16383 - 63;
  Decimal n{static_cast<uint32_t>(f.Significand % LimbBase)};
  for (uint64_t rest = f.Significand / LimbBase; rest != 0; rest /= LimbBase)
    n.push_back(static_cast<uint32_t>(rest % LimbBase));
  int point = 0;  // the value is n * 10^point
  for (; e > 0; e -= e >= 29 ? 29 : e) MultiplyBy(n, 1u << (e >= 29 ? 29 : e));
  for (; e < 0; e += e <= -12 ? 12 : -e) {
    const int k = e <= -12 ? 12 : -e;
    uint32_t five = 1;
    for (int i = 0; i < k; ++i) five *= 5;
    MultiplyBy(n, five);
    point -= k;
  }
  std::string digits = DigitsOf(n);
  const int exponent = static_cast<int>(digits.size()) - 1 + point;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, exponent};
}

// The expansion rounded half away from zero to count digits (zeros appended as needed).
Expansion RoundedExpansion(Real80 x, int count) {
  Expansion e = ExactExpansion(x);
  std::string digits = e.Digits + std::string(count + 1, '0');
  const bool up = digits[static_cast<size_t>(count)] >= '5';
  digits.resize(static_cast<size_t>(count));
  if (up) {
    int i = count - 1;
    while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++digits[static_cast<size_t>(i)];
    } else {
      digits = "1" + std::string(static_cast<size_t>(count - 1), '0');
      ++e.Exponent;
    }
  }
  return {digits, e.Exponent};
}

// A decimal text of the forms ("-12.5E+3", "0.00123", "470 n", "1.5~-300") as its digits without
// zeros at either end and the exponent of the first; false for a text of another form.
bool ReadDecimalText(std::string_view text, Expansion& value, bool& negative) {
  negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  int exponent = 0;
  const size_t mark = text.find_first_of("E~ ");
  if (mark != std::string_view::npos) {
    std::string_view rest = text.substr(mark + 1);
    if (text[mark] == ' ') {
      const std::string_view prefixes = "yzafpnum kMGTPEZY";
      const size_t at = prefixes.find(rest);
      if (rest.size() != 1 || at == std::string_view::npos || at == 8) return false;
      exponent = 3 * (static_cast<int>(at) - 8);
    } else {
      if (text[mark] == 'E' && (rest.empty() || (rest[0] != '+' && rest[0] != '-'))) return false;
      if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
      exponent = std::atoi(std::string(rest).c_str());
    }
    text = text.substr(0, mark);
  }
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  std::string digits(whole);
  if (point != std::string_view::npos) digits += text.substr(point + 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    value = {"0", 0};
    return true;
  }
  value.Exponent = exponent + static_cast<int>(whole.size()) - 1 - static_cast<int>(first);
  digits = digits.substr(first);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  value.Digits = digits;
  return true;
}

using TestSupport::SplitMix;

// A random finite nonzero Real80 of any exponent, denormals among them, of either sign: a biased
// exponent and 64 random bits.
Real80 FiniteValue(SplitMix& random) {
  const uint64_t bits = random.Next();
  const uint16_t biased = static_cast<uint16_t>(random.Next() % 0x7FFF);
  uint64_t significand = random.Next();
  if (biased == 0) {
    significand >>= 1 + random.Next() % 63;  // a denormal of any size
    if (significand == 0) significand = 1;
  } else {
    significand |= Runtime::IntegerBit;
  }
  return Runtime::MakeReal80((bits & 1) != 0, biased, significand);
}

// --- significant digits ---

struct FormRow {
  const char* Pattern;  // the value's bits
  int Digits;
  const char* Expected;
};

// Halves go away from zero on the value's exact expansion (the bits of 0.125, 2.5 and 999999.5
// are exact): the digit after the last one kept decides, in both layouts. The texts are derived
// from the values' exact expansions by tests/data/derive_values.py, which finds them here.
TEST(FormatSignificant, RoundsHalfAwayFromZeroOnTheExactExpansion) {
  const FormRow rows[] = {
      {"3FFC:8000000000000000", 2, "0.13"},        // 0.125
      {"BFFC:8000000000000000", 2, "-0.13"},       // -0.125
      {"4000:A000000000000000", 1, "3"},           // 2.5
      {"C000:A000000000000000", 1, "-3"},          // -2.5
      {"4012:F423F80000000000", 6, "1.00000E+6"},  // 999999.5: the carry makes a seventh digit
      {"4012:F423F80000000000", 7, "999999.5"},
      {"3FFF:8000000000000000", 3, "1.00"},  // the zeros are digits
      {"4005:F000000000000000", 3, "120"},   // 120: the digits reach the point
      {"4005:F000000000000000", 2, "1.2E+2"},
      // the nearest to 0.1 is 0.1000000000000000000013552527...
      {"3FFB:CCCCCCCCCCCCCCCD", 21, "0.100000000000000000001"},
      {"3FFB:CCCCCCCCCCCCCCCD", 19, "0.1000000000000000000"},
      // 1e9 closes the fixed range, as in the display form
      {"401C:EE6B280000000000", 10, "1000000000"},
      {"401C:EE6B280000000000", 9, "1.00000000E+9"},
      // the smallest denormal, 3.6451995318824746025...e-4951, and the largest finite value
      {"0000:0000000000000001", 3, "3.65E-4951"},
      {"7FFE:FFFFFFFFFFFFFFFF", 5, "1.1897E+4932"},
      {"403E:8000000000000000", 21, "9.22337203685477580800E+18"},  // 2^63
      {"0000:0000000000000000", 5, "0"},
      {"8000:0000000000000000", 5, "0"},
      {"7FFF:8000000000000000", 5, "INF"},
      {"FFFF:8000000000000000", 5, "-INF"},
      // a count out of range is taken as the nearest of 1 to 21
      {"4000:C90FDAA22168C235", 0, "3"},
      {"4000:C90FDAA22168C235", 99, "3.14159265358979323851"},
  };
  for (const FormRow& row : rows)
    EXPECT_EQ(Text(NumText::FormatSignificant(FromBits(row.Pattern), row.Digits)), row.Expected)
        << row.Pattern << " to " << row.Digits;
}

// The digits of every count against the expansion worked out here, over every exponent.
TEST(FormatSignificant, GivesTheDigitsOfTheExactExpansionOverEveryExponent) {
  SplitMix random{2018};
  for (int i = 0; i < 3000; ++i) {
    const Real80 x = FiniteValue(random);
    for (int count = 1; count <= NumText::MaxSignificantDigits; count += i % 3 == 0 ? 1 : 5) {
      const std::string shown = Text(NumText::FormatSignificant(x, count));
      const Expansion expected = RoundedExpansion(x, count);
      Expansion got;
      bool negative;
      ASSERT_TRUE(ReadDecimalText(shown, got, negative)) << Bits(x) << " " << shown;
      std::string digits = expected.Digits;
      while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
      ASSERT_EQ(got.Digits, digits) << Bits(x) << " to " << count << ": " << shown;
      ASSERT_EQ(got.Exponent, expected.Exponent) << Bits(x) << " to " << count << ": " << shown;
      ASSERT_EQ(negative, Runtime::SplitReal80(x).Negative) << shown;
      // exactly count digits are shown, zeros included, and the layout is the one described
      const size_t mark = shown.find('E');
      const bool fixed = mark == std::string::npos;
      int shownDigits = 0;
      for (char c : shown.substr(0, fixed ? shown.size() : mark)) shownDigits += c >= '0' && c <= '9';
      if (fixed && expected.Exponent < 0) shownDigits += expected.Exponent;  // the zeros in front
      ASSERT_EQ(shownDigits, count) << shown;
      const bool inFixedRange =
          expected.Exponent >= -10 && expected.Exponent < count &&
          (expected.Exponent < 9 ||
           (expected.Exponent == 9 && expected.Digits == "1" + std::string(count - 1, '0')));
      ASSERT_EQ(fixed, inFixedRange) << shown;
    }
  }
}

// --- engineering notation ---

// The rows with a count of digits are derived by tests/data/derive_values.py as well.
TEST(FormatEngineering, PutsTheExponentOnAMultipleOfThree) {
  struct Row {
    const char* Pattern;
    int Digits;
    const char* Exponent;
    const char* Prefix;
  };
  const Row rows[] = {
      {"400C:C350000000000000", 0, "12.5E+3", "12.5 k"},  // 12500
      {"3FFE:8000000000000000", 0, "500E-3", "500 m"},
      {"3FFF:8000000000000000", 0, "1", "1"},
      {"4008:F9C0000000000000", 0, "999", "999"},
      {"4008:FA00000000000000", 0, "1E+3", "1 k"},
      {"C000:C90FDAA22168C235", 0, "-3.14159265358979324", "-3.14159265358979324"},  // -pi
      // the display's digits: 15 in the scientific form, up to 18 decimals in the fixed one
      {"403E:AB54A98CEB1F0AD2", 0, "12.3456789012346E+18", "12.3456789012346 E"},
      {"3FEB:A8A9B87CCFB3CADC", 0, "1.256637061436E-6", "1.256637061436 u"},  // 1.2566370614359e-6
      {"3FC0:BD26D6AAF29FF231", 0, "160.217733E-21", "160.217733 z"},         // the store's _e
      // beyond Y and y the exponent stays
      {"4058:CECB8F27F4200F3A", 0, "1E+27", "1E+27"},
      {"7FFE:FFFFFFFFFFFFFFFF", 0, "1.18973149535723E+4932", "1.18973149535723E+4932"},
      {"0000:0000000000000001", 0, "0", "0"},  // a denormal shows as 0, as in the display form
      {"0000:0000000000000000", 0, "0", "0"},
      {"7FFF:C000000000000000", 0, "NAN", "NAN"},
      // with a count of digits, rounded as FormatSignificant rounds, zeros kept
      {"400F:F120000000000000", 2, "120E+3", "120 k"},  // 123456
      {"4002:C000000000000000", 4, "12.00", "12.00"},
      {"3FF2:80F98FA376922D95", 3, "123E-6", "123 u"},  // 0.000123
      {"0000:0000000000000001", 2, "360E-4953", "360E-4953"},
      {"BFE9:FC544EE1BA6FA804", 2, "-470E-9", "-470 n"},  // -4.7e-7
  };
  for (const Row& row : rows) {
    const Real80 x = FromBits(row.Pattern);
    EXPECT_EQ(Text(NumText::FormatEngineering(x, row.Digits, false)), row.Exponent) << row.Pattern;
    EXPECT_EQ(Text(NumText::FormatEngineering(x, row.Digits, true)), row.Prefix) << row.Pattern;
  }
}

// Without a count the digits are the display form's, the value the one it shows; with one they
// are the exact expansion's, rounded; the exponent is a multiple of 3 and 1 <= mantissa < 1000.
TEST(FormatEngineering, ShowsTheValueOfTheDisplayOrOfTheRoundedExpansion) {
  SplitMix random{3};
  for (int i = 0; i < 20000; ++i) {
    const Real80 x = FiniteValue(random);
    const int count = i % 4 == 0 ? 0 : static_cast<int>(random.Next() % NumText::MaxSignificantDigits) + 1;
    for (bool withPrefix : {false, true}) {
      const std::string shown = Text(NumText::FormatEngineering(x, count, withPrefix));
      Expansion got;
      bool negative;
      ASSERT_TRUE(ReadDecimalText(shown, got, negative)) << Bits(x) << " " << shown;
      Expansion expected;
      if (count == 0) {
        bool displayNegative;
        std::string display = Text(NumText::FormatNumber(x));
        ASSERT_TRUE(ReadDecimalText(display.substr(1), expected, displayNegative)) << display;
      } else {
        expected = RoundedExpansion(x, count);
        while (expected.Digits.size() > 1 && expected.Digits.back() == '0') expected.Digits.pop_back();
      }
      ASSERT_EQ(got.Digits, expected.Digits) << Bits(x) << " " << count << ": " << shown;
      if (got.Digits == "0") continue;
      ASSERT_EQ(got.Exponent, expected.Exponent) << Bits(x) << " " << count << ": " << shown;
      ASSERT_EQ(negative, Runtime::SplitReal80(x).Negative) << shown;
      // the mantissa: 1 to 3 digits before the point
      const std::string body = shown.substr(negative ? 1 : 0);
      const std::string mantissa = body.substr(0, body.find_first_of("E "));
      const size_t before = mantissa.find('.') == std::string::npos ? mantissa.size() : mantissa.find('.');
      ASSERT_TRUE(before >= 1 && before <= 3 && mantissa[0] != '0') << shown;
      const int mark = static_cast<int>(got.Exponent) - static_cast<int>(before) + 1;
      ASSERT_EQ(((mark % 3) + 3) % 3, 0) << shown;
    }
  }
}

// --- the exact form ---

std::string SignificantDigitsOf(std::string_view text) {
  std::string digits;
  for (char c : text.substr(0, text.find('~')))
    if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

// The engine's own reading of a text, as kalk evaluates a line: the value, or the error code.
bool ReadBack(std::string_view text, Real80& value, int& code) {
  ExprEval::ErrorRecord error;
  value = 0;
  const bool ok = ExprEval::Evaluate(Startup::ThreadEngine(), text, 1, value, error);
  code = error.Code;
  return ok;
}

// A text with few digits comes back as the same text: no shorter one reads back as its value.
TEST(FormatExact, GivesAShortLiteralBackAsItWasWritten) {
  for (const char* text : {"0",
                           "-0",
                           "1",
                           "-3",
                           "0.1",
                           "0.5",
                           "1500",
                           "299792458",
                           "1000000001",
                           "1~10",
                           "1~21",
                           "6.02214076~23",
                           "1.5~-300",
                           "-2.5~-4000",
                           "1~4932",
                           "0.000123",
                           "0.00000000001",
                           "1~-5",
                           "1.602176634~-19",
                           "0.3~-4950",
                           "3~-4950"}) {
    Real80 value;
    int code;
    ASSERT_TRUE(ReadBack(text, value, code)) << text << " error " << code;
    EXPECT_EQ(Text(NumText::FormatExact(value)), text) << Bits(value);
  }
}

// Where the plain decimal and a text with an exponent are both as short in digits, the plain one
// stands in the display form's fixed range and where it is no longer; the exponent beyond.
TEST(FormatExact, WritesThePlainDecimalInTheFixedRangeAndTheExponentBeyond) {
  const struct {
    const char* Pattern;
    const char* Expected;
  } rows[] = {
      {"3FFB:CCCCCCCCCCCCCCCD", "0.1"},
      {"3FFE:AAAAAAAAAAAAAAAB", "0.6666666666666666667"},  // 2/3
      // the Real80 nearest to pi: 3.1415926535897932385 reads as the one below it, since its 20th
      // digit is added to the 19 before it with a rounding
      {"4000:C90FDAA22168C235", "3.1415926535897932386"},
      {"401C:EE6B280000000000", "1000000000"},
      {"4020:9502F90000000000", "1~10"},
      {"403E:FFFFFFFFFFFFFFFF", "1.8446744073709551615~19"},  // 2^64 - 1
      {"0000:0000000000000001", "0.3~-4950"},                 // the smallest denormal
  };
  for (const auto& row : rows)
    EXPECT_EQ(Text(NumText::FormatExact(FromBits(row.Pattern))), row.Expected) << row.Pattern;
  EXPECT_EQ(Text(NumText::FormatExact(HUGE_VALL)), "INF");
}

// Every finite value has a text that the engine's evaluation of a line turns back into the same
// bits, with at most MaxExactDigits significant digits. Each of the 16 parts takes every 16th
// biased exponent from its own, with 30 significands each (the edges of the binade and random
// ones) and a sign that alternates, and a share of the denormals: over a million values in all.
class ExactRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(ExactRoundTrip, ReadsBackAsTheSameBitsWithAtMostMaxExactDigits) {
  const int part = GetParam();
  SplitMix random{static_cast<uint64_t>(part) * 7919 + 1};
  size_t mostDigits = 0, values = 0;
  auto check = [&](Real80 x) {
    const std::string text = Text(NumText::FormatExact(x));
    Real80 value;
    int code;
    ASSERT_TRUE(ReadBack(text, value, code)) << Bits(x) << " gave " << text << ", error " << code;
    ASSERT_EQ(Bits(value), Bits(x)) << text;
    const size_t digits = SignificantDigitsOf(text).size();
    ASSERT_LE(digits, static_cast<size_t>(NumText::MaxExactDigits)) << Bits(x) << " " << text;
    if (digits > mostDigits) mostDigits = digits;
    ++values;
  };
  constexpr uint64_t Edges[] = {0x8000000000000000ULL, 0x8000000000000001ULL, 0xFFFFFFFFFFFFFFFFULL,
                                0xFFFFFFFFFFFFFFFEULL, 0xC000000000000000ULL};
  for (int biased = part == 0 ? 16 : part; biased < 0x7FFF; biased += 16) {
    for (int k = 0; k < 30; ++k) {
      const uint64_t significand = k < 5 ? Edges[k] : random.Next() | Runtime::IntegerBit;
      check(Runtime::MakeReal80((k + biased) % 2 != 0, static_cast<uint16_t>(biased), significand));
      if (HasFatalFailure()) return;
    }
  }
  // the denormals and the lowest normal binades: every single bit, all ones below it, random ones
  for (int shift = part; shift < 63; shift += 16) {
    check(Runtime::MakeReal80(false, 0, 1ULL << shift));
    if (shift > 0) check(Runtime::MakeReal80(true, 0, (1ULL << shift) - 1));
  }
  for (int i = 0; i < 4000; ++i) {
    const uint64_t significand = (random.Next() >> (1 + random.Next() % 63)) | 1;
    check(Runtime::MakeReal80(i % 2 != 0, 0, significand));
    if (HasFatalFailure()) return;
  }
  RecordProperty("values", static_cast<int>(values));
  RecordProperty("most_digits", static_cast<int>(mostDigits));
}

INSTANTIATE_TEST_SUITE_P(Parts, ExactRoundTrip, ::testing::Range(0, 16));

TEST(FormatExact, RestoresTheCallersControlWordAndLeavesNoFlags) {
  const Real80 third = FromBits("3FFE:AAAAAAAAAAAAAAAB");
  const std::string expected = Text(NumText::FormatExact(third));
  const uint16_t saved = ControlWord();
  const uint16_t caller = 0x0E7F;  // exceptions masked, 53-bit significand, round toward zero
  LoadControlWord(caller);
  const std::string shown = Text(NumText::FormatExact(third));
  const std::string tiny = Text(NumText::FormatExact(FromBits("0000:0000000000000001")));
  const uint16_t after = ControlWord();
  const uint16_t status = StatusWord();
  LoadControlWord(saved);
  EXPECT_EQ(shown, expected);  // the caller's precision does not leak into the search
  EXPECT_EQ(tiny, "0.3~-4950");
  EXPECT_EQ(after, caller);
  EXPECT_EQ(status & 0x3F, 0);
}

// --- bases ---

TEST(FormatInBase, WritesWholeNumbersBelowTwoToThe64WithTheirPrefix) {
  const struct {
    const char* Pattern;
    int Base;
    const char* Expected;
  } rows[] = {
      {"4006:FF00000000000000", 16, "0xFF"},
      {"C006:FF00000000000000", 16, "-0xFF"},
      {"4001:A000000000000000", 2, "0b101"},
      {"4001:A000000000000000", 8, "0o5"},
      {"0000:0000000000000000", 16, "0x0"},
      {"8000:0000000000000000", 2, "0b0"},                  // the negative zero has no sign here
      {"403E:FFFFFFFFFFFFFFFF", 16, "0xFFFFFFFFFFFFFFFF"},  // 2^64 - 1
      {"403E:FFFFFFFFFFFFFFFF", 8, "0o1777777777777777777777"},
      {"403F:8000000000000000", 16, ""},  // 2^64
      {"3FFE:8000000000000000", 16, ""},  // 0.5
      {"4000:C000000000000000", 16, "0x3"},
      {"4000:E000000000000000", 16, ""},  // 3.5
      {"0000:0000000000000001", 16, ""},  // a denormal
      {"7FFF:8000000000000000", 16, ""},
      {"4006:FF00000000000000", 10, ""},  // no other base
  };
  for (const auto& row : rows)
    EXPECT_EQ(Text(NumText::FormatInBase(FromBits(row.Pattern), row.Base)), row.Expected)
        << row.Pattern << " in " << row.Base;
}

TEST(FormatInBase, ReadsBackAsTheWholeNumber) {
  SplitMix random{64};
  for (int i = 0; i < 100000; ++i) {
    const uint64_t whole = random.Next() >> (random.Next() % 64);
    const bool negative = i % 2 != 0;
    const Real80 x = negative ? -static_cast<Real80>(whole) : static_cast<Real80>(whole);
    for (int base : {16, 8, 2}) {
      const std::string text = Text(NumText::FormatInBase(x, base));
      const bool minus = text.starts_with("-");
      ASSERT_EQ(minus, negative && whole != 0) << text;
      ASSERT_EQ(text.substr(minus ? 1 : 0, 2), base == 16 ? "0x" : base == 8 ? "0o" : "0b") << text;
      ASSERT_EQ(std::strtoull(text.c_str() + (minus ? 3 : 2), nullptr, base), whole) << text;
    }
  }
}

}  // namespace
}  // namespace kalk
