#include "mathlib/math_kernel.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kalk::MathKernel {

namespace {

constexpr Real80 TwoTo31 = 2147483648.0L;

// x - trunc(x): the fraction, with the sign of x.
Real80 Frac(Real80 x) { return x - truncl(x); }

// Whether x is a whole number of at most 2^31 - 1 in magnitude, and which: read from its bits,
// which costs a fraction of rounding it in the x87 unit. A pattern without its integer bit is
// never whole here, as truncl makes it a NaN.
bool WholeInt32(Real80 x, int32_t& n) {
  const Runtime::Real80Fields f = Runtime::SplitReal80(x);
  if (f.BiasedExponent == 0 && f.Significand == 0) {
    n = 0;
    return true;
  }
  const int magnitude = static_cast<int>(f.BiasedExponent) - Runtime::ExponentBias;  // x = 1.m * 2^magnitude
  if (magnitude < 0 || magnitude > 30 || (f.Significand & Runtime::IntegerBit) == 0 ||
      (f.Significand << (magnitude + 1)) != 0)
    return false;
  const int32_t whole = static_cast<int32_t>(f.Significand >> (63 - magnitude));
  n = f.Negative ? -whole : whole;
  return true;
}

// Whether a whole number is odd. Beyond 2^64 every whole Real80 is even; an infinity counts as
// even. No conversion to an integer, so any magnitude is safe.
bool IsOddWhole(Real80 x) { return fabsl(fmodl(x, 2.0L)) == 1.0L; }

}  // namespace

Real80 Tangent(Real80 x) { return tanl(x); }

Real80 Log10(Real80 x) { return log10l(x); }

Real80 Log2(Real80 x) { return log2l(x); }

Real80 Exp10(Real80 x) { return exp10l(x); }

// A whole exponent below 2^14 in magnitude gives a power of two exactly, and its bits are made
// here, without the library's exponential: exp2l gives these very bits for every whole x (checked
// from -17000 to 17000 by the tests), in a fraction of its time.
Real80 Exp2(Real80 x) {
  int32_t n;
  if (WholeInt32(x, n) && IsMadePowerOfTwo(n)) return TwoToThe(n);
  return exp2l(x);
}

Real80 PowerOfTen(Real80 x) {
  if (fabsl(x) < TabledPowers) {
    // Whole x within the table, where the conversion cannot overflow; a fraction goes to the
    // exponential, as it does below.
    const int32_t n = static_cast<int32_t>(x);
    if (n != x) return Exp10(x);
    return TabledPowerOfTen(n);
  }
  if (Frac(x) != 0) return Exp10(x);  // also infinities and NaNs: their fraction is a NaN
  constexpr int32_t Last = TabledPowers - 1;
  if (x > 0) {
    // Past 2^31 steps the product has long overflowed.
    if (x >= TwoTo31) return std::numeric_limits<Real80>::infinity();
    // The steps go on from the last entry of the table. Once infinite the product stays
    // infinite, so the loop may stop there.
    Real80 result = PowersOfTen.Up[Last];
    for (int32_t n = static_cast<int32_t>(x) - Last; n > 0 && !std::isinf(result); --n) result = result * 10;
    return result;
  }
  if (x <= -TwoTo31) return 0;
  // Once 0 the quotient stays 0.
  Real80 result = PowersOfTen.Down[Last];
  for (int32_t n = static_cast<int32_t>(-x) - Last; n > 0 && result != 0; --n) result = result / 10;
  return result;
}

Real80 Power(Real80 base, Real80 exponent) {
  int32_t n;
  if (WholeInt32(exponent, n)) return PowerWhole(base, n);
  if (base == 2) return Exp2(exponent);
  if (base == 10) return PowerOfTen(exponent);
  if (base == 0 && exponent > 0) return 0;
  if (base < 0 && truncl(exponent) == exponent) {
    // A whole exponent beyond the integer path: the sign follows its parity.
    Real80 magnitude = expl(exponent * logl(-base));
    return IsOddWhole(exponent) ? -magnitude : magnitude;
  }
  return expl(exponent * logl(base));
}

Real80 RoundHalfAway(Real80 x) {
  Real80 whole = truncl(x);
  if (x > 0) return Frac(x) >= 0.5L ? whole + 1 : whole;
  return Frac(x) <= -0.5L ? whole - 1 : whole;
}

Real80 Truncate(Real80 x) { return truncl(x); }

Real80 IntQuotient(Real80 a, Real80 b) { return truncl(truncl(a) / truncl(b)); }

Real80 IntRemainder(Real80 a, Real80 b) {
  Real80 wholeA = truncl(a);
  Real80 wholeB = truncl(b);
  Real80 quotient = IntQuotient(a, b);
  return wholeA - wholeB * quotient;
}

Real80 Factorial(Real80 x) {
  if (std::isnan(x)) return x;  // trunc(NaN) < 2 never holds: the loop would not end
  Real80 result = 1;
  // Once infinite the product stays infinite, so the loop may stop there.
  for (Real80 k = truncl(x); k >= 2 && !std::isinf(result); k = truncl(k - 1)) result = k * result;
  return result;
}

}  // namespace kalk::MathKernel
