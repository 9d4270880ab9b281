// A scope that runs an engine with another angle unit, for the tests that evaluate on an engine
// (they link the start-up, which holds the calling thread's default engine).
#pragma once

#include <cstdint>

#include "builtins/startup.h"
#include "eval/expr_eval.h"

namespace kalk::TestSupport {

// Sets the engine's angle unit (the calling thread's default engine unless another is given)
// for the life of the scope and then puts back the unit it found, also when an assertion leaves
// the test body early.
class AngleModeScope {
 public:
  explicit AngleModeScope(uint8_t mode, ExprEval::EngineState& engine = Startup::ThreadEngine())
      : Engine(engine), Saved(engine.AngleMode) {
    Engine.AngleMode = mode;
  }
  ~AngleModeScope() { Engine.AngleMode = Saved; }
  AngleModeScope(const AngleModeScope&) = delete;
  AngleModeScope& operator=(const AngleModeScope&) = delete;

 private:
  ExprEval::EngineState& Engine;
  uint8_t Saved;
};

}  // namespace kalk::TestSupport
