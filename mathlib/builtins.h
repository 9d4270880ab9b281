// The 36 built-in functions of expressions and their registration in the function table. They
// build above the evaluator, whose grammar they re-enter to read their arguments; the kernels
// beside them in this folder (math_kernel.h, angle_unit.h) are a leaf below it.
#pragma once

namespace kalk::ExprEval {

// The evaluator's start-up step: fills FunctionTable with the built-in functions, in
// catalogue order.
void ExprEvalInit();

// The name of built-in function index (1 to FunctionCount, in the table's order) as a
// zero-terminated literal; nullptr outside.
const char* BuiltinName(int index);

}  // namespace kalk::ExprEval
