// MathKernel: the numeric operations behind the operators, the literals and the functions.
// Pure functions of Real80 values; they check no domain (their callers do).
#pragma once

#include "runtime/real80.h"

namespace kalk::MathKernel {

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

}  // namespace kalk::MathKernel
