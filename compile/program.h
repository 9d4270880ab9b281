// Compiled programs: a text read once, with names resolved once, run many times with new values
// of its parameters, giving exactly what the evaluation of the text gives with those values in
// those variables.
//
// A program is a list of steps for the texts whose every step the compiler knows the evaluator
// to take the same way whatever the values: numbers, names, the operators, brackets and the
// built-in functions. The steps compute with the very operations of the evaluator, in its
// order, so every rounding is the same. Where the evaluator would look at a value to raise an
// error (a zero divisor, a domain, a factorial of a negative number, a result that is not
// finite at the end), the step only looks: on any such value the run reads the text again
// through the evaluator, with the parameters as variables, and gives its outcome, error code,
// position and text included. Texts outside what the compiler knows are read again at every
// run. A program also reads the text again when the engine's names have changed since it was
// compiled, so that it never answers for an old meaning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "eval/expr_eval.h"
#include "runtime/real80.h"
#include "runtime/short_text.h"

namespace kalk::Compile {

inline constexpr int MaxParameters = 64;

// The names of a program's parameters, room for the most there may be; only those in use are
// ever written (a program is made far more often than it has many parameters).
struct ParameterNames {
  union {
    BoundedText<40> At[MaxParameters];
  };
  ParameterNames() {}
  void Set(int index, std::string_view name) { new (&At[index]) BoundedText<40>(name); }
};

enum class Op : uint8_t {
  Number,      // push Value
  Parameter,   // push the value of parameter Index
  Variable,    // push the value of the variable entry Entry
  Constant,    // push the value of the constant entry Entry (ANS changes)
  Negate,      // -x
  Add,         // a + b
  Subtract,    // a - b
  Multiply,    // a * b
  Divide,      // a / b; b = 0 is an error
  Quotient,    // a % b; a whole part 0 of b is an error
  Remainder,   // a \ b; the same
  PowerWhole,  // x ^ Index, the exponent written as a whole number; 0 to a negative one is an error
  Power,       // a ^ b; 0 to a negative power, a negative base to one not whole are errors
  Factorials,  // Index "!" marks; a negative value is an error
  Call,        // the built-in function Index on its arguments' values
  Random,      // the engine's next random value
};

// Where a value comes from: the stack, or the step itself (a binary operator's right operand
// that is a number or a name, folded into it when the program is compiled).
enum class From : uint8_t { Stack, Number, Parameter, Variable, Constant };

// Where the value that a step pushes comes from (Stack for a step that pushes none): what a
// binary operator's operand becomes when that step is folded into it.
inline From OperandOf(Op kind) {
  switch (kind) {
    case Op::Number:
      return From::Number;
    case Op::Parameter:
      return From::Parameter;
    case Op::Variable:
      return From::Variable;
    case Op::Constant:
      return From::Constant;
    default:
      return From::Stack;
  }
}

struct Step {
  Op Kind;
  From Operand;   // a binary operator's right operand; Number to Constant for the pushes too
  int32_t Index;  // a parameter's index, a whole exponent, a count of marks, a function's index
  Real80 Value;
  const void* Entry;  // a variable's or constant's entry; a function's value form
};

// What a run gives: the value, or the error record of the evaluation.
struct Outcome {
  bool Ok = false;
  Real80 Value = 0;
  ExprEval::ErrorRecord Error;
};

// A step that the steps' interpreter and the machine code alike run out of line: a whole power,
// factorials, a built-in function, "%", "\" and "^" (the machine code squares in line). Its
// values at values (one, or two with the left one first); its result is written over the first.
// False where the evaluator would raise an error, which the text read again then gives.
bool RunOutOfLine(const Step& step, Real80* values, uint8_t unit);

// A run of the machine code on one row of values (Real80 or double, side by side): 1 with the
// finite value in *result, 0 when the text must be read again (nothing written then).
using NativeRun = int (*)(const void* values, Real80* result, ExprEval::EngineState* engine);

// A batch for the machine code: Rows rows from the one at Offset bytes into each column (the next
// RowBytes further on), each value written to Values (Real80 or double, side by side) with code
// 0 in Codes, or code -1 and nothing written for a row whose text must be read again (or whose
// value is beyond double's range: it is run again to tell).
struct NativeBatch {
  const void* const* Columns;
  size_t Offset;
  size_t RowBytes;
  size_t Rows;
  void* Values;
  int* Codes;
  ExprEval::EngineState* Engine;
};
using NativeRunMany = void (*)(const NativeBatch* batch);

// The machine code of a program's steps (compile/native.cpp): the x87 instructions that the
// steps' own operations compile to, with the values in the unit's registers instead of memory.
// Each operation is the instruction that the interpreter executes for it, on the same two values
// in the same order, so every value is the same to the last bit; the other steps are called out
// of line through RunOutOfLine, as the interpreter runs them. Where the interpreter gives up,
// the code gives up. x86-64, System V calling convention; it runs under the engine's x87 control
// word, which its caller has loaded. A double is taken in exactly and given back rounded once,
// by the unit's own loads and stores.
class NativeCode {
 public:
  // Writes the code for the steps, which must stay where they are while it lives. False, with
  // no code, for steps it does not take (RANDOM, more values at once than the x87 unit holds)
  // or when the system gives no runnable pages.
  bool Build(const Step* steps, int count);
  void Release();
  // nullptr while there is no code
  NativeRun Row() const { return Rows[0]; }
  NativeRun RowOfDoubles() const { return Rows[1]; }
  NativeRunMany Many() const { return Batches[0]; }
  NativeRunMany ManyDoubles() const { return Batches[1]; }

 private:
  void* Pages = nullptr;
  size_t Size = 0;
  NativeRun Rows[2] = {};
  NativeRunMany Batches[2] = {};
};

// When a program gets its machine code: after a few runs (a program run once or twice never
// pays for it), at its first run, or never (the steps' interpreter alone). For the tests, which
// run both ways; Later is the library's own.
enum class NativeUse : uint8_t { Later, First, Never };
void UseNativeCode(NativeUse use);

class Program {
 public:
  // Reads text for the engine, with the parameters' names (upper case, each a valid variable
  // name, none twice; the caller checks them). False when no memory could be had for the steps.
  bool Build(ExprEval::EngineState& engine, std::string_view text, const BoundedText<40>* names, int count);
  // Releases the steps, on the engine's heap.
  void Release();
  // A run with values for the parameters, in their order: the steps (or their machine code)
  // alone, after compiling again if the engine's names have changed. They read the engine the
  // program was compiled for and change nothing in it but the random sequence. True with the
  // value when they ran to a finite end; false, with nothing written and the random sequence as
  // it was, when the text must be read again (ReadAgain) for the outcome.
  bool RunFast(const Real80* values, Real80& result) {
    if (Code.Row() != nullptr && Engine->NamesGeneration() == Generation)
      return Code.Row()(values, &result, Engine) != 0;
    return RunFastFirst(values, result);
  }
  bool RunFast(const double* values, Real80& result) {
    if (Code.Row() != nullptr && Engine->NamesGeneration() == Generation)
      return Code.RowOfDoubles()(values, &result, Engine) != 0;
    return RunFastFirst(values, result);
  }
  // The steps alone: true with the value when they ran to a finite end; false, with the random
  // sequence as it was, when the text must be read again (ReadAgain) for the outcome.
  bool RunSteps(const Real80* values, Real80& result);
  // The machine code, made first if it is due; nullptr while there is none (the steps'
  // interpreter runs then). A batch asks before its workers start.
  const NativeCode* Native(bool batch);
  // The outcome of reading the text again on the engine, with the parameters as variables.
  Outcome ReadAgain(ExprEval::EngineState& engine, const Real80* values);
  // Compiles again when the engine's names have changed since; for a batch, before its workers
  // start.
  void Refresh();
  // Whether the program draws random values (a batch then runs its rows in order, one thread).
  bool DrawsRandom() const { return Random; }

  // Whether every run gives the one value (a text of numbers alone, folded when compiled).
  bool Constant(Real80& value) const {
    if (StepCount != 1 || Steps[0].Kind != Op::Number || !Runtime::IsFinite(Steps[0].Value)) return false;
    value = Steps[0].Value;
    return true;
  }
  int ParameterCount() const { return Count; }
  bool Compiled() const { return StepCount > 0; }

 private:
  ExprEval::EngineState* Engine = nullptr;
  ShortText Text;
  ParameterNames Names;
  int Count = 0;
  uint64_t Generation = 0;
  static constexpr int InlineSteps = 12;
  Step Inline[InlineSteps];  // the steps of a short program
  Step* Steps = nullptr;     // Inline, or a block of the engine's heap
  int StepCount = 0;         // 0: the text is read again at every run
  int Capacity = 0;
  bool Random = false;
  bool TooLong = false;  // the text is longer than the evaluator takes: its error 3 at every run
  NativeCode Code;
  uint32_t Runs = 0;       // runs since the steps were written, up to when code is due
  bool CodeTried = false;  // code was made, or could not be, for these steps

  bool Compile();
  void ReleaseSteps();
  // RunFast where the code is not made yet, or the names have changed.
  bool RunFastFirst(const Real80* values, Real80& result);
  bool RunFastFirst(const double* values, Real80& result);
};

}  // namespace kalk::Compile
