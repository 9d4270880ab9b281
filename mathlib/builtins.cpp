#include "mathlib/builtins.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "eval/grammar.h"
#include "mathlib/angle_unit.h"
#include "mathlib/math_kernel.h"
#include "numtext/num_text.h"
#include "runtime/runtime.h"

namespace kalk::ExprEval {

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
void RaiseWith(Evaluation& ev, uint8_t code, uint16_t pos, Real80 value) {
  ev.SetError(code, pos, NumText::FormatNumber(value));
}

// A size in the current unit, 0.99 of the period FromRadians(bound), below which x needs no
// reduction, found without the conversions' divisions. For |x| at most this size neither step
// of ReduceByPeriods changes x: the size is below twice the period, so no remainder is taken;
// and ToRadians, a product and a quotient by positive constants each rounded to nearest, is
// odd and never decreasing, so |ToRadians(x)| <= ToRadians(size), which is 0.99 of the bound
// give or take a few last places, below the bound: neither loop takes a step.
Real80 ClearlyInside(Real80 bound, uint8_t unit) {
  const Real80 turns = bound == Pi ? 0.5L : 1.0L;  // the bound is 2 pi or pi
  switch (unit) {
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
Real80 ReduceByPeriods(Real80 x, Real80 bound, uint8_t unit) {
  if (fabsl(x) <= ClearlyInside(bound, unit)) return x;
  const Real80 period = FromRadians(bound, unit);
  const Real80 size = fabsl(x);
  if (size > 2 * period) {
    const Real80 lastPlace = ldexpl(1.0L, ilogbl(x) - 63);
    if (fmodl(period, lastPlace) == 0 || size > LongestLoop * period) {
      const Real80 rest = fmodl(x, period);  // exact, with the sign of x
      x = x > 0 ? rest + period : rest - period;
    }
  }
  while (ToRadians(x, unit) > bound) x = x - period;
  while (ToRadians(x, unit) < -bound) x = x + period;
  return x;
}

// Reads "(" a "," b ")"; false when the reading recorded an error.
bool ReadBothArguments(Evaluation& ev, Real80& a, Real80& b) {
  ev.ReadTwoArguments(a, b);
  return ev.ErrorCode == ErrNone;
}

// ln(sqrt(x * x + 1) + x), in this order.
Real80 AreaSine(Real80 x) { return logl(sqrtl(x * x + 1) + x); }

// Compute of x: in the engine's angle unit for the functions whose value is an angle or takes
// one.
template <auto Compute>
[[gnu::always_inline]] inline Real80 ApplyIn(uint8_t unit, Real80 x) {
  if constexpr (std::is_invocable_v<decltype(Compute), Real80, uint8_t>) {
    return Compute(x, unit);
  } else {
    (void)unit;
    return Compute(x);
  }
}

template <auto Compute>
[[gnu::always_inline]] inline Real80 Apply(const Evaluation& ev, Real80 x) {
  return ApplyIn<Compute>(ev.Engine.AngleMode, x);
}

// A function of one argument without a domain check: its value is Compute of the argument.
template <auto Compute>
void Unchecked(Evaluation& ev, Real80& result) {
  const Real80 x = ev.ArgumentValue();
  if (ev.ErrorCode != ErrNone) return;
  result = Apply<Compute>(ev, x);
}

// A function of one argument with a domain check: an argument for which Refused holds is error
// Code, with the argument as its text; any other gives Compute of it.
template <auto Compute, bool (*Refused)(Real80), uint8_t Code>
void Checked(Evaluation& ev, Real80& result) {
  const uint16_t start = ev.Cursor;
  const Real80 x = ev.ArgumentValue();
  if (ev.ErrorCode != ErrNone) return;
  if (Refused(x)) return RaiseWith(ev, Code, start, x);
  result = Apply<Compute>(ev, x);
}

// A function of two arguments (chosen, total) refused, with the first as the error's text, when
// Refused holds for the pair.
template <Real80 (*Compute)(Real80, Real80), bool (*Refused)(Real80, Real80), uint8_t Code>
void CheckedPair(Evaluation& ev, Real80& result) {
  const uint16_t start = ev.Cursor;
  Real80 a;
  Real80 b;
  if (!ReadBothArguments(ev, a, b)) return;
  if (Refused(a, b)) return RaiseWith(ev, Code, start, a);
  result = Compute(a, b);
}

// --- the domains: whether an argument is refused (a NaN is refused by none) ---

bool NotPositive(Real80 x) { return x <= 0; }
bool Negative(Real80 x) { return x < 0; }
bool BelowOne(Real80 x) { return x < 1; }
bool MagnitudeAboveOne(Real80 x) { return fabsl(x) > 1; }
bool MagnitudeAtLeastOne(Real80 x) { return fabsl(x) >= 1; }
bool MagnitudeAtMostOne(Real80 x) { return fabsl(x) <= 1; }
bool ChoosesMoreThanTheSet(Real80 chosen, Real80 total) { return total < chosen; }

// --- the values of the functions without a domain check ---

Real80 Exponential(Real80 x) { return expl(x); }
Real80 NaturalLogarithm(Real80 x) { return logl(x); }
Real80 ArcTangent(Real80 x, uint8_t unit) { return FromRadians(atanl(x), unit); }
Real80 ArcCotangent(Real80 x, uint8_t unit) { return FromRadians(HalfPi - atanl(x), unit); }
Real80 Square(Real80 x) { return x * x; }
Real80 Magnitude(Real80 x) { return fabsl(x); }
Real80 Fraction(Real80 x) { return x - truncl(x); }  // with the sign of x

// The hyperbolic functions: exp x before exp(-x), each evaluated on its own, 0.5 last.
Real80 HyperbolicCosine(Real80 x) {
  const Real80 up = expl(x);
  const Real80 down = expl(-x);
  return (up + down) * 0.5L;
}

Real80 HyperbolicSine(Real80 x) {
  const Real80 up = expl(x);
  const Real80 down = expl(-x);
  return (up - down) * 0.5L;
}

// The exponentials of the numerator and the denominator are the same values: computed once.
Real80 HyperbolicTangent(Real80 x) {
  const Real80 up = expl(x);
  const Real80 down = expl(-x);
  return (up - down) / (up + down);
}

// Odd: a negative x is taken as -ARGSINH(-x), since the sum would cancel for it.
Real80 AreaSineOfAnySign(Real80 x) { return x < 0 ? -AreaSine(-x) : AreaSine(x); }

// --- trigonometric functions ---

// Reads the angle of SIN, COS, TG or COTG into x and reduces it by whole periods of bound (2 pi
// or pi, in radians). False when the reading recorded an error, or when the angle is infinite
// or a NaN, whose value is then a NaN.
bool ReadReducedAngle(Evaluation& ev, Real80 bound, Real80& x, Real80& result) {
  const Real80 angle = ev.ArgumentValue();
  if (ev.ErrorCode != ErrNone) return false;
  if (!Runtime::IsFinite(angle)) {
    result = NotANumber;
    return false;
  }
  x = ReduceByPeriods(angle, bound, ev.Engine.AngleMode);
  return true;
}

void FunctionCos(Evaluation& ev, Real80& result) {
  Real80 x;
  if (!ReadReducedAngle(ev, TwoPi, x, result)) return;
  result = cosl(ToRadians(x, ev.Engine.AngleMode));
}

void FunctionSin(Evaluation& ev, Real80& result) {
  Real80 x;
  if (!ReadReducedAngle(ev, TwoPi, x, result)) return;
  result = sinl(ToRadians(x, ev.Engine.AngleMode));
}

void FunctionTg(Evaluation& ev, Real80& result) {
  const uint16_t start = ev.Cursor;
  Real80 x;
  if (!ReadReducedAngle(ev, Pi, x, result)) return;
  const Real80 r = ToRadians(x, ev.Engine.AngleMode);
  // Within 1.5 of 0 the cosine is above 0.07, far from the 0 that the test looks for.
  if (fabsl(r) > 1.5L && cosl(r) == 0) return RaiseWith(ev, ErrTangent, start, x);
  result = MathKernel::Tangent(r);
}

void FunctionCotg(Evaluation& ev, Real80& result) {
  const uint16_t start = ev.Cursor;
  Real80 x;
  if (!ReadReducedAngle(ev, Pi, x, result)) return;
  const Real80 r = ToRadians(x, ev.Engine.AngleMode);
  const Real80 sine = sinl(r);
  if (sine == 0) return RaiseWith(ev, ErrCotangent, start, x);
  result = cosl(r) / sine;
}

// --- logarithms ---

// LOG(base, number): the number is tested before the base.
void FunctionLog(Evaluation& ev, Real80& result) {
  const uint16_t start = ev.Cursor;
  Real80 base;
  Real80 number;
  if (!ReadBothArguments(ev, base, number)) return;
  if (number <= 0) return RaiseWith(ev, ErrLogArgument, start, number);
  if (base <= 0 || base == 1) return RaiseWith(ev, ErrLogBase, start, base);
  result = logl(number) / logl(base);
}

// --- inverse trigonometric functions ---

// ARCCOS and ARCSIN of a value within -1..1, the ends and 0 exactly.
Real80 ArcCosine(Real80 x, uint8_t unit) {
  if (x == 1) return 0;
  if (x == -1) return FromRadians(Pi, unit);
  if (x == 0) return FromRadians(HalfPi, unit);
  const Real80 s = sqrtl(1 - x * x);
  Real80 angle = atanl(s / x);
  // Below 0 the arctangent lands between -pi/2 and 0; the arccosine lies half a turn further.
  if (x < 0) angle = angle + Pi;
  return FromRadians(angle, unit);
}

Real80 ArcSine(Real80 x, uint8_t unit) {
  if (x == 1) return FromRadians(HalfPi, unit);
  if (x == -1) return FromRadians(-HalfPi, unit);
  const Real80 s = sqrtl(1 - x * x);
  return FromRadians(atanl(x / s), unit);
}

// --- roots, powers and whole parts ---

Real80 SquareRoot(Real80 x) { return sqrtl(x); }

// Reads no argument: what follows the name is left to the grammar.
void FunctionRandom(Evaluation& ev, Real80& result) { result = ev.Engine.Random.Next(); }

// POWER(base, exponent); its two errors carry no text.
void FunctionPower(Evaluation& ev, Real80& result) {
  const uint16_t start = ev.Cursor;
  Real80 base;
  Real80 exponent;
  if (!ReadBothArguments(ev, base, exponent)) return;
  if (base == 0 && exponent < 0) return ev.SetError(ErrDivisionByZero, start, ShortText());
  if (base < 0 && truncl(exponent) != exponent) return ev.SetError(ErrNegativeBase, start, ShortText());
  result = MathKernel::Power(base, exponent);
}

// --- hyperbolic functions with a domain check ---

void FunctionCotgh(Evaluation& ev, Real80& result) {
  const uint16_t start = ev.Cursor;
  const Real80 x = ev.ArgumentValue();
  if (ev.ErrorCode != ErrNone) return;
  if (x == 0) return RaiseWith(ev, ErrHypCotangent, start, x);
  const Real80 up = expl(x);
  const Real80 down = expl(-x);
  // So close to 0 that both exponentials round to the same value: the denominator is 0 too.
  if (up == down) return RaiseWith(ev, ErrHypCotangent, start, x);
  result = (up + down) / (up - down);
}

// The inverse hyperbolic functions in the order of their formulas.
Real80 AreaCosine(Real80 x) { return logl(sqrtl(x * x - 1) + x); }

Real80 AreaTangent(Real80 x) {
  const Real80 above = x + 1;
  const Real80 below = 1 - x;
  return logl(sqrtl(above / below));
}

Real80 AreaCotangent(Real80 x) {
  const Real80 above = x + 1;
  const Real80 below = x - 1;
  return logl(sqrtl(above / below));
}

// --- combinatorics: COMB(selection, set) and VAR(selection, set) ---

// The difference is taken from the arguments before Factorial drops their fractions.
Real80 Combinations(Real80 chosen, Real80 total) {
  const Real80 totalFactorial = MathKernel::Factorial(total);
  const Real80 chosenFactorial = MathKernel::Factorial(chosen);
  const Real80 restFactorial = MathKernel::Factorial(total - chosen);
  return totalFactorial / (chosenFactorial * restFactorial);
}

Real80 Variations(Real80 chosen, Real80 total) {
  const Real80 totalFactorial = MathKernel::Factorial(total);
  return totalFactorial / MathKernel::Factorial(total - chosen);
}

// --- the values alone, for compiled programs ---

// Each function's value from its arguments' values, as its handler computes it once it has read
// them; false where the handler records an error. The handlers above and these use the same
// computations and the same domains.

template <auto Compute>
bool UncheckedValue(const Real80* a, uint8_t unit, Real80& result) {
  result = ApplyIn<Compute>(unit, a[0]);
  return true;
}

template <auto Compute, bool (*Refused)(Real80), uint8_t Code>
bool CheckedValue(const Real80* a, uint8_t unit, Real80& result) {
  if (Refused(a[0])) return false;
  result = ApplyIn<Compute>(unit, a[0]);
  return true;
}

template <Real80 (*Compute)(Real80, Real80), bool (*Refused)(Real80, Real80), uint8_t Code>
bool CheckedPairValue(const Real80* a, uint8_t, Real80& result) {
  if (Refused(a[0], a[1])) return false;
  result = Compute(a[0], a[1]);
  return true;
}

// The angle of SIN, COS, TG or COTG reduced as ReadReducedAngle reduces it; false, with the
// value a NaN, for an angle that is infinite or a NaN (no error: the NaN flows on).
bool ReducedAngle(Real80 angle, Real80 bound, uint8_t unit, Real80& x, Real80& result) {
  if (!Runtime::IsFinite(angle)) {
    result = NotANumber;
    return false;
  }
  x = ReduceByPeriods(angle, bound, unit);
  return true;
}

bool CosValue(const Real80* a, uint8_t unit, Real80& result) {
  Real80 x;
  if (ReducedAngle(a[0], TwoPi, unit, x, result)) result = cosl(ToRadians(x, unit));
  return true;
}

bool SinValue(const Real80* a, uint8_t unit, Real80& result) {
  Real80 x;
  if (ReducedAngle(a[0], TwoPi, unit, x, result)) result = sinl(ToRadians(x, unit));
  return true;
}

bool TgValue(const Real80* a, uint8_t unit, Real80& result) {
  Real80 x;
  if (!ReducedAngle(a[0], Pi, unit, x, result)) return true;
  const Real80 r = ToRadians(x, unit);
  if (fabsl(r) > 1.5L && cosl(r) == 0) return false;
  result = MathKernel::Tangent(r);
  return true;
}

bool CotgValue(const Real80* a, uint8_t unit, Real80& result) {
  Real80 x;
  if (!ReducedAngle(a[0], Pi, unit, x, result)) return true;
  const Real80 r = ToRadians(x, unit);
  const Real80 sine = sinl(r);
  if (sine == 0) return false;
  result = cosl(r) / sine;
  return true;
}

bool LogValue(const Real80* a, uint8_t, Real80& result) {
  const Real80 base = a[0];
  const Real80 number = a[1];
  if (number <= 0 || base <= 0 || base == 1) return false;
  result = logl(number) / logl(base);
  return true;
}

bool PowerValue(const Real80* a, uint8_t, Real80& result) {
  const Real80 base = a[0];
  const Real80 exponent = a[1];
  if ((base == 0 && exponent < 0) || (base < 0 && truncl(exponent) != exponent)) return false;
  result = MathKernel::Power(base, exponent);
  return true;
}

bool CotghValue(const Real80* a, uint8_t, Real80& result) {
  const Real80 x = a[0];
  if (x == 0) return false;
  const Real80 up = expl(x);
  const Real80 down = expl(-x);
  if (up == down) return false;
  result = (up + down) / (up - down);
  return true;
}

struct Registration {
  const char* Name;
  FunctionHandler Handler;
  BuiltinValue Value;  // nullptr for RANDOM, which draws from the engine's sequence
  uint8_t Arguments;   // 1 or 2; 0 for RANDOM, which reads none
};

// The catalogue, in the order of FunctionTable.
constexpr Registration Catalogue[FunctionCount] = {
    {"COS", FunctionCos, CosValue, 1},
    {"SIN", FunctionSin, SinValue, 1},
    {"TG", FunctionTg, TgValue, 1},
    {"COTG", FunctionCotg, CotgValue, 1},
    {"EXP", Unchecked<Exponential>, UncheckedValue<Exponential>, 1},
    {"LN", Checked<NaturalLogarithm, NotPositive, ErrLogArgument>,
     CheckedValue<NaturalLogarithm, NotPositive, ErrLogArgument>, 1},
    {"LOG10", Checked<MathKernel::Log10, NotPositive, ErrLogArgument>,
     CheckedValue<MathKernel::Log10, NotPositive, ErrLogArgument>, 1},
    {"LOG2", Checked<MathKernel::Log2, NotPositive, ErrLogArgument>,
     CheckedValue<MathKernel::Log2, NotPositive, ErrLogArgument>, 1},
    {"LOG", FunctionLog, LogValue, 2},
    {"ARCCOS", Checked<ArcCosine, MagnitudeAboveOne, ErrArcCosine>,
     CheckedValue<ArcCosine, MagnitudeAboveOne, ErrArcCosine>, 1},
    {"ARCSIN", Checked<ArcSine, MagnitudeAboveOne, ErrArcSine>,
     CheckedValue<ArcSine, MagnitudeAboveOne, ErrArcSine>, 1},
    {"ARCTG", Unchecked<ArcTangent>, UncheckedValue<ArcTangent>, 1},
    {"ARCCOTG", Unchecked<ArcCotangent>, UncheckedValue<ArcCotangent>, 1},
    {"SQRT", Checked<SquareRoot, Negative, ErrSquareRoot>, CheckedValue<SquareRoot, Negative, ErrSquareRoot>,
     1},
    {"SQR", Unchecked<Square>, UncheckedValue<Square>, 1},
    {"RANDOM", FunctionRandom, nullptr, 0},
    {"TRUNC", Unchecked<MathKernel::Truncate>, UncheckedValue<MathKernel::Truncate>, 1},
    {"ROUND", Unchecked<MathKernel::RoundHalfAway>, UncheckedValue<MathKernel::RoundHalfAway>, 1},
    {"ABS", Unchecked<Magnitude>, UncheckedValue<Magnitude>, 1},
    {"POWER", FunctionPower, PowerValue, 2},
    {"POWER2", Unchecked<MathKernel::Exp2>, UncheckedValue<MathKernel::Exp2>, 1},
    {"POWER10", Unchecked<MathKernel::PowerOfTen>, UncheckedValue<MathKernel::PowerOfTen>, 1},
    {"FRAC", Unchecked<Fraction>, UncheckedValue<Fraction>, 1},
    {"COSH", Unchecked<HyperbolicCosine>, UncheckedValue<HyperbolicCosine>, 1},
    {"SINH", Unchecked<HyperbolicSine>, UncheckedValue<HyperbolicSine>, 1},
    {"TGH", Unchecked<HyperbolicTangent>, UncheckedValue<HyperbolicTangent>, 1},
    {"COTGH", FunctionCotgh, CotghValue, 1},
    {"ARGCOSH", Checked<AreaCosine, BelowOne, ErrArgCosh>, CheckedValue<AreaCosine, BelowOne, ErrArgCosh>, 1},
    {"ARGSINH", Unchecked<AreaSineOfAnySign>, UncheckedValue<AreaSineOfAnySign>, 1},
    {"ARGTGH", Checked<AreaTangent, MagnitudeAtLeastOne, ErrArgTanh>,
     CheckedValue<AreaTangent, MagnitudeAtLeastOne, ErrArgTanh>, 1},
    {"ARGCOTGH", Checked<AreaCotangent, MagnitudeAtMostOne, ErrArgCoth>,
     CheckedValue<AreaCotangent, MagnitudeAtMostOne, ErrArgCoth>, 1},
    {"COMB", CheckedPair<Combinations, ChoosesMoreThanTheSet, ErrCombination>,
     CheckedPairValue<Combinations, ChoosesMoreThanTheSet, ErrCombination>, 2},
    {"VAR", CheckedPair<Variations, ChoosesMoreThanTheSet, ErrVariation>,
     CheckedPairValue<Variations, ChoosesMoreThanTheSet, ErrVariation>, 2},
    {"RAD", Unchecked<AngleUnit::RadiansToCurrent>, UncheckedValue<AngleUnit::RadiansToCurrent>, 1},
    {"DEG", Unchecked<AngleUnit::DegreesToCurrent>, UncheckedValue<AngleUnit::DegreesToCurrent>, 1},
    {"GRAD", Unchecked<AngleUnit::GradsToCurrent>, UncheckedValue<AngleUnit::GradsToCurrent>, 1},
};

}  // namespace

BuiltinValue BuiltinValueOf(int index) {
  return index >= 1 && index <= FunctionCount ? Catalogue[index - 1].Value : nullptr;
}

int BuiltinArguments(int index) {
  return index >= 1 && index <= FunctionCount ? Catalogue[index - 1].Arguments : 0;
}

const char* BuiltinName(int index) {
  return index >= 1 && index <= FunctionCount ? Catalogue[index - 1].Name : nullptr;
}

void ExprEvalInit() {
  for (int i = 0; i < FunctionCount; ++i) {
    FunctionTable[i + 1].Name = ShortText(Catalogue[i].Name);
    FunctionTable[i + 1].Handler = Catalogue[i].Handler;
  }
  IndexFunctionTable();
}

}  // namespace kalk::ExprEval
