#include "mathlib/startup.h"

#include "mathlib/angle_unit.h"
#include "mathlib/builtins.h"
#include "numtext/num_text.h"
#include "runtime/runtime.h"
#include "store/name_store.h"

namespace kalk::Engine {

void Start() {
  Runtime::RuntimeStart();
  AngleUnit::AngleUnitInit();
  NameStore::NameStoreInit();
  NumText::NumTextInit();
  ExprEval::ExprEvalInit();
}

}  // namespace kalk::Engine
