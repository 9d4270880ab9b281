#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "mathlib/angle_unit.h"
#include "mathlib/math_kernel.h"
#include "runtime/real80.h"
#include "tests/test_support.h"

namespace kalk {
namespace {

using AngleUnit::Pi;

constexpr Real80 Infinity = std::numeric_limits<Real80>::infinity();
constexpr Real80 NotANumber = std::numeric_limits<Real80>::quiet_NaN();

using TestSupport::Bits;

struct BitsRow {
  const char* what;
  Real80 got;
  Real80 expected;
};

void ExpectSameBits(const BitsRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(Bits(rows[i].got), Bits(rows[i].expected)) << rows[i].what;
}

// One unit in the last place below 200: the significand C800... less one.
const Real80 JustBelow200 = Runtime::MakeReal80(false, 0x4006, 0xC7FFFFFFFFFFFFFFULL);

// --- angle unit ---

TEST(AngleUnit, DegreesConvertRightAnglesAndTurnsExactly) {
  const BitsRow rows[] = {
      {"ToRadians(180)", AngleUnit::ToRadians(180, AngleUnit::Degrees), Pi},
      {"ToRadians(90)", AngleUnit::ToRadians(90, AngleUnit::Degrees), Pi / 2},
      {"ToRadians(360)", AngleUnit::ToRadians(360, AngleUnit::Degrees), 2 * Pi},
      {"ToRadians(-360)", AngleUnit::ToRadians(-360, AngleUnit::Degrees), -2 * Pi},
      {"FromRadians(pi)", AngleUnit::FromRadians(Pi, AngleUnit::Degrees), 180},
      {"FromRadians(pi/2)", AngleUnit::FromRadians(Pi / 2, AngleUnit::Degrees), 90},
      {"FromRadians(2pi)", AngleUnit::FromRadians(2 * Pi, AngleUnit::Degrees), 360},
      {"RadiansToCurrent(pi)", AngleUnit::RadiansToCurrent(Pi, AngleUnit::Degrees), 180},
      {"DegreesToCurrent(37.3)", AngleUnit::DegreesToCurrent(37.3L, AngleUnit::Degrees), 37.3L},
      {"GradsToCurrent(100)", AngleUnit::GradsToCurrent(100, AngleUnit::Degrees), 90},
      {"GradsToCurrent(-50)", AngleUnit::GradsToCurrent(-50, AngleUnit::Degrees), -45},
  };
  ExpectSameBits(rows, std::size(rows));
}

TEST(AngleUnit, GradsDivideFirstOnTheWayToRadiansOnly) {
  const BitsRow rows[] = {
      {"ToRadians(200)", AngleUnit::ToRadians(200, AngleUnit::Grads), Pi},
      {"ToRadians(100)", AngleUnit::ToRadians(100, AngleUnit::Grads), Pi / 2},
      // pi * 200 is rounded before the division
      {"FromRadians(pi)", AngleUnit::FromRadians(Pi, AngleUnit::Grads), JustBelow200},
      {"RadiansToCurrent(pi)", AngleUnit::RadiansToCurrent(Pi, AngleUnit::Grads), JustBelow200},
      {"DegreesToCurrent(90)", AngleUnit::DegreesToCurrent(90, AngleUnit::Grads), 100},
      {"GradsToCurrent(123.4)", AngleUnit::GradsToCurrent(123.4L, AngleUnit::Grads), 123.4L},
  };
  ExpectSameBits(rows, std::size(rows));
}

TEST(AngleUnit, RadiansLeaveEveryValueUnchanged) {
  const Real80 values[] = {0, -2.5L, Pi, 1e4000L, -1e-4000L, std::numeric_limits<Real80>::max()};
  for (Real80 x : values) {
    EXPECT_EQ(Bits(AngleUnit::ToRadians(x, AngleUnit::Radians)), Bits(x));
    EXPECT_EQ(Bits(AngleUnit::FromRadians(x, AngleUnit::Radians)), Bits(x));
    EXPECT_EQ(Bits(AngleUnit::RadiansToCurrent(x, AngleUnit::Radians)), Bits(x));
  }
  // The radian column of the grad conversion multiplies first.
  EXPECT_EQ(Bits(AngleUnit::GradsToCurrent(200, AngleUnit::Radians)), Bits((200 * Pi) / 200));
  EXPECT_EQ(Bits(AngleUnit::DegreesToCurrent(180, AngleUnit::Radians)), Bits(Pi));
}

// --- powers ---

TEST(PowerOfTen, WholeExponentsStepOneRoundingAtATime) {
  const BitsRow rows[] = {
      {"0", MathKernel::PowerOfTen(0), 1},
      {"3", MathKernel::PowerOfTen(3), 1000},
      {"27, every step exact", MathKernel::PowerOfTen(27), 1e27L},
      {"-1", MathKernel::PowerOfTen(-1), 1.0L / 10},
      {"-2", MathKernel::PowerOfTen(-2), (1.0L / 10) / 10},
      {"-4", MathKernel::PowerOfTen(-4), (((1.0L / 10) / 10) / 10) / 10},
      {"2.5 goes through the exponential", MathKernel::PowerOfTen(2.5L), MathKernel::Exp10(2.5L)},
      {"-0.5", MathKernel::PowerOfTen(-0.5L), MathKernel::Exp10(-0.5L)},
  };
  ExpectSameBits(rows, std::size(rows));
  // Stepping is not the nearest value: 10^-4 divided down differs from the literal.
  EXPECT_NE(MathKernel::PowerOfTen(-4), 1e-4L);
}

// The whole powers come from a table near 0 and from steps beyond it; both must be the values
// of the plain loop, one rounding per step. The loop here is run at run time, step by step:
// the volatile keeps the compiler from folding it.
TEST(PowerOfTen, WholeExponentsEqualThePlainLoopAtEveryStep) {
  volatile Real80 up = 1;
  volatile Real80 down = 1;
  for (int n = 0; n <= 5000; ++n) {
    ASSERT_EQ(Bits(MathKernel::PowerOfTen(n)), Bits(up)) << n;
    ASSERT_EQ(Bits(MathKernel::PowerOfTen(-n)), Bits(down)) << -n;
    up = up * 10;
    down = down / 10;
  }
  EXPECT_EQ(Bits(MathKernel::PowerOfTen(-0.0L)), Bits(1));
}

// Patterns that tests/data/derive_values.py works out in exact rational arithmetic: 1 multiplied
// or divided by 10 n times, each step rounded to the nearest Real80 with ties to even, and for a
// fraction the exactly rounded 10^x, which glibc's exp10l gives at these arguments.
TEST(PowerOfTen, MatchesPatternsWorkedOutInExactArithmetic) {
  const struct {
    Real80 x;
    const char* bits;
  } rows[] = {
      // exact, or the first rounding: the nearest value of the power
      {-1, "3FFB:CCCCCCCCCCCCCCCD"},
      {-2, "3FF8:A3D70A3D70A3D70A"},
      {-27, "3FA5:9E74D1B791E07E48"},
      {27, "4058:CECB8F27F4200F3A"},
      {28, "405C:813F3978F8940984"},
      // the roundings add up to one or more units away from the nearest value, on both sides of
      // the end of the engine's table of 128 steps
      {-4, "3FF1:D1B71758E219652B"},
      {-28, "3FA1:FD87B5F28300CA0D"},
      {-127, "3E59:8AA22C0DBEF60EE3"},
      {-128, "3E55:DDD0467C64BCE49E"},
      {-129, "3E52:B1736B96B6FD83B2"},
      {-1000, "3305:868A9188A89E146F"},
      {127, "41A4:EC5D3FA8CE427B01"},
      {128, "41A8:93BA47C980E98CE1"},
      {129, "41AB:B8A8D9BBE123F019"},
      {1000, "4CF8:F38DB1F9DD3DAC01"},
      // the last normal power, a denormal one, and the largest finite power
      {-4931, "0002:BE5B66ECBCE0B7A8"},
      {-4950, "0000:0000000000000003"},
      {4932, "7FFE:D72CB2A95C7EF6CD"},
      // a fraction goes to the exponential
      {2.5L, "4007:9E1D276FD4BAC411"},
      {-0.5L, "3FFD:A1E89B12424876DA"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(Bits(MathKernel::PowerOfTen(row.x)), row.bits) << static_cast<double>(row.x);
}

// The exactly rounded 2^x and 10^x, as tests/data/derive_values.py works them out, and POWER's
// rules on top of them: base 2 and base 10 take these, other bases exp(b * ln a), each rounded.
TEST(Power, MatchesPatternsWorkedOutInExactArithmetic) {
  const struct {
    const char* what;
    Real80 got;
    const char* bits;
  } rows[] = {
      {"Exp10(0.5)", MathKernel::Exp10(0.5L), "4000:CA62C1D6D2DA9490"},
      {"Exp2(0.5)", MathKernel::Exp2(0.5L), "3FFF:B504F333F9DE6484"},
      {"Exp2(-0.25)", MathKernel::Exp2(-0.25L), "3FFE:D744FCCAD69D6AF4"},
      {"Power(10, -2)", MathKernel::Power(10, -2), "3FF8:A3D70A3D70A3D70A"},
      {"Power(10, 2.5)", MathKernel::Power(10, 2.5L), "4007:9E1D276FD4BAC411"},
      {"Power(2, 0.5)", MathKernel::Power(2, 0.5L), "3FFF:B504F333F9DE6484"},
      {"Power(11, 2.5)", MathKernel::Power(11, 2.5L), "4007:C8A7E27F2C98F9EF"},
  };
  for (const auto& row : rows) EXPECT_EQ(Bits(row.got), row.bits) << row.what;
}

TEST(PowerOfTen, HugeExponentsEndAtInfinityOrZero) {
  const BitsRow rows[] = {
      {"4932 is still finite", MathKernel::PowerOfTen(4932) * 0, 0},
      {"4933", MathKernel::PowerOfTen(4933), Infinity},
      {"999999999", MathKernel::PowerOfTen(999999999), Infinity},
      {"2^31 - 1", MathKernel::PowerOfTen(2147483647), Infinity},
      {"2^31", MathKernel::PowerOfTen(2147483648.0L), Infinity},
      {"4e9", MathKernel::PowerOfTen(4e9L), Infinity},
      {"1e4000", MathKernel::PowerOfTen(1e4000L), Infinity},
      {"-999999999", MathKernel::PowerOfTen(-999999999), 0},
      {"-2^31", MathKernel::PowerOfTen(-2147483648.0L), 0},
      {"-4e9", MathKernel::PowerOfTen(-4e9L), 0},
      {"+infinity", MathKernel::PowerOfTen(Infinity), Infinity},
      {"-infinity", MathKernel::PowerOfTen(-Infinity), 0},
  };
  ExpectSameBits(rows, std::size(rows));
  // Denormal quotients still count: the loop stops only at 0.
  EXPECT_GT(MathKernel::PowerOfTen(-4950), 0);
  EXPECT_EQ(MathKernel::PowerOfTen(-4952), 0);
  EXPECT_TRUE(std::isnan(MathKernel::PowerOfTen(NotANumber)));
}

TEST(Power, FirstMatchingRuleDecides) {
  const BitsRow rows[] = {
      {"0^0", MathKernel::Power(0, 0), 1},
      {"NaN^0", MathKernel::Power(NotANumber, 0), 1},
      {"0^3", MathKernel::Power(0, 3), 0},
      {"0^0.5", MathKernel::Power(0, 0.5L), 0},
      {"2^0.5 is Exp2", MathKernel::Power(2, 0.5L), MathKernel::Exp2(0.5L)},
      {"2^-3", MathKernel::Power(2, -3), 0.125L},
      {"10^-2 is PowerOfTen", MathKernel::Power(10, -2), MathKernel::PowerOfTen(-2)},
      {"10^2.5 is PowerOfTen", MathKernel::Power(10, 2.5L), MathKernel::PowerOfTen(2.5L)},
      {"(-2)^3", MathKernel::Power(-2, 3), -8},
      {"(-2)^-2", MathKernel::Power(-2, -2), 0.25L},
      {"3^4", MathKernel::Power(3, 4), 81},
      {"1.5^3", MathKernel::Power(1.5L, 3), 3.375L},
      {"1^(2^31-1) on the integer path", MathKernel::Power(1, 2147483647), 1},
      {"1^3e9 through the exponential", MathKernel::Power(1, 3e9L), 1},
      {"(-1)^(2^31-1): the bound is inclusive", MathKernel::Power(-1, 2147483647), -1},
      {"(-1)^2^31, even", MathKernel::Power(-1, 2147483648.0L), 1},
      {"(-1)^(2^31+1), odd", MathKernel::Power(-1, 2147483649.0L), -1},
      {"(-1)^1e30, even", MathKernel::Power(-1, 1e30L), 1},
      {"(-2)^1e10", MathKernel::Power(-2, 1e10L), Infinity},
      {"(-2)^(1e10+1)", MathKernel::Power(-2, 1e10L + 1), -Infinity},
      {"(-0.5)^(2^32+1)", MathKernel::Power(-0.5L, 4294967297.0L), -0.0L},
      {"(-3)^-1e10", MathKernel::Power(-3, -1e10L), 0},
  };
  ExpectSameBits(rows, std::size(rows));
}

// A caller that has a whole exponent as an integer takes the same rules without the Real80:
// the powers of 2 are the library's, those of 10 are PowerOfTen's, and the products of small
// bases are exact where the exact integer fits the significand.
TEST(Power, WholeExponentGivenAsAnIntegerFollowsTheSameRules) {
  for (int32_t n = -17000; n <= 17000; ++n) {
    ASSERT_EQ(Bits(MathKernel::PowerWhole(2, n)), Bits(exp2l(static_cast<Real80>(n)))) << n;
    ASSERT_EQ(Bits(MathKernel::PowerWhole(10, n)), Bits(MathKernel::PowerOfTen(n))) << n;
  }
  uint64_t exact = 1;  // 3^n
  for (int32_t n = 0; n <= 40; ++n, exact *= 3) {
    EXPECT_EQ(Bits(MathKernel::PowerWhole(3, n)), Bits(static_cast<Real80>(exact))) << n;
    EXPECT_EQ(Bits(MathKernel::PowerWhole(-3, n)), Bits(n % 2 != 0 ? -static_cast<Real80>(exact) : exact))
        << n;
  }
  const BitsRow rows[] = {
      {"NaN^0", MathKernel::PowerWhole(NotANumber, 0), 1},
      {"0^0", MathKernel::PowerWhole(0, 0), 1},
      {"0^5", MathKernel::PowerWhole(0, 5), 0},
      {"0^-1, 1/0 squared on", MathKernel::PowerWhole(0, -1), Infinity},
      {"1.5^7, exact", MathKernel::PowerWhole(1.5L, 7), 17.0859375L},
      {"(-1)^(2^31-1)", MathKernel::PowerWhole(-1, 2147483647), -1},
      {"4^-2", MathKernel::PowerWhole(4, -2), 0.0625L},
      {"2^16384 past the made bits", MathKernel::PowerWhole(2, 16384), Infinity},
  };
  ExpectSameBits(rows, std::size(rows));
}

// --- whole parts ---

TEST(Rounding, HalvesRoundAwayFromZero) {
  const struct {
    Real80 x, rounded, truncated;
  } rows[] = {
      {2.5L, 3, 2}, {-2.5L, -3, -2}, {2.4999L, 2, 2},       {-0.5L, -1, 0},  {0, 0, 0},
      {0.5L, 1, 0}, {-2.7L, -3, -2}, {1e30L, 1e30L, 1e30L}, {-1.5L, -2, -1},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(MathKernel::RoundHalfAway(row.x), row.rounded) << static_cast<double>(row.x);
    EXPECT_EQ(MathKernel::Truncate(row.x), row.truncated) << static_cast<double>(row.x);
  }
}

TEST(IntegerDivision, RemainderKeepsSignOfDividend) {
  const struct {
    Real80 a, b, quotient, remainder;
  } rows[] = {
      {7.9L, 2.5L, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1}, {7, 2, 3, 1}, {6, 3, 2, 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(MathKernel::IntQuotient(row.a, row.b), row.quotient) << static_cast<double>(row.a);
    EXPECT_EQ(MathKernel::IntRemainder(row.a, row.b), row.remainder) << static_cast<double>(row.a);
  }
}

// --- factorial ---

TEST(Factorial, MultipliesFromTheTopDownAndDropsFractions) {
  const BitsRow rows[] = {
      {"0", MathKernel::Factorial(0), 1},
      {"1", MathKernel::Factorial(1), 1},
      {"1.9", MathKernel::Factorial(1.9L), 1},
      {"-3", MathKernel::Factorial(-3), 1},
      {"-infinity", MathKernel::Factorial(-Infinity), 1},
      {"5", MathKernel::Factorial(5), 120},
      {"5.7", MathKernel::Factorial(5.7L), 120},
      {"20", MathKernel::Factorial(20), 2432902008176640000.0L},
      {"25, still exact", MathKernel::Factorial(25), 15511210043330985984000000.0L},
      {"1755 overflows", MathKernel::Factorial(1755), Infinity},
      {"1e9 stops at the overflow", MathKernel::Factorial(1e9L), Infinity},
      {"1e4000", MathKernel::Factorial(1e4000L), Infinity},
      {"+infinity", MathKernel::Factorial(Infinity), Infinity},
  };
  ExpectSameBits(rows, std::size(rows));
  EXPECT_TRUE(std::isfinite(MathKernel::Factorial(1754)));
  // The order of the products fixes the roundings.
  Real80 product = 1;
  for (int k = 30; k >= 2; --k) product = k * product;
  EXPECT_EQ(Bits(MathKernel::Factorial(30)), Bits(product));
  EXPECT_TRUE(std::isnan(MathKernel::Factorial(NotANumber)));
}

}  // namespace
}  // namespace kalk

namespace kalk {
namespace {

// A whole power of two has its bits made without the library's exponential: they must be
// exp2l's own for every whole exponent, over and past the whole range (denormals, overflow),
// and the fractions, the special values and the half-way wholes must still be exp2l's.
TEST(Exp2, WholeExponentsGiveTheLibrarysBitsOverTheWholeRange) {
  for (int n = -17000; n <= 17000; ++n) {
    const Real80 x = n;
    ASSERT_EQ(Bits(MathKernel::Exp2(x)), Bits(exp2l(x))) << n;
  }
  const Real80 others[] = {
      0.5L,    -0.25L, 1e-30L,   16383.5L,  16384.0L,   -16383.5L,    1e300L,
      -1e300L, -0.0L,  Infinity, -Infinity, NotANumber, 8191.999999L, 3.0000000000000000001L};
  for (Real80 x : others) EXPECT_EQ(Bits(MathKernel::Exp2(x)), Bits(exp2l(x))) << static_cast<double>(x);
  // and one power worked out by hand: 2^-16383, the largest denormal power, 0000:4000000000000000
  EXPECT_EQ(Bits(MathKernel::Exp2(-16383)), "0000:4000000000000000");
  EXPECT_EQ(Bits(MathKernel::Exp2(16383)), "7FFE:8000000000000000");
}

}  // namespace
}  // namespace kalk
