// Compiled programs against the reading of the text: for generated texts and parameter values of
// every kind, a program's run gives what Evaluate gives on an engine that holds those values in
// variables of the parameters' names, in every field, through Run, RunMany on one and eight
// threads, and the C interface.
#include "compile/program.h"

#include <gtest/gtest.h>
#include <kalk/kalk.h>
#include <kalk/kalk_c.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/text_generator.h"

namespace {

std::string BitsOf(long double x) { return std::string(kalk::Bits(x).View()); }

struct Outcome {
  int Code = 0;
  int Position = 0;
  std::string Bits;
  std::string Text;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "code " << o.Code << " at " << o.Position << " bits " << o.Bits << " text '" << o.Text << "'";
}

Outcome Of(const kalk::Result& r) {
  if (r.Ok()) return {0, 0, BitsOf(r.Value), ""};
  return {r.Code, r.Position, "", std::string(r.ErrorText.View())};
}

// Values of every kind: zeros, ones, small whole numbers, halves, huge and tiny values, the
// smallest denormal, infinities, a NaN and random bits.
std::vector<long double> ValuesOfEveryKind(std::mt19937_64& random) {
  std::vector<long double> values = {0.0L,
                                     -0.0L,
                                     1.0L,
                                     -1.0L,
                                     2.0L,
                                     3.0L,
                                     -7.0L,
                                     0.5L,
                                     -0.25L,
                                     1e300L,
                                     -1e4000L,
                                     1e-4000L,
                                     std::numeric_limits<long double>::denorm_min(),
                                     std::numeric_limits<long double>::max(),
                                     std::numeric_limits<long double>::infinity(),
                                     -std::numeric_limits<long double>::infinity(),
                                     std::numeric_limits<long double>::quiet_NaN(),
                                     30.0L,
                                     90.0L,
                                     180.0L,
                                     1e19L};
  std::uniform_real_distribution<double> uniform(-100, 100);
  for (int i = 0; i < 11; ++i) values.push_back(static_cast<long double>(uniform(random)) / 3);
  return values;
}

const std::vector<std::string> Parameters = {"a", "b", "c"};

// The names of the generated texts: the parameters (hiding a variable a and the constant e of
// the reference), a variable of the engine, constants, ANS and an unknown name.
const std::vector<std::string> TextNames = {"a", "b", "c", "A", "x", "pi", "_c", "kilo", "ans", "q7", "e"};

// Every test of a program runs three ways: with the machine code from the first run, with the
// steps' interpreter alone, and as the library does it (the code made after a few runs).
class Programs : public ::testing::TestWithParam<kalk::Compile::NativeUse> {
 protected:
  void SetUp() override {
    kalk::Compile::UseNativeCode(GetParam());
    ASSERT_TRUE(Compiled.SetVariable("x", 0.75L).Ok());
    ASSERT_TRUE(Compiled.SetVariable("a", 12).Ok());  // hidden by the parameter a
    Compiled.SetLastResult(2.5L);
    ASSERT_TRUE(Reference.SetVariable("x", 0.75L).Ok());
    Reference.SetLastResult(2.5L);
  }
  void TearDown() override { kalk::Compile::UseNativeCode(kalk::Compile::NativeUse::Later); }

  // What Evaluate gives with the values in variables a, b and c.
  Outcome Expected(const std::string& text, const long double* values) {
    for (size_t k = 0; k < Parameters.size(); ++k)
      EXPECT_TRUE(Reference.SetVariable(Parameters[k], values[k]).Ok());
    return Of(Reference.Evaluate(text));
  }

  kalk::Engine Compiled;
  kalk::Engine Reference;
};

TEST_P(Programs, RunGivesWhatEvaluateGivesForEveryTextAndValue) {
  kalk::TestSupport::TextGenerator generator(20261231, TextNames);
  std::mt19937_64 random(7);
  const std::vector<long double> kinds = ValuesOfEveryKind(random);
  const std::string_view names[] = {"a", "b", "c"};
  size_t pairs = 0;
  size_t values = 0;
  for (int t = 0; t < 1500; ++t) {
    const std::string text = generator.Next();
    kalk::Program program = Compiled.Compile(text, names);
    ASSERT_TRUE(program.Valid());
    for (int v = 0; v < 40; ++v) {
      const long double row[3] = {kinds[random() % kinds.size()], kinds[random() % kinds.size()],
                                  kinds[random() % kinds.size()]};
      const Outcome expected = Expected(text, row);
      ASSERT_EQ(Of(program.Run(row)), expected)
          << text << " with " << BitsOf(row[0]) << ", " << BitsOf(row[1]) << ", " << BitsOf(row[2]);
      ++pairs;
      values += expected.Code == 0;
      // the same row as doubles, each widened exactly
      const double doubles[3] = {static_cast<double>(row[0]), static_cast<double>(row[1]),
                                 static_cast<double>(row[2])};
      const long double widened[3] = {doubles[0], doubles[1], doubles[2]};
      ASSERT_EQ(Of(program.Run(doubles)), Expected(text, widened)) << text << " with doubles";
    }
  }
  EXPECT_GT(values, pairs / 10);
  EXPECT_GT(pairs - values, pairs / 10);
}

// Hand-picked texts where a step would meet an error, or the reading a form of its own.
TEST_P(Programs, ErrorsAndEdgesAgreeWithEvaluate) {
  const std::string texts[] = {
      "a/b", "a%b", "a\\b", "a^b", "b^-2", "a^2.", "a^-3", "a^ - 3", "a!", "-a!", "a!!^2", "sqrt(a)", "ln a",
      "log(a,b)", "power(a,b)", "tg(a)", "cotg(a)", "cotgh(a)", "comb(a,b)", "arcsin(a)", "1/0+a", "(a+b",
      "a+", "", " ", "a b", "2a", "2.5a^2", "a(b)", "a(b)!", "a(b)^2", "sin a^2", "sin(a)!", "1~3*a",
      "1~ -3*a", "1.5~+2a", "e", "e*a", "ans*a", "x*a", "q7*a", "a*1~4000", "sin(a)/0.5", "a^0.5", "(a)^(b)",
      "2^3^a", "-2^a", "(-2)^a", "a^b^c", "abs(a)", "frac(a)", "round(a)", "power10(a)", "rad(a)", "2(3)(a)",
      "a*(b+c)*2", "arctg(a)", "sin(a)+cos(b)", "a^99999999999", "a^2147483648", "a^2147483647",
      "a^000000000003", "a^.", "a ^ 2 !",
      // values deeper than the x87 unit's eight registers, with calls
      // and checks at every depth
      "a+(b+(c+(a+(b+(c+(a+(b*c)))))))", "a-(b-(c-(a-(b-(c-(a-(b-c)))))))", "a/(b/(c/(a/(b/(c/(a/b)))))))",
      "a*(b*(c*(a*(b*(c*(a*(b*(c+1)))))))))", "a+(b+(c+(a+(b+(c+sin(a+b))))))",
      "a+(b+(c+(a+(b+(c+(a%b)))))))", "a+(b+(c+(a+(b+(c+log(a,b))))))", "1+(2+(3+(4+(5+(6+(a^b))))))",
      "a+(b+(c+(a+(b+(c+(a+b!))))))", "(a+b)*(c-a)/(b+c)^3-(a\\b)*(c%a)", std::string(240, '1')};
  const std::string_view names[] = {"a", "b", "c"};
  std::mt19937_64 random(11);
  const std::vector<long double> kinds = ValuesOfEveryKind(random);
  for (const std::string& text : texts) {
    kalk::Program program = Compiled.Compile(text, names);
    for (long double a : kinds) {
      for (long double b : {0.0L, 2.0L, -0.5L, 1e4000L}) {
        const long double row[3] = {a, b, 3};
        ASSERT_EQ(Of(program.Run(row)), Expected(text, row))
            << text << " a " << BitsOf(a) << " b " << BitsOf(b);
      }
    }
  }
}

// The engine's names change under a program: it goes on agreeing with Evaluate.
TEST_P(Programs, NamesThatChangeAreReadAnew) {
  const std::string_view names[] = {"a"};
  kalk::Program program = Compiled.Compile("a*pi + y", names);
  const long double row[1] = {2};
  EXPECT_EQ(program.Run(row).Code, kalk::Errors::UnknownName);  // no y yet
  ASSERT_TRUE(Compiled.SetVariable("y", 1).Ok());
  EXPECT_EQ(program.Run(row).Value, Compiled.Evaluate("2*pi + y").Value);
  ASSERT_TRUE(Compiled.SetVariable("pi", 3).Ok());  // a variable now hides the constant
  EXPECT_EQ(program.Run(row).Value, 7.0L);
  ASSERT_TRUE(Compiled.SetVariable("y", 5).Ok());  // a new value of a variable is read at each run
  EXPECT_EQ(program.Run(row).Value, 11.0L);
  ASSERT_TRUE(Compiled.DeleteVariable("pi").Ok());
  ASSERT_TRUE(Compiled.DeleteVariable("y").Ok());
  EXPECT_EQ(program.Run(row).Code, kalk::Errors::UnknownName);
  // a host function of a parameter's name wins over it, as a function wins over a variable
  ASSERT_TRUE(Compiled
                  .DefineFunction(
                      "y", 1,
                      [](const long double* x, int, long double* r, char*, size_t, void*) {
                        *r = -x[0];
                        return 0;
                      },
                      nullptr)
                  .Ok());
  EXPECT_EQ(program.Run(row).Value, Compiled.Evaluate("2*pi + y").Value);
  kalk::Program hidden = Compiled.Compile("y(a)", {std::string_view("y")});
  // ANS is read at each run
  kalk::Program last = Compiled.Compile("ans*2");
  Compiled.SetLastResult(21);
  EXPECT_EQ(last.Run(static_cast<const long double*>(nullptr)).Value, 42.0L);
  (void)hidden;
}

TEST_P(Programs, RandomDrawsAsEvaluateDraws) {
  const std::string_view names[] = {"a"};
  kalk::Program program = Compiled.Compile("random*a + random", names);
  kalk::Engine fresh;
  ASSERT_TRUE(fresh.SetVariable("a", 3).Ok());
  for (int i = 0; i < 5; ++i) {
    const long double row[1] = {3};
    EXPECT_EQ(BitsOf(program.Run(row).Value), BitsOf(fresh.Evaluate("random*a + random").Value)) << i;
  }
  // a run that reads the text again after a value error draws from where it began
  kalk::Program failing = Compiled.Compile("random + 1/a", names);
  const long double zero[1] = {0};
  const long double one[1] = {1};
  EXPECT_EQ(failing.Run(zero).Code, kalk::Errors::DivisionByZero);
  ASSERT_TRUE(fresh.SetVariable("a", 0).Ok());
  EXPECT_EQ(fresh.Evaluate("random + 1/a").Code, kalk::Errors::DivisionByZero);
  ASSERT_TRUE(fresh.SetVariable("a", 1).Ok());
  EXPECT_EQ(BitsOf(failing.Run(one).Value), BitsOf(fresh.Evaluate("random + 1/a").Value));
}

// A program that draws RANDOM runs a batch's rows in order, also when its text is read again at
// every run (here its literal is no form the compiler takes step by step).
TEST_P(Programs, ABatchThatDrawsRandomDrawsInTheOrderOfItsRows) {
  for (const char* text : {"random*a", "random*1~00001+a", "a+RaNdOm"}) {
    const std::string_view names[] = {"a"};
    kalk::Engine one;
    kalk::Engine many;
    kalk::Program alone = one.Compile(text, names);
    kalk::Program batch = many.Compile(text, names);
    std::vector<long double> a(300);
    for (size_t r = 0; r < a.size(); ++r) a[r] = static_cast<long double>(r);
    const long double* columns[1] = {a.data()};
    std::vector<long double> values(a.size());
    std::vector<int> codes(a.size());
    ASSERT_EQ(batch.RunMany(columns, a.size(), values.data(), codes.data(), nullptr, 8), 0) << text;
    for (size_t r = 0; r < a.size(); ++r) {
      const kalk::Result expected = alone.Run(&a[r]);
      ASSERT_EQ(BitsOf(values[r]), BitsOf(expected.Value)) << text << " row " << r;
    }
  }
}

// Double values are taken in under the engine's x87 settings: a signalling NaN under a host's
// control word that unmasks the invalid operation traps on nothing, in a run and in a batch.
// A batch of doubles gives each value rounded once: a sum just above the largest double rounds
// down to it, the half-way sum rounds to even, which is an infinity: error 4.
TEST_P(Programs, ABatchOfDoublesRoundsOnceAtTheEdgeOfTheirRange) {
  const std::string_view names[] = {"a", "b"};
  kalk::Program program = Compiled.Compile("a+b", names);
  const double largest = std::numeric_limits<double>::max();
  const double as[4] = {largest, largest, -largest, 1.5};
  const double bs[4] = {0x1p969, 0x1p970, -0x1p969, 2};
  const double* columns[2] = {as, bs};
  double values[4];
  int codes[4];
  int positions[4];
  EXPECT_EQ(program.RunMany(columns, 4, values, codes, positions, 1), 1);
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(values[0], largest);
  EXPECT_EQ(codes[1], kalk::Errors::NotFinite);
  EXPECT_EQ(positions[1], 1);
  EXPECT_EQ(codes[2], 0);
  EXPECT_EQ(values[2], -largest);
  EXPECT_EQ(codes[3], 0);
  EXPECT_EQ(values[3], 3.5);
  EXPECT_EQ(positions[3], 0);
}

TEST_P(Programs, DoublesComeInUnderTheEnginesSettings) {
  const std::string_view names[] = {"a"};
  kalk::Program program = Compiled.Compile("a", names);
  double snan;
  const uint64_t bits = 0x7FF4000000000000ULL;
  std::memcpy(&snan, &bits, sizeof snan);
  const uint16_t before = kalk::TestSupport::ControlWord();
  kalk::TestSupport::LoadControlWord(static_cast<uint16_t>(before & ~0x0001));  // the invalid operation traps
  const kalk::Result one = program.Run(&snan);
  const double* columns[1] = {&snan};
  double value;
  int code;
  const long failed = program.RunMany(columns, 1, &value, &code);
  kalk::TestSupport::LoadControlWord(before);
  EXPECT_EQ(one.Code, kalk::Errors::NotFinite);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(code, kalk::Errors::NotFinite);
}

// A host whose word unmasks the invalid operation, division by zero, overflow and underflow (as
// feenableexcept does): the program's numbers, huge and tiny, are made ready for the machine
// code and run under the engine's own word, and nothing traps.
TEST_P(Programs, AHostWordThatTrapsNeverReachesTheSteps) {
  const std::string_view names[] = {"a"};
  kalk::Program program = Compiled.Compile("a*1~4000 + 1~-4000 - 0.1", names);
  const long double as[2] = {1e-4000L, 3};
  const long double* columns[1] = {as};
  long double values[2];
  int codes[2];
  const uint16_t before = kalk::TestSupport::ControlWord();
  asm volatile("fnclex");
  kalk::TestSupport::LoadControlWord(static_cast<uint16_t>(before & ~0x001D));
  const long failed = program.RunMany(columns, 2, values, codes);
  const kalk::Result one = program.Run(&as[1]);
  kalk::TestSupport::LoadControlWord(before);
  EXPECT_EQ(failed, 0);
  const long double row[3] = {as[1], 0, 0};  // b and c for the reference, which the text leaves alone
  EXPECT_EQ(Of(one), Expected("a*1~4000 + 1~-4000 - 0.1", row));
  EXPECT_EQ(BitsOf(values[1]), Of(one).Bits);
}

TEST_P(Programs, BadParametersAreReportedAtEveryRun) {
  struct Row {
    std::vector<std::string_view> names;
    int code;
  };
  const Row rows[] = {
      {{"a", "2b"}, kalk::Errors::BadVariableName},
      {{"sin"}, kalk::Errors::FunctionName},
      {{"ans"}, kalk::Errors::LastResultName},
      {{"a", "A"}, kalk::Errors::BadArgument},
      {{std::string_view("n2345678901234567890123456789012345678901")}, kalk::Errors::NameTooLong}};
  for (const Row& row : rows) {
    kalk::Program program = Compiled.Compile("1", row.names.data(), static_cast<int>(row.names.size()));
    ASSERT_TRUE(program.Valid());
    const long double values[2] = {1, 2};
    EXPECT_EQ(program.Run(values).Code, row.code) << row.names[0];
  }
}

// RunMany on one and on eight threads gives row by row what Run gives.
TEST_P(Programs, BatchesGiveWhatRunGivesOnAnyNumberOfThreads) {
  kalk::TestSupport::TextGenerator generator(99, TextNames);
  std::mt19937_64 random(5);
  const std::vector<long double> kinds = ValuesOfEveryKind(random);
  const std::string_view names[] = {"a", "b", "c"};
  constexpr size_t Rows = 2000;
  std::vector<long double> columns[3];
  for (std::vector<long double>& column : columns) {
    for (size_t r = 0; r < Rows; ++r) column.push_back(kinds[random() % kinds.size()]);
  }
  const long double* pointers[3] = {columns[0].data(), columns[1].data(), columns[2].data()};
  std::vector<double> doubles[3];
  for (int k = 0; k < 3; ++k) doubles[k].assign(columns[k].begin(), columns[k].end());
  const double* doublePointers[3] = {doubles[0].data(), doubles[1].data(), doubles[2].data()};
  // generated texts, and texts of numbers alone: one value for every row, or an error for every
  // row, or a value beyond double's range
  const std::string constants[] = {"1+2*3", "12.5*4-7/8", "1~4000*1~4000", "1/0", "2^1000*2^100", "-0"};
  for (size_t t = 0; t < 40 + std::size(constants); ++t) {
    const std::string text = t < 40 ? generator.Next() : constants[t - 40];
    kalk::Program program = Compiled.Compile(text, names);
    std::vector<Outcome> alone;
    for (size_t r = 0; r < Rows; ++r) {
      const long double row[3] = {columns[0][r], columns[1][r], columns[2][r]};
      alone.push_back(Of(program.Run(row)));
    }
    for (int threads : {1, 8}) {
      std::vector<long double> values(Rows);
      std::vector<int> codes(Rows), positions(Rows);
      const long failed =
          program.RunMany(pointers, Rows, values.data(), codes.data(), positions.data(), threads);
      long expectedFailed = 0;
      for (size_t r = 0; r < Rows; ++r) {
        expectedFailed += alone[r].Code != 0;
        ASSERT_EQ(codes[r], alone[r].Code) << text << " row " << r << " threads " << threads;
        ASSERT_EQ(positions[r], alone[r].Position) << text << " row " << r;
        if (codes[r] == 0) {
          ASSERT_EQ(BitsOf(values[r]), alone[r].Bits) << text << " row " << r;
        }
      }
      EXPECT_EQ(failed, expectedFailed) << text;
      // with double values in and out: each value rounded once from Run's with doubles in
      std::vector<double> dvalues(Rows);
      program.RunMany(doublePointers, Rows, dvalues.data(), codes.data(), nullptr, threads);
      for (size_t r = 0; r < Rows; ++r) {
        const double row[3] = {doubles[0][r], doubles[1][r], doubles[2][r]};
        const kalk::Result one = program.Run(row);
        const bool beyond = one.Ok() && std::isinf(static_cast<double>(one.Value));
        ASSERT_EQ(codes[r], beyond ? kalk::Errors::NotFinite : one.Code) << text << " row " << r;
        if (codes[r] == 0) {
          ASSERT_EQ(dvalues[r], static_cast<double>(one.Value)) << text << " row " << r;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, Programs,
                         ::testing::Values(kalk::Compile::NativeUse::First, kalk::Compile::NativeUse::Never,
                                           kalk::Compile::NativeUse::Later),
                         [](const ::testing::TestParamInfo<kalk::Compile::NativeUse>& way) {
                           switch (way.param) {
                             case kalk::Compile::NativeUse::First:
                               return "MachineCode";
                             case kalk::Compile::NativeUse::Never:
                               return "Interpreter";
                             default:
                               return "AsTheLibraryDoes";
                           }
                         });

TEST(ProgramsC, CompileRunAndBatchThroughTheCInterface) {
  kalk_engine* engine = kalk_engine_new();
  ASSERT_NE(engine, nullptr);
  const char* names[] = {"a", "b"};
  kalk_result r;
  kalk_program* program = kalk_compile(engine, "a^2 + b/2", names, 2, &r);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(r.code, 0);
  const long double values[2] = {3, 5};
  EXPECT_EQ(kalk_program_run(program, values, &r), 0);
  EXPECT_EQ(r.value, 11.5L);
  const long double zero[2] = {1, 0};
  EXPECT_EQ(kalk_program_run(program, zero, &r), 0);
  const long double as[3] = {1, 2, 3};
  const long double bs[3] = {0, 4, 8};
  const long double* columns[2] = {as, bs};
  long double out[3];
  int codes[3];
  EXPECT_EQ(kalk_program_run_many(program, columns, 3, out, codes, 2), 0);
  EXPECT_EQ(out[0], 1.0L);
  EXPECT_EQ(out[1], 6.0L);
  EXPECT_EQ(out[2], 13.0L);
  kalk_program_free(program);
  // a text with an error still compiles, and reports it
  kalk_program* broken = kalk_compile(engine, "a/(b", names, 2, &r);
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(kalk_program_run(broken, values, &r), KALK_ERROR_CLOSE_BRACKET);
  EXPECT_EQ(r.position, 5);
  EXPECT_EQ(kalk_program_run(broken, nullptr, &r), KALK_ERROR_MISSING_TEXT);  // no values for its parameters
  EXPECT_EQ(kalk_program_run(broken, values, nullptr), KALK_ERROR_MISSING_TEXT);
  EXPECT_EQ(kalk_program_run_many(broken, nullptr, 3, out, codes, 1), -1);
  kalk_program_free(broken);
  kalk_program_free(nullptr);
  kalk_engine_free(engine);
}

}  // namespace
