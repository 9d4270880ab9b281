// The evaluator's fast paths against its general rules, on arbitrary bytes. The input is a
// session of lines, as fuzz_evaluate reads them; each line is evaluated from position 1 and, where
// it holds a "=", from just after the first one, as kalk reads the right side of an assignment;
// each with the fast paths and with the general rules alone, on the engine as kalk starts it with
// a few variables. The two must agree in every field: the value's bits, or the error's code,
// position and text, and the Cursor where the reading stopped. The fuzz build's evaluator switches
// its fast paths at run time; they stay on for the other targets.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "builtins/startup.h"
#include "eval/expr_eval.h"
#include "eval/grammar_testing.h"
#include "fuzz/fuzz_check.h"
#include "tests/kalk_lines.h"

namespace kalk {
namespace {

constexpr size_t MaxInput = 300;

using FuzzCheck::Require;

struct Outcome {
  bool Ok;
  Real80 Value;
  ExprEval::ErrorRecord Record;
};

Outcome EvaluateWith(bool fastPaths, std::string_view line, uint16_t start) {
  ExprEval::FastPathsOn = fastPaths;
  ExprEval::EngineState& engine = Startup::ThreadEngine();
  engine.Random.Reset();  // RANDOM draws the same values both ways
  Outcome o{};
  o.Value = 0;
  o.Ok = ExprEval::Evaluate(engine, line, start, o.Value, o.Record);
  ExprEval::FastPathsOn = true;
  return o;
}

void RequireSameBothWays(std::string_view line, uint16_t start) {
  const Outcome fast = EvaluateWith(true, line, start);
  const Outcome general = EvaluateWith(false, line, start);
  FuzzCheck::LastRecord = general.Record;
  Require(fast.Ok == general.Ok, "a value one way, an error the other", line);
  Require(fast.Record.Cursor == general.Record.Cursor, "the Cursor differs", line);
  if (fast.Ok) {
    Require(std::memcmp(&fast.Value, &general.Value, 10) == 0, "the values' bits differ", line);
  } else {
    Require(fast.Record.Code == general.Record.Code, "the error codes differ", line);
    Require(fast.Record.Pos == general.Record.Pos, "the error positions differ", line);
    Require(fast.Record.Text == general.Record.Text, "the error texts differ", line);
  }
}

}  // namespace
}  // namespace kalk

using namespace kalk;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzCheck::StartLikeKalk();
  // names that the texts may read as variables, one longer than a function's name window
  FuzzCheck::DefaultStore().AddVariable("x", 2.5L);
  FuzzCheck::DefaultStore().AddVariable("long_variable_name", -3);
  FuzzCheck::DefaultStore().MessagePending = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MaxInput) return -1;
  for (const TestSupport::KalkLine& read :
       TestSupport::KalkLines(std::string_view(reinterpret_cast<const char*>(data), size))) {
    const std::string_view line = read.Text;
    RequireSameBothWays(line, 1);
    const size_t equals = line.find('=');
    if (equals != std::string_view::npos) RequireSameBothWays(line, static_cast<uint16_t>(equals + 2));
  }
  return 0;
}
