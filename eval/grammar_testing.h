// Entry points of the evaluator that its tests alone use: each rule of the grammar and each
// reader of the operands on its own, from the Cursor, and the word delimiters. Nothing of the
// engine calls them; the built-in functions read through eval/grammar.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "eval/expr_eval.h"
#include "eval/grammar.h"
#include "runtime/real80.h"

namespace kalk::ExprEval {

// Each reads its level at the Cursor into result and leaves the Cursor after what it has read,
// as the rule of that name does inside a whole evaluation.
struct Testing {
  static void ReadSum(Evaluation& ev, Real80& result);      // sum = product { ("+" | "-") product }
  static void ReadProduct(Evaluation& ev, Real80& result);  // product = power { op power | postfix-group }
  static void ReadPower(Evaluation& ev, Real80& result);    // power = signed [ "^" power ]
  static void ReadSigned(Evaluation& ev, Real80& result);   // signed = [ "+" | "-" ] postfix
  static void ReadPostfix(Evaluation& ev, Real80& result);  // postfix = group { "!" }
  static void ReadGroup(Evaluation& ev, Real80& result);    // group = "(" sum ")" | primary
  static void ReadPrimary(Evaluation& ev, Real80& result);  // primary = number | name
  // The argument of a one-argument function (Evaluation::ArgumentValue).
  static void ReadArgument(Evaluation& ev, Real80& result);
  // A name: a function call, a variable or a constant (Evaluation::NameValue).
  static void ReadName(Evaluation& ev, Real80& result);
};

// WordDelimiters: blank ! % ( ) * + , - / ; = \ ^. NoChar is none of them.
bool IsWordDelimiter(int c);

#if defined(KALK_FAST_PATHS_SWITCH)
// Whether the evaluator takes its fast paths; set by default. Only in the evaluator built for
// the differential tests, whose fast paths read it at every turn.
extern bool FastPathsOn;

// What Evaluate gave: the value, or the error record, and the Cursor in the record either way.
struct Outcome {
  bool Ok;
  Real80 Value;
  ErrorRecord Record;
};

// Evaluate with the fast paths or with the general rules alone, on engine with its random
// sequence from the start, so that RANDOM draws the same values both ways.
inline Outcome EvaluateWithFastPaths(bool fastPaths, EngineState& engine, std::string_view text,
                                     uint16_t start) {
  FastPathsOn = fastPaths;
  engine.Random.Reset();
  Outcome o{};
  o.Value = 0;
  o.Ok = Evaluate(engine, text, start, o.Value, o.Record);
  FastPathsOn = true;
  return o;
}

// Whether two outcomes agree in every field: the value's bits, or the error's code, position and
// text, and the Cursor where the reading stopped.
inline bool SameOutcome(const Outcome& a, const Outcome& b) {
  return a.Ok == b.Ok && a.Record.Cursor == b.Record.Cursor &&
         (a.Ok ? std::memcmp(&a.Value, &b.Value, 10) == 0
               : a.Record.Code == b.Record.Code && a.Record.Pos == b.Record.Pos &&
                     a.Record.Text == b.Record.Text);
}
#endif

}  // namespace kalk::ExprEval
