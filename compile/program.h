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
#include <string_view>

#include "eval/expr_eval.h"
#include "runtime/real80.h"
#include "runtime/short_text.h"

namespace kalk::Compile {

inline constexpr int MaxParameters = 64;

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

class Program {
 public:
  // Reads text for the engine, with the parameters' names (upper case, each a valid variable
  // name, none twice; the caller checks them). False when no memory could be had for the steps.
  bool Build(ExprEval::EngineState& engine, std::string_view text, const BoundedText<40>* names, int count);
  // Releases the steps, on the engine's heap.
  void Release();
  // Runs the program with values for its parameters, in their order. The steps read the engine
  // it was compiled for and change nothing in it but the random sequence; the text is read
  // again on readAgainOn when one is given (a clone of the engine, as a batch's workers hold),
  // else on the engine itself. Compiles again first when the engine's names have changed.
  Outcome Run(const Real80* values, ExprEval::EngineState* readAgainOn = nullptr);
  // The steps alone: true with the value when they ran to a finite end; false, with the random
  // sequence as it was, when the text must be read again (ReadAgain) for the outcome.
  bool RunSteps(const Real80* values, Real80& result);
  // The outcome of reading the text again on the engine, with the parameters as variables.
  Outcome ReadAgain(ExprEval::EngineState& engine, const Real80* values);
  // Compiles again when the engine's names have changed since; for a batch, before its workers
  // start.
  void Refresh();
  // Whether the program draws random values (a batch then runs its rows in order, one thread).
  bool DrawsRandom() const { return Random; }

  int ParameterCount() const { return Count; }
  bool Compiled() const { return StepCount > 0; }

 private:
  ExprEval::EngineState* Engine = nullptr;
  ShortText Text;
  BoundedText<40> Names[MaxParameters];
  int Count = 0;
  uint64_t Generation = 0;
  Step* Steps = nullptr;
  int StepCount = 0;  // 0: the text is read again at every run
  int Capacity = 0;
  int Depth = 0;
  bool Random = false;
  bool TooLong = false;  // the text is longer than the evaluator takes: its error 3 at every run

  bool Compile();
};

}  // namespace kalk::Compile
