#include "mathlib/builtins.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "eval/expr_eval.h"
#include "mathlib/angle_unit.h"
#include "mathlib/math_kernel.h"
#include "numtext/num_text.h"
#include "runtime/runtime.h"

namespace ExprEval {

namespace {

using AngleUnit::FromRadians;
using AngleUnit::Pi;
using AngleUnit::ToRadians;

constexpr Real80 TwoPi = 2 * Pi;  // exact: a change of exponent
constexpr Real80 HalfPi = Pi / 2;
constexpr Real80 NotANumber = std::numeric_limits<Real80>::quiet_NaN();

// Loops longer than this are not run step by step when their steps would round.
constexpr Real80 LongestLoop = 65536;

// Records a domain error at pos with the offending value as its text. The text is made only
// here, when an error is actually raised.
void RaiseWith(uint8_t code, uint16_t pos, Real80 value) {
  SetError(code, pos, NumText::FormatNumber(value));
}

// A size in the current unit, 0.99 of the period FromRadians(bound), below which x needs no
// reduction, found without the conversions' divisions. For |x| at most this size neither step
// of ReduceByPeriods changes x: the size is below twice the period, so no remainder is taken;
// and ToRadians, a product and a quotient by positive constants each rounded to nearest, is
// odd and never decreasing, so |ToRadians(x)| <= ToRadians(size), which is 0.99 of the bound
// give or take a few last places, below the bound: neither loop takes a step.
Real80 ClearlyInside(Real80 bound) {
  const Real80 turns = bound == Pi ? 0.5L : 1.0L;  // the bound is 2 pi or pi
  switch (AngleUnit::AngleMode) {
    case AngleUnit::Degrees:
      return 356.4L * turns;
    case AngleUnit::Grads:
      return 396.0L * turns;
    default:
      return 0.99L * TwoPi * turns;
  }
}

// Brings x (in the current unit) into the range where ToRadians(x) lies within -bound..bound,
// bound being 2 pi or pi, by whole periods FromRadians(bound), with the same value as taking
// one period at a time. That loop ends where no step is left; its steps are exact whenever the
// period is a multiple of the last place of x (always, in degrees, below 2^66), so the exact
// remainder lands on a value that the loop passes itself: one period is put back and the loop
// takes the last steps with its own boundary tests. Where the steps would round, short loops
// run as they are, and only loops too long to run at all are cut short by the remainder.
// x must be finite.
Real80 ReduceByPeriods(Real80 x, Real80 bound) {
  if (fabsl(x) <= ClearlyInside(bound)) return x;
  const Real80 period = FromRadians(bound);
  const Real80 size = fabsl(x);
  if (size > 2 * period) {
    const Real80 lastPlace = ldexpl(1.0L, ilogbl(x) - 63);
    if (fmodl(period, lastPlace) == 0 || size > LongestLoop * period) {
      const Real80 rest = fmodl(x, period);  // exact, with the sign of x
      x = x > 0 ? rest + period : rest - period;
    }
  }
  while (ToRadians(x) > bound) x = x - period;
  while (ToRadians(x) < -bound) x = x + period;
  return x;
}

// Reads the argument of a one-argument function; false when the reading recorded an error.
bool ReadOneArgument(Real80& x) {
  ReadArgument(x);
  return ErrorCode == ErrNone;
}

// Reads "(" a "," b ")"; false when the reading recorded an error.
bool ReadBothArguments(Real80& a, Real80& b) {
  ReadTwoArguments(a, b);
  return ErrorCode == ErrNone;
}

// ln(sqrt(x * x + 1) + x), in this order.
Real80 AreaSine(Real80 x) { return logl(sqrtl(x * x + 1) + x); }

// --- trigonometric functions ---

void FunctionCos(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  result = std::isfinite(x) ? cosl(ToRadians(ReduceByPeriods(x, TwoPi))) : NotANumber;
}

void FunctionSin(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  result = std::isfinite(x) ? sinl(ToRadians(ReduceByPeriods(x, TwoPi))) : NotANumber;
}

void FunctionTg(Real80& result) {
  const uint16_t start = Cursor;
  Real80 x;
  if (!ReadOneArgument(x)) return;
  if (!std::isfinite(x)) {
    result = NotANumber;
    return;
  }
  x = ReduceByPeriods(x, Pi);
  const Real80 r = ToRadians(x);
  // Within 1.5 of 0 the cosine is above 0.07, far from the 0 that the test looks for.
  if (fabsl(r) > 1.5L && cosl(r) == 0) return RaiseWith(ErrTangent, start, x);
  result = MathKernel::Tangent(r);
}

void FunctionCotg(Real80& result) {
  const uint16_t start = Cursor;
  Real80 x;
  if (!ReadOneArgument(x)) return;
  if (!std::isfinite(x)) {
    result = NotANumber;
    return;
  }
  x = ReduceByPeriods(x, Pi);
  const Real80 r = ToRadians(x);
  const Real80 sine = sinl(r);
  if (sine == 0) return RaiseWith(ErrCotangent, start, x);
  result = cosl(r) / sine;
}

// --- exponentials and logarithms ---

void FunctionExp(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  result = expl(x);
}

void FunctionLn(Real80& result) {
  const uint16_t start = Cursor;
  Real80 x;
  if (!ReadOneArgument(x)) return;
  if (x <= 0) return RaiseWith(ErrLogArgument, start, x);
  result = logl(x);
}

void FunctionLog10(Real80& result) {
  const uint16_t start = Cursor;
  Real80 x;
  if (!ReadOneArgument(x)) return;
  if (x <= 0) return RaiseWith(ErrLogArgument, start, x);
  result = MathKernel::Log10(x);
}

void FunctionLog2(Real80& result) {
  const uint16_t start = Cursor;
  Real80 x;
  if (!ReadOneArgument(x)) return;
  if (x <= 0) return RaiseWith(ErrLogArgument, start, x);
  result = MathKernel::Log2(x);
}

// LOG(base, number): the number is tested before the base.
void FunctionLog(Real80& result) {
  const uint16_t start = Cursor;
  Real80 base;
  Real80 number;
  if (!ReadBothArguments(base, number)) return;
  if (number <= 0) return RaiseWith(ErrLogArgument, start, number);
  if (base <= 0 || base == 1) return RaiseWith(ErrLogBase, start, base);
  result = logl(number) / logl(base);
}

// --- inverse trigonometric functions ---

void FunctionArcCos(Real80& result) {
  const uint16_t start = Cursor;
  Real80 x;
  if (!ReadOneArgument(x)) return;
  if (fabsl(x) > 1) return RaiseWith(ErrArcCosine, start, x);
  if (x == 1) {
    result = 0;
  } else if (x == -1) {
    result = FromRadians(Pi);
  } else if (x == 0) {
    result = FromRadians(HalfPi);
  } else {
    const Real80 s = sqrtl(1 - x * x);
    Real80 angle = atanl(s / x);
    // Below 0 the arctangent lands between -pi/2 and 0; the arccosine lies half a turn further.
    if (x < 0) angle = angle + Pi;
    result = FromRadians(angle);
  }
}

void FunctionArcSin(Real80& result) {
  const uint16_t start = Cursor;
  Real80 x;
  if (!ReadOneArgument(x)) return;
  if (fabsl(x) > 1) return RaiseWith(ErrArcSine, start, x);
  if (x == 1) {
    result = FromRadians(HalfPi);
  } else if (x == -1) {
    result = FromRadians(-HalfPi);
  } else {
    const Real80 s = sqrtl(1 - x * x);
    result = FromRadians(atanl(x / s));
  }
}

void FunctionArcTg(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  result = FromRadians(atanl(x));
}

void FunctionArcCotg(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  result = FromRadians(HalfPi - atanl(x));
}

// --- roots, powers and whole parts ---

void FunctionSqrt(Real80& result) {
  const uint16_t start = Cursor;
  Real80 x;
  if (!ReadOneArgument(x)) return;
  if (x < 0) return RaiseWith(ErrSquareRoot, start, x);
  result = sqrtl(x);
}

void FunctionSqr(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  result = x * x;
}

// Reads no argument: what follows the name is left to the grammar.
void FunctionRandom(Real80& result) { result = Runtime::NextRandom(); }

void FunctionTrunc(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  result = MathKernel::Truncate(x);
}

void FunctionRound(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  result = MathKernel::RoundHalfAway(x);
}

void FunctionAbs(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  result = fabsl(x);
}

// POWER(base, exponent); its two errors carry no text.
void FunctionPower(Real80& result) {
  const uint16_t start = Cursor;
  Real80 base;
  Real80 exponent;
  if (!ReadBothArguments(base, exponent)) return;
  if (base == 0 && exponent < 0) return SetError(ErrDivisionByZero, start, ShortText());
  if (base < 0 && truncl(exponent) != exponent) return SetError(ErrNegativeBase, start, ShortText());
  result = MathKernel::Power(base, exponent);
}

void FunctionPower2(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  result = MathKernel::Exp2(x);
}

void FunctionPower10(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  result = MathKernel::PowerOfTen(x);
}

void FunctionFrac(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  result = x - truncl(x);
}

// --- hyperbolic functions: exp x before exp(-x), each evaluated on its own ---

void FunctionCosh(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  const Real80 up = expl(x);
  const Real80 down = expl(-x);
  result = (up + down) * 0.5L;
}

void FunctionSinh(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  const Real80 up = expl(x);
  const Real80 down = expl(-x);
  result = (up - down) * 0.5L;
}

// The exponentials of the numerator and the denominator are the same values: computed once.
void FunctionTgh(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  const Real80 up = expl(x);
  const Real80 down = expl(-x);
  result = (up - down) / (up + down);
}

void FunctionCotgh(Real80& result) {
  const uint16_t start = Cursor;
  Real80 x;
  if (!ReadOneArgument(x)) return;
  if (x == 0) return RaiseWith(ErrHypCotangent, start, x);
  const Real80 up = expl(x);
  const Real80 down = expl(-x);
  // So close to 0 that both exponentials round to the same value: the denominator is 0 too.
  if (up == down) return RaiseWith(ErrHypCotangent, start, x);
  result = (up + down) / (up - down);
}

void FunctionArgCosh(Real80& result) {
  const uint16_t start = Cursor;
  Real80 x;
  if (!ReadOneArgument(x)) return;
  if (x < 1) return RaiseWith(ErrArgCosh, start, x);
  result = logl(sqrtl(x * x - 1) + x);
}

// Odd: a negative x is taken as -ARGSINH(-x), since the sum would cancel for it.
void FunctionArgSinh(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  result = x < 0 ? -AreaSine(-x) : AreaSine(x);
}

void FunctionArgTgh(Real80& result) {
  const uint16_t start = Cursor;
  Real80 x;
  if (!ReadOneArgument(x)) return;
  if (fabsl(x) >= 1) return RaiseWith(ErrArgTanh, start, x);
  const Real80 above = x + 1;
  const Real80 below = 1 - x;
  result = logl(sqrtl(above / below));
}

void FunctionArgCotgh(Real80& result) {
  const uint16_t start = Cursor;
  Real80 x;
  if (!ReadOneArgument(x)) return;
  if (fabsl(x) <= 1) return RaiseWith(ErrArgCoth, start, x);
  const Real80 above = x + 1;
  const Real80 below = x - 1;
  result = logl(sqrtl(above / below));
}

// --- combinatorics: COMB(selection, set) and VAR(selection, set) ---

// The difference is taken from the arguments before Factorial drops their fractions.
void FunctionComb(Real80& result) {
  const uint16_t start = Cursor;
  Real80 chosen;
  Real80 total;
  if (!ReadBothArguments(chosen, total)) return;
  if (total < chosen) return RaiseWith(ErrCombination, start, chosen);
  const Real80 totalFactorial = MathKernel::Factorial(total);
  const Real80 chosenFactorial = MathKernel::Factorial(chosen);
  const Real80 restFactorial = MathKernel::Factorial(total - chosen);
  result = totalFactorial / (chosenFactorial * restFactorial);
}

void FunctionVar(Real80& result) {
  const uint16_t start = Cursor;
  Real80 chosen;
  Real80 total;
  if (!ReadBothArguments(chosen, total)) return;
  if (total < chosen) return RaiseWith(ErrVariation, start, chosen);
  const Real80 totalFactorial = MathKernel::Factorial(total);
  result = totalFactorial / MathKernel::Factorial(total - chosen);
}

// --- angles stated in a unit of their own ---

void FunctionRad(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  result = AngleUnit::RadiansToCurrent(x);
}

void FunctionDeg(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  result = AngleUnit::DegreesToCurrent(x);
}

void FunctionGrad(Real80& result) {
  Real80 x;
  if (!ReadOneArgument(x)) return;
  result = AngleUnit::GradsToCurrent(x);
}

struct Registration {
  const char* Name;
  FunctionHandler Handler;
};

// The catalogue, in the order of FunctionTable.
constexpr Registration Catalogue[FunctionCount] = {
    {"COS", FunctionCos},           {"SIN", FunctionSin},         {"TG", FunctionTg},
    {"COTG", FunctionCotg},         {"EXP", FunctionExp},         {"LN", FunctionLn},
    {"LOG10", FunctionLog10},       {"LOG2", FunctionLog2},       {"LOG", FunctionLog},
    {"ARCCOS", FunctionArcCos},     {"ARCSIN", FunctionArcSin},   {"ARCTG", FunctionArcTg},
    {"ARCCOTG", FunctionArcCotg},   {"SQRT", FunctionSqrt},       {"SQR", FunctionSqr},
    {"RANDOM", FunctionRandom},     {"TRUNC", FunctionTrunc},     {"ROUND", FunctionRound},
    {"ABS", FunctionAbs},           {"POWER", FunctionPower},     {"POWER2", FunctionPower2},
    {"POWER10", FunctionPower10},   {"FRAC", FunctionFrac},       {"COSH", FunctionCosh},
    {"SINH", FunctionSinh},         {"TGH", FunctionTgh},         {"COTGH", FunctionCotgh},
    {"ARGCOSH", FunctionArgCosh},   {"ARGSINH", FunctionArgSinh}, {"ARGTGH", FunctionArgTgh},
    {"ARGCOTGH", FunctionArgCotgh}, {"COMB", FunctionComb},       {"VAR", FunctionVar},
    {"RAD", FunctionRad},           {"DEG", FunctionDeg},         {"GRAD", FunctionGrad},
};

}  // namespace

void ExprEvalInit() {
  for (int i = 0; i < FunctionCount; ++i) {
    FunctionTable[i + 1].Name = ShortText(Catalogue[i].Name);
    FunctionTable[i + 1].Handler = Catalogue[i].Handler;
  }
}

}  // namespace ExprEval
