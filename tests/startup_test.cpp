// The engine's start-up: the program's, which fills the calling thread's default engine and
// chains the exit handler that releases its store, and a library thread's, whose store goes
// with the thread.
#include "builtins/startup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "mathlib/angle_unit.h"
#include "runtime/runtime.h"
#include "store/name_store.h"
#include "tests/counting_heap.h"

namespace kalk {
namespace {

using NameStore::Store;

Store& DefaultStore() { return Startup::ThreadEngine().Store; }

// The stored names of the constants, in list order.
std::string ConstantNames(const Store& names) {
  std::string text;
  for (int32_t i = 1; i <= names.ConstantCount(); ++i) {
    if (i > 1) text += ',';
    text += names.ConstantName(i).View();
  }
  return text;
}

const char* const PredefinedNames =
    "ANS,E,PI,_MP,_F,_A0,_C,_H,_GK,_E,_ME,_U,_NA,_K,_G,_R,_E0,_U0,_UB,_HK,_MN,_R8,_O,"
    "ZETTA,EXA,PETA,TERA,GIGA,MEGA,KILO,HECTA,DECA,DECI,CENTI,MILI,MICRO,NANO,PIKO,FEMTO,ATTO,ZEPTO,YOKTO";

int HandlerRuns = 0;
int32_t CountsSeenByHandler = -1;
int64_t BlocksSeenByHandler = -1;
const TestSupport::CountingHeap* HandlerMemory = nullptr;
void EarlierHandler() {
  ++HandlerRuns;
  CountsSeenByHandler = DefaultStore().ConstantCount() + DefaultStore().VariableCount();
  BlocksSeenByHandler = HandlerMemory->LiveBlocks();
}

// Runs the start-up with a known slot, on the default store with a counting heap, and always
// unwinds the chain again and gives the store the C library's heap back, so that no test leaves
// the start-up's handler (or a stale one) in the slot, or the store on a heap that is gone.
class LifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SavedSlot = Runtime::ExitSlot;
    Runtime::ExitSlot = nullptr;
    Startup::StopThread();
    DefaultStore().Memory = Memory.Heap();  // the store is empty: it may change heaps
    HandlerMemory = &Memory;
  }
  void TearDown() override {
    Memory.ScheduleFailure(0);
    Runtime::RunExitSequence();  // the start-up's handler, where a test left it in the slot
    EXPECT_EQ(DefaultStore().ConstantCount(), 0);
    EXPECT_EQ(DefaultStore().VariableCount(), 0);
    EXPECT_EQ(Memory.LiveBlocks(), 0);
    EXPECT_EQ(Memory.BadReleases(), 0);
    Startup::StopThread();
    DefaultStore().Memory = NameStore::SystemHeap;
    Runtime::ExitSlot = SavedSlot;
  }
  TestSupport::CountingHeap Memory;
  Runtime::ExitHandler SavedSlot = nullptr;
};

TEST_F(LifetimeTest, StartUpFillsTheThreadsEngineAndChainsTheExitHandler) {
  DefaultStore().StoreStatus = 0xEE;
  Startup::Start();
  EXPECT_NE(Runtime::ExitSlot, nullptr);
  EXPECT_TRUE(Startup::ThreadStarted());
  EXPECT_EQ(ConstantNames(DefaultStore()), PredefinedNames);
  EXPECT_EQ(DefaultStore().VariableCount(), 0);
  EXPECT_EQ(DefaultStore().StoreStatus, NameStore::StatusOk);
  EXPECT_FALSE(DefaultStore().MessagePending);
  EXPECT_EQ(DefaultStore().StoreMessage.Length, 0);
  EXPECT_EQ(Memory.LiveBlocks(), 42) << "the entries come from the store's heap";
  // degrees from the start, for an engine of its own as for the thread's
  EXPECT_EQ(Startup::ThreadEngine().AngleMode, AngleUnit::Degrees);
  EXPECT_EQ(ExprEval::EngineState().AngleMode, AngleUnit::Degrees);
}

TEST_F(LifetimeTest, ExitHandlerReleasesEverythingThenTheEarlierHandlerRuns) {
  HandlerRuns = 0;
  Runtime::ExitSlot = EarlierHandler;
  Startup::Start();
  DefaultStore().AddVariable("x", 1);
  DefaultStore().AddVariable("y", 2);
  EXPECT_GT(Memory.LiveBlocks(), 0);
  Runtime::RunExitSequence();
  EXPECT_EQ(HandlerRuns, 1);
  EXPECT_EQ(CountsSeenByHandler, 0);
  EXPECT_EQ(BlocksSeenByHandler, 0);
  EXPECT_EQ(Runtime::ExitSlot, nullptr);
  EXPECT_EQ(ConstantNames(DefaultStore()), "");
  EXPECT_EQ(DefaultStore().VariableCount(), 0);
  EXPECT_EQ(DefaultStore().StoreMessage.View(), "Zrusena konstanta YOKTO");
}

// Fills the store far past the first table of each index, with twins, as a long session would.
void GrowBothIndexes(Store& names) {
  for (int i = 0; i < 3000; ++i) names.AddVariable(ShortText("v" + std::to_string(i % 2500)), i);
  for (int i = 0; i < 300; ++i) names.AddConstant(ShortText("c" + std::to_string(i % 250)), "", i);
  names.AddConstant("ans", "", 1);
}

TEST_F(LifetimeTest, GrownIndexesGoWithTheStoreAndTheLastResultFollowsStartUp) {
  EXPECT_FALSE(DefaultStore().SetLastResult(1));
  EXPECT_EQ(DefaultStore().StoreStatus, NameStore::StatusNotFound);
  Startup::Start();
  GrowBothIndexes(DefaultStore());
  ASSERT_TRUE(DefaultStore().SetLastResult(0.5L));  // the predefined ANS, first of the list
  EXPECT_EQ(DefaultStore().ConstantList.First->Value, 0.5L);
  EXPECT_EQ(DefaultStore().ConstantList.Last->Value, 1);
  Runtime::RunExitSequence();
  EXPECT_EQ(Memory.LiveBlocks(), 0);
  EXPECT_FALSE(DefaultStore().SetLastResult(1));

  // A library's thread: its store and indexes are released by a stop, and by the thread's end.
  TestSupport::CountingHeap threadMemory;
  int64_t blocksAfterStop = -1;
  int64_t blocksBeforeTheEnd = -1;
  bool lastResultAfterRestart = false;
  std::thread worker([&] {
    DefaultStore().Memory = threadMemory.Heap();
    Startup::StartThread();
    GrowBothIndexes(DefaultStore());
    Startup::StopThread();
    blocksAfterStop = threadMemory.LiveBlocks();
    Startup::StartThread();
    lastResultAfterRestart = DefaultStore().SetLastResult(2) && DefaultStore().ConstantList.First->Value == 2;
    GrowBothIndexes(DefaultStore());  // left for the thread's end
    blocksBeforeTheEnd = threadMemory.LiveBlocks();
  });
  worker.join();
  EXPECT_EQ(blocksAfterStop, 0);
  EXPECT_TRUE(lastResultAfterRestart);
  EXPECT_GT(blocksBeforeTheEnd, 3000);
  EXPECT_EQ(threadMemory.LiveBlocks(), 0) << "the thread's end released its store";
  EXPECT_EQ(threadMemory.BadReleases(), 0);
}

// The program's start-up goes on when memory runs out: each constant that gets no memory is
// missing from the list, the others are there in order, and the end of start-up leaves the store
// quiet; the exit handler then releases what got in.
TEST_F(LifetimeTest, StartUpSurvivesEachAllocationFailingInTurn) {
  const std::string all = PredefinedNames;
  std::vector<std::string> rows;
  for (size_t start = 0, comma; start <= all.size(); start = comma + 1) {
    comma = all.find(',', start);
    if (comma == std::string::npos) comma = all.size();
    rows.push_back(all.substr(start, comma - start));
  }
  ASSERT_EQ(rows.size(), 42u);

  for (const TestSupport::HeapFault& fault : TestSupport::StartUpFaults()) {
    SCOPED_TRACE(testing::Message() << "allocation " << fault.Nth << " and " << fault.Count - 1 << " after");
    std::string expected;
    for (int64_t row = 1; row <= 42; ++row) {
      if (row >= fault.Nth && row < fault.Nth + fault.Count) continue;
      if (!expected.empty()) expected += ',';
      expected += rows[row - 1];
    }
    Memory.ScheduleFailure(fault.Nth, fault.Count);
    Startup::Start();
    Memory.ScheduleFailure(0);
    EXPECT_EQ(ConstantNames(DefaultStore()), expected);
    EXPECT_EQ(DefaultStore().StoreStatus, NameStore::StatusOk);  // the end of start-up wipes the refusals
    EXPECT_FALSE(DefaultStore().MessagePending);
    Runtime::RunExitSequence();
    EXPECT_EQ(Runtime::ExitSlot, nullptr);
    EXPECT_EQ(Memory.LiveBlocks(), 0);
  }
}

}  // namespace
}  // namespace kalk
