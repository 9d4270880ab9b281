// The evaluator's fast paths against its general rules, in the evaluator built with the fast
// paths switched at run time: every text gives the same outcome both ways, to the last field.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "builtins/startup.h"
#include "eval/expr_eval.h"
#include "eval/grammar_testing.h"
#include "runtime/real80.h"
#include "tests/test_support.h"
#include "tests/text_generator.h"

namespace kalk {
namespace {

using ExprEval::Outcome;

std::string Describe(const Outcome& o) {
  if (o.Ok) return "value " + TestSupport::Bits(o.Value) + ", Cursor " + std::to_string(o.Record.Cursor);
  return "error " + std::to_string(o.Record.Code) + " at " + std::to_string(o.Record.Pos) + " text \"" +
         std::string(o.Record.Text.View()) + "\", Cursor " + std::to_string(o.Record.Cursor);
}

// The outcome with the fast paths and with the general rules alone: the value's bits, or the
// error's code, position and text; and the Cursor where the reading stopped, either way.
void ExpectSameBothWays(std::string_view text, uint16_t start) {
  const Outcome fast = ExprEval::EvaluateWithFastPaths(true, Startup::ThreadEngine(), text, start);
  const Outcome general = ExprEval::EvaluateWithFastPaths(false, Startup::ThreadEngine(), text, start);
  EXPECT_TRUE(ExprEval::SameOutcome(fast, general))
      << "\"" << text << "\" from " << start << ": fast paths " << Describe(fast) << "; general rules "
      << Describe(general);
}

class FastPaths : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Startup::StartThread();
    // names that the texts read as variables, one of them longer than a function's name window
    Startup::ThreadEngine().Store.AddVariable("x", 2.5L);
    Startup::ThreadEngine().Store.AddVariable("long_variable_name", -3);
  }
  static void TearDownTestSuite() { Startup::StopThread(); }
};

// The edges of each fast path, read from every position: plain literals and the ones that are
// not (20 digits, two points, exponents beyond the table, a fraction or a sign in the
// exponent), glued names, signs, powers with a plain base or exponent, factorials, the
// operators of the plain stretches and the others, brackets, the arguments read plainly, and
// names that the token reads whole or not.
TEST_F(FastPaths, EdgesOfEachFastPathFromEveryPosition) {
  const char* const texts[] = {
      "1",
      "0.5",
      ".5",
      "5.",
      "1.2.3",
      "12345678901234567890",
      "1234567890123456789",
      "0.1234567890123456789",
      ".1234567890123456789012345678",
      "1~5",
      "1~127",
      "1~128",
      "1~-127",
      "1~ +5",
      "1~ - 5",
      "1~+",
      "1~",
      "1~x",
      "2~0.5",
      "3.5~2",
      "1~~+5",
      "1~5~2",
      "2pi",
      ".5pi",
      "2pi~3",
      "1x~5",
      "2e",
      "3kilo*2",
      "2_c",
      "-3",
      "- 3",
      "+ 4",
      "-",
      "--3",
      "2^10",
      "-2^2",
      "2^-3",
      "2 ^ -3",
      "2^ 3",
      "0^-1",
      "0^0",
      "(-2)^0.5",
      "-2^0.5",
      "-2^2147483647",
      "2^2147483648",
      "3^2^2",
      "2^3!",
      "3!",
      "-3!",
      "3! !",
      "3!^2",
      "-3!^2",
      "2.5!",
      "(-3)!",
      "-2!",
      "2(3)",
      "2 (3)!",
      "2(3)^2",
      "2*3/4",
      "1/0",
      "1/ 0",
      "1/-0",
      "5%0.5",
      "5\\0.5",
      "7%2",
      "7\\2",
      "1+2*3-4/5",
      "1+2*(3)",
      "1*2+(3)*4",
      "1-2%3",
      "2*x",
      "x*2",
      "x^2",
      "pi!",
      "pi^2",
      "SIN(30)",
      "SIN 30",
      "SIN(3)!",
      "SIN(-3)",
      "SIN( 3 )",
      "SIN(3",
      "SIN()",
      "LOG(2,8)",
      "LOG( 2 , 8 )",
      "LOG(2,8",
      "LOG(2 8)",
      "LOG(2,)",
      "LOG(,8)",
      "LOG(-2,8)",
      "POWER(2,-1)",
      "POWER(0,-1)",
      "POWER(-8,1~-1)",
      "COMB(2,5)",
      "VAR(5,2)",
      "RANDOM*2",
      "abcdefghij",
      "long_variable_name+1",
      "SIN!",
      "sin2",
      "x!",
      ")",
      "1)",
      "(",
      "((1)",
      "(1))",
      "1 2",
      "1,2",
      "1;2",
      " ",
      "~5",
      "1+",
      "1*",
      "1* ",
      "2^",
      "2^ ",
      "1+ ",
      "ans",
      "ARGCOTGH(2)",
      "9999999999999999999^2",
      "1~4932*10",
      "1~-4950/3",
      "1~4000%3",
      "1~4000\\3",
      "#",
      "1#2",
      "\t1",
  };
  for (const char* text : texts) {
    const std::string_view view(text);
    for (uint16_t start = 0; start <= view.size() + 1; ++start) ExpectSameBothWays(view, start);
  }
}

// Generated texts of every kind, from the start and from position 3, as kalk reads the right
// side of "x=..." in a line.
TEST_F(FastPaths, GeneratedTextsGiveTheSameBothWays) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    TestSupport::TextGenerator generator(
        seed, {"pi", "PI", "e", "_c", "kilo", "mili", "q7", "_mp", "x", "Zetta", "long_variable_name"});
    for (int i = 0; i < 20000; ++i) {
      const std::string text = generator.Next();
      ExpectSameBothWays(text, 1);
      ExpectSameBothWays(text, 3);
    }
  }
}

}  // namespace
}  // namespace kalk
