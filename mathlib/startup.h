// The engine's start-up, in its one fixed order.
#pragma once

namespace kalk::Engine {

// Starts the runtime, then AngleUnit, NameStore, NumText and ExprEval, in that order.
// A program calls it once, before anything else of the engine.
void Start();

}  // namespace kalk::Engine
