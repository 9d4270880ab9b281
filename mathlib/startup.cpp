#include "mathlib/startup.h"

#include <sched.h>

#include <atomic>
#include <cstdint>

#include "mathlib/angle_unit.h"
#include "mathlib/builtins.h"
#include "numtext/num_text.h"
#include "runtime/runtime.h"
#include "store/name_store.h"

namespace kalk::Engine {

namespace {

constinit thread_local bool Started = false;

// The function table is the process's, shared by every thread: filled by the first start, and
// only read after it. Threads that start meanwhile wait until it is filled. (Done with an
// atomic of our own rather than a local static, whose guard would bring the C++ runtime's
// exception machinery into every program.)
constexpr uint8_t TableEmpty = 0;
constexpr uint8_t TableFilling = 1;
constexpr uint8_t TableFilled = 2;
constinit std::atomic<uint8_t> TableState{TableEmpty};

}  // namespace

void FillFunctionTable() {
  if (TableState.load(std::memory_order_acquire) == TableFilled) return;
  uint8_t expected = TableEmpty;
  if (TableState.compare_exchange_strong(expected, TableFilling, std::memory_order_acq_rel)) {
    ExprEval::ExprEvalInit();
    TableState.store(TableFilled, std::memory_order_release);
    return;
  }
  while (TableState.load(std::memory_order_acquire) != TableFilled) sched_yield();
}

void Start() {
  Runtime::RuntimeStart();
  AngleUnit::AngleUnitInit();
  NameStore::NameStoreInit();
  NumText::NumTextInit();
  FillFunctionTable();
  Started = true;
}

bool StartThread() {
  // e = exp(1) is computed here, with the engine's control word whatever the host's is.
  Runtime::FpuGuard guard;
  AngleUnit::AngleUnitInit();
  Runtime::ResetRandom();  // each start of an engine draws the same sequence again
  Started = NameStore::NameStoreStartThread();
  NumText::NumTextInit();
  FillFunctionTable();
  return Started;
}

bool ThreadStarted() { return Started; }

void StopThread() {
  NameStore::NameStoreStopThread();
  Started = false;
}

}  // namespace kalk::Engine
