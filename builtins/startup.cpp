#include "builtins/startup.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>

#include "builtins/builtins.h"
#include "runtime/runtime.h"
#include "store/name_store.h"

namespace kalk::Startup {

namespace {

constinit thread_local ExprEval::EngineState DefaultEngine;
constinit thread_local bool Started = false;

// The function table is the process's, shared by every thread: filled by the first start, and
// only read after it. Threads that start meanwhile wait until it is filled. (Done with an
// atomic of our own rather than a local static, whose guard would bring the C++ runtime's
// exception machinery into every program.)
constexpr uint8_t TableEmpty = 0;
constexpr uint8_t TableFilling = 1;
constexpr uint8_t TableFilled = 2;
constinit std::atomic<uint8_t> TableState{TableEmpty};

// --- the release of a thread's store at its end ---

// Whether the calling thread's store is to be released when the thread ends.
constinit thread_local bool ReleaseArmed = false;

// The release at a thread's end hangs on a key of the threads library, whose value the thread
// sets when its store starts: setting it takes no memory for the first keys of a process and
// fails with a code otherwise, where the C library's registration for thread-local destructors
// ends the whole process when it finds no memory. The key is the process's, made by the first
// start; a start that cannot make it (the process has used up its keys) tries again next time.
constexpr uint8_t KeyMissing = 0;
constexpr uint8_t KeyMaking = 1;
constexpr uint8_t KeyReady = 2;
constinit std::atomic<uint8_t> KeyState{KeyMissing};
constinit pthread_key_t ReleaseKey = 0;

// Runs at the end of a thread whose value of the key is set, after the thread's own
// thread-local destructors. A destructor of another key that uses the engine after this has run
// starts the store anew and sets the key again, and the threads library then calls this again.
void ReleaseAtThreadEnd(void*) {
  ReleaseArmed = false;
  StopThread();
}

bool ReleaseKeyMade() {
  for (;;) {
    uint8_t state = KeyState.load(std::memory_order_acquire);
    if (state == KeyReady) return true;
    if (state == KeyMissing &&
        KeyState.compare_exchange_strong(state, KeyMaking, std::memory_order_acq_rel)) {
      const bool made = pthread_key_create(&ReleaseKey, ReleaseAtThreadEnd) == 0;
      KeyState.store(made ? KeyReady : KeyMissing, std::memory_order_release);
      return made;
    }
    sched_yield();
  }
}

// Arranges the release of the calling thread's store at the thread's end, once per thread;
// false when it cannot be arranged, and the store must then not start: nothing would release it.
// The main thread's store is not released by the program's exit (the process takes it along),
// only by StopThread.
bool ArmReleaseAtThreadEnd() {
  if (ReleaseArmed) return true;
  // any value but null makes the threads library call the release
  ReleaseArmed = ReleaseKeyMade() && pthread_setspecific(ReleaseKey, &ReleaseArmed) == 0;
  return ReleaseArmed;
}

// --- the program's store at its exit ---

// The exit handler that was installed when Start ran (possibly none).
Runtime::ExitHandler PreviousExitHandler = nullptr;

void ReleaseAtExit() {
  Runtime::ExitSlot = PreviousExitHandler;  // so that it runs next
  DefaultEngine.Store.Stop();
}

}  // namespace

ExprEval::EngineState& ThreadEngine() { return DefaultEngine; }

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
  PreviousExitHandler = Runtime::ExitSlot;
  Runtime::ExitSlot = ReleaseAtExit;
  DefaultEngine.Store.StartAsFarAsMemoryGoes();
  FillFunctionTable();
  Started = true;
}

bool StartThread() {
  // e = exp(1) is computed here, with the engine's control word whatever the host's is.
  Runtime::FpuGuard guard;
  DefaultEngine.Random.Reset();  // each start of an engine draws the same sequence again
  Started = ArmReleaseAtThreadEnd() && DefaultEngine.Store.Start();
  if (!Started) DefaultEngine.Store.StoreStatus = NameStore::StatusNoMemory;
  FillFunctionTable();
  return Started;
}

bool ThreadStarted() { return Started; }

void StopThread() {
  DefaultEngine.Store.Stop();
  Started = false;
}

}  // namespace kalk::Startup
