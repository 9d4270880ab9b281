// Engines as objects, as a host uses them through <kalk/kalk.h> and <kalk/kalk_c.h>: each keeps
// its own variables, ANS, random sequence and angle unit; it moves, clones and changes threads
// with its state; the calculator's line runs on it.
#include <gtest/gtest.h>
#include <kalk/kalk.h>
#include <kalk/kalk_c.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
  EXPECT_EQ(copy.AngleUnit(), kalk::AngleUnits::Radians);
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
  EXPECT_EQ(engine.AngleUnit(), kalk::AngleUnits::Degrees);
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

}  // namespace
