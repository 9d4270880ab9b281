// Engines as objects, as a host uses them through <kalk/kalk.h> and <kalk/kalk_c.h>: each keeps
// its own variables, ANS, random sequence and angle unit; it moves, clones and changes threads
// with its state; the calculator's line runs on it.
#include <gtest/gtest.h>
#include <kalk/kalk.h>
#include <kalk/kalk_c.h>

#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/text_generator.h"

namespace {

std::string BitsOf(long double x) { return std::string(kalk::Bits(x).View()); }

TEST(Engine, TwoEnginesInOneThreadKeepTheirOwnState) {
  kalk::Engine a;
  kalk::Engine b;
  ASSERT_TRUE(a.Valid() && b.Valid());
  ASSERT_TRUE(a.SetVariable("x", 2).Ok());
  EXPECT_EQ(b.Evaluate("x").Code, kalk::Errors::UnknownName);
  ASSERT_TRUE(b.SetVariable("x", 3).Ok());
  EXPECT_EQ(a.Evaluate("x*10").Value, 20.0L);
  EXPECT_EQ(b.Evaluate("x*10").Value, 30.0L);
  // the thread's default engine is a third one
  EXPECT_EQ(kalk::Evaluate("x").Code, kalk::Errors::UnknownName);

  a.SetLastResult(7);
  EXPECT_EQ(a.LastResult(), 7.0L);
  EXPECT_EQ(b.LastResult(), 0.0L);

  // each draws its own sequence from the start: b's first value equals a's first
  const long double firstOfA = a.Evaluate("random").Value;
  const long double secondOfA = a.Evaluate("random").Value;
  const long double firstOfB = b.Evaluate("random").Value;
  EXPECT_EQ(BitsOf(firstOfA), BitsOf(firstOfB));
  EXPECT_NE(BitsOf(firstOfA), BitsOf(secondOfA));
}

TEST(Engine, MovesAndClonesKeepTheState) {
  kalk::Engine configured;
  ASSERT_TRUE(configured.SetVariable("rate", 0.05L).Ok());
  configured.SetLastResult(1.5L);
  ASSERT_EQ(configured.SetAngleUnit(kalk::AngleUnits::Radians), 0);
  const long double drawn = configured.Evaluate("random").Value;

  kalk::Engine moved(std::move(configured));
  EXPECT_FALSE(configured.Valid());  // NOLINT(bugprone-use-after-move): what a moved-from engine gives
  EXPECT_EQ(configured.Evaluate("1").Code, kalk::Errors::NoMemory);
  EXPECT_EQ(moved.GetVariable("rate").Value, 0.05L);

  kalk::Engine copy = moved.Clone();
  ASSERT_TRUE(copy.Valid());
  EXPECT_EQ(copy.GetVariable("rate").Value, 0.05L);
  EXPECT_EQ(copy.LastResult(), 1.5L);
  EXPECT_EQ(copy.GetAngleUnit(), kalk::AngleUnits::Radians);
  // the copy goes on from the same place in the sequence
  EXPECT_EQ(BitsOf(copy.Evaluate("random").Value), BitsOf(moved.Evaluate("random").Value));
  EXPECT_NE(BitsOf(copy.Evaluate("random").Value), BitsOf(drawn));
  // and is independent after
  ASSERT_TRUE(copy.SetVariable("rate", 1).Ok());
  EXPECT_EQ(moved.GetVariable("rate").Value, 0.05L);
  int constants = 0;
  copy.ForEachConstant([&constants](const kalk::NamedValue&) { return ++constants > 0; });
  EXPECT_EQ(constants, 42);

  moved = std::move(copy);
  EXPECT_EQ(moved.GetVariable("rate").Value, 1.0L);
}

TEST(Engine, AngleUnitsFollowTheirFormulas) {
  kalk::Engine engine;
  struct Row {
    int unit;
    const char* text;
    const char* bits;  // worked out from the unit's formula by hand
  };
  const Row rows[] = {
      // degrees: 30 * pi / 180, whose sine rounds to one unit above 0.5
      {kalk::AngleUnits::Degrees, "sin(30)", "3FFE:8000000000000001"},
      // radians: the argument as it is; pi/2 is the nearest to pi halved, its sine rounds to 1
      {kalk::AngleUnits::Radians, "sin(pi/2)", "3FFF:8000000000000000"},
      {kalk::AngleUnits::Radians, "cos(0)", "3FFF:8000000000000000"},
      {kalk::AngleUnits::Radians, "rad(pi)", "4000:C90FDAA22168C235"},   // radians to radians
      {kalk::AngleUnits::Radians, "arctg(1)", "3FFE:C90FDAA22168C235"},  // pi/4 as atanl gives it
      // grads: (100 / 200) * pi is pi/2 exactly
      {kalk::AngleUnits::Grads, "sin(100)", "3FFF:8000000000000000"},
      {kalk::AngleUnits::Degrees, "grad(200)", "4006:B400000000000000"},  // 200 * 9 / 10 = 180
  };
  for (const Row& row : rows) {
    ASSERT_EQ(engine.SetAngleUnit(row.unit), 0);
    const kalk::Result r = engine.Evaluate(row.text);
    ASSERT_TRUE(r.Ok()) << row.text << " code " << r.Code;
    EXPECT_EQ(BitsOf(r.Value), row.bits) << row.text << " in unit " << row.unit;
  }
  EXPECT_EQ(engine.SetAngleUnit(3), kalk::Errors::BadArgument);
  EXPECT_EQ(engine.SetAngleUnit(-1), kalk::Errors::BadArgument);
  EXPECT_EQ(engine.GetAngleUnit(), kalk::AngleUnits::Degrees);
  // the default engine stays in degrees
  EXPECT_EQ(BitsOf(kalk::Evaluate("sin(30)").Value), "3FFE:8000000000000001");
}

// The calculator's line: each row with what it must give, in order on one engine.
TEST(Engine, RunReadsTheCalculatorsLine) {
  struct Row {
    const char* line;
    kalk::LineKind kind;
    int code;
    int position;
    const char* shown;  // the value's display form, the error's text, or the name
    const char* message;
  };
  const Row rows[] = {
      {"2+2", kalk::LineKind::Value, 0, 0, "4", ""},
      {"ans*2", kalk::LineKind::Value, 0, 0, "8", ""},
      {"x = ans + 1", kalk::LineKind::Assigned, 0, 0, "9", "Nova promenna X= 9"},
      {"x\t= 2", kalk::LineKind::Assigned, 0, 0, "2", ""},
      {"x = \t2", kalk::LineKind::Failed, 18, 5, "\t2", ""},  // the expression goes as typed
      {"ans", kalk::LineKind::Value, 0, 0, "2", ""},
      {"x = 1/0", kalk::LineKind::Failed, 9, 7, "", ""},
      {"ans", kalk::LineKind::Value, 0, 0, "2", ""},  // a failed line leaves ANS
      {"  ", kalk::LineKind::Blank, 0, 0, "", ""},
      {"2 x = 3", kalk::LineKind::Failed, 29, 1, "2 x", ""},
      {" = 3", kalk::LineKind::Failed, 29, 2, "", ""},
      {"sin = 3", kalk::LineKind::Failed, 31, 1, "SIN", ""},
      {"ans = 3", kalk::LineKind::Failed, 34, 1, "ANS", ""},
      {"x =", kalk::LineKind::Deleted, 0, 0, "X", "Zrusena promenna X"},
      {"x = \t", kalk::LineKind::Failed, 32, 1, "X", ""},
      {"x", kalk::LineKind::Failed, 18, 1, "X", ""},
  };
  kalk::Engine engine;
  for (const Row& row : rows) {
    const kalk::LineResult r = engine.Run(row.line);
    EXPECT_EQ(static_cast<int>(r.Kind), static_cast<int>(row.kind)) << row.line;
    EXPECT_EQ(r.Code, row.code) << row.line;
    EXPECT_EQ(r.Position, row.position) << row.line;
    std::string shown;
    if (r.Kind == kalk::LineKind::Value || r.Kind == kalk::LineKind::Assigned)
      shown = kalk::Display(r.Value).View();
    if (r.Kind == kalk::LineKind::Failed) shown = r.ErrorText.View();
    if (r.Kind == kalk::LineKind::Deleted) shown = r.Name.View();
    EXPECT_EQ(shown, row.shown) << row.line;
    EXPECT_EQ(r.StoreMessage.View(), row.message) << row.line;
  }
}

// "#" starts a comment to the end of the line: the line is read as its part before the "#",
// with the same positions, through the C interface too (which reads no more of a line than one
// byte past the longest expression). Each row in order on one engine.
TEST(Engine, HashStartsACommentToTheLineEnd) {
  struct Row {
    std::string line;
    kalk::LineKind kind;
    int code;
    int position;
    const char* shown;  // the value's display form, the error's text, or the name
  };
  const std::string longest = "1" + std::string(238, '0');  // 1E+238, the longest expression
  const Row rows[] = {
      {"x = 2  # metres", kalk::LineKind::Assigned, 0, 0, "2"},
      {"x = 3 # a = b", kalk::LineKind::Assigned, 0, 0, "3"},  // an "=" in the comment is no assignment
      {"x*2#glued", kalk::LineKind::Value, 0, 0, "6"},
      {"# x = 5", kalk::LineKind::Blank, 0, 0, ""},
      {" \t# a line of blanks and a comment", kalk::LineKind::Blank, 0, 0, ""},
      {"#", kalk::LineKind::Blank, 0, 0, ""},
      {"ans + x", kalk::LineKind::Value, 0, 0, "9"},  // the blank lines left ANS and X alone
      {"1+ # more", kalk::LineKind::Failed, 28, 4, ""},
      {"x = 1/0 # oops", kalk::LineKind::Failed, 9, 7, ""},
      {"sin = 1 # no", kalk::LineKind::Failed, 31, 1, "SIN"},
      {longest + "# a comment past the longest expression" + std::string(30, '.'), kalk::LineKind::Value, 0,
       0, "1E+238"},
      {longest + "0 # too long before the comment", kalk::LineKind::Failed, 3, 240, ""},
      {"x = # nothing before the comment: a deletion", kalk::LineKind::Deleted, 0, 0, "X"},
  };
  kalk::Engine engine;
  kalk_engine* throughC = kalk_engine_new();
  ASSERT_NE(throughC, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const kalk::LineResult r = engine.Run(row.line);
    EXPECT_EQ(static_cast<int>(r.Kind), static_cast<int>(row.kind));
    EXPECT_EQ(r.Code, row.code);
    EXPECT_EQ(r.Position, row.position);
    std::string shown;
    if (r.Kind == kalk::LineKind::Value || r.Kind == kalk::LineKind::Assigned)
      shown = kalk::Display(r.Value).View();
    if (r.Kind == kalk::LineKind::Failed) shown = r.ErrorText.View();
    if (r.Kind == kalk::LineKind::Deleted) shown = r.Name.View();
    EXPECT_EQ(shown, row.shown);
    kalk_result c;
    EXPECT_EQ(kalk_engine_run(throughC, row.line.c_str(), &c), row.code);
    EXPECT_EQ(c.position, row.position);
    if (row.code == 0) {
      EXPECT_EQ(BitsOf(c.value), BitsOf(r.Value));
    }
  }
  kalk_engine_free(throughC);
}

// Where "#" stood in a line before it started comments: wherever it stands in a text, the
// evaluator refuses the text, with one exception. A number's word that ends in "~" before a
// sign ("2x~-4") is read as its digits up to the first other character, times the power of ten
// after the sign, and the characters between are skipped: "2#~-4" is 0.0002 there, and reads as
// "2" in a line now. Evaluate and compiled programs, which read no line syntax, are as they were.
TEST(Engine, EveryTextWithAHashIsAnErrorOfTheEvaluatorButInASkippedPartOfANumber) {
  const std::string delimiters = " !%()*+,-/;=\\^";
  // whether the "#" at is in a word that begins with a digit or "." and ends in "~", which a
  // sign follows after blanks
  auto inSkippedPart = [&](const std::string& text, size_t at) {
    size_t begin = at;
    while (begin > 0 && delimiters.find(text[begin - 1]) == std::string::npos) --begin;
    size_t end = at;
    while (end < text.size() && delimiters.find(text[end]) == std::string::npos) ++end;
    size_t next = end;
    while (next < text.size() && text[next] == ' ') ++next;
    return (std::isdigit(static_cast<unsigned char>(text[begin])) || text[begin] == '.') &&
           text[end - 1] == '~' && next < text.size() && (text[next] == '+' || text[next] == '-');
  };
  kalk::TestSupport::TextGenerator generator(23);
  kalk::Engine engine;
  ASSERT_TRUE(engine.SetVariable("x", 2).Ok());
  size_t valid = 0;
  size_t skipped = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string text = generator.Next();
    if (text.find('#') != std::string::npos) continue;
    valid += engine.Evaluate(text).Ok();
    for (size_t at = 0; at <= text.size(); ++at) {
      for (const char* inserted : {"#", "# 1", "#x"}) {
        const std::string marked = text.substr(0, at) + inserted + text.substr(at);
        const bool ok = engine.Evaluate(marked).Ok();
        ASSERT_EQ(ok, ok && inSkippedPart(marked, at)) << marked;
        skipped += ok;
      }
    }
  }
  EXPECT_GT(valid, 200u);  // texts that were valid before the "#" went in
  EXPECT_GT(skipped, 0u);  // and the exception is reached
  const struct {
    const char* text;
    const char* evaluated;  // the display form of Evaluate's value
    const char* run;        // and of Run's
  } exceptions[] = {
      {"2#~-4", "0.0002", "2"},
      {"3#5~+2", "300", "3"},
  };
  for (const auto& row : exceptions) {
    EXPECT_EQ(kalk::Display(engine.Evaluate(row.text).Value).View(), row.evaluated) << row.text;
    EXPECT_EQ(kalk::Display(engine.Run(row.text).Value).View(), row.run) << row.text;
  }
  for (const char* name : {"x#", "#", "_#1"})
    EXPECT_EQ(kalk::CheckVariableName(name).Code, kalk::Errors::BadVariableName) << name;
  kalk::Program program = engine.Compile("2 # two");
  ASSERT_TRUE(program.Valid());
  EXPECT_EQ(program().Code, kalk::Errors::TrailingText);
}

// The main thread configures one engine; the workers use it in turn, handed over under a lock,
// and each also a clone of its own, made under the lock. ThreadSanitizer finds any access that
// the hand-over does not order.
TEST(Engine, APoolSharesAConfiguredEngineAndClonesIt) {
  kalk::Engine shared;
  ASSERT_TRUE(shared.SetVariable("base", 100).Ok());
  ASSERT_EQ(shared.SetAngleUnit(kalk::AngleUnits::Grads), 0);
  std::mutex lock;
  constexpr int Workers = 8;
  constexpr int Rounds = 50;
  std::vector<std::string> failures;
  std::vector<std::thread> pool;
  for (int w = 0; w < Workers; ++w) {
    pool.emplace_back([&, w] {
      kalk::Engine own;
      {
        std::lock_guard<std::mutex> hold(lock);
        own = shared.Clone();
      }
      own.SetLastResult(0);
      for (int round = 0; round < Rounds; ++round) {
        // the clone: its own counter, in grads like the engine it came from
        const kalk::LineResult mine = own.Run("n = ans + 1");
        const kalk::Result sine = own.Evaluate("sin(base)");
        std::lock_guard<std::mutex> hold(lock);
        if (!mine.Ok() || mine.Value != round + 1)
          failures.push_back("clone count in worker " + std::to_string(w));
        if (!sine.Ok() || sine.Value != 1) failures.push_back("clone unit in worker " + std::to_string(w));
        // the shared engine, in its turn: one counter for all
        const kalk::LineResult total = shared.Run("total = ans + 1");
        if (!total.Ok()) failures.push_back("shared engine in worker " + std::to_string(w));
      }
    });
  }
  for (std::thread& thread : pool) thread.join();
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(shared.GetVariable("total").Value, static_cast<long double>(Workers * Rounds));
}

// The same through the C interface, with a host's allocator that counts its blocks.
TEST(EngineC, EnginesThroughTheCInterface) {
  static long live = 0;
  kalk_engine* engine = kalk_engine_new_with_allocator(
      [](size_t size, void*) -> void* {
        ++live;
        return ::operator new(size);
      },
      [](void* block, size_t, void*) {
        --live;
        ::operator delete(block);
      },
      nullptr);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(live, 44);  // the handle, the engine's state and the 42 constants
  kalk_result r;
  EXPECT_EQ(kalk_engine_run(engine, "r = 2", &r), 0);
  EXPECT_STREQ(r.store_message, "Nova promenna R= 2");
  EXPECT_EQ(kalk_engine_evaluate(engine, "r^10 + ans", &r), 0);
  EXPECT_EQ(r.value, 1026.0L);
  EXPECT_EQ(kalk_engine_set_angle_unit(engine, KALK_ANGLE_GRADS), 0);
  EXPECT_EQ(kalk_engine_angle_unit(engine), KALK_ANGLE_GRADS);
  EXPECT_EQ(kalk_engine_evaluate(engine, "sin(100)", &r), 0);
  EXPECT_EQ(r.value, 1.0L);
  EXPECT_EQ(kalk_engine_set_angle_unit(engine, 7), KALK_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(kalk_engine_set_variable(engine, "s", 3, nullptr), 0);
  long double value = 0;
  EXPECT_EQ(kalk_engine_get_variable(engine, "S", &value), 0);
  EXPECT_EQ(value, 3.0L);

  kalk_engine* copy = kalk_engine_clone(engine);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(kalk_engine_delete_variable(copy, "s", &r), 0);
  EXPECT_EQ(kalk_engine_get_variable(copy, "s", &value), KALK_ERROR_NO_SUCH_VARIABLE);
  EXPECT_EQ(kalk_engine_get_variable(engine, "s", &value), 0);
  int variables = 0;
  EXPECT_EQ(
      kalk_engine_for_each_variable(
          engine, [](const char*, const char*, long double, void* c) { return ++*static_cast<int*>(c), 0; },
          &variables),
      2);
  kalk_engine_free(copy);
  // the default engine saw none of it
  EXPECT_EQ(kalk_get_variable("r", &value), KALK_ERROR_NO_SUCH_VARIABLE);

  // null pointers are statuses
  EXPECT_EQ(kalk_engine_evaluate(nullptr, "1", &r), KALK_ERROR_MISSING_TEXT);
  EXPECT_EQ(kalk_engine_evaluate(engine, "1", nullptr), KALK_ERROR_MISSING_TEXT);
  EXPECT_EQ(kalk_engine_run(engine, nullptr, &r), KALK_ERROR_MISSING_TEXT);
  EXPECT_EQ(kalk_engine_new_with_allocator(nullptr, nullptr, nullptr), nullptr);
  kalk_engine_free(nullptr);

  kalk_engine_free(engine);
  EXPECT_EQ(live, 0);
}

// --- host functions ---

int Hypotenuse(const long double* a, int count, long double* result, char*, size_t, void*) {
  long double sum = 0;
  for (int i = 0; i < count; ++i) sum += a[i] * a[i];
  *result = sqrtl(sum);
  return 0;
}

int Doubled(const long double* a, int, long double* result, char*, size_t, void*) {
  *result = 2 * a[0];
  return 0;
}

// Refuses a negative argument with a text; counts its calls in context.
int NotNegative(const long double* a, int, long double* result, char* refusal, size_t size, void* context) {
  ++*static_cast<int*>(context);
  if (a[0] < 0) {
    std::snprintf(refusal, size, "zaporny argument");
    return 1;
  }
  *result = a[0];
  return 0;
}

TEST(HostFunctions, OneTwoAndThreeArgumentsFlowOnAsBuiltinsDo) {
  kalk::Engine engine;
  ASSERT_TRUE(engine.DefineFunction("dbl", 1, Doubled, nullptr).Ok());
  ASSERT_TRUE(engine.DefineFunction("hypot", 2, Hypotenuse, nullptr).Ok());
  ASSERT_TRUE(engine.DefineFunction("norm3", 3, Hypotenuse, nullptr).Ok());
  struct Row {
    const char* text;
    long double value;
  };
  const Row rows[] = {
      {"2*hypot(3,4)+1", 11},  {"norm3(2, 3, 6)", 7}, {"dbl(3)", 6}, {"dbl 3", 6},
      {"dbl 2^2", 16},  // (DBL 2)^2, as SIN 2^2 is (SIN 2)^2
      {"dbl(1)!", 2},   // the "!" after the bracket belongs to the argument
      {"3dbl(2)", 12},  // glued to a number
      {"dbl(hypot(6,8))", 20}, {"-dbl-2", 4},
  };
  for (const Row& row : rows) {
    const kalk::Result r = engine.Evaluate(row.text);
    ASSERT_TRUE(r.Ok()) << row.text << " code " << r.Code << " at " << r.Position;
    EXPECT_EQ(r.Value, row.value) << row.text;
  }
  // the same in a clone, which keeps the functions
  kalk::Engine copy = engine.Clone();
  EXPECT_EQ(copy.Evaluate("hypot(3,4)").Value, 5.0L);
  int count = 0;
  EXPECT_EQ(copy.ForEachFunction(
                [](const kalk::HostFunctionInfo& f, void* c) {
                  *static_cast<int*>(c) += f.Arguments;
                  return true;
                },
                &count),
            3);
  EXPECT_EQ(count, 6);
}

// A host function's syntax errors are those of a built-in of as many arguments, at the same
// positions: the names have the same length.
TEST(HostFunctions, BracketAndCommaErrorsStandWhereTheBuiltinsStand) {
  kalk::Engine engine;
  ASSERT_TRUE(engine.DefineFunction("hypot", 2, Hypotenuse, nullptr).Ok());
  ASSERT_TRUE(engine.DefineFunction("dbl", 1, Doubled, nullptr).Ok());
  const char* twoArguments[] = {"(2",    "(2,",     " 2,3)", "(2 3)", "(,1)",   "(1/0,2)",      "(q,2)",
                                "(2,3]", "(2,1/0)", "",      "(2,3",  "(2,(3)", "( 2 , 3 ) ^2", "(2,3)4"};
  for (const char* tail : twoArguments) {
    const kalk::Result builtin = engine.Evaluate(std::string("power") + tail);
    const kalk::Result host = engine.Evaluate(std::string("hypot") + tail);
    EXPECT_EQ(host.Code, builtin.Code) << tail;
    EXPECT_EQ(host.Position, builtin.Position) << tail;
    if (!builtin.Ok()) {
      EXPECT_EQ(host.ErrorText.View(), builtin.ErrorText.View()) << tail;
    }
  }
  const char* oneArgument[] = {"", " ", "(", "(1", "(1/0)", "-", "((1)", "(1)(", "q", "1/0", "(2))"};
  for (const char* tail : oneArgument) {
    const kalk::Result builtin = engine.Evaluate(std::string("abs") + tail);
    const kalk::Result host = engine.Evaluate(std::string("dbl") + tail);
    EXPECT_EQ(host.Code, builtin.Code) << tail;
    EXPECT_EQ(host.Position, builtin.Position) << tail;
    // a word glued to the name is an unknown name, each its own
    std::string text(builtin.ErrorText.View());
    if (text.rfind("ABS", 0) == 0) text.replace(0, 3, "DBL");
    EXPECT_EQ(host.ErrorText.View(), text) << tail;
  }
  // three arguments: the comma and the bracket are asked for in turn
  ASSERT_TRUE(engine.DefineFunction("t3", 3, Hypotenuse, nullptr).Ok());
  struct Row {
    const char* text;
    int code, position;
  };
  for (const Row& row :
       {Row{"t3(1,2)", 8, 7}, Row{"t3(1,2,3", 6, 9}, Row{"t3(1;2,3)", 8, 5}, Row{"t3 1", 7, 4}}) {
    const kalk::Result r = engine.Evaluate(row.text);
    EXPECT_EQ(r.Code, row.code) << row.text;
    EXPECT_EQ(r.Position, row.position) << row.text;
  }
}

TEST(HostFunctions, ARefusalIsAnErrorOfItsOwnWithTheHostsText) {
  kalk::Engine engine;
  int calls = 0;
  ASSERT_TRUE(engine.DefineFunction("safe", 1, NotNegative, &calls).Ok());
  kalk::Result r = engine.Evaluate("1 + safe(-2)");
  EXPECT_EQ(r.Code, kalk::Errors::HostRefused);
  EXPECT_EQ(r.Position, 9);  // just after the name, where SQRT's domain error stands
  EXPECT_EQ(engine.Evaluate("1 + sqrt(-2)").Position, 9);
  EXPECT_EQ(r.ErrorText.View(), "zaporny argument");
  EXPECT_EQ(kalk::ErrorMessage(r.Code), "Funkce hostitele odmitla argumenty");
  // an argument with an error of its own is never given to the host
  EXPECT_EQ(engine.Evaluate("safe(1/0)").Code, kalk::Errors::DivisionByZero);
  EXPECT_EQ(calls, 1);
  // a refusal text longer than a text holds is cut
  ASSERT_TRUE(engine
                  .DefineFunction(
                      "loud", 1,
                      [](const long double*, int, long double*, char* refusal, size_t size, void*) {
                        std::memset(refusal, 'x', size);  // no zero byte at all
                        return 1;
                      },
                      nullptr)
                  .Ok());
  r = engine.Evaluate("loud 1");
  EXPECT_EQ(r.Code, kalk::Errors::HostRefused);
  EXPECT_EQ(r.ErrorText.Length, 255);
}

TEST(HostFunctions, ACallbackThatCallsItsOwnEngineGetsBusyAndChangesNothing) {
  struct Calls {
    kalk::Engine* Engine;
    int Evaluated, Set, Defined;
  };
  kalk::Engine engine;
  Calls calls{&engine, -1, -1, -1};
  ASSERT_TRUE(engine
                  .DefineFunction(
                      "again", 1,
                      [](const long double* a, int, long double* result, char*, size_t, void* context) {
                        Calls& c = *static_cast<Calls*>(context);
                        c.Evaluated = c.Engine->Evaluate("1+1").Code;
                        c.Set = c.Engine->SetVariable("x", 1).Code;
                        c.Defined = c.Engine->DefineFunction("other", 1, Doubled, nullptr).Code;
                        // another engine is free to use
                        kalk::Engine other;
                        *result = a[0] + other.Evaluate("1").Value;
                        return 0;
                      },
                      &calls)
                  .Ok());
  const kalk::Result r = engine.Evaluate("again(41)");
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.Value, 42.0L);
  EXPECT_EQ(calls.Evaluated, kalk::Errors::EngineBusy);
  EXPECT_EQ(calls.Set, kalk::Errors::EngineBusy);
  EXPECT_EQ(calls.Defined, kalk::Errors::EngineBusy);
  EXPECT_EQ(engine.GetVariable("x").Code, kalk::Errors::NoSuchVariable);
  EXPECT_EQ(engine.LookUpName("other").Kind, kalk::NameKind::None);
  // and the engine takes calls again
  EXPECT_EQ(engine.Evaluate("again(1)").Value, 2.0L);
}

TEST(HostFunctions, NamesFollowTheVariablesRulesAndHideTheStoresNames) {
  kalk::Engine engine;
  struct Row {
    const char* name;
    int arguments;
    kalk::HostFunction function;
    int code;
  };
  const Row rows[] = {
      {"sin", 1, Doubled, kalk::Errors::FunctionName},   {"2x", 1, Doubled, kalk::Errors::BadVariableName},
      {"ans", 1, Doubled, kalk::Errors::LastResultName}, {"f", 0, Doubled, kalk::Errors::BadArgument},
      {"f", 17, Doubled, kalk::Errors::BadArgument},     {"f", 1, nullptr, kalk::Errors::BadArgument},
      {"f", 16, Hypotenuse, kalk::Errors::None},
  };
  for (const Row& row : rows)
    EXPECT_EQ(engine.DefineFunction(row.name, row.arguments, row.function, nullptr).Code, row.code)
        << row.name;

  // a host function hides a constant and a variable of its name; no variable may take it after
  ASSERT_TRUE(engine.SetVariable("v", 5).Ok());
  ASSERT_TRUE(engine.DefineFunction("pi", 1, Doubled, nullptr).Ok());
  ASSERT_TRUE(engine.DefineFunction("V", 1, Doubled, nullptr).Ok());
  EXPECT_EQ(engine.Evaluate("pi(2)").Value, 4.0L);
  EXPECT_EQ(engine.Evaluate("v 3").Value, 6.0L);
  EXPECT_EQ(engine.LookUpName("Pi").Kind, kalk::NameKind::HostFunction);
  EXPECT_EQ(engine.SetVariable("pi", 1).Code, kalk::Errors::FunctionName);
  EXPECT_EQ(engine.Run("pi = 1").Code, kalk::Errors::FunctionName);
  // redefined with another count
  ASSERT_TRUE(engine.DefineFunction("pi", 2, Hypotenuse, nullptr).Ok());
  EXPECT_EQ(engine.Evaluate("pi(3,4)").Value, 5.0L);
  // undefined, the constant and the variable come back
  EXPECT_TRUE(engine.UndefineFunction("PI").Ok());
  EXPECT_TRUE(engine.UndefineFunction("v").Ok());
  EXPECT_EQ(engine.UndefineFunction("v").Code, kalk::Errors::UnknownName);
  EXPECT_EQ(BitsOf(engine.Evaluate("pi").Value), "4000:C90FDAA22168C235");
  EXPECT_EQ(engine.Evaluate("v").Value, 5.0L);
  // the default engine has none of them
  EXPECT_EQ(kalk::Evaluate("f(1)").Code, kalk::Errors::UnknownName);
}

int CHypotenuse(const long double* a, int count, long double* result, char* refusal, size_t size,
                void* context) {
  (void)context;
  if (count != 2) {
    std::snprintf(refusal, size, "dva argumenty");
    return 1;
  }
  *result = sqrtl(a[0] * a[0] + a[1] * a[1]);
  return 0;
}

TEST(HostFunctionsC, DefinedThroughTheCInterface) {
  kalk_engine* engine = kalk_engine_new();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(kalk_engine_define_function(engine, "hypot", 2, CHypotenuse, nullptr), 0);
  EXPECT_EQ(kalk_engine_define_function(engine, "cos", 1, CHypotenuse, nullptr), KALK_ERROR_FUNCTION_NAME);
  EXPECT_EQ(kalk_engine_define_function(engine, "g", 17, CHypotenuse, nullptr), KALK_ERROR_BAD_ARGUMENT);
  kalk_result r;
  EXPECT_EQ(kalk_engine_evaluate(engine, "hypot(5, 12)", &r), 0);
  EXPECT_EQ(r.value, 13.0L);
  EXPECT_EQ(kalk_engine_evaluate(engine, "hypot(5)", &r), KALK_ERROR_COMMA);
  int calls = 0;
  EXPECT_EQ(kalk_engine_define_function(engine, "safe", 1, NotNegative, &calls), 0);
  EXPECT_EQ(kalk_engine_evaluate(engine, "2*safe(-1)", &r), KALK_ERROR_HOST_REFUSED);
  EXPECT_EQ(r.position, 7);
  EXPECT_STREQ(r.text, "zaporny argument");
  EXPECT_STREQ(r.message, "Funkce hostitele odmitla argumenty");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(kalk_engine_undefine_function(engine, "hypot"), 0);
  EXPECT_EQ(kalk_engine_undefine_function(engine, "hypot"), KALK_ERROR_UNKNOWN_NAME);
  EXPECT_EQ(kalk_engine_evaluate(engine, "hypot(5, 12)", &r), KALK_ERROR_UNKNOWN_NAME);
  kalk_engine_free(engine);
}

}  // namespace
