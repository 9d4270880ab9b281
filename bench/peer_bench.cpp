// The engine side by side with its peers, in one run: one-shot evaluation against muparser,
// the display form against snprintf and std::to_chars, literal reading against strtold and
// std::from_chars, and the heap blocks one evaluation asks for. Every pair is checked to give
// the same values before anything is timed; the closing tables give the ratios.
#include <benchmark/benchmark.h>
#include <kalk/kalk.h>
#include <muParser.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_texts.h"
#include "bench/heap_count.h"
#include "bench/least_time.h"
#include "bench/timing.h"
#include "builtins/startup.h"
#include "eval/expr_eval.h"
#include "numtext/num_text.h"
#include "runtime/real80.h"

namespace kalk {
namespace {

// --- the inputs ---

// One text in our language and the same computation in muparser's: degrees become radian
// literals, "~" exponents e-notation, glued names products, factorials written out, LOG(a,b)
// ln(b)/ln(a), POWER(a,b) a^b, and a unary minus under "^" gets its brackets. An arithmetic
// text holds numbers and operators only: no name and no function.
using BenchTexts::EvalCase;
using BenchTexts::EvalCases;
constexpr int EvalCaseCount = static_cast<int>(sizeof EvalCases / sizeof EvalCases[0]);

using Timing::RandomBits;

// Random significant digits, count of them, as text.
std::string RandomDigits(uint64_t& state, int count) {
  std::string digits;
  digits += static_cast<char>('1' + RandomBits(state) % 9);
  while (static_cast<int>(digits.size()) < count) digits += static_cast<char>('0' + RandomBits(state) % 10);
  return digits;
}

// A value with 19 random digits and a decimal exponent in [lowExp, highExp].
Real80 RandomValue(uint64_t& state, int lowExp, int highExp) {
  std::string digits = RandomDigits(state, 19);
  int exponent = lowExp + static_cast<int>(RandomBits(state) % static_cast<uint64_t>(highExp - lowExp + 1));
  std::string text = digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exponent);
  return std::strtold(text.c_str(), nullptr);
}

constexpr int ValueSetSize = 64;  // a power of two: the loops cycle through it with a mask
// As many different literals to read, so that no reader is timed on a set that its branch
// predictor has learnt by heart.
constexpr int ReadingSetSize = 4096;

struct DisplayClass {
  const char* Label;
  std::vector<Real80> Values;
};

std::vector<DisplayClass> MakeDisplayClasses() {
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  std::vector<DisplayClass> classes = {{"typical (1e-3..1e6)", {}},
                                       {"scientific (1e-35..1e30)", {}},
                                       {"wide (1e-4000..1e4000)", {}},
                                       {"short (0.5, 1000, ...)", {}}};
  for (int i = 0; i < ValueSetSize; ++i) {
    classes[0].Values.push_back(RandomValue(state, -3, 6));
    // Outside the fixed range on both sides.
    classes[1].Values.push_back(i % 2 == 0 ? RandomValue(state, -35, -11) : RandomValue(state, 10, 30));
    classes[2].Values.push_back(RandomValue(state, -4000, 4000));
  }
  const Real80 shortValues[16] = {0.5L,   1000, 3,  0.25L, 42, 100,  1,   2.5L,
                                  0.125L, 7,    10, 0.75L, 64, 1.5L, 360, 0.1L};
  for (int i = 0; i < ValueSetSize; ++i)
    classes[3].Values.push_back((i / 16 % 2 == 0 ? 1 : -1) * shortValues[i % 16]);
  return classes;
}

// Decimals of 15 to 20 significant digits, with the point anywhere and some leading zeros.
std::vector<std::string> MakeReadingTexts() {
  uint64_t state = 0xD1B54A32D192ED03ULL;
  std::vector<std::string> texts;
  for (int i = 0; i < ReadingSetSize; ++i) {
    int count = 15 + i % 6;
    std::string digits = RandomDigits(state, count);
    if (i % 8 == 7) {
      texts.push_back("0.000" + digits);
    } else {
      size_t point = 1 + RandomBits(state) % static_cast<uint64_t>(count - 1);
      texts.push_back(digits.substr(0, point) + "." + digits.substr(point));
    }
  }
  return texts;
}

// The names our texts use, with the values the engine's store holds.
void DefinePeerConstants(mu::Parser& parser) {
  for (const BenchTexts::PeerName& name : BenchTexts::PeerNames) parser.DefineConst(name.Name, name.Value);
}

const std::vector<DisplayClass> DisplayClasses = MakeDisplayClasses();
const std::vector<std::string> ReadingTexts = MakeReadingTexts();

// --- the checks made once before timing ---

bool Close(long double a, long double b, long double relative) {
  return std::fabs(a - b) <= relative * std::max(1.0L, std::max(std::fabs(a), std::fabs(b)));
}

void ReportEngineError(const ExprEval::ErrorRecord& error, const char* text) {
  std::printf("  engine error %d at %d, text \"%.*s\", on: %s\n", error.Code, error.Pos,
              static_cast<int>(error.Text.Length), error.Text.Chars, text);
}

// Both sides must give the same value (to muparser's double precision) on every text.
bool CheckEvalCases() {
  bool ok = true;
  mu::Parser parser;
  DefinePeerConstants(parser);
  for (const EvalCase& c : EvalCases) {
    size_t length = std::strlen(c.Ours);
    if (length < 5 || length > 200) {
      std::printf("  %s: %zu characters, outside 5..200\n", c.Label, length);
      ok = false;
    }
    Real80 ours = 0;
    ExprEval::ErrorRecord error;
    if (!ExprEval::Evaluate(Startup::ThreadEngine(), c.Ours, 1, ours, error)) {
      ReportEngineError(error, c.Ours);
      ok = false;
      continue;
    }
    double theirs = 0;
    try {
      parser.SetExpr(c.Muparser);
      theirs = parser.Eval();
    } catch (mu::Parser::exception_type& e) {
      std::printf("  muparser error \"%s\" on: %s\n", e.GetMsg().c_str(), c.Muparser);
      ok = false;
      continue;
    }
    if (!Close(ours, theirs, 1e-12L)) {
      std::printf("  %s: ours %.18Lg, muparser %.17g\n", c.Label, ours, theirs);
      ok = false;
    }
  }
  return ok;
}

// The display text must read back as the value it shows (15 or more digits of it).
bool CheckDisplay() {
  bool ok = true;
  for (const DisplayClass& dc : DisplayClasses) {
    for (Real80 x : dc.Values) {
      ShortText text = NumText::FormatNumber(x);
      std::string shown(text.View());
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.18Lg", x);
      Real80 back = std::strtold(shown.c_str(), nullptr);
      if (shown.empty() || shown[0] != ' ' || !Close(back, x, 1e-14L) ||
          !Close(std::strtold(buffer, nullptr), x, 1e-17L)) {
        std::printf("  %s: %s shows as \"%s\"\n", dc.Label, buffer, shown.c_str());
        ok = false;
        break;
      }
    }
  }
  return ok;
}

int ReadingBitEqual = 0;

// All three readers must agree; up to 19 digits the values are bit-equal, beyond that the
// accumulation may round the last bit.
bool CheckReading() {
  bool ok = true;
  ReadingBitEqual = 0;
  for (const std::string& text : ReadingTexts) {
    Real80 ours = 0, viaStrtold = std::strtold(text.c_str(), nullptr), viaFromChars = 0;
    int16_t refused = NumText::ParseNumber(std::string_view(text), ours);
    std::from_chars(text.data(), text.data() + text.size(), viaFromChars);
    if (refused != 0 || !Close(ours, viaStrtold, 0x1p-61L) || viaFromChars != viaStrtold) {
      std::printf("  reading %s: ours %.21Lg (refused at %d), strtold %.21Lg, from_chars %.21Lg\n",
                  text.c_str(), ours, refused, viaStrtold, viaFromChars);
      ok = false;
    }
    if (std::memcmp(&ours, &viaStrtold, 10) == 0) ++ReadingBitEqual;
  }
  return ok;
}

// Heap blocks per call of each hot path; every one must be 0.
struct AllocationRow {
  std::string Label;
  double Ours;
  double Muparser;  // negative where there is no peer row
};

std::vector<AllocationRow> CountAllocations() {
  constexpr int Rounds = 1000;
  std::vector<AllocationRow> rows;
  mu::Parser parser;
  DefinePeerConstants(parser);
  for (const EvalCase& c : EvalCases) {
    kalk::Evaluate(c.Ours);  // warm: nothing that happens once is counted
    uint64_t before = HeapCount::Blocks();
    for (int i = 0; i < Rounds; ++i) {
      kalk::Result result = kalk::Evaluate(c.Ours);
      benchmark::DoNotOptimize(result.Value);
    }
    double ours = static_cast<double>(HeapCount::Blocks() - before) / Rounds;
    parser.SetExpr(c.Muparser);
    parser.Eval();
    before = HeapCount::Blocks();
    for (int i = 0; i < Rounds; ++i) {
      parser.SetExpr(c.Muparser);
      double value = parser.Eval();
      benchmark::DoNotOptimize(value);
    }
    double theirs = static_cast<double>(HeapCount::Blocks() - before) / Rounds;
    rows.push_back({std::string("Evaluate: ") + c.Label, ours, theirs});
  }
  // Each count is taken before its row's label is built: the label itself is a heap block.
  uint64_t before = HeapCount::Blocks();
  for (const DisplayClass& dc : DisplayClasses) {
    for (Real80 x : dc.Values) {
      ShortText text = NumText::FormatNumber(x);
      benchmark::DoNotOptimize(text);
    }
  }
  double formatBlocks = static_cast<double>(HeapCount::Blocks() - before);
  rows.push_back({"FormatNumber (all classes)",
                  formatBlocks / static_cast<double>(ValueSetSize * DisplayClasses.size()), -1});
  before = HeapCount::Blocks();
  for (const std::string& text : ReadingTexts) {
    Real80 value = 0;
    NumText::ParseNumber(std::string_view(text), value);
    benchmark::DoNotOptimize(value);
  }
  double parseBlocks = static_cast<double>(HeapCount::Blocks() - before);
  rows.push_back({"ParseNumber", parseBlocks / ReadingSetSize, -1});
  return rows;
}

// --- the timed loops ---

// Through the library's call, as a host makes it: the start check, the x87 guard and the
// result's copy included.
void OursEvaluate(benchmark::State& state, std::string_view text) {
  for (auto _ : state) {
    kalk::Result result = kalk::Evaluate(text);
    benchmark::DoNotOptimize(result.Value);
  }
}

void MuparserEvaluate(benchmark::State& state, const std::string& text) {
  mu::Parser parser;
  DefinePeerConstants(parser);
  for (auto _ : state) {
    parser.SetExpr(text);
    double result = parser.Eval();
    benchmark::DoNotOptimize(result);
  }
}

void OursFormat(benchmark::State& state, const std::vector<Real80>* values) {
  size_t i = 0;
  for (auto _ : state) {
    ShortText text = NumText::FormatNumber((*values)[i++ & (ValueSetSize - 1)]);
    benchmark::DoNotOptimize(text);
  }
}

void SnprintfFormat(benchmark::State& state, const std::vector<Real80>* values) {
  size_t i = 0;
  char buffer[64];
  for (auto _ : state) {
    int length = std::snprintf(buffer, sizeof buffer, "%.18Lg", (*values)[i++ & (ValueSetSize - 1)]);
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(buffer);
  }
}

void ToCharsFormat(benchmark::State& state, const std::vector<Real80>* values) {
  size_t i = 0;
  char buffer[64];
  for (auto _ : state) {
    std::to_chars_result end = std::to_chars(
        buffer, buffer + sizeof buffer, (*values)[i++ & (ValueSetSize - 1)], std::chars_format::general, 18);
    benchmark::DoNotOptimize(end.ptr);
    benchmark::DoNotOptimize(buffer);
  }
}

void OursRead(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    Real80 value;
    int16_t refused = NumText::ParseNumber(std::string_view(ReadingTexts[i++ & (ReadingSetSize - 1)]), value);
    benchmark::DoNotOptimize(refused);
    benchmark::DoNotOptimize(value);
  }
}

void StrtoldRead(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    char* end;
    Real80 value = std::strtold(ReadingTexts[i++ & (ReadingSetSize - 1)].c_str(), &end);
    benchmark::DoNotOptimize(end);
    benchmark::DoNotOptimize(value);
  }
}

void FromCharsRead(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    const std::string& text = ReadingTexts[i++ & (ReadingSetSize - 1)];
    Real80 value;
    std::from_chars_result end = std::from_chars(text.data(), text.data() + text.size(), value);
    benchmark::DoNotOptimize(end.ptr);
    benchmark::DoNotOptimize(value);
  }
}

// --- registration and the closing tables ---

std::string EvalName(const char* side, int index) {
  char name[48];
  std::snprintf(name, sizeof name, "eval/%s/%02d", side, index + 1);
  return name;
}

std::string DisplayName(const char* side, size_t index) {
  return std::string("display/") + side + "/" + std::to_string(index + 1);
}

void Configure(benchmark::internal::Benchmark* timed) {
  timed->Unit(benchmark::kNanosecond)->ComputeStatistics("min", LeastTime::MinimumOf);
}

void RegisterAll() {
  for (int i = 0; i < EvalCaseCount; ++i) {
    std::string ours = EvalName("ours", i), theirs = EvalName("muparser", i);
    Configure(benchmark::RegisterBenchmark(ours.c_str(), OursEvaluate, std::string_view(EvalCases[i].Ours)));
    Configure(
        benchmark::RegisterBenchmark(theirs.c_str(), MuparserEvaluate, std::string(EvalCases[i].Muparser)));
  }
  for (size_t i = 0; i < DisplayClasses.size(); ++i) {
    const std::vector<Real80>* values = &DisplayClasses[i].Values;
    std::string names[3] = {DisplayName("FormatNumber", i), DisplayName("snprintf", i),
                            DisplayName("to_chars", i)};
    Configure(benchmark::RegisterBenchmark(names[0].c_str(), OursFormat, values));
    Configure(benchmark::RegisterBenchmark(names[1].c_str(), SnprintfFormat, values));
    Configure(benchmark::RegisterBenchmark(names[2].c_str(), ToCharsFormat, values));
  }
  Configure(benchmark::RegisterBenchmark("read/ParseNumber", OursRead));
  Configure(benchmark::RegisterBenchmark("read/strtold", StrtoldRead));
  Configure(benchmark::RegisterBenchmark("read/from_chars", FromCharsRead));
}

// The targets of the figures below.
constexpr double EveryTextTarget = 20;        // times muparser's time, each text
constexpr double ArithmeticTextTarget = 100;  // times muparser's time, each arithmetic text
constexpr double GeometricMeanTarget = 80;    // times muparser's time, over all texts
constexpr double LongestTextNsPerChar = 8;    // at most, on the longest text
constexpr double ReadingTarget = 3;           // times strtold's time
constexpr double DisplayTarget = 5;           // times snprintf's time

const char* Verdict(double ratio, double target) {
  if (std::isnan(ratio)) return "-";
  return ratio >= target ? "ok" : "MISSED";
}

const char* VerdictAtMost(double value, double bound) {
  if (std::isnan(value)) return "-";
  return value <= bound ? "ok" : "MISSED";
}

void PrintSummary(const LeastTime::Reporter& reporter, const std::vector<AllocationRow>& allocations) {
  std::printf("\n=== Summary (CPU ns per call, least of the repetitions) ===\n");

  std::printf(
      "\nOne-shot evaluation: kalk::Evaluate (the library call) vs muparser SetExpr + Eval on a reused "
      "parser\n");
  std::printf("(a: an arithmetic text, numbers and operators only, target %.0fx; the others %.0fx)\n",
              ArithmeticTextTarget, EveryTextTarget);
  std::printf("%3s  %-16s %5s %10s %12s %9s %7s  %s\n", "#", "text", "chars", "ours ns", "muparser ns",
              "ratio", "target", "");
  double logSum = 0;
  int measured = 0;
  int arithmeticMissed = 0, arithmeticMeasured = 0;
  int longest = -1;
  for (int i = 0; i < EvalCaseCount; ++i) {
    double ours = reporter.Nanoseconds(EvalName("ours", i)),
           theirs = reporter.Nanoseconds(EvalName("muparser", i));
    double ratio = theirs / ours;
    if (std::isnan(ours) && std::isnan(theirs)) continue;  // left out by a filter
    if (!std::isnan(ratio)) {
      logSum += std::log(ratio);
      ++measured;
    }
    const double target = EvalCases[i].Arithmetic ? ArithmeticTextTarget : EveryTextTarget;
    if (EvalCases[i].Arithmetic && !std::isnan(ratio)) {
      ++arithmeticMeasured;
      arithmeticMissed += ratio < target;
    }
    if (!std::isnan(ours) &&
        (longest < 0 || std::strlen(EvalCases[i].Ours) > std::strlen(EvalCases[longest].Ours)))
      longest = i;
    std::printf("%3d%s %-16s %5zu %10.1f %12.1f %8.1fx %6.0fx  %s\n", i + 1,
                EvalCases[i].Arithmetic ? "a" : " ", EvalCases[i].Label, std::strlen(EvalCases[i].Ours), ours,
                theirs, ratio, target, Verdict(ratio, target));
  }
  double geomean = measured > 0 ? std::exp(logSum / measured) : std::nan("");
  std::printf("geometric mean of the ratios: %.1fx  (>= %.0fx) %s\n", geomean, GeometricMeanTarget,
              Verdict(geomean, GeometricMeanTarget));
  if (arithmeticMeasured > 0)
    std::printf("arithmetic texts at %.0fx or more: %d of %d  %s\n", ArithmeticTextTarget,
                arithmeticMeasured - arithmeticMissed, arithmeticMeasured,
                arithmeticMissed == 0 ? "ok" : "MISSED");
  if (longest >= 0) {
    const size_t chars = std::strlen(EvalCases[longest].Ours);
    const double perChar = reporter.Nanoseconds(EvalName("ours", longest)) / static_cast<double>(chars);
    std::printf("longest text (%s, %zu characters): %.2f ns per character  (<= %.0f) %s\n",
                EvalCases[longest].Label, chars, perChar, LongestTextNsPerChar,
                VerdictAtMost(perChar, LongestTextNsPerChar));
  }

  std::printf("\nDisplay: NumText::FormatNumber vs snprintf(\"%%.18Lg\") vs std::to_chars(general, 18)\n");
  std::printf("%-26s %13s %12s %12s %12s %12s  %s\n", "values", "FormatNumber", "snprintf", "to_chars",
              "vs snprintf", "vs to_chars", "(target)");
  for (size_t i = 0; i < DisplayClasses.size(); ++i) {
    double ours = reporter.Nanoseconds(DisplayName("FormatNumber", i));
    double viaSnprintf = reporter.Nanoseconds(DisplayName("snprintf", i));
    double viaToChars = reporter.Nanoseconds(DisplayName("to_chars", i));
    if (std::isnan(ours) && std::isnan(viaSnprintf) && std::isnan(viaToChars)) continue;
    std::printf("%-26s %13.1f %12.1f %12.1f %11.2fx %11.2fx  %s\n", DisplayClasses[i].Label, ours,
                viaSnprintf, viaToChars, viaSnprintf / ours, viaToChars / ours,
                Verdict(viaSnprintf / ours, DisplayTarget));
  }
  std::printf("target: at least %.0fx snprintf's speed on every class\n", DisplayTarget);

  std::printf(
      "\nReading %d different 15- to 20-digit decimals: NumText::ParseNumber vs strtold vs "
      "std::from_chars\n",
      ReadingSetSize);
  double ours = reporter.Nanoseconds("read/ParseNumber"), viaStrtold = reporter.Nanoseconds("read/strtold");
  double viaFromChars = reporter.Nanoseconds("read/from_chars");
  std::printf("%13s %12s %12s %12s %14s  %s\n", "ParseNumber", "strtold", "from_chars", "vs strtold",
              "vs from_chars", "(target)");
  std::printf("%13.1f %12.1f %12.1f %11.2fx %13.2fx  %s\n", ours, viaStrtold, viaFromChars, viaStrtold / ours,
              viaFromChars / ours, Verdict(viaStrtold / ours, ReadingTarget));
  std::printf("target: at least %.0fx strtold's speed\n", ReadingTarget);
  std::printf("values bit-equal to strtold: %d of %d (the rest differ in the last bit, past 19 digits)\n",
              ReadingBitEqual, ReadingSetSize);

  std::printf("\nHeap blocks per call (malloc, calloc, realloc, aligned and operator new, all counted)\n");
  std::printf("%-34s %8s %10s  %s\n", "path", "ours", "muparser", "(ours must be 0)");
  for (const AllocationRow& row : allocations) {
    char theirs[32] = "";
    if (row.Muparser >= 0) std::snprintf(theirs, sizeof theirs, "%.1f", row.Muparser);
    std::printf("%-34s %8.3g %10s  %s\n", row.Label.c_str(), row.Ours, theirs,
                row.Ours == 0 ? "ok" : "FAILED");
  }
}

}  // namespace
}  // namespace kalk

int main(int argc, char** argv) {
  using namespace kalk;
  kalk::Start();
  Timing::PinToCurrentCpu();  // both sides on the one CPU the program started on

  // Defaults that the command line may override: many short repetitions, least kept. On a
  // shared machine the load comes in bursts, some of them seconds long; short repetitions, in
  // passes over the whole set, are likelier to fall between them than a few long ones of the
  // same total time, or all of one benchmark's repetitions in a row.
  constexpr int Passes = 3;
  if (!LeastTime::Initialize(argc, argv, 5)) return 2;

  std::printf("Checking that every pair computes the same values...\n");
  bool same = CheckEvalCases();
  same = CheckDisplay() && same;
  same = CheckReading() && same;
  if (!same) {
    std::printf("The two sides differ: nothing is timed.\n");
    return 1;
  }
  std::vector<AllocationRow> allocations = CountAllocations();
  bool allocationFree = std::all_of(allocations.begin(), allocations.end(),
                                    [](const AllocationRow& row) { return row.Ours == 0; });

  RegisterAll();
  LeastTime::Reporter reporter;
  for (int pass = 1; pass <= Passes; ++pass) {
    std::printf("\n--- pass %d of %d ---\n", pass, Passes);
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  PrintSummary(reporter, allocations);
  benchmark::Shutdown();
  return allocationFree ? 0 : 1;
}
