/*
 * Checks the conversions between 80-bit reals and text by setting them against independent
 * answers: fixed texts and bit patterns, glibc's strtold, and a plain step-by-step version of the
 * same algorithms in namespace Literal. The table-driven tests pin chosen edge cases, while the
 * randomized ones draw from generators with fixed seeds, so a failing input comes back on each
 * run. Reals are mostly compared by bit pattern, because the last bit and the sign of zero are
 * part of the contract. Literal reads the same power tables as the tested code, so the
 * DecimalPowers tests check those tables separately.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "numtext/num_text.h"
#include "numtext/soft_real80.h"
#include "runtime/real80.h"
#include "runtime/runtime.h"
#include "runtime/short_text.h"
#include "tests/test_support.h"

namespace kalk {
namespace {

using TestSupport::Bits;
using TestSupport::FromBits;

// The Real80 nearest to a decimal text (glibc's strtold rounds correctly).
Real80 Nearest(const char* text) { return std::strtold(text, nullptr); }

// A value given either by a decimal text (the nearest Real80) or by its bit pattern.
struct Value {
  const char* Decimal;
  const char* Pattern;
  // Pattern decides when it is set. Dec and Pat each leave the other pointer null, so a Value
  // built through them has exactly one source.
  Real80 Get() const { return Pattern ? FromBits(Pattern) : Nearest(Decimal); }
  std::string Name() const { return Pattern ? std::string(Pattern) : std::string(Decimal); }
};
Value Dec(const char* text) { return {text, nullptr}; }
Value Pat(const char* bits) { return {nullptr, bits}; }

using TestSupport::ControlWord;
using TestSupport::LoadControlWord;
using TestSupport::StatusWord;

namespace Literal {

// Computes x * 10^n with one rounded product or quotient at the end, after building the power p
// from table entries. The order of the products matters: each one rounds to 64 bits, so another
// order can change the last bit of p. Tests compare these bits, so keep the lowest entry first.
Real80 Scale(Real80 x, int n) {
  // Takes the largest entry off once, before p is built. For n = -4100 this divides x by 10^4096
  // and leaves n = -4, so x is then divided by 10^4.
  if (n > 4096) {
    x = x * NumText::DecimalPowersLarge[9];
    n = n - 4096;
  }
  if (n < -4096) {
    x = x / NumText::DecimalPowersLarge[9];
    n = n + 4096;
  }
  // Returns x untouched, without an operation that could alter its pattern.
  if (n == 0) return x;
  // Splits the exponent into a % 8, looked up in the exact table, and a / 8, whose bit k selects
  // 10^(8 * 2^k). For 840 the remainder is 0 and the quotient is 105 = 1101001 in binary, so
  // entries 0, 3, 5 and 6 (10^8, 10^64, 10^256 and 10^512) are multiplied.
  int a = n < 0 ? -n : n;
  Real80 p = NumText::DecimalPowersExact[a % 8];
  for (int k = 0; k <= 9; ++k) {
    if (((a / 8) >> k) & 1) p = p * NumText::DecimalPowersLarge[k];
  }
  // A negative n divides by the positive power instead of multiplying by a rounded reciprocal,
  // which would add another rounding.
  return n > 0 ? x * p : x / p;
}

// A decimal number D1.D2D3... x 10^Exponent. Digits holds D1 onward and may be shorter than 18
// after a cut, or empty for zero.
struct Record {
  std::string Digits;
  int Exponent;
  bool Negative;
  // Positions count from 1. Any position outside the stored digits reads as '0', so Cut can drop
  // trailing nines and the layout functions can ask for more digits than exist.
  char At(int i) const { return i >= 1 && i <= static_cast<int>(Digits.size()) ? Digits[i - 1] : '0'; }
};

// Turns x into 18 decimal digits and an exponent. It estimates the decimal exponent d from the
// binary one, scales x so that 18 digits stand before the point, rounds to an integer and prints
// that.
Record Generate(Real80 x) {
  Runtime::Real80Fields f = Runtime::SplitReal80(x);
  Record r{"", 0, f.Negative};
  // Exponent field 0 covers zeros and denormals alike. Both give empty digits with their sign
  // kept, which is why a tiny negative value ends up as "-0".
  if (f.BiasedExponent == 0) return r;
  int32_t e2 = f.BiasedExponent - 16383;
  // 19728 / 65536 is about 0.301025, just under log10(2). Taking the upper 16 bits as a signed
  // number rounds down for negative products too: e2 = -1 gives d = -1, not 0. The largest
  // product, about 16384 * 19728, still fits in 32 bits.
  int32_t product = e2 * 19728;
  int d = static_cast<int16_t>(static_cast<uint32_t>(product) >> 16);
  Real80 y = std::rint(Scale(std::fabs(x), 17 - d));
  // The estimate looks at the binary exponent alone, so it can be one too small. For x = 12, e2 is
  // 3 and d is 0, which scales to 1.2e18, a 19-digit number; dividing by 10 and raising d to 1
  // brings it back to 18 digits.
  if (y >= 1e18L) {
    y = y / 10;
    d = d + 1;
  }
  y = std::rint(y);
  // The range test comes before the cast because converting an out-of-range value or a NaN to an
  // integer is undefined. A NaN fails both comparisons and is written as 0.
  unsigned long long integer = y >= 0 && y < 1e18L ? static_cast<unsigned long long>(y) : 0;
  char digits[32];
  // The zero padding keeps 18 places even when the estimate was one too large. 2^-681 gets d =
  // -205 where the true exponent is -206, so D1 is '0' and the number later shows as
  // 0.996...E-205.
  std::snprintf(digits, sizeof digits, "%018llu", integer);
  r.Digits = digits;
  r.Exponent = d;
  return r;
}

// Keeps the first k digits and rounds half up on digit k + 1 alone; later digits have no say. A
// negative k means the cut lies more than one place left of D1, so nothing remains. With k >= 18
// there is nothing to remove.
void Cut(Record& r, int k) {
  if (k < 0) {
    r.Digits.clear();
    return;
  }
  if (k >= 18) return;
  // Read before the resize, which would drop this digit. An empty record yields '0' here and
  // returns below, so the carry loop never indexes an empty string.
  char removed = r.At(k + 1);
  if (static_cast<int>(r.Digits.size()) > k) r.Digits.resize(static_cast<size_t>(k));
  if (removed < '5') return;
  int i = k;
  // Carries leftward. A nine that overflows is removed instead of being set to zero, since At
  // reads missing places as '0'. For 99.995 with k = 4 all four nines go, i reaches 0, and the
  // record becomes "1" with its exponent raised from 1 to 2, hence "100.00".
  for (;;) {
    if (i == 0) {
      r.Digits = "1";
      r.Exponent = r.Exponent + 1;
      return;
    }
    if (r.Digits[static_cast<size_t>(i - 1)] == '9') {
      r.Digits.resize(static_cast<size_t>(i - 1));
      i = i - 1;
    } else {
      r.Digits[static_cast<size_t>(i - 1)]++;
      return;
    }
  }
}

// Writes n significant digits in n + 8 characters for a four-digit exponent: sign or blank, D1,
// point, n - 1 digits, E, exponent sign and four exponent digits. FormatFixed relies on this when
// it subtracts 8 from the width. The exponent is padded to four digits, which FormatNumber's
// trimming also expects.
ShortText Scientific(const Record& r, int n) {
  ShortText t;
  t.Append(r.Negative ? '-' : ' ');
  t.Append(r.At(1));
  t.Append('.');
  for (int i = 2; i <= n; ++i) t.Append(r.At(i));
  t.Append('E');
  t.Append(r.Exponent >= 0 ? '+' : '-');
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "%04d", std::abs(r.Exponent));
  t.Append(exponent);
  return t;
}

// Writes a record already cut to m decimals in plain notation. Unlike Scientific, it puts no blank
// in front of a positive number.
ShortText Fixed(const Record& r, int m) {
  ShortText t;
  int d = r.Exponent;
  if (r.Negative) t.Append('-');
  if (d < 0)
    t.Append('0');
  else
    for (int i = 1; i <= d + 1; ++i) t.Append(r.At(i));
  if (m > 0) {
    t.Append('.');
    // Zeros between the point and D1, limited to the m places available. For d = -2 there is one,
    // as in 0.05; for 1e-30 with m = 18 the 29 needed are capped at 18, leaving no room for
    // digits.
    int zeros = d < -1 ? std::min(-d - 1, m) : 0;
    for (int i = 0; i < zeros; ++i) t.Append('0');
    int from = d < 0 ? 1 : d + 2;
    for (int i = 0; i < m - zeros; ++i) t.Append(r.At(from + i));
  }
  return t;
}

// Lays out x right-aligned in a field of the given width. A negative decimals selects the
// scientific form, whose digit count follows from the width; otherwise the text has that many
// decimals. A text longer than the field is kept whole.
ShortText FormatFixed(Real80 x, int width, int decimals) {
  // The arithmetic and rint below obey the FPU control word, so the guard must be in place before
  // the first of them.
  Runtime::FpuGuard guard;
  // Both arguments at -1 ask for the default field of 23, which gives 23 - 8 = 15 significant
  // digits.
  if (width == -1 && decimals == -1) width = 23;
  Runtime::Real80Fields f = Runtime::SplitReal80(x);
  ShortText text;
  if (f.BiasedExponent == 0x7FFF) {
    // Only the top 16 significand bits tell infinity from NaN, so a NaN whose set bits lie lower
    // down is also named INF.
    text = (f.Significand >> 48) == 0x8000 ? (f.Negative ? "-INF" : "INF") : "NAN";
  } else {
    Record r = Generate(x);
    if (decimals < 0) {
      // Width 10 gives 2 digits, width 5 would give -3 and is raised to 2, and width 30 would give
      // 22 and is lowered to 18, the number Generate produces.
      int n = std::min(std::max(width - 8, 2), 18);
      Cut(r, n);
      text = Scientific(r, n);
    } else {
      int m = std::min(decimals, 18);
      // From 10^36 on, the scientific form replaces the fixed one whatever decimals says. The test
      // uses the exponent before Cut, so a carry made while cutting does not change the form.
      if (r.Exponent >= 36) {
        Cut(r, 18);
        text = Scientific(r, 18);
      } else {
        // d + 1 digits stand before the point and m after it. For 123.456 with m = 2 that is 5,
        // giving 12346 and "123.46". For 0.05 with m = 1 it is 0: D1 = 5 is removed and carries
        // into "1" with d = -1, giving "0.1".
        Cut(r, m + r.Exponent + 1);
        text = Fixed(r, m);
      }
    }
  }
  // Limits the padding to a field of 255 characters. A zero or negative width adds no padding.
  int field = std::min(width, 255);
  ShortText result;
  for (int i = text.Length; i < field; ++i) result.Append(' ');
  return TextJoin(result, text.View());
}

// Builds the compact display form: FormatFixed produces a long text, then surplus zeros, a bare
// point and leading exponent zeros are deleted, and one blank is put in front if there is none.
ShortText FormatNumber(Real80 x) {
  Runtime::FpuGuard guard;
  ShortText t;
  // Negative zero also compares equal to 0, so it loses its sign here. A negative denormal does
  // not, and comes out as "-0" through the scientific form.
  if (x == 0) {
    t = "0";
  } else {
    // Both bounds themselves stay in fixed form. A NaN fails both comparisons and takes the fixed
    // branch with width 0, so it is not padded, while a true infinity exceeds the high bound and
    // arrives right-aligned in 23 characters.
    if (std::fabs(x) < NumText::FixedLowBound || std::fabs(x) > NumText::FixedHighBound)
      t = FormatFixed(x, -1, -1);
    else
      t = FormatFixed(x, 0, 20);
    int point = TextPos('.', t);
    int e = TextPos('E', t);
    // Removes zeros between the last useful decimal and the E, then the point if no decimal is
    // left: "1.00000000000000E+0010" becomes "1E+0010". e follows the E as it moves left with each
    // deletion.
    if (point != 0 && e != 0 && point < e) {
      while (t.At(e - 1) == '0') {
        TextDelete(t, e - 1, 1);
        e = e - 1;
      }
      if (t.At(e - 1) == '.') TextDelete(t, e - 1, 1);
    }
    // Requires a point, so the zeros of an integer such as 100000000 cannot be trimmed away. The
    // absence of an E keeps exponent digits such as those of "1E+0010" out of this step.
    if (TextPos('.', t) != 0 && TextPos('E', t) == 0) {
      while (t.At(t.Length) == '0') TextDelete(t, t.Length, 1);
      if (t.At(t.Length) == '.') TextDelete(t, t.Length, 1);
    }
    // In a scientific text last - 5 is the E and last - 3 the first exponent digit. The longest
    // run of zeros is tested first because "E+0" would match them all: "E+0000" vanishes entirely,
    // "E+0009" loses three zeros and "E+0010" two.
    int last = t.Length;
    auto tail = [&](int count) { return std::string(TextCopy(t, last - 5, count).View()); };
    if (tail(6) == "E+0000")
      TextDelete(t, last - 5, 6);
    else if (tail(5) == "E+000" || tail(5) == "E-000")
      TextDelete(t, last - 3, 3);
    else if (tail(4) == "E+00" || tail(4) == "E-00")
      TextDelete(t, last - 3, 2);
    else if (tail(3) == "E+0" || tail(3) == "E-0")
      TextDelete(t, last - 3, 1);
  }
  // Scientific already begins a positive number with a blank, and a padded infinity has blanks
  // too. Fixed texts and negative numbers get theirs here.
  if (t.At(1) != ' ') t = TextJoin(ShortText(" "), t.View());
  return t;
}

// Returns 0 when the whole text was read, otherwise the 1-based position of the first refused
// character, with value set to 0. An empty text returns 1. Positions count in the text after
// surplus points have been deleted. Signs, blanks and exponents are refused.
int16_t ParseNumber(const ShortText& text, Real80& value) {
  Runtime::FpuGuard guard;
  ShortText s = text;
  value = 0;
  if (NumText::CountChar('.', s) > 1) {
    // Keeps the first point and deletes the later ones, so "1.2.3" reads as 1.23. Going from the
    // end backwards keeps the positions still to be visited valid.
    int first = TextPos('.', s);
    for (int i = s.Length; i > first; --i)
      if (s.At(i) == '.') TextDelete(s, i, 1);
  }
  auto isDigit = [](int c) { return c >= '0' && c <= '9'; };
  Real80 a = 0;
  int k = 0;
  int pos = 1;
  while (isDigit(s.At(pos))) {
    // Multiplying and adding are separate steps because each rounds once the number outgrows 64
    // bits. Long inputs therefore depend on this exact sequence, and the tested code must
    // reproduce it.
    a = a * 10;
    a = a + (s.At(pos) - '0');
    pos = pos + 1;
  }
  if (s.At(pos) == '.') {
    pos = pos + 1;
    while (isDigit(s.At(pos))) {
      a = a * 10;
      a = a + (s.At(pos) - '0');
      k = k + 1;
      pos = pos + 1;
    }
  }
  // The digits form one integer and the k decimals are applied in one scaling: "1.5" becomes 15
  // with k = 1, then 15 / 10. If reading stopped early, value keeps the 0 set above.
  if (s.Length > 0 && pos > s.Length) value = Scale(a, -k);
  if (s.Length == 0) return 1;
  for (int i = 1; i <= s.Length; ++i) {
    if (isDigit(s.At(i)) || s.At(i) == '.') {
      if (i == s.Length) return 0;
    } else {  // blanks and tabs are refused wherever they stand
      value = 0;
      return static_cast<int16_t>(i);
    }
  }
  return 0;
}

}  // namespace Literal

using TestSupport::SplitMix;

// Every kind of bit pattern: normal numbers over the whole exponent range and near the fixed
// range, short decimals and their neighbours (ties and carries when cutting), zeros,
// denormals, unnormals, infinities and NaNs, both signs.
Real80 RandomPattern(SplitMix& random) {
  // The explicit integer bit of the 80-bit format: set in normal numbers, infinities and NaNs,
  // clear in unnormals.
  const uint64_t top = 0x8000000000000000ULL;
  bool negative = random.Below(2) == 1;
  uint64_t significand = random.Next();
  switch (random.Below(16)) {
    case 0:
      // Exponent field 0. One case in four shifts the significand right by up to 63 bits to reach
      // the smallest denormals and sometimes zero; a set top bit gives a pseudo-denormal.
      return Runtime::MakeReal80(negative, 0,
                                 random.Below(4) == 0 ? significand >> random.Below(64) : significand);
    case 1: {
      // Includes true infinity, a pseudo-infinity and a quiet NaN. The shift by 17 leaves the top
      // 16 bits at 0x8000, which makes NaNs that the formatter names INF.
      const uint64_t specials[] = {top,        top | 1, 0, 0xC000000000000000ULL, top | (significand >> 17),
                                   significand};
      return Runtime::MakeReal80(negative, 0x7FFF, specials[random.Below(6)]);
    }
    case 2:
      return Runtime::MakeReal80(negative, static_cast<uint16_t>(1 + random.Below(0x7FFE)),
                                 significand & ~top);
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
      return Runtime::MakeReal80(negative, static_cast<uint16_t>(1 + random.Below(0x7FFE)),
                                 significand | top);
    case 8:
    case 9:
    case 10:
    case 11:
      // Binary exponents from -45 to 44, which surround both bounds of the fixed form (about 2^-34
      // and 2^30).
      return Runtime::MakeReal80(negative, static_cast<uint16_t>(16383 - 45 + random.Below(90)),
                                 significand | top);
    default: {
      // Nines and fives are overrepresented so that long carries and cuts exactly at a five turn
      // up often.
      static const char digitPool[] = "0123456789999995550";
      std::string text = negative ? "-" : "";
      int digits = 1 + random.Below(20);
      for (int i = 0; i < digits; ++i) text += digitPool[random.Below(19)];
      int exponent = random.Below(4) == 0 ? random.Below(9900) - 4950 : random.Below(60) - 30;
      text += "e" + std::to_string(exponent);
      Real80 x = Nearest(text.c_str());
      // Moves up to two representable values up or down, to land just beside a short decimal as
      // well as on it.
      for (int step = random.Below(5) - 2; step != 0; step += step > 0 ? -1 : 1)
        x = std::nextafter(x, step > 0 ? HUGE_VALL : -HUGE_VALL);
      return x;
    }
  }
}

// --- tables ---

TEST(DecimalPowers, ExactTableHoldsTheFirstEightPowers) {
  int32_t power = 1;
  for (int i = 0; i < 8; ++i, power *= 10) EXPECT_EQ(NumText::DecimalPowersExact[i], power) << i;
}

TEST(DecimalPowers, LargePowersAreTheNearestReals) {
  for (int k = 0; k < 10; ++k) {
    // 8 << k runs through 8, 16, 32 up to 4096, the exponent of each table entry.
    std::string text = "1e" + std::to_string(8 << k);
    EXPECT_EQ(Bits(NumText::DecimalPowersLarge[k]), Bits(Nearest(text.c_str()))) << text;
  }
  EXPECT_EQ(NumText::DecimalPowersLarge[0], 100000000.0L);
  EXPECT_EQ(NumText::DecimalPowersLarge[1], 10000000000000000.0L);
}

// The patterns of 10^(8 * 2^k) that tests/data/derive_values.py rounds from the exact integer
// powers, to the nearest with ties to even.
TEST(DecimalPowers, LargePowersMatchPatternsWorkedOutInExactArithmetic) {
  const struct {
    int exponent;
    const char* bits;
  } rows[] = {
      {8, "4019:BEBC200000000000"},    {16, "4034:8E1BC9BF04000000"},   {32, "4069:9DC5ADA82B70B59E"},
      {64, "40D3:C2781F49FFCFA6D5"},   {128, "41A8:93BA47C980E98CE0"},  {256, "4351:AA7EEBFB9DF9DE8E"},
      {512, "46A3:E319A0AEA60E91C7"},  {1024, "4D48:C976758681750C17"}, {2048, "5A92:9E8B3B5DC53D5DE5"},
      {4096, "7525:C46052028A20979B"},
  };
  for (int k = 0; k < 10; ++k) {
    ASSERT_EQ(rows[k].exponent, 8 << k);
    EXPECT_EQ(Bits(NumText::DecimalPowersLarge[k]), rows[k].bits) << "10^" << rows[k].exponent;
  }
}

// The low bound can only be the nearest real to 10^-10, whereas 10^9 is an integer and held
// exactly. FormatNumber compares against these values strictly, so a changed last bit would move a
// boundary case to the other form.
TEST(DecimalPowers, BoundsHaveTheirPatterns) {
  EXPECT_EQ(Bits(NumText::FixedLowBound), "3FDD:DBE6FECEBDEDD5BF");
  EXPECT_EQ(Bits(NumText::FixedLowBound), Bits(Nearest("1e-10")));
  EXPECT_EQ(Bits(NumText::FixedHighBound), "401C:EE6B280000000000");
}

// --- ScaleByPowerOfTen ---

TEST(ScaleByPowerOfTen, FollowsTheTablesAndRoundsOnceAtTheEnd) {
  const Real80 big = NumText::DecimalPowersLarge[9];
  struct Row {
    Real80 x;
    int16_t n;
    Real80 expected;
    const char* note;
  };
  const Row rows[] = {
      {2.5L, 0, 2.5L, "n = 0 gives x itself"},
      {1.5L, 3, 1500.0L, "exact"},
      {1, -1, 1.0L / 10, "one division"},
      {1, -27, Nearest("1e-27"), "10^27 is exact, so the one division gives the nearest"},
      {3, 24, 3.0L * (1000000000000000000000000.0L), "10^24 = 10^0 x 10^8 x 10^16, exact"},
      {1, 4096, big, "the largest table entry"},
      {1, 4100, big * 10000, "4096 is taken off first"},
      {1, -4100, (1 / big) / 10000, "and for negative n too"},
      {1, 32767, HUGE_VALL, "overflow"},
      {1, -32768, 0, "underflow"},
      {Nearest("1e4000"), 1000, HUGE_VALL, "overflow of the final product"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Bits(NumText::ScaleByPowerOfTen(row.x, row.n)), Bits(row.expected)) << row.note;
  // 10^19 = 10^3 x 10^16 (exact), so 10^-19 rounds once.
  EXPECT_EQ(Bits(NumText::ScaleByPowerOfTen(7, -19)), Bits(Nearest("7e-19")));
}

TEST(ScaleByPowerOfTen, MultipliesTheLargePowersLowestFirst) {
  // 10^840 = 10^0 x 10^8 x 10^64 x 10^256 x 10^512, rounded after each product.
  const Real80* large = NumText::DecimalPowersLarge;
  // One product per statement, in the order Literal::Scale uses, so that p carries the same
  // roundings.
  Real80 p = 1;
  p = p * large[0];
  p = p * large[3];
  p = p * large[5];
  p = p * large[6];
  EXPECT_EQ(Bits(NumText::ScaleByPowerOfTen(3, 840)), Bits(3 * p));
  EXPECT_EQ(Bits(NumText::ScaleByPowerOfTen(3, -840)), Bits(3 / p));
}

// Patterns that tests/data/derive_values.py works out in exact rational arithmetic: the table
// entries as the nearest Real80 to their powers, each product of the entries lowest first rounded
// to the nearest, then the one rounded product or quotient. Past 4096 the largest entry is taken
// off first; 10^-4940 ends as a denormal.
TEST(ScaleByPowerOfTen, MatchesPatternsWorkedOutInExactArithmetic) {
  const struct {
    Real80 x;
    int16_t n;
    const char* bits;
  } rows[] = {
      // taken highest first, or rounded once from the true power, these give two other patterns
      {3, 82, "4110:FD0343A033349A9C"},
      {1, 118, "4186:FDCB4FA002162A64"},
      {3, -3997, "0C22:E4DE0439BE0B106B"},
      // several entries each
      {3, 840, "4AE7:8067C91DFF0AC81A"},
      {3, -840, "351A:8F8B9C1D8175E6D4"},
      {1, 4095, "7522:9D19DB353B4D4615"},
      {1, -4095, "0ADB:D09445FB078247D6"},
      // beyond the largest entry
      {1, 4100, "7532:EFB7941C199CC911"},
      {1, -4100, "0ACB:88B1C81E2A70BDF2"},
      {1.5L, 4400, "7918:863B46ECDFFBC3AF"},
      {1, 4932, "7FFE:D72CB2A95C7EF6CD"},
      {1, -4940, "0000:0000000663278E62"},
      // one exact power: the nearest value
      {7, -19, "3FC2:CE9A812DFFC2B571"},
      {123, -2, "3FFF:9D70A3D70A3D70A4"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(Bits(NumText::ScaleByPowerOfTen(row.x, row.n)), row.bits) << Bits(row.x) << " x 10^" << row.n;
}

TEST(ScaleByPowerOfTen, AgreesWithTheStepByStepImplementationOverTheWholeRange) {
  SplitMix random{7};
  for (int i = 0; i < 20000; ++i) {
    Real80 x = RandomPattern(random);
    // Half of the exponents lie within 5000 of zero, where results are often finite; the rest
    // cover the whole int16_t range.
    int16_t n =
        static_cast<int16_t>(random.Below(2) ? random.Below(10001) - 5000 : random.Below(65536) - 32768);
    Real80 fast = NumText::ScaleByPowerOfTen(x, n);
    Real80 literal = Literal::Scale(x, n);
    // Compares the 10 bytes that hold the value, since the rest of a long double's storage is
    // padding with unspecified content. NaNs need only both be NaN.
    ASSERT_TRUE(std::memcmp(&fast, &literal, 10) == 0 || (std::isnan(fast) && std::isnan(literal)))
        << Bits(x) << " n=" << n;
  }
}

TEST(SoftReal80, RoundsEveryOperationLikeTheX87Unit) {
  // Normal operands whose results stay normal; the conversions use no other kind.
  SplitMix random{5};
  // Draws a positive normal number whose binary exponent lies in low to high, both included.
  auto normal = [&](int low, int high) {
    return Runtime::MakeReal80(false, static_cast<uint16_t>(16383 + low + random.Below(high - low + 1)),
                               random.Next() | NumText::Soft::TopBit);
  };
  auto soft = [](Real80 x) {
    Runtime::Real80Fields f = Runtime::SplitReal80(x);
    // Soft::Real takes the significand as a 64-bit integer, so the exponent is lowered by 63: 1.0
    // becomes 2^63 with exponent -63.
    return NumText::Soft::Real{f.Significand, f.BiasedExponent - 16383 - 63};
  };
  Runtime::FpuGuard guard;
  for (int i = 0; i < 100000; ++i) {
    // Exponents within 8000 of zero keep every product and quotient inside the normal range, which
    // ends near 16383.
    Real80 a = normal(-8000, 8000), b = normal(-8000, 8000);
    // The final | 1 also keeps b from being zero, so the division below is defined.
    if (i % 4 == 0) b = static_cast<Real80>(random.Next() >> random.Below(64) | 1);  // few significant bits
    ASSERT_EQ(Bits(NumText::Soft::ToReal80(NumText::Soft::Multiply(soft(a), soft(b)))), Bits(a * b))
        << Bits(a) << " " << Bits(b);
    ASSERT_EQ(Bits(NumText::Soft::ToReal80(NumText::Soft::Divide(soft(a), soft(b)))), Bits(a / b))
        << Bits(a) << " " << Bits(b);

    Real80 big = normal(63, 70);  // a * 10 of a long reading: at least 2^63
    big = std::rint(big);
    unsigned digit = static_cast<unsigned>(random.Below(10));
    ASSERT_EQ(Bits(NumText::Soft::ToReal80(NumText::Soft::AddDigit(soft(big), digit))), Bits(big + digit))
        << Bits(big);

    // Reaches from 0.25 up to just under 2^64, so results include 0 and integers that need all 64
    // bits.
    Real80 y = normal(-2, 63);
    if (i % 8 == 0) y = std::floor(y) + 0.5L;  // ties go to even
    ASSERT_EQ(static_cast<Real80>(NumText::Soft::RoundToInteger(soft(y))), std::rint(y)) << Bits(y);

    Real80 x = normal(-16000, 16000);
    int n = random.Below(9000) - 4500;
    Real80 scaled = NumText::ScaleByPowerOfTen(x, static_cast<int16_t>(n));
    Runtime::Real80Fields f = Runtime::SplitReal80(scaled);
    // x and n are drawn so widely that results may overflow or become denormal. Those are skipped,
    // as the comparison covers normal results.
    if (f.BiasedExponent != 0 && f.BiasedExponent != 0x7FFF) {  // stayed normal
      ASSERT_EQ(Bits(NumText::Soft::ToReal80(NumText::Soft::Scale(soft(x), n))), Bits(scaled))
          << Bits(x) << " n=" << n;
    }
  }
}

// --- FormatNumber ---

struct DisplayRow {
  Value x;
  const char* shown;
};

// Values outside the bounds keep 15 significant digits, so 12345678901234567890 rounds to
// 1.23456789012346E+19. Inside them up to 18 digits survive: 2/3 ends in ...667 at the 18th
// decimal.
TEST(FormatNumber, ShowsEachValueInItsCompactForm) {
  const DisplayRow rows[] = {
      {Dec("0"), " 0"},
      {Dec("1"), " 1"},
      {Dec("-3"), " -3"},
      {Dec("0.5"), " 0.5"},
      {Dec("0.1"), " 0.1"},
      {Pat("3FFE:AAAAAAAAAAAAAAAB"), " 0.666666666666666667"},  // 2/3
      {Pat("4000:C90FDAA22168C235"), " 3.14159265358979324"},   // pi
      {Dec("299792458"), " 299792458"},
      {Dec("999999999.5"), " 999999999.5"},
      {Pat("401C:EE6B280000000000"), " 1000000000"},  // FixedHighBound, still fixed
      {Dec("1000000001"), " 1.000000001E+9"},
      {Dec("1e10"), " 1E+10"},
      {Dec("-1e10"), " -1E+10"},
      {Dec("1e21"), " 1E+21"},
      {Dec("6.0221367e23"), " 6.0221367E+23"},
      {Dec("12345678901234567890"), " 1.23456789012346E+19"},
      {Dec("1e4932"), " 1E+4932"},
      {Dec("-0.000123"), " -0.000123"},
      {Dec("5.67051e-8"), " 0.0000000567051"},
      {Dec("1.2566370614359e-6"), " 0.000001256637061436"},  // only 18 decimals exist
      {Pat("3FDD:DBE6FECEBDEDD5BF"), " 0.0000000001"},       // FixedLowBound, still fixed
      {Pat("BFDD:DBE6FECEBDEDD5BF"), " -0.0000000001"},
      {Dec("9.99999999999999999e-11"), " 1E-10"},  // below the bound; rounds up to 15 digits
      {Dec("1e-11"), " 1E-11"},
      {Dec("8.8541878176204e-12"), " 8.8541878176204E-12"},
      {Dec("1e-27"), " 1E-27"},
      {Dec("1.5e-300"), " 1.5E-300"},
      {Pat("3D56:8000000000000000"), " 0.99671949510976E-205"},  // 2^-681: the estimate is one too large
      {Pat("8000:0000000000000000"), " 0"},                      // -0
      {Pat("0000:0000000000000001"), " 0"},                      // denormals show as zero
      {Pat("8000:0000000000000001"), " -0"},
      {Pat("0000:8000000000000000"), " 0"},  // a pseudo-denormal has exponent field 0 too
      {Pat("7FFF:8000000000000000"), "                    INF"},  // right-aligned in 23, untrimmed
      {Pat("FFFF:8000000000000000"), "                   -INF"},
      {Pat("7FFF:C000000000000000"), " NAN"},
      {Pat("FFFF:C000000000000000"), " NAN"},
      {Pat("7FFF:0000000000000000"), " NAN"},  // a pseudo-infinity is no number either
      {Pat("7FFF:8000000000000001"), " INF"},  // the top 16 significand bits alone name it
      {Dec("1e8"), " 100000000"},              // zeros of the integer part stay
      {Dec("-1e-4940"), " -0"},                // a denormal by value
      {Dec("1.18973149535723176502e4932"), " 1.18973149535723E+4932"},  // the largest real
      {Dec("3.3621031431120935063e-4932"), " 3.36210314311209E-4932"},  // the smallest normal
  };
  for (const DisplayRow& row : rows) {
    EXPECT_EQ(NumText::FormatNumber(row.x.Get()).View(), std::string(row.shown)) << row.x.Name();
  }
}

// --- FormatFixed ---

struct FixedRow {
  Value x;
  int16_t width;
  int16_t decimals;
  // Counts every leading blank, including the one Scientific writes in place of a plus sign, not
  // just the padding.
  int blanks;
  const char* rest;
};

TEST(FormatFixed, LaysOutBothFormsInTheirField) {
  const FixedRow rows[] = {
      {Dec("1"), -1, -1, 1, "1.00000000000000E+0000"},
      {Dec("0"), -1, -1, 1, "0.00000000000000E+0000"},
      {Dec("-3"), 0, 20, 0, "-3.000000000000000000"},
      {Dec("2.5"), 10, -1, 1, "2.5E+0000"},
      {Dec("1"), 5, -1, 1, "1.0E+0000"},  // at least 2 significant digits
      {Dec("123.456"), 12, 2, 6, "123.46"},
      {Dec("12345.678"), 3, 1, 0, "12345.7"},  // longer than the field, never cut
      {Dec("99.995"), 0, 2, 0, "100.00"},      // the carry runs through all the nines
      {Dec("0.05"), 0, 1, 0, "0.1"},           // cut before D1, carried into "1"
      {Dec("0.6"), 0, 0, 0, "1"},
      {Dec("0.4"), 0, 0, 0, "0"},
      {Dec("-1e-5"), 0, 3, 0, "-0.000"},                    // the sign stays on a value that rounds to zero
      {Dec("1e40"), 0, 2, 1, "1.00000000000000000E+0040"},  // d >= 36 takes the scientific form
      {Dec("1e300"), 30, -1, 5, "1.00000000000000000E+0300"},  // asks for 22 digits, gets 18
      {Dec("9.96"), 10, -1, 1, "1.0E+0001"},                   // carry out of D1 raises d
      {Dec("-9.96"), 10, -1, 0, "-1.0E+0001"},
      {Dec("1e35"), 0, 1, 0, "100000000000000000000000000000000000.0"},  // d = 35 stays fixed
      {Dec("7.25"), 6, 25, 0, "7.250000000000000000"},                   // at most 18 decimals
      {Dec("1e-30"), 0, 18, 0, "0.000000000000000000"},
      {Pat("3D56:8000000000000000"), -1, -1, 1, "0.99671949510976E-0205"},
      {Pat("0000:0000000000000001"), 0, 2, 0, "0.00"},
      {Pat("8000:0000000000000000"), 0, 2, 0, "-0.00"},  // the sign bit decides
      {Pat("7FFF:8000000000000000"), 10, 2, 7, "INF"},
      {Pat("FFFF:8000000000000000"), 2, -1, 0, "-INF"},
      {Pat("7FFF:C000000000000001"), -5, 0, 0, "NAN"},
      {Dec("5"), 300, 0, 254, "5"},  // the field is at most 255 wide
  };
  for (const FixedRow& row : rows) {
    std::string expected = std::string(static_cast<size_t>(row.blanks), ' ') + row.rest;
    EXPECT_EQ(NumText::FormatFixed(row.x.Get(), row.width, row.decimals).View(), expected)
        << row.x.Name() << " width " << row.width << " decimals " << row.decimals;
  }
}

// --- a step-by-step implementation against the fast conversion ---

TEST(FormatNumber, MatchesTheStepByStepImplementationOnEveryKindOfPattern) {
  SplitMix random{2024};
  for (int i = 0; i < 300000; ++i) {
    Real80 x = RandomPattern(random);
    ShortText fast = NumText::FormatNumber(x);
    ASSERT_EQ(fast.View(), Literal::FormatNumber(x).View()) << Bits(x);
    Runtime::Real80Fields f = Runtime::SplitReal80(x);
    // True for exponent field 0 and for finite patterns with the integer bit set. An unnormal
    // compares as unordered, takes the fixed form and can show a long run of integer zeros, so the
    // length limit does not hold for it.
    bool number = f.BiasedExponent == 0 || (f.BiasedExponent != 0x7FFF && (f.Significand >> 63) != 0);
    if (number) {  // unnormals are no numbers to the x87 unit
      // The longest form is a blank, a minus, 16 characters for 15 digits and the point, and 6 for
      // an exponent such as E+4932: 24 in all.
      ASSERT_LE(fast.Length, 24) << Bits(x);
    }
  }
}

TEST(FormatFixed, MatchesTheStepByStepImplementationOverWidthsAndDecimals) {
  SplitMix random{99};
  for (int i = 0; i < 200000; ++i) {
    Real80 x = RandomPattern(random);
    // Widths from -4 to 45 and decimals from -4 to 25 pass both ends of the clamps. The two lines
    // below add a width beyond 255 and make the default pair -1, -1 more frequent.
    int16_t width = static_cast<int16_t>(random.Below(50) - 4);
    int16_t decimals = static_cast<int16_t>(random.Below(30) - 4);
    if (random.Below(16) == 0) width = static_cast<int16_t>(random.Below(2) ? 300 : -1);
    if (random.Below(16) == 0) decimals = -1;
    ASSERT_EQ(NumText::FormatFixed(x, width, decimals).View(),
              Literal::FormatFixed(x, width, decimals).View())
        << Bits(x) << " width " << width << " decimals " << decimals;
  }
}

TEST(FormatNumber, RestoresTheCallersControlWordAndLeavesNoFlags) {
  const uint16_t saved = ControlWord();
  const uint16_t caller = 0x0E7F;  // exceptions masked, 53-bit significand, round toward zero
  LoadControlWord(caller);
  ShortText third = NumText::FormatNumber(FromBits("3FFE:AAAAAAAAAAAAAAAB"));
  // Each control and status word is read directly after its call, before other floating-point work
  // can change it.
  const uint16_t afterFormat = ControlWord();
  const uint16_t statusAfterFormat = StatusWord();
  ShortText huge = NumText::FormatFixed(HUGE_VALL, 0, 2);
  const uint16_t afterFixed = ControlWord();
  const uint16_t statusAfterFixed = StatusWord();
  Real80 value = 0;
  NumText::ParseNumber(ShortText("0.1"), value);
  const uint16_t afterParse = ControlWord();
  // Restores the control word before the first assertion, so that gtest and Nearest run under the
  // usual rounding and a failure cannot leave the altered mode to later tests.
  LoadControlWord(saved);
  EXPECT_EQ(third.View(), " 0.666666666666666667");  // the caller's rounding does not leak in
  EXPECT_EQ(huge.View(), "INF");
  EXPECT_EQ(Bits(value), Bits(Nearest("0.1")));
  EXPECT_EQ(afterFormat, caller);
  EXPECT_EQ(afterFixed, caller);
  EXPECT_EQ(afterParse, caller);
  // The low six bits of the x87 status word are its exception flags. Both conversions must leave
  // them clear, even though formatting 2/3 involves inexact steps.
  EXPECT_EQ(statusAfterFormat & 0x3F, 0);
  EXPECT_EQ(statusAfterFixed & 0x3F, 0);
}

// --- ParseNumber ---

struct ParseRow {
  const char* text;
  int result;
  Value value;
};

TEST(ParseNumber, ReadsDigitsAndPointsAndRefusesTheRest) {
  // The long pi text reads as ...C234, one unit below the ...C235 that is nearest to pi. The
  // expected value records the digit-by-digit rounding, not the correctly rounded result.
  const ParseRow rows[] = {
      {"123", 0, Dec("123")},
      {"007", 0, Dec("7")},
      {"1.5", 0, Dec("1.5")},
      {".5", 0, Dec("0.5")},
      {"5.", 0, Dec("5")},
      {".", 0, Dec("0")},
      {"1..5", 0, Dec("1.5")},
      {"1.2.3", 0, Dec("1.23")},
      {"1.2.", 0, Dec("1.2")},
      {"1.2.3.4", 0, Dec("1.234")},
      {"12a", 3, Dec("0")},
      {"1E5", 2, Dec("0")},
      {"-5", 1, Dec("0")},
      {"+5", 1, Dec("0")},
      {" 5", 1, Dec("0")},
      {"1.2.3x", 5, Dec("0")},  // counted after the surplus point is gone
      {"", 1, Dec("0")},        // nothing to read
      {"1\t2", 2, Dec("0")},    // a tab inside is refused, not read as 0
      {"12\t", 3, Dec("0")},
      {"12 ", 3, Dec("0")},
      {"1 2", 2, Dec("0")},
      {"1.2. 3", 4, Dec("0")},
      {"3.14159265358979323846", 0, Pat("4000:C90FDAA22168C234")},  // the 21st digit is rounded away
      {"0.1", 0, Dec("0.1")},
      {"0.000000000000000000000000001", 0, Dec("1e-27")},
      {"18446744073709551615", 0, Dec("18446744073709551615")},  // 2^64 - 1, the last exact integer
      {"18446744073709551616", 0, Dec("18446744073709551616")},  // 2^64, reached in Real80
      {"18446744073709551617", 0, Dec("18446744073709551616")},  // the tie goes to even
  };
  for (const ParseRow& row : rows) {
    // Starts from a value no row expects, so a refusal that fails to write 0 is noticed.
    Real80 value = 99;
    EXPECT_EQ(NumText::ParseNumber(ShortText(row.text), value), row.result) << row.text;
    EXPECT_EQ(Bits(value), Bits(row.value.Get())) << row.text;
  }
}

TEST(ParseNumber, ByteRunAndShortTextAgree) {
  const std::string longDigits(300, '7');
  // The explicit length 3 keeps the zero byte inside the string: '1', NUL, '2'. In the last text
  // the x lies beyond 255 bytes, so both overloads must drop it and accept the rest.
  const std::string texts[] = {
      "", "42", "1.2.3x", std::string("1\0002", 3), longDigits, "9" + longDigits + "x"};
  for (const std::string& text : texts) {
    // Different starting values, so two calls that both left their output untouched could not
    // appear to agree.
    Real80 fromRun = 5, fromText = 6;
    int16_t run = NumText::ParseNumber(std::string_view(text), fromRun);
    int16_t whole = NumText::ParseNumber(ShortText(text), fromText);
    EXPECT_EQ(run, whole) << text;
    EXPECT_EQ(Bits(fromRun), Bits(fromText)) << text;
  }
  // A longer run is read as its first 255 bytes, as a ShortText keeps them.
  Real80 value = 0, literal = 1;
  EXPECT_EQ(NumText::ParseNumber(std::string_view(longDigits), value), 0);
  EXPECT_EQ(Literal::ParseNumber(ShortText(std::string(255, '7')), literal), 0);
  EXPECT_EQ(Bits(value), Bits(literal));
}

// Digits are read 8 at a time: every length up to three blocks and more, with the point at every
// place and leading zeros, must read as the step-by-step implementation reads them.
TEST(ParseNumber, MatchesTheStepByStepImplementationAcrossBlocksOfEightDigits) {
  // 28 digits, enough for three full blocks of eight and a partial fourth.
  const std::string digits = "9876543210123456789012345678";
  for (size_t length = 1; length <= digits.size(); ++length) {
    // point == length stands for no point at all. The ".5" tail is then an ordinary fraction, and
    // in the other cases a surplus point to be deleted.
    for (size_t point = 0; point <= length; ++point) {
      // Three leading zeros shift the digits against the block boundaries; ten fill a whole block
      // and part of the next.
      for (const std::string& lead : {std::string(), std::string("000"), std::string("0000000000")}) {
        std::string text = lead + digits.substr(0, length);
        if (point < length) text.insert(lead.size() + point, ".");
        for (const std::string& tail : {std::string(), std::string("x"), std::string(".5")}) {
          const ShortText shortText(text + tail);
          Real80 fast = 1, literal = 2;
          ASSERT_EQ(NumText::ParseNumber(shortText, fast), Literal::ParseNumber(shortText, literal))
              << text + tail;
          ASSERT_EQ(Bits(fast), Bits(literal)) << text + tail;
        }
      }
    }
  }
}

TEST(ParseNumber, MatchesTheStepByStepImplementationOnRandomTexts) {
  SplitMix random{31};
  static const char mixed[] = "0123456789. \txE-+\xFF";
  for (int i = 0; i < 200000; ++i) {
    // Around 20 digits the reading leaves the exact 64-bit range.
    int length = random.Below(8) == 0 ? random.Below(256)
                                      : (random.Below(3) == 0 ? 18 + random.Below(6) : random.Below(30));
    // In clean texts about one character in ten is a point, so longer ones often contain surplus
    // points and exercise their removal. The others draw from mixed, without its terminating NUL.
    bool clean = random.Below(4) != 0;  // digits and points only, mostly accepted
    std::string text;
    for (int j = 0; j < length; ++j) {
      if (clean)
        text += random.Below(10) == 0 ? '.' : static_cast<char>('0' + random.Below(10));
      else
        text += mixed[random.Below(static_cast<int>(sizeof mixed) - 1)];
    }
    ShortText shortText(text);
    Real80 fast = 1, literal = 2;
    int16_t fastResult = NumText::ParseNumber(shortText, fast);
    int16_t literalResult = Literal::ParseNumber(shortText, literal);
    ASSERT_EQ(fastResult, literalResult) << text;
    ASSERT_EQ(Bits(fast), Bits(literal)) << text;
  }
}

// --- text helpers ---

TEST(CountChar, CountsEveryOccurrence) {
  EXPECT_EQ(NumText::CountChar('.', ShortText("1.2.3")), 2);
  EXPECT_EQ(NumText::CountChar('.', ShortText("")), 0);
  // A full ShortText, the highest count there can be; a result kept in a signed byte would fail
  // here.
  EXPECT_EQ(NumText::CountChar('x', ShortText(std::string(255, 'x'))), 255);
  EXPECT_EQ(NumText::CountChar('\xE9', ShortText("a\xE9\xE9")), 2);
}

// Leading delimiters are skipped, then the token runs to the next delimiter or the end. A text
// made of delimiters alone gives an empty token. Points, underscores and even tabs belong to
// tokens.
TEST(ExtractToken, CutsTheFirstRunOfNonDelimiters) {
  struct Row {
    std::string text;
    const char* token;
  };
  const Row rows[] = {
      {"SIN(X)", "SIN"}, {"  (LOG10(2", "LOG10"}, {"a.b+c", "a.b"},
      {"x!+1", "x!"},    {"_mp*2", "_mp"},        {"=;^%", ""},
      {"", ""},          {"\tA~1", "\tA~1"},      {"ab\\cd", "ab"},
      {"-,/;q", "q"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(NumText::ExtractToken(ShortText(row.text)).View(), row.token) << row.text;
  // Exactly these 13 bytes delimit a token.
  const std::string delimiters = " %()*+,-/;=\\^";
  // Puts each byte value between A and B: a delimiter must leave "A", any other byte the whole
  // text. This also fixes the behaviour for NUL and for bytes above 0x7F.
  for (int c = 0; c < 256; ++c) {
    std::string text = std::string("A") + static_cast<char>(c) + "B";
    bool delimiter = delimiters.find(static_cast<char>(c)) != std::string::npos;
    EXPECT_EQ(NumText::ExtractToken(ShortText(text)).View(), delimiter ? "A" : text) << c;
  }
}

TEST(UpperText, RaisesOnlyTheLettersAToZ) {
  ShortText all;
  // Fills the text to its full 255 characters with the bytes 1 to 255. The zero byte has no room
  // left and is checked on its own at the end.
  for (int c = 0; c < 255; ++c) all.Append(static_cast<char>(c + 1));
  ShortText upper = NumText::UpperText(all);
  ASSERT_EQ(upper.Length, 255);
  for (int i = 0; i < 255; ++i) {
    int c = i + 1;
    int expected = c >= 'a' && c <= 'z' ? c - 32 : c;
    // The cast to unsigned char makes bytes from 0x80 up compare as 128 to 255, where a signed
    // char would be negative.
    EXPECT_EQ(static_cast<unsigned char>(upper.Chars[i]), expected) << c;
  }
  EXPECT_EQ(NumText::UpperText(ShortText(std::string(1, '\0'))).View(), std::string(1, '\0'));
  EXPECT_EQ(NumText::UpperText(ShortText("")).Length, 0);
}

}  // namespace
}  // namespace kalk
