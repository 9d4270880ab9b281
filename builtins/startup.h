// The engine's start-up, in its one fixed order: for a program of its own, or for each thread
// of a library's host; and the calling thread's default engine.
#pragma once

#include "eval/expr_eval.h"

namespace kalk::Startup {

// The calling thread's default engine: the one that the library's calls without an engine of
// their own, and the programs built on the engine, compute on. A plain thread-local value; its
// store is filled by StartThread (or Start) and released by StopThread or the thread's end.
ExprEval::EngineState& ThreadEngine();

// The start-up of a program built on the engine (the listing program): the runtime's start-up
// (x87 control word, fully buffered standard output, the exit sequence at the program's end),
// then the calling thread's engine with its 42 constants and the function table, in that order.
// Called once, before anything else of the engine; the store is released by its exit
// handler.
void Start();

// The start-up of the calling thread's default engine, for a library's host: the random
// sequence from its start, the store with its 42 constants, and the function table (filled
// once for the process). It touches none of the host's streams, buffering, signals or
// exit handlers, and leaves the x87 control word as it found it. False, with an empty store, when
// memory ran out. The store is released when the thread ends (the main thread's goes with the
// process), or by StopThread.
bool StartThread();
// Whether the calling thread's default engine has been started (and not stopped since).
bool ThreadStarted();
// Releases the calling thread's default store; StartThread may start it again.
void StopThread();

// Fills the process's function table when no thread has yet, and returns once it is filled; any
// thread may call it at any time, before or without a store of its own. Every reading of the
// table by name goes after it.
void FillFunctionTable();

}  // namespace kalk::Startup
