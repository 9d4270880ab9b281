#include "builtins/builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "builtins/startup.h"
#include "eval/grammar.h"
#include "mathlib/angle_unit.h"
#include "mathlib/math_kernel.h"
#include "numtext/num_text.h"
#include "runtime/real80.h"
#include "runtime/runtime.h"
#include "tests/angle_mode_scope.h"
#include "tests/test_support.h"

namespace kalk {
namespace {

using AngleUnit::Pi;
using TestSupport::AngleModeScope;
using TestSupport::Bits;

// Keeps the compiler from folding a library call at build time, where it may round differently
// from the library that the engine calls at run time.
Real80 Opaque(Real80 x) {
  volatile Real80 kept = x;
  return kept;
}

ExprEval::EngineState& Engine() {
  static const bool started = (Startup::Start(), true);
  (void)started;
  return Startup::ThreadEngine();
}

// The conversions in the unit of the engine that the tests evaluate on.
Real80 ToRadians(Real80 x) { return AngleUnit::ToRadians(x, Engine().AngleMode); }
Real80 FromRadians(Real80 x) { return AngleUnit::FromRadians(x, Engine().AngleMode); }

// The error record of the last evaluation.
ExprEval::ErrorRecord LastError;

bool Eval(const std::string& text, Real80& result) {
  LastError = ExprEval::ErrorRecord();
  return ExprEval::Evaluate(Engine(), text, 1, result, LastError);
}

std::string ErrorRecord() {
  return std::to_string(LastError.Code) + " at " + std::to_string(LastError.Pos) + " [" +
         std::string(LastError.Text.View()) + "]";
}

// A text whose evaluation fails, with the error record it must leave.
struct ErrorRow {
  const char* text;
  uint8_t code;
  uint16_t pos;
  const char* errorText;
};

template <size_t N>
void ExpectErrors(const ErrorRow (&rows)[N]) {
  for (const ErrorRow& row : rows) {
    Real80 result;
    EXPECT_FALSE(Eval(row.text, result)) << row.text;
    EXPECT_EQ(LastError.Code, row.code) << row.text << ": " << ErrorRecord();
    EXPECT_EQ(LastError.Pos, row.pos) << row.text << ": " << ErrorRecord();
    EXPECT_EQ(LastError.Text.View(), row.errorText) << row.text << ": " << ErrorRecord();
  }
}

// ln(sqrt(x * x + 1) + x), the area sine in the order of its formula.
Real80 AreaSine(Real80 x) { return logl(sqrtl(x * x + 1) + x); }

TEST(BuiltinRegistration, FillsTheTableInCatalogueOrder) {
  Real80 unused;
  Eval("0", unused);  // starts the engine
  const char* const names[] = {
      "COS",     "SIN",     "TG",     "COTG",     "EXP",  "LN",   "LOG10",  "LOG2",  "LOG",
      "ARCCOS",  "ARCSIN",  "ARCTG",  "ARCCOTG",  "SQRT", "SQR",  "RANDOM", "TRUNC", "ROUND",
      "ABS",     "POWER",   "POWER2", "POWER10",  "FRAC", "COSH", "SINH",   "TGH",   "COTGH",
      "ARGCOSH", "ARGSINH", "ARGTGH", "ARGCOTGH", "COMB", "VAR",  "RAD",    "DEG",   "GRAD"};
  ASSERT_EQ(static_cast<int>(std::size(names)), ExprEval::BuiltinCount());
  for (int i = 1; i <= ExprEval::BuiltinCount(); ++i) {
    EXPECT_EQ(ExprEval::FunctionTable[i].Name.View(), names[i - 1]) << i;
    EXPECT_NE(ExprEval::FunctionTable[i].Handler, nullptr) << i;
  }
}

TEST(BuiltinErrors, DomainErrorsCarryThePositionAfterTheNameAndTheOffendingValue) {
  const ErrorRow rows[] = {
      {"LN(0)", ExprEval::ErrLogArgument, 3, " 0"},
      {"LN(-2.5)", ExprEval::ErrLogArgument, 3, " -2.5"},
      {"LOG10(-1)", ExprEval::ErrLogArgument, 6, " -1"},
      {"LOG2(0)", ExprEval::ErrLogArgument, 5, " 0"},
      {"LOG(1,5)", ExprEval::ErrLogBase, 4, " 1"},
      {"LOG(-2,3)", ExprEval::ErrLogBase, 4, " -2"},
      {"LOG(0,0)", ExprEval::ErrLogArgument, 4, " 0"},  // the number is tested before the base
      {"LOG(2,-3)", ExprEval::ErrLogArgument, 4, " -3"},
      {"1+POWER(0,-1)", ExprEval::ErrDivisionByZero, 8, ""},
      {"POWER(-8,1/3)", ExprEval::ErrNegativeBase, 6, ""},
      {"SQRT(-4)", ExprEval::ErrSquareRoot, 5, " -4"},
      {"COTG(0)", ExprEval::ErrCotangent, 5, " 0"},
      {"ARCSIN(1.0001)", ExprEval::ErrArcSine, 7, " 1.0001"},
      {"ARCSIN(-2)", ExprEval::ErrArcSine, 7, " -2"},
      {"ARCCOS(-1.5)", ExprEval::ErrArcCosine, 7, " -1.5"},
      {"COTGH(0)", ExprEval::ErrHypCotangent, 6, " 0"},
      // exp x and exp(-x) both round to 1: the denominator would be 0
      {"COTGH(1~-25)", ExprEval::ErrHypCotangent, 6, " 1E-25"},
      {"COTGH(-1~-20)", ExprEval::ErrHypCotangent, 6, " -1E-20"},
      {"ARGCOSH(0.999)", ExprEval::ErrArgCosh, 8, " 0.999"},
      {"ARGTGH(1)", ExprEval::ErrArgTanh, 7, " 1"},
      {"ARGTGH(-1)", ExprEval::ErrArgTanh, 7, " -1"},
      {"ARGCOTGH(-1)", ExprEval::ErrArgCoth, 9, " -1"},
      {"ARGCOTGH(0.5)", ExprEval::ErrArgCoth, 9, " 0.5"},
      {"COMB(5,2)", ExprEval::ErrCombination, 5, " 5"},
      {"VAR(5,2)", ExprEval::ErrVariation, 4, " 5"},
      {"2*SQRT -1", ExprEval::ErrSquareRoot, 7, " -1"},  // the position is right after the name
  };
  ExpectErrors(rows);
}

TEST(BuiltinErrors, ErrorsOfTheArgumentReadersAreLeftUntouched) {
  const ErrorRow rows[] = {
      {"SQRT(LN(0))", ExprEval::ErrLogArgument, 8, " 0"},  // the inner handler's error stands
      {"SQRT", ExprEval::ErrUnexpectedEnd, 5, ""},
      {"POWER 2", ExprEval::ErrOpenBracket, 7, ""},
      {"COMB(2)", ExprEval::ErrComma, 7, ""},
      {"LOG(2,8", ExprEval::ErrCloseBracket, 8, ""},
  };
  ExpectErrors(rows);
}

TEST(BuiltinValues, FollowTheWrittenOrderOfOperations) {
  const Real80 half = Opaque(0.5L);
  const Real80 billion = Opaque(1e9L);
  const Real80 big = MathKernel::PowerOfTen(2000);  // what the literal 1~2000 reads as
  const struct {
    const char* text;
    Real80 expected;
  } rows[] = {
      {"LN(1)", 0},
      {"LOG(2,8)", logl(Opaque(8)) / logl(Opaque(2))},
      {"LOG(10,0.5)", logl(half) / logl(Opaque(10))},
      {"POWER(0,0)", 1},
      {"POWER(0,2)", 0},
      {"POWER(-2,3)", -8},
      {"POWER(-2,-2)", 0.25L},
      {"POWER(2,-1)", 0.5L},
      {"POWER(10,-2)", (1.0L / 10) / 10},
      {"POWER(-1,2147483649)", -1},  // beyond the integer path: the sign follows the parity
      {"POWER(-1,4294967296)", 1},
      {"SQR(-3)", 9},
      {"ABS(-7.25)", 7.25L},
      {"ROUND(-2.5)", -3},
      {"ROUND(2.5)", 3},
      {"TRUNC(-2.5)", -2},
      {"FRAC(-2.5)", -0.5L},
      {"POWER2(10)", 1024},
      {"POWER10(-2)", (1.0L / 10) / 10},
      {"ARCSIN(1)", 90},
      {"ARCSIN(-1)", -90},
      {"ARCCOS(1)", 0},
      {"ARCCOS(0)", 90},
      {"ARCCOS(-1)", 180},
      {"ARCCOTG(0)", 90},
      // below 0 the arctangent is taken first, then the Real80 pi added
      {"ARCCOS(-0.5)", FromRadians(atanl(sqrtl(1 - half * half) / -half) + Pi)},
      {"ARCCOS(0.5)", FromRadians(atanl(sqrtl(1 - half * half) / half))},
      {"ARCSIN(0.5)", FromRadians(atanl(half / sqrtl(1 - half * half)))},
      {"ARCCOTG(-1)", FromRadians(Pi / 2 - atanl(-Opaque(1)))},
      {"SIN(390)", sinl(ToRadians(30))},  // one subtraction of 360
      {"SIN(-720)", sinl(ToRadians(-360))},
      {"SIN(-360)", sinl(-2 * Pi)},  // exactly -2 pi: not reduced further
      {"SIN(360)", sinl(2 * Pi)},
      {"COS(-360)", cosl(-2 * Pi)},
      {"TG(90)", MathKernel::Tangent(ToRadians(90))},  // pi is rounded: very large, no error
      {"COTG(180)", cosl(Pi) / sinl(Pi)},
      {"COTG(360)", cosl(Pi) / sinl(Pi)},
      {"COSH(1)", (expl(Opaque(1)) + expl(-Opaque(1))) * 0.5L},
      {"SINH(-2)", (expl(-Opaque(2)) - expl(Opaque(2))) * 0.5L},
      {"TGH(0.5)", (expl(half) - expl(-half)) / (expl(half) + expl(-half))},
      {"COTGH(0.5)", (expl(half) + expl(-half)) / (expl(half) - expl(-half))},
      {"ARGCOSH(1)", 0},
      {"ARGCOSH(2)", logl(sqrtl(Opaque(2) * 2 - 1) + 2)},
      {"ARGSINH(2)", AreaSine(Opaque(2))},
      {"ARGSINH(-2)", -AreaSine(Opaque(2))},
      {"ARGSINH(-1~9)", -AreaSine(billion)},  // the written formula would cancel here
      {"ARGSINH(-1~2000)", -AreaSine(big)},
      {"ARGTGH(0.5)", logl(sqrtl((half + 1) / (1 - half)))},
      {"ARGCOTGH(2)", logl(sqrtl((Opaque(2) + 1) / (Opaque(2) - 1)))},
      {"COMB(2,5)", 10},
      {"VAR(2,5)", 20},
      {"COMB(0,0)", 1},
      {"COMB(1.5,4)", 12},  // 4! / (1! * 2!): the difference is taken before truncation
      {"COMB(-1,3)", 0.25L},
      {"VAR(0.5,3)", 3},  // 3! / 2!
      {"GRAD(100)", 90},
      {"DEG(37.5)", 37.5L},
      {"RAD(PI)", 180},
  };
  for (const auto& row : rows) {
    Real80 result;
    ASSERT_TRUE(Eval(row.text, result)) << row.text << ": " << ErrorRecord();
    EXPECT_EQ(Bits(result), Bits(row.expected)) << row.text;
  }
}

// A row whose value is a Real80 pattern.
struct PatternRow {
  const char* text;
  const char* bits;
};

template <size_t N>
void ExpectPatterns(const PatternRow (&rows)[N]) {
  for (const PatternRow& row : rows) {
    Real80 result;
    ASSERT_TRUE(Eval(row.text, result)) << row.text << ": " << ErrorRecord();
    EXPECT_EQ(Bits(result), row.bits) << row.text;
  }
}

// The same formulas pinned by values that they did not produce. tests/data/derive_values.py
// works each pattern out in exact rational arithmetic: every operation of the formula, in its
// order, rounded to the nearest Real80 (ties to even), and every call of sin, cos, tan, atan,
// exp, ln, sqrt, exp2 or log10 taken as the exact value at its Real80 argument, rounded once.
// glibc's long double functions give those exactly rounded values at these arguments; logl does
// not everywhere: ln 3, ln(sqrt(3) + 2) and ln(sqrt(1e18 + 1) + 1e9) come out one unit in the
// last place high, so POWER(3,0.5), ARGCOSH(2) and ARGSINH(-1~9) have no row here.
TEST(BuiltinValues, MatchPatternsWorkedOutInExactArithmetic) {
  const PatternRow rows[] = {
      // one call of a library function, rounded once
      {"EXP(1)", "4000:ADF85458A2BB4A9B"},
      {"LN(2)", "3FFE:B17217F7D1CF79AC"},
      {"LOG10(2)", "3FFD:9A209A84FBCFF799"},
      {"LOG2(10)", "4000:D49A784BCD1B8AFE"},
      {"SQRT(2)", "3FFF:B504F333F9DE6484"},
      {"POWER2(0.5)", "3FFF:B504F333F9DE6484"},
      // ln b / ln a; the power of ten stepped one rounded division at a time; exp(b * ln a)
      {"LOG(2,8)", "4000:C000000000000000"},
      {"LOG(10,0.5)", "BFFD:9A209A84FBCFF799"},
      {"POWER(10,-2)", "3FF8:A3D70A3D70A3D70A"},
      {"POWER10(-2)", "3FF8:A3D70A3D70A3D70A"},
      {"POWER(11,2.5)", "4007:C8A7E27F2C98F9EF"},
      {"POWER(2.5,2.5)", "4002:9E1D276FD4BAC40F"},
      // arctan of the rounded quotient (ARCCOTG: pi/2 less the arctangent), then (angle * 180) / pi,
      // each step rounded; below 0 ARCCOS adds the Real80 pi to the arctangent first. RAD is
      // (x * 180) / pi and GRAD (x * 9) / 10.
      {"ARCCOS(-0.5)", "4005:F000000000000002"},
      {"ARCCOS(0.5)", "4004:EFFFFFFFFFFFFFFF"},
      {"ARCSIN(0.5)", "4003:EFFFFFFFFFFFFFFF"},
      {"ARCCOTG(-1)", "4006:8700000000000000"},
      {"ARCTG(1)", "4004:B400000000000000"},
      {"RAD(1)", "4004:E52EE0D31E0FBDC3"},
      {"GRAD(3)", "4000:ACCCCCCCCCCCCCCD"},
      // reduced one period at a time, then (x * pi) / 180: the Real80 pi lies above pi, so the
      // sine of 2 pi is about +1e-19 and the tangent of a right angle about -4e19
      {"SIN(390)", "3FFE:8000000000000001"},
      {"SIN(-720)", "BFBF:ECE675D1FC8F8CBB"},
      {"SIN(-360)", "BFBF:ECE675D1FC8F8CBB"},
      {"SIN(360)", "3FBF:ECE675D1FC8F8CBB"},
      {"COS(-360)", "3FFF:8000000000000000"},
      {"COS(60)", "3FFD:FFFFFFFFFFFFFFFD"},
      {"TG(90)", "C040:8A51E04DAABDA35F"},
      {"TG(45)", "3FFF:8000000000000000"},
      {"COTG(180)", "403F:8A51E04DAABDA35F"},
      {"COTG(360)", "403F:8A51E04DAABDA35F"},
      // exp x and exp(-x) each rounded, 0.5 last; the inverses in their own order, operation by
      // operation, and a negative ARGSINH as -ARGSINH(-x)
      {"COSH(1)", "3FFF:C583AA8ECFAA8262"},
      {"SINH(-2)", "C000:E81E7B1DB70CFB7A"},
      {"TGH(0.5)", "3FFD:EC9A9EBAB4579B29"},
      {"COTGH(0.5)", "4000:8A7E367584CDF6EB"},
      {"ARGCOSH(1.5)", "3FFE:F661657628B04CA7"},
      {"ARGSINH(2)", "3FFF:B8C90C189E84397D"},
      // every negative argument is taken as -ARGSINH(-x), not only the large ones whose sum
      // cancels: in the formula's own order ARGSINH(-2) would end in ...7C
      {"ARGSINH(-2)", "BFFF:B8C90C189E84397D"},
      {"ARGSINH(-1~10)", "C003:BDC08214D3E152EA"},
      {"ARGSINH(-1~2000)", "C00B:8FEEE81B3867468A"},
      {"ARGTGH(0.5)", "3FFE:8C9F53D5681854BC"},
      {"ARGCOTGH(2)", "3FFE:8C9F53D5681854BC"},
  };
  ExpectPatterns(rows);
}

TEST(BuiltinValues, DisplayTheValuesTheyStandFor) {
  const struct {
    const char* text;
    const char* shown;
  } rows[] = {
      {"LOG(2,8)", " 3"},       {"ARCCOTG(-1)", " 135"},
      {"ARCCOS(-0.5)", " 120"}, {"ARCTG(1)", " 45"},
      {"SIN(30)", " 0.5"},      {"SIN(390)", " 0.5"},
      {"COS(-300)", " 0.5"},    {"TG(45)", " 1"},
      {"COTG(-45)", " -1"},     {"ARGSINH(-1~9)", " -21.4164130175063565"},  // not the cancelled -21.3698
  };
  for (const auto& row : rows) {
    Real80 result;
    ASSERT_TRUE(Eval(row.text, result)) << row.text << ": " << ErrorRecord();
    EXPECT_EQ(NumText::FormatNumber(result).View(), row.shown) << row.text;
  }
}

// --- period reduction ---

// The plain reduction: one period at a time, each bound tested afresh.
Real80 ReduceOnePeriodAtATime(Real80 x, Real80 bound) {
  while (ToRadians(x) > bound) x = x - FromRadians(bound);
  while (ToRadians(x) < -bound) x = x + FromRadians(bound);
  return x;
}

// What "name(argument)" gives through the plain loop; false where it raises an error.
bool TrigByPlainLoop(const std::string& name, Real80 x, Real80& value) {
  if (name == "SIN" || name == "COS") {
    const Real80 r = ToRadians(ReduceOnePeriodAtATime(x, 2 * Pi));
    value = name == "SIN" ? sinl(r) : cosl(r);
    return true;
  }
  const Real80 r = ToRadians(ReduceOnePeriodAtATime(x, Pi));
  if (name == "TG") {
    value = MathKernel::Tangent(r);
    return cosl(r) != 0;
  }
  value = cosl(r) / sinl(r);
  return sinl(r) != 0;
}

void ExpectSameAsPlainLoop(const std::string& name, const std::string& argument, Real80 x) {
  Real80 expected;
  const bool expectedOk = TrigByPlainLoop(name, x, expected);
  const std::string text = name + "(" + argument + ")";
  Real80 result;
  const bool ok = Eval(text, result);
  ASSERT_EQ(ok, expectedOk) << text << ": " << ErrorRecord();
  if (ok) {
    ASSERT_EQ(Bits(result), Bits(expected)) << text;
  }
}

const char* const TrigNames[] = {"SIN", "COS", "TG", "COTG"};

TEST(PeriodReduction, EqualsOnePeriodAtATimeForEveryQuarterDegree) {
  for (const char* name : TrigNames) {
    for (int quarters = -20000; quarters <= 20000; ++quarters) {
      ExpectSameAsPlainLoop(name, std::to_string(quarters) + "/4", quarters / 4.0L);
    }
  }
}

TEST(PeriodReduction, EqualsOnePeriodAtATimeForRandomAndLongerArguments) {
  std::mt19937_64 generator(20240611);
  std::uniform_int_distribution<int64_t> numerators(-(int64_t{1} << 40), int64_t{1} << 40);
  for (int i = 0; i < 2000; ++i) {
    const int64_t numerator = numerators(generator);
    const std::string argument = std::to_string(numerator) + "/1048576";  // below 1e6, exact
    const Real80 x = static_cast<Real80>(numerator) / 1048576;
    Real80 read;
    ASSERT_TRUE(Eval(argument, read) && read == x) << argument;
    for (const char* name : TrigNames) ExpectSameAsPlainLoop(name, argument, x);
  }
  const struct {
    const char* argument;
    Real80 x;
  } longer[] = {{"24691357/2", 12345678.5L}, {"-395061729/4", -98765432.25L}, {"720", 720}, {"-1080", -1080}};
  for (const auto& row : longer) {
    for (const char* name : TrigNames) ExpectSameAsPlainLoop(name, row.argument, row.x);
  }
}

// Small arguments skip the reduction by a bound of their own in each unit; on both sides of
// it, and of twice the period, the values must stay those of the plain loop.
TEST(PeriodReduction, EqualsOnePeriodAtATimeInGradsAndRadians) {
  {
    AngleModeScope grads(AngleUnit::Grads);
    for (int quarters = -4000; quarters <= 4000; ++quarters) {
      for (const char* name : TrigNames)
        ExpectSameAsPlainLoop(name, std::to_string(quarters) + "/4", quarters / 4.0L);
    }
  }
  {
    AngleModeScope radians(AngleUnit::Radians);
    for (int steps = -3300; steps <= 3300; ++steps) {
      for (const char* name : TrigNames)
        ExpectSameAsPlainLoop(name, std::to_string(steps) + "/128", steps / 128.0L);
    }
  }
}

TEST(PeriodReduction, HugeArgumentsFinishAndNonFiniteOnesAreNoNumber) {
  const struct {
    const char* text;
    bool sineOrCosine;
  } finite[] = {
      {"SIN(1~30)", true},     {"COS(-1~30)", true},  {"SIN(1~4000)", true}, {"TG(-1~4000)", false},
      {"COTG(1~4000)", false}, {"COS(1~4932)", true}, {"SIN(2^66+1)", true}, {"SIN(2^70)", true},
  };
  for (const auto& row : finite) {
    Real80 result;
    ASSERT_TRUE(Eval(row.text, result)) << row.text << ": " << ErrorRecord();
    if (row.sineOrCosine) {
      EXPECT_LE(fabsl(result), 1) << row.text;
    }
  }
  // 1~5000 overflows to infinity; the sine of infinity is no number, reported by the entry.
  for (const char* text : {"SIN(1~5000)", "COS(-1~5000)", "TG(1~5000)", "COTG(-1~5000)"}) {
    Real80 result;
    EXPECT_FALSE(Eval(text, result)) << text;
    EXPECT_EQ(LastError.Code, ExprEval::ErrNotFinite) << text << ": " << ErrorRecord();
    EXPECT_EQ(LastError.Pos, 1) << text;
  }
}

TEST(HostileArguments, FinishAtOnceWithAValueOrAnError) {
  const struct {
    const char* text;
    bool ok;
  } rows[] = {
      {"POWER(-2, 1~10)", false},                                // an infinite result
      {"POWER(-2, 1~10+1)", false}, {"COMB(1~9, 1~10)", false},  // infinity over infinity
      {"VAR(1~9, 1~10)", false},    {"COMB(1000000000, 1000000001)", false},
      {"POWER10(1~9)", false},      {"POWER10(-1~9)", true},
      {"POWER(10, -4~9)", true},
  };
  for (const auto& row : rows) {
    Real80 result;
    EXPECT_EQ(Eval(row.text, result), row.ok) << row.text << ": " << ErrorRecord();
    if (!row.ok) {
      EXPECT_EQ(LastError.Code, ExprEval::ErrNotFinite) << row.text;
    }
  }
}

// --- RANDOM ---

TEST(Random, ReadsNothingAndFollowsTheGenerator) {
  Real80 result;
  ASSERT_TRUE(Eval("0", result));
  Runtime::RandomSequence fresh;
  const Real80 first = fresh.Next();
  const Real80 second = fresh.Next();
  Engine().Random.Reset();
  ASSERT_TRUE(Eval("RANDOM", result)) << ErrorRecord();
  EXPECT_EQ(Bits(result), Bits(first));
  // what follows the name is left to the grammar: here an implicit multiplication
  ASSERT_TRUE(Eval("RANDOM(2)", result)) << ErrorRecord();
  EXPECT_EQ(Bits(result), Bits(second * 2));
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(Eval("RANDOM", result));
    EXPECT_GE(result, 0);
    EXPECT_LT(result, 1);
  }
}

}  // namespace
}  // namespace kalk
