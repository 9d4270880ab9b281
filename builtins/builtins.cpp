// The built-in functions: their handlers, the same computations on argument values for compiled
// programs, and the catalogue, one row for each function.
#include "builtins/builtins.h"

#include <kalk/kalk.h>

#include <cmath>
#include <cstdint>
#include <iterator>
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

// The families of functions whose handler reads the arguments and computes as Value computes
// from their values, which gives false where the argument is refused: the handler then records
// error Code with the first argument as its text.

// One argument without a domain check: the value is Compute of it.
template <auto Compute>
struct Unchecked {
  static constexpr uint8_t Arguments = 1;
  static bool Value(const Real80* a, uint8_t unit, Real80& result) {
    result = ApplyIn<Compute>(unit, a[0]);
    return true;
  }
  static void Handler(Evaluation& ev, Real80& result) {
    const Real80 x = ev.ArgumentValue();
    if (ev.ErrorCode != ErrNone) return;
    Value(&x, ev.Engine.AngleMode, result);
  }
};

// One argument with a domain check: an argument for which Refused holds is error Code; any
// other gives Compute of it.
template <auto Compute, bool (*Refused)(Real80), uint8_t Code>
struct Checked {
  static constexpr uint8_t Arguments = 1;
  static bool Value(const Real80* a, uint8_t unit, Real80& result) {
    if (Refused(a[0])) return false;
    result = ApplyIn<Compute>(unit, a[0]);
    return true;
  }
  static void Handler(Evaluation& ev, Real80& result) {
    const uint16_t start = ev.Cursor;
    const Real80 x = ev.ArgumentValue();
    if (ev.ErrorCode != ErrNone) return;
    if (!Value(&x, ev.Engine.AngleMode, result)) RaiseWith(ev, Code, start, x);
  }
};

// Two arguments (chosen, total), refused when Refused holds for the pair.
template <Real80 (*Compute)(Real80, Real80), bool (*Refused)(Real80, Real80), uint8_t Code>
struct CheckedPair {
  static constexpr uint8_t Arguments = 2;
  static bool Value(const Real80* a, uint8_t, Real80& result) {
    if (Refused(a[0], a[1])) return false;
    result = Compute(a[0], a[1]);
    return true;
  }
  static void Handler(Evaluation& ev, Real80& result) {
    const uint16_t start = ev.Cursor;
    Real80 pair[2];
    if (!ReadBothArguments(ev, pair[0], pair[1])) return;
    if (!Value(pair, ev.Engine.AngleMode, result)) RaiseWith(ev, Code, start, pair[0]);
  }
};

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
  if (const uint8_t refusal = PowerRefusal(base, exponent)) return ev.SetError(refusal, start, ShortText());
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

// Each function's value from its arguments' values, as its handler above computes it once it
// has read them; false where the handler records an error. The handlers and these use the same
// computations and the same domains.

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
  if (PowerRefusal(base, exponent) != ErrNone) return false;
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

// --- the catalogue ---

// The groups of the help.
constexpr HelpText Trigonometric = {"goniometricke funkce", "trigonometric functions"};
constexpr HelpText InverseTrigonometric = {"cyklometricke funkce", "inverse trigonometric functions"};
constexpr HelpText Hyperbolic = {"hyperbolicke funkce", "hyperbolic functions"};
constexpr HelpText InverseHyperbolic = {"hyperbolometricke funkce", "inverse hyperbolic functions"};
constexpr HelpText Logarithmic = {"exponenciala a logaritmy", "exponential and logarithms"};
constexpr HelpText Powers = {"mocniny a odmocniny", "powers and roots"};
constexpr HelpText WholeParts = {"cast a zaokrouhleni cisla", "parts and rounding of a number"};
constexpr HelpText Combinatorics = {"kombinatorika", "combinatorics"};
constexpr HelpText Angles = {"prevody uhlu", "angle conversions"};
constexpr HelpText Chance = {"nahodna cisla", "random numbers"};

// One built-in function.
struct BuiltinFunction {
  const char* Name;         // in capitals, shorter than the window that a name is read from
  FunctionHandler Handler;  // reads the arguments at the Cursor and computes
  BuiltinValue Value;       // the same from the arguments' values; nullptr for RANDOM
  uint8_t Arguments;        // 1 or 2; 0 for RANDOM, which reads none
  FunctionHelpRow Help;     // what a front end tells about it, in Czech and in English
};

constexpr BuiltinFunction Row(const char* name, FunctionHandler handler, BuiltinValue value,
                              uint8_t arguments, const FunctionHelpRow& help) {
  return {name, handler, value, arguments, help};
}

// The row of a function of one of the families above.
template <typename Family>
constexpr BuiltinFunction Row(const char* name, const FunctionHelpRow& help) {
  return {name, Family::Handler, Family::Value, Family::Arguments, help};
}

// The catalogue, in the order of FunctionTable. Each example's value is what the engine gives
// for it (a test evaluates every one).
constexpr BuiltinFunction Catalogue[] = {
    Row("COS", FunctionCos, CosValue, 1,
        {&Trigonometric,
         "(x)",
         {"kosinus uhlu x", "cosine of the angle x"},
         {"x ve stupnich, libovolne konecne; hodnota od -1 do 1",
          "x in degrees, any finite value; a value from -1 to 1"},
         {},
         "COS(60)",
         "0.5"}),
    Row("SIN", FunctionSin, SinValue, 1,
        {&Trigonometric,
         "(x)",
         {"sinus uhlu x", "sine of the angle x"},
         {"x ve stupnich, libovolne konecne; hodnota od -1 do 1",
          "x in degrees, any finite value; a value from -1 to 1"},
         {},
         "SIN(30)",
         "0.5"}),
    Row("TG", FunctionTg, TgValue, 1,
        {&Trigonometric,
         "(x)",
         {"tangens uhlu x", "tangent of the angle x"},
         {"x ve stupnich; neni definovan tam, kde je kosinus nula",
          "x in degrees; not defined where the cosine is zero"},
         {ErrTangent},
         "TG(45)",
         "1"}),
    Row("COTG", FunctionCotg, CotgValue, 1,
        {&Trigonometric,
         "(x)",
         {"kotangens uhlu x", "cotangent of the angle x"},
         {"x ve stupnich; neni definovan tam, kde je sinus nula (0, 180, ...)",
          "x in degrees; not defined where the sine is zero (0, 180, ...)"},
         {ErrCotangent},
         "COTG(45)",
         "1"}),
    Row<Unchecked<Exponential>>("EXP", {&Logarithmic,
                                        "(x)",
                                        {"e na x", "e to the x"},
                                        {"x libovolne; pro velka x je vysledek nekonecny",
                                         "any x; for a large x the result is infinite"},
                                        {ErrNotFinite},
                                        "EXP(1)",
                                        "2.71828182845904524"}),
    Row<Checked<NaturalLogarithm, NotPositive, ErrLogArgument>>(
        "LN", {&Logarithmic,
               "(x)",
               {"prirozeny logaritmus x (o zakladu e)", "natural logarithm of x (to the base e)"},
               {"x > 0", "x > 0"},
               {ErrLogArgument},
               "LN(10)",
               "2.30258509299404568"}),
    Row<Checked<MathKernel::Log10, NotPositive, ErrLogArgument>>(
        "LOG10", {&Logarithmic,
                  "(x)",
                  {"dekadicky logaritmus x (o zakladu 10)", "common logarithm of x (to the base 10)"},
                  {"x > 0", "x > 0"},
                  {ErrLogArgument},
                  "LOG10(1000)",
                  "3"}),
    Row<Checked<MathKernel::Log2, NotPositive, ErrLogArgument>>(
        "LOG2", {&Logarithmic,
                 "(x)",
                 {"dvojkovy logaritmus x (o zakladu 2)", "binary logarithm of x (to the base 2)"},
                 {"x > 0", "x > 0"},
                 {ErrLogArgument},
                 "LOG2(8)",
                 "3"}),
    Row("LOG", FunctionLog, LogValue, 2,
        {&Logarithmic,
         "(a, b)",
         {"logaritmus cisla b o zakladu a (zaklad je prvni)",
          "logarithm of the number b to the base a (the base comes first)"},
         {"b > 0; a > 0 a ruzne od 1", "b > 0; a > 0 and other than 1"},
         {ErrLogArgument, ErrLogBase, ErrOpenBracket, ErrComma},
         "LOG(2, 1024)",
         "10"}),
    Row<Checked<ArcCosine, MagnitudeAboveOne, ErrArcCosine>>(
        "ARCCOS", {&InverseTrigonometric,
                   "(x)",
                   {"arkuskosinus x", "arccosine of x"},
                   {"x od -1 do 1; vysledek ve stupnich od 0 do 180",
                    "x from -1 to 1; the result in degrees from 0 to 180"},
                   {ErrArcCosine},
                   "ARCCOS(0.5)",
                   "60"}),
    Row<Checked<ArcSine, MagnitudeAboveOne, ErrArcSine>>(
        "ARCSIN", {&InverseTrigonometric,
                   "(x)",
                   {"arkussinus x", "arcsine of x"},
                   {"x od -1 do 1; vysledek ve stupnich od -90 do 90",
                    "x from -1 to 1; the result in degrees from -90 to 90"},
                   {ErrArcSine},
                   "ARCSIN(0.5)",
                   "30"}),
    Row<Unchecked<ArcTangent>>("ARCTG", {&InverseTrigonometric,
                                         "(x)",
                                         {"arkustangens x", "arctangent of x"},
                                         {"x libovolne; vysledek ve stupnich od -90 do 90",
                                          "any x; the result in degrees from -90 to 90"},
                                         {},
                                         "ARCTG(1)",
                                         "45"}),
    Row<Unchecked<ArcCotangent>>("ARCCOTG", {&InverseTrigonometric,
                                             "(x)",
                                             {"arkuskotangens x", "arccotangent of x"},
                                             {"x libovolne; vysledek ve stupnich od 0 do 180",
                                              "any x; the result in degrees from 0 to 180"},
                                             {},
                                             "ARCCOTG(1)",
                                             "45"}),
    Row<Checked<SquareRoot, Negative, ErrSquareRoot>>("SQRT", {&Powers,
                                                               "(x)",
                                                               {"druha odmocnina x", "square root of x"},
                                                               {"x >= 0", "x >= 0"},
                                                               {ErrSquareRoot},
                                                               "SQRT(2)",
                                                               "1.41421356237309505"}),
    Row<Unchecked<Square>>("SQR", {&Powers,
                                   "(x)",
                                   {"druha mocnina x (x*x)", "square of x (x*x)"},
                                   {"x libovolne; pro velka x je vysledek nekonecny",
                                    "any x; for a large x the result is infinite"},
                                   {ErrNotFinite},
                                   "SQR(1.5)",
                                   "2.25"}),
    Row("RANDOM", FunctionRandom, nullptr, 0,
        {&Chance,
         "",
         {"dalsi pseudonahodne cislo; posloupnost zacina v kazdem behu stejne",
          "the next pseudo-random number; the sequence starts the same in every run"},
         {"bez argumentu; hodnota od 0 (vcetne) do 1 (bez 1)",
          "no argument; a value from 0 (included) to 1 (excluded)"},
         {},
         "RANDOM",
         "0.962691084916576029"}),
    Row<Unchecked<MathKernel::Truncate>>(
        "TRUNC", {&WholeParts,
                  "(x)",
                  {"cela cast x (desetinna cast se odrizne)", "whole part of x (the fraction is cut off)"},
                  {"x libovolne", "any x"},
                  {},
                  "TRUNC(-2.7)",
                  "-2"}),
    Row<Unchecked<MathKernel::RoundHalfAway>>("ROUND",
                                              {&WholeParts,
                                               "(x)",
                                               {"x zaokrouhlene na cele cislo, poloviny od nuly",
                                                "x rounded to a whole number, halves away from zero"},
                                               {"x libovolne", "any x"},
                                               {},
                                               "ROUND(2.5)",
                                               "3"}),
    Row<Unchecked<Magnitude>>("ABS", {&WholeParts,
                                      "(x)",
                                      {"absolutni hodnota x", "absolute value of x"},
                                      {"x libovolne", "any x"},
                                      {},
                                      "ABS(-7.25)",
                                      "7.25"}),
    Row("POWER", FunctionPower, PowerValue, 2,
        {&Powers,
         "(a, b)",
         {"a na b", "a to the b"},
         {"zaporne a jen s celym b; a = 0 jen s b >= 0",
          "a negative a only with a whole b; a = 0 only with b >= 0"},
         {ErrDivisionByZero, ErrNegativeBase, ErrOpenBracket, ErrComma},
         "POWER(2, 0.5)",
         "1.41421356237309505"}),
    Row<Unchecked<MathKernel::Exp2>>("POWER2", {&Powers,
                                                "(x)",
                                                {"2 na x", "2 to the x"},
                                                {"x libovolne; pro velka x je vysledek nekonecny",
                                                 "any x; for a large x the result is infinite"},
                                                {ErrNotFinite},
                                                "POWER2(10)",
                                                "1024"}),
    Row<Unchecked<MathKernel::PowerOfTen>>("POWER10", {&Powers,
                                                       "(x)",
                                                       {"10 na x", "10 to the x"},
                                                       {"x libovolne; pro velka x je vysledek nekonecny",
                                                        "any x; for a large x the result is infinite"},
                                                       {ErrNotFinite},
                                                       "POWER10(3)",
                                                       "1000"}),
    Row<Unchecked<Fraction>>(
        "FRAC", {&WholeParts,
                 "(x)",
                 {"desetinna cast x, se znamenkem x", "fractional part of x, with the sign of x"},
                 {"x libovolne", "any x"},
                 {},
                 "FRAC(-2.75)",
                 "-0.75"}),
    Row<Unchecked<HyperbolicCosine>>("COSH", {&Hyperbolic,
                                              "(x)",
                                              {"hyperbolicky kosinus x", "hyperbolic cosine of x"},
                                              {"x libovolne; hodnota >= 1", "any x; a value >= 1"},
                                              {ErrNotFinite},
                                              "COSH(1)",
                                              "1.54308063481524378"}),
    Row<Unchecked<HyperbolicSine>>("SINH", {&Hyperbolic,
                                            "(x)",
                                            {"hyperbolicky sinus x", "hyperbolic sine of x"},
                                            {"x libovolne; pro velka x je vysledek nekonecny",
                                             "any x; for a large x the result is infinite"},
                                            {ErrNotFinite},
                                            "SINH(1)",
                                            "1.17520119364380146"}),
    Row<Unchecked<HyperbolicTangent>>("TGH",
                                      {&Hyperbolic,
                                       "(x)",
                                       {"hyperbolicky tangens x", "hyperbolic tangent of x"},
                                       {"x libovolne; hodnota od -1 do 1", "any x; a value from -1 to 1"},
                                       {},
                                       "TGH(1)",
                                       "0.761594155955764888"}),
    Row("COTGH", FunctionCotgh, CotghValue, 1,
        {&Hyperbolic,
         "(x)",
         {"hyperbolicky kotangens x", "hyperbolic cotangent of x"},
         {"x ruzne od 0", "x other than 0"},
         {ErrHypCotangent},
         "COTGH(1)",
         "1.3130352854993313"}),
    Row<Checked<AreaCosine, BelowOne, ErrArgCosh>>(
        "ARGCOSH", {&InverseHyperbolic,
                    "(x)",
                    {"hyperbolicky arkuskosinus x", "inverse hyperbolic cosine of x"},
                    {"x >= 1; hodnota >= 0", "x >= 1; a value >= 0"},
                    {ErrArgCosh},
                    "ARGCOSH(2)",
                    "1.31695789692481671"}),
    Row<Unchecked<AreaSineOfAnySign>>("ARGSINH",
                                      {&InverseHyperbolic,
                                       "(x)",
                                       {"hyperbolicky arkussinus x", "inverse hyperbolic sine of x"},
                                       {"x libovolne", "any x"},
                                       {},
                                       "ARGSINH(1)",
                                       "0.881373587019543025"}),
    Row<Checked<AreaTangent, MagnitudeAtLeastOne, ErrArgTanh>>(
        "ARGTGH", {&InverseHyperbolic,
                   "(x)",
                   {"hyperbolicky arkustangens x", "inverse hyperbolic tangent of x"},
                   {"x ostre mezi -1 a 1", "x strictly between -1 and 1"},
                   {ErrArgTanh},
                   "ARGTGH(0.5)",
                   "0.549306144334054846"}),
    Row<Checked<AreaCotangent, MagnitudeAtMostOne, ErrArgCoth>>(
        "ARGCOTGH", {&InverseHyperbolic,
                     "(x)",
                     {"hyperbolicky arkuskotangens x", "inverse hyperbolic cotangent of x"},
                     {"x mensi nez -1 nebo vetsi nez 1", "x less than -1 or greater than 1"},
                     {ErrArgCoth},
                     "ARGCOTGH(2)",
                     "0.549306144334054846"}),
    Row<CheckedPair<Combinations, ChoosesMoreThanTheSet, ErrCombination>>(
        "COMB",
        {&Combinatorics,
         "(k, n)",
         {"pocet kombinaci k prvku z n prvku", "number of combinations of k elements out of n"},
         {"n >= k; desetinne casti k a n se odriznou", "n >= k; the fractional parts of k and n are cut off"},
         {ErrCombination, ErrOpenBracket, ErrComma},
         "COMB(2, 5)",
         "10"}),
    Row<CheckedPair<Variations, ChoosesMoreThanTheSet, ErrVariation>>(
        "VAR",
        {&Combinatorics,
         "(k, n)",
         {"pocet variaci k prvku z n prvku", "number of variations of k elements out of n"},
         {"n >= k; desetinne casti k a n se odriznou", "n >= k; the fractional parts of k and n are cut off"},
         {ErrVariation, ErrOpenBracket, ErrComma},
         "VAR(2, 5)",
         "20"}),
    Row<Unchecked<AngleUnit::RadiansToCurrent>>(
        "RAD", {&Angles,
                "(x)",
                {"uhel x zadany v radianech, ve stupnich", "the angle x given in radians, in degrees"},
                {"x libovolne", "any x"},
                {},
                "RAD(pi)",
                "180"}),
    Row<Unchecked<AngleUnit::DegreesToCurrent>>("DEG", {&Angles,
                                                        "(x)",
                                                        {"uhel x zadany ve stupnich (zustava, jak je)",
                                                         "the angle x given in degrees (it stays as it is)"},
                                                        {"x libovolne", "any x"},
                                                        {},
                                                        "DEG(90)",
                                                        "90"}),
    Row<Unchecked<AngleUnit::GradsToCurrent>>(
        "GRAD", {&Angles,
                 "(x)",
                 {"uhel x zadany v gradech, ve stupnich", "the angle x given in grads, in degrees"},
                 {"x libovolne", "any x"},
                 {},
                 "GRAD(100)",
                 "90"}),
};

constexpr int CatalogueSize = static_cast<int>(std::size(Catalogue));

// --- what the rows must hold, checked when they are compiled ---

constexpr int Length(const char* text) {
  int length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

constexpr bool Written(const char* text) { return text != nullptr && text[0] != '\0'; }
constexpr bool Written(const HelpText& text) { return Written(text.Czech) && Written(text.English); }

constexpr bool SameName(const char* a, const char* b) {
  int i = 0;
  while (a[i] != '\0' && a[i] == b[i]) ++i;
  return a[i] == b[i];
}

// Every name in capitals, digits after the first, shorter than the window that a name is read
// from (a longer one could never be called), and unlike every other.
constexpr bool NamesFitTheWindowAndDiffer() {
  for (int i = 0; i < CatalogueSize; ++i) {
    const char* name = Catalogue[i].Name;
    if (Length(name) == 0 || Length(name) >= FunctionNameWindow || name[0] < 'A' || name[0] > 'Z')
      return false;
    for (int k = 1; k < Length(name); ++k)
      if (!((name[k] >= 'A' && name[k] <= 'Z') || (name[k] >= '0' && name[k] <= '9'))) return false;
    for (int j = 0; j < i; ++j)
      if (SameName(name, Catalogue[j].Name)) return false;
  }
  return true;
}
static_assert(NamesFitTheWindowAndDiffer(),
              "a function's name is too long for the name window, or not unique");

// Every row has its help in both languages: a row written in one alone does not build.
constexpr bool EveryRowInBothLanguages() {
  for (const BuiltinFunction& row : Catalogue) {
    const FunctionHelpRow& help = row.Help;
    if (help.Group == nullptr || !Written(*help.Group) || !Written(help.Description) ||
        !Written(help.Domain) || !Written(help.Example) || !Written(help.ExampleValue))
      return false;
  }
  return true;
}
static_assert(EveryRowInBothLanguages(), "a help row lacks a text in Czech or in English");

static_assert(CatalogueSize <= FunctionCapacity,
              "the function table holds fewer functions than the catalogue");
// The library's public header promises as many functions as the catalogue has.
static_assert(CatalogueSize == kalk::FunctionCount, "kalk::FunctionCount differs from the catalogue");

const BuiltinFunction* RowOf(int index) {
  return index >= 1 && index <= CatalogueSize ? &Catalogue[index - 1] : nullptr;
}

}  // namespace

int BuiltinCount() { return CatalogueSize; }

const char* BuiltinName(int index) {
  const BuiltinFunction* row = RowOf(index);
  return row != nullptr ? row->Name : nullptr;
}

int BuiltinArguments(int index) {
  const BuiltinFunction* row = RowOf(index);
  return row != nullptr ? row->Arguments : 0;
}

BuiltinValue BuiltinValueOf(int index) {
  const BuiltinFunction* row = RowOf(index);
  return row != nullptr ? row->Value : nullptr;
}

const FunctionHelpRow* FunctionHelp(int index) {
  const BuiltinFunction* row = RowOf(index);
  return row != nullptr ? &row->Help : nullptr;
}

void ExprEvalInit() {
  for (int i = 0; i < CatalogueSize; ++i) {
    FunctionTable[i + 1].Name = ShortText(Catalogue[i].Name);
    FunctionTable[i + 1].Handler = Catalogue[i].Handler;
  }
  IndexFunctionTable();
}

}  // namespace kalk::ExprEval
