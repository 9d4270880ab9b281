#include "mathlib/math_kernel.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/real80.h"

namespace kalk::MathKernel {

namespace {

constexpr Real80 LargestInt32 = 2147483647.0L;
constexpr Real80 TwoTo31 = 2147483648.0L;

// The whole part of x and the tests on it are taken from the bits of x: truncl and a
// conversion to an integer switch the x87 control word twice, which is slow. Every value with
// its integer bit set (the only values that arithmetic gives), and the zeros, are done from the
// bits exactly as truncl rounds them, towards zero with the sign kept; the other patterns
// (denormals, unnormals, infinities, NaNs) go to truncl itself.
constexpr uint16_t Bias = 0x3FFF;

inline bool TakenFromBits(const Runtime::Real80Fields& f) {
  return f.BiasedExponent != 0x7FFF &&
         ((f.Significand >> 63) != 0 || (f.BiasedExponent == 0 && f.Significand == 0));
}

// The significand bits of a value from TakenFromBits below its binary point, as a mask; the
// whole significand when |x| < 1, none when |x| >= 2^63.
inline uint64_t FractionMask(const Runtime::Real80Fields& f) {
  if (f.BiasedExponent < Bias) return ~0ULL;
  const int wholeBits = f.BiasedExponent - Bias + 1;
  return wholeBits >= 64 ? 0 : ~0ULL >> wholeBits;
}

// truncl(x) == x.
inline bool IsWhole(Real80 x) {
  const Runtime::Real80Fields f = Runtime::SplitReal80(x);
  if (!TakenFromBits(f)) return truncl(x) == x;
  return (f.Significand & FractionMask(f)) == 0;
}

// Whether truncl(x) == x and |x| <= 2^31 - 1, with n = x when it is.
inline bool IsWholeInt32(Real80 x, int32_t& n) {
  const Runtime::Real80Fields f = Runtime::SplitReal80(x);
  if (!TakenFromBits(f)) {
    if (!(truncl(x) == x && fabsl(x) <= LargestInt32)) return false;
    n = static_cast<int32_t>(x);
    return true;
  }
  if (f.Significand == 0) {  // a zero
    n = 0;
    return true;
  }
  if (f.BiasedExponent < Bias || f.BiasedExponent > Bias + 30 || (f.Significand & FractionMask(f)) != 0)
    return false;
  const int32_t magnitude = static_cast<int32_t>(f.Significand >> (63 - (f.BiasedExponent - Bias)));
  n = f.Negative ? -magnitude : magnitude;
  return true;
}

// x - trunc(x): the fraction, with the sign of x.
Real80 Frac(Real80 x) { return x - Truncate(x); }

// Whether a whole number is odd. Beyond 2^64 every whole Real80 is even; an infinity counts as
// even. No conversion to an integer, so any magnitude is safe.
bool IsOddWhole(Real80 x) { return fabsl(fmodl(x, 2.0L)) == 1.0L; }

}  // namespace

Real80 Tangent(Real80 x) { return tanl(x); }

Real80 Log10(Real80 x) { return log10l(x); }

Real80 Log2(Real80 x) { return log2l(x); }

Real80 Exp10(Real80 x) { return exp10l(x); }

Real80 Exp2(Real80 x) { return exp2l(x); }

Real80 PowerOfTen(Real80 x) {
  if (fabsl(x) < TabledPowers) {
    // Whole x within the table; a fraction goes to the exponential, as it does below.
    int32_t n;
    if (!IsWholeInt32(x, n)) return Exp10(x);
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
  if (exponent == 0) return 1;
  if (base == 2) return Exp2(exponent);
  if (base == 10) return PowerOfTen(exponent);
  if (base == 0 && exponent > 0) return 0;
  int32_t n;
  if (IsWholeInt32(exponent, n)) {
    if (n < 0) {
      base = 1 / base;
      n = -n;
    }
    Real80 result = 1;
    while (n > 0) {
      if (n % 2 != 0) result = result * base;
      n = n / 2;
      if (n > 0) base = base * base;
    }
    return result;
  }
  if (base < 0 && IsWhole(exponent)) {
    // A whole exponent beyond the integer path: the sign follows its parity.
    Real80 magnitude = expl(exponent * logl(-base));
    return IsOddWhole(exponent) ? -magnitude : magnitude;
  }
  return expl(exponent * logl(base));
}

Real80 RoundHalfAway(Real80 x) {
  Real80 whole = Truncate(x);
  if (x > 0) return Frac(x) >= 0.5L ? whole + 1 : whole;
  return Frac(x) <= -0.5L ? whole - 1 : whole;
}

Real80 Truncate(Real80 x) {
  const Runtime::Real80Fields f = Runtime::SplitReal80(x);
  if (!TakenFromBits(f)) return truncl(x);
  const uint64_t mask = FractionMask(f);
  if ((f.Significand & mask) == 0) return x;
  if (mask == ~0ULL) return Runtime::MakeReal80(f.Negative, 0, 0);  // |x| < 1: a zero of its sign
  return Runtime::MakeReal80(f.Negative, f.BiasedExponent, f.Significand & ~mask);
}

Real80 IntQuotient(Real80 a, Real80 b) { return Truncate(Truncate(a) / Truncate(b)); }

Real80 IntRemainder(Real80 a, Real80 b) {
  Real80 wholeA = Truncate(a);
  Real80 wholeB = Truncate(b);
  Real80 quotient = IntQuotient(a, b);
  return wholeA - wholeB * quotient;
}

Real80 Factorial(Real80 x) {
  if (std::isnan(x)) return x;  // trunc(NaN) < 2 never holds: the loop would not end
  Real80 result = 1;
  // Once infinite the product stays infinite, so the loop may stop there. k stays whole: k - 1
  // is whole, or rounds to a whole neighbour where the whole numbers are two apart or more, so
  // its whole part is k - 1 itself.
  for (Real80 k = Truncate(x); k >= 2 && !std::isinf(result); k = k - 1) result = k * result;
  return result;
}

}  // namespace kalk::MathKernel
