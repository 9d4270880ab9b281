// The 36 built-in functions of expressions and their registration in the function table. They
// build above the evaluator, whose grammar they re-enter to read their arguments; the kernels
// beside them in this folder (math_kernel.h, angle_unit.h) are a leaf below it.
#pragma once

#include <cstdint>

#include "runtime/real80.h"

namespace kalk::ExprEval {

// A built-in function's value from its arguments' values, in the angle unit, as its handler
// computes it once it has read them; false where the handler records an error. A compiled
// program computes with these.
using BuiltinValue = bool (*)(const Real80* arguments, uint8_t unit, Real80& result);
// The value form of built-in function index; nullptr for RANDOM and outside the table.
BuiltinValue BuiltinValueOf(int index);
// How many arguments built-in function index reads: 1 or 2, 0 for RANDOM.
int BuiltinArguments(int index);

// The evaluator's start-up step: fills FunctionTable with the built-in functions, in
// catalogue order.
void ExprEvalInit();

// The name of built-in function index (1 to FunctionCount, in the table's order) as a
// zero-terminated literal; nullptr outside.
const char* BuiltinName(int index);

}  // namespace kalk::ExprEval
