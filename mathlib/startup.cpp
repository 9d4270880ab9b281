#include "mathlib/startup.h"

#include "mathlib/angle_unit.h"
#include "mathlib/builtins.h"
#include "numtext/num_text.h"
#include "runtime/runtime.h"
#include "store/name_store.h"

namespace kalk::Engine {

namespace {

constinit thread_local bool Started = false;

// The function table is the process's, shared by every thread: filled by the first start, and
// only read after it (the initialisation of a local static is safe between threads).
void FillFunctionTableOnce() {
  static const bool filled = (ExprEval::ExprEvalInit(), true);
  (void)filled;
}

}  // namespace

void Start() {
  Runtime::RuntimeStart();
  AngleUnit::AngleUnitInit();
  NameStore::NameStoreInit();
  NumText::NumTextInit();
  FillFunctionTableOnce();
  Started = true;
}

bool StartThread() {
  // e = exp(1) is computed here, with the engine's control word whatever the host's is.
  Runtime::FpuGuard guard;
  AngleUnit::AngleUnitInit();
  Runtime::ResetRandom();  // each start of an engine draws the same sequence again
  Started = NameStore::NameStoreStartThread();
  NumText::NumTextInit();
  FillFunctionTableOnce();
  return Started;
}

bool ThreadStarted() { return Started; }

void StopThread() {
  NameStore::NameStoreStopThread();
  Started = false;
}

}  // namespace kalk::Engine
