// ExprEval: evaluates an expression text while reading it, on the state of one engine (its
// store, angle unit and random sequence), which the evaluation is handed and passes down the
// rules. Each evaluation keeps its text, reading position and error record to itself; every
// fault is recorded by SetError and unwinds through the rules, nothing is thrown. This header is
// what a front end needs: the error codes, the engine's state, the evaluation entry and its
// error record. What the built-in functions need to read their arguments (the rules, the
// Cursor, the function table) is in eval/grammar.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "kalk/kalk_errors.h"
#include "mathlib/angle_unit.h"
#include "runtime/real80.h"
#include "runtime/runtime.h"
#include "runtime/short_text.h"
#include "store/name_store.h"

namespace kalk::ExprEval {

// --- error codes: the engine's whole table, one row each in kalk/kalk_errors.h ---

inline constexpr uint8_t ErrNone = 0;  // no error
#define KALK_EVAL_CODE(code, name, cName, czech, english) inline constexpr uint8_t Err##name = code;
KALK_ERROR_LIST(KALK_EVAL_CODE)
#undef KALK_EVAL_CODE
// The last of the codes that the grammar, the operands and the built-ins record; beside them
// the evaluator raises ErrHostRefused, for a host function that refused its arguments (see
// HostFunction).
inline constexpr uint8_t LastErrorCode = ErrUnexpectedEnd;

// The longest text that Evaluate takes.
inline constexpr int MaxExprLength = 239;

// --- an engine's state, and the error record of an evaluation ---

// What the evaluations of one engine read and change. Trivially destructible and built at
// compile time, so that a thread's default engine is a plain thread-local value; the store's
// entries are released by its Stop. Used by one thread at a time.
// A function that the engine's host defines: called as the built-ins are, with its arguments'
// values; it returns 0 with *result set, or anything else to refuse them, with a zero-terminated
// text of at most refusalSize bytes in refusal (the error's text).
using HostCallback = int (*)(const Real80* arguments, int count, Real80* result, char* refusal,
                             size_t refusalSize, void* context);
inline constexpr int MaxHostArguments = 16;

struct HostFunction {
  BoundedText<40> Name;  // upper case
  int Arguments;         // 1 to MaxHostArguments
  HostCallback Callback;
  void* Context;
};

// The host's functions of an engine, on its store's heap; looked up by name after the built-ins
// and before the store's names.
struct HostFunctions {
  HostFunction* Items = nullptr;
  int Count = 0;
  int Capacity = 0;
};

// Values that an evaluation takes for names as if they were variables of the engine, hiding its
// own variables and constants of those names (a compiled program's parameters).
struct Parameters {
  const BoundedText<40>* Names;  // upper case
  const Real80* Values;
  int Count;
};

struct EngineState {
  NameStore::Store Store;
  uint8_t AngleMode = AngleUnit::Degrees;  // the unit of the trigonometric functions
  Runtime::RandomSequence Random;          // RANDOM's sequence
  HostFunctions Hosts;
  uint64_t HostChanges = 0;  // counts every definition and removal of a host function
  bool InHostCall = false;   // a host function is running: the engine takes no call until it returns
  const Parameters* Overlay = nullptr;  // during one evaluation of a compiled program's text

  // Changes whenever a name may have come to mean something else.
  uint64_t NamesGeneration() const { return Store.NameChanges + HostChanges; }
};

// The host function of that upper-case name, or nullptr.
const HostFunction* FindHostFunction(const EngineState& engine, std::string_view upperName);

struct ErrorRecord {
  uint8_t Code = ErrNone;  // 0, or the code of the recorded error
  uint16_t Pos = 0;        // the position recorded with the error
  ShortText Text;          // its text: a word, a number, or empty
  uint16_t Cursor = 0;     // where the reading stopped, after a success too (for the tests)
};

// --- the function names ---

// The index in the function table of the function whose name equals the upper-case token, or 0.
int FindFunction(std::string_view upperToken);

// --- the evaluation entry ---

// Evaluates text from position start (1 for the whole text; later to skip a prefix that the
// front end has read, so that positions count in the whole line). True with result set on
// success; false with error set: 3 for a text over MaxExprLength, 19 for text left unread, 4 for
// a result that is not finite. The engine's store and random sequence are read and changed as
// the text says; nothing else is kept between two evaluations.
bool Evaluate(EngineState& engine, std::string_view text, uint16_t start, Real80& result, ErrorRecord& error);

}  // namespace kalk::ExprEval
