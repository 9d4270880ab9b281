// The built-in functions of expressions, the layer above the evaluator: one row for each, in the
// catalogue of builtins.cpp, with its name, its handler (which re-enters the grammar at the
// Cursor to read its arguments), the same computation on argument values for compiled
// programs, the count of its arguments and its help. Their registration in the function table
// is the evaluator's start-up step. The kernels they compute with (mathlib/) lie below the
// evaluator.
#pragma once

#include <cstdint>

#include "runtime/real80.h"

namespace kalk::ExprEval {

// The count of the built-in functions, the rows of the catalogue: 1 to BuiltinCount() index
// them, in the function table's order.
int BuiltinCount();

// The name of built-in function index as a zero-terminated literal, in capitals; nullptr outside
// the catalogue.
const char* BuiltinName(int index);
// How many arguments built-in function index reads: 1 or 2, 0 for RANDOM and outside.
int BuiltinArguments(int index);

// A built-in function's value from its arguments' values, in the angle unit, as its handler
// computes it once it has read them; false where the handler records an error. A compiled
// program computes with these.
using BuiltinValue = bool (*)(const Real80* arguments, uint8_t unit, Real80& result);
// The value form of built-in function index; nullptr for RANDOM and outside the catalogue.
BuiltinValue BuiltinValueOf(int index);

// --- help ---

// A text of the help in each of its languages.
struct HelpText {
  const char* Czech;
  const char* English;
};

// What a front end tells a user about a built-in function, with an example that the tests
// evaluate.
struct FunctionHelpRow {
  const HelpText* Group;     // the kind of function, shared by the functions of one group
  const char* Arguments;     // how it is called: "(x)", "(a, b)" or "" for none
  HelpText Description;      // what it computes
  HelpText Domain;           // units, the domain and the range of values
  uint8_t Codes[4];          // the error codes of its own checks (0 ends the list)
  const char* Example;       // a text that uses it
  const char* ExampleValue;  // the display form of the example's value
};

// The help of built-in function index; nullptr outside the catalogue.
const FunctionHelpRow* FunctionHelp(int index);

// --- registration ---

// The evaluator's start-up step: fills FunctionTable with the built-in functions, in the
// catalogue's order.
void ExprEvalInit();

}  // namespace kalk::ExprEval
