// Evaluates every line of standard input through ExprEval::Evaluate, from position 1 and again
// from position 3, and prints for each the whole outcome: the value's bits or the error's code,
// position and text (as hex), and the Cursor. Two builds that print the same for the same lines
// have evaluated them alike, the Cursor after an error included, which kalk's output does not
// show. Arguments are ignored, so bench/compare_builds.sh can run it in place of kalk.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "builtins/startup.h"
#include "eval/grammar.h"
#include "runtime/real80.h"

namespace {

void PrintOutcome(std::string_view line, uint16_t start) {
  using namespace kalk;
  Real80 value = 0;
  ExprEval::ErrorRecord error;
  const bool ok = ExprEval::Evaluate(Startup::ThreadEngine(), line, start, value, error);
  if (ok) {
    char bits[22];
    Runtime::FormatReal80Bits(value, bits);
    std::printf("%u ok %s cursor %u", start, bits, error.Cursor);
  } else {
    std::printf("%u error %u at %u cursor %u text ", start, error.Code, error.Pos, error.Cursor);
    for (int i = 0; i < error.Text.Length; ++i)
      std::printf("%02x", static_cast<unsigned char>(error.Text.Chars[i]));
  }
}

}  // namespace

int main() {
  kalk::Startup::Start();
  char* buffer = nullptr;
  size_t capacity = 0;
  ssize_t length;
  while ((length = getline(&buffer, &capacity, stdin)) >= 0) {
    std::string_view line(buffer, static_cast<size_t>(length));
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    PrintOutcome(line, 1);
    std::printf(" | ");
    PrintOutcome(line, 3);
    std::printf("\n");
  }
  std::free(buffer);
  return 0;
}
