// The 36 built-in functions of expressions and their registration in the function table.
#pragma once

namespace kalk::ExprEval {

// The evaluator's start-up step: fills FunctionTable with the built-in functions, in
// catalogue order.
void ExprEvalInit();

}  // namespace kalk::ExprEval
