// The evaluator's fast paths against its general rules, on arbitrary bytes. The input is a
// session of lines, as fuzz_evaluate reads them; each line is evaluated from position 1 and, where
// it holds a "=", from just after the first one, as kalk reads the right side of an assignment;
// each with the fast paths and with the general rules alone, on the engine as kalk starts it with
// a few variables. The two must agree in every field: the value's bits, or the error's code,
// position and text, and the Cursor where the reading stopped. The fuzz build's evaluator switches
// its fast paths at run time; they stay on for the other targets.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "builtins/startup.h"
#include "eval/expr_eval.h"
#include "eval/grammar_testing.h"
#include "fuzz/fuzz_check.h"
#include "runtime/real80.h"
#include "tests/kalk_lines.h"

namespace kalk {
namespace {

constexpr size_t MaxInput = 300;

// An outcome in the report of a failed check.
void PrintOutcome(const char* way, const ExprEval::Outcome& o) {
  std::fprintf(stderr, "%s: ", way);
  if (o.Ok) {
    char bits[22];
    Runtime::FormatReal80Bits(o.Value, bits);
    std::fprintf(stderr, "value %s", bits);
  } else {
    std::fprintf(stderr, "error %d at %d text \"%.*s\"", o.Record.Code, o.Record.Pos, o.Record.Text.Length,
                 o.Record.Text.Chars);
  }
  std::fprintf(stderr, ", Cursor %d\n", o.Record.Cursor);
}

void RequireSameBothWays(std::string_view line, uint16_t start) {
  const ExprEval::Outcome fast = ExprEval::EvaluateWithFastPaths(true, Startup::ThreadEngine(), line, start);
  const ExprEval::Outcome general =
      ExprEval::EvaluateWithFastPaths(false, Startup::ThreadEngine(), line, start);
  if (ExprEval::SameOutcome(fast, general)) return;
  std::fprintf(stderr, "from position %d\n", start);
  PrintOutcome("fast paths", fast);
  PrintOutcome("general rules", general);
  FuzzCheck::LastRecord = general.Record;
  FuzzCheck::Fail("the fast paths and the general rules differ", line);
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
