// MathKernel: the numeric operations behind the operators, the literals and the functions; with
// AngleUnit the leaf of the mathematics, below the evaluator.
// Pure functions of Real80 values; they check no domain (their callers do).
#pragma once

#include <cstdint>

#include "runtime/real80.h"

namespace kalk::MathKernel {

// 10^n for whole n stepped one rounding at a time from 1: Up[k] = Up[k - 1] * 10 and
// Down[k] = Down[k - 1] / 10. The compiler rounds each step to the 64-bit significand as the
// x87 does, so the entries are the loop's own values, folded once instead of stepped per call.
inline constexpr int32_t TabledPowers = 128;

struct PowerTable {
  Real80 Up[TabledPowers];
  Real80 Down[TabledPowers];
};

constexpr PowerTable MakePowerTable() {
  PowerTable table{};
  table.Up[0] = 1;
  table.Down[0] = 1;
  for (int32_t k = 1; k < TabledPowers; ++k) {
    table.Up[k] = table.Up[k - 1] * 10;
    table.Down[k] = table.Down[k - 1] / 10;
  }
  return table;
}

inline constexpr PowerTable PowersOfTen = MakePowerTable();

// PowerOfTen(n) for a whole n with |n| < TabledPowers, without a call: for readers that keep
// their values in registers.
inline Real80 TabledPowerOfTen(int32_t n) { return n >= 0 ? PowersOfTen.Up[n] : PowersOfTen.Down[-n]; }

Real80 Tangent(Real80 x);                    // tan x, x in radians
Real80 Log10(Real80 x);                      // base-10 logarithm, x > 0
Real80 Log2(Real80 x);                       // base-2 logarithm, x > 0
Real80 Exp10(Real80 x);                      // 10^x through the exponential function
Real80 PowerOfTen(Real80 x);                 // 10^x, stepping by exact products for whole x
Real80 Exp2(Real80 x);                       // 2^x
Real80 Power(Real80 base, Real80 exponent);  // base^exponent, integer path for whole exponents
Real80 RoundHalfAway(Real80 x);              // nearest whole number, halves away from zero
Real80 Truncate(Real80 x);                   // whole part, towards zero
Real80 IntQuotient(Real80 a, Real80 b);      // trunc(trunc(a) / trunc(b))
Real80 IntRemainder(Real80 a, Real80 b);     // trunc(a) - trunc(b) * IntQuotient(a, b)
Real80 Factorial(Real80 x);                  // trunc(x)!, 1 below 2; the product from the top down

// Whether 2^n is made from its bits by TwoToThe: a whole n below 2^14 in magnitude, from the
// largest denormal power to the largest finite one.
inline bool IsMadePowerOfTwo(int32_t n) { return n > -(1 << 14) && n < (1 << 14); }

// 2^n for a whole n with IsMadePowerOfTwo(n), exactly, made from its bits.
inline Real80 TwoToThe(int n) {
  Real80 power;
  if (n >= 1 - Runtime::ExponentBias) {
    Runtime::StoreReal80(false, static_cast<uint16_t>(n + Runtime::ExponentBias), Runtime::IntegerBit, power);
  } else {
    Runtime::StoreReal80(false, 0, Runtime::IntegerBit >> (1 - Runtime::ExponentBias - n),
                         power);  // a denormal
  }
  return power;
}

// Power(base, n) for a whole n, for a caller that has n as an integer already: the same value,
// without reading n back out of a Real80. The steps of Power in the same order: 0, the bases 2
// and 10, the base 0, then the product of squarings. Inline, so that a reader that keeps its
// values in registers makes no call for a small power.
inline Real80 PowerWhole(Real80 base, int32_t n) {
  // The base is taken into a register here: a caller's argument that waits in memory across a
  // call on another path would otherwise be squared in its stack slot, and each square loaded
  // just after its store.
  asm("" : "+t"(base));
  if (n == 0) return 1;
  if (base == 2) return IsMadePowerOfTwo(n) ? TwoToThe(n) : Exp2(n);
  if (base == 10) return n > -TabledPowers && n < TabledPowers ? TabledPowerOfTen(n) : PowerOfTen(n);
  if (base == 0 && n > 0) return 0;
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

}  // namespace kalk::MathKernel
