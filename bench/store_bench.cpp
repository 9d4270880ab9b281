// The store at scale: a constant's lookup with 100,000 variables present against its cost with
// none, and the work that grows with the store (adds, a clear, kalk's lines of assignments and
// reads) per entry at 100,000 entries against 1,000. The closing table gives each ratio beside
// its target; a store that scanned its lists would show ratios in the thousands for the lookups
// and near 100 for the growth.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/least_time.h"
#include "builtins/startup.h"
#include "eval/expr_eval.h"
#include "store/name_store.h"

namespace kalk {
namespace {

using NameStore::VariableEntry;

// The calling thread's default engine, whose store the evaluations read.
ExprEval::EngineState& Engine() { return Startup::ThreadEngine(); }
NameStore::Store& Names() { return Engine().Store; }

constexpr int Small = 1000;
constexpr int Large = 100000;

// "v" and the number (built with snprintf: g++ 12 warns falsely on string concatenation here).
std::string VariableName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "v%d", i);
  return name;
}

// The variables list holds exactly V1 .. Vcount, each holding its number.
void FillVariables(int count) {
  NameStore::Store& store = Names();
  store.ClearVariables();
  for (int i = 1; i <= count; ++i) store.AddVariable(ShortText(VariableName(i)), i);
}

// --- lookups: the same work with count variables present ---

void FindConstantPi(benchmark::State& state, int count) {
  NameStore::Store& store = Names();
  FillVariables(count);
  for (auto _ : state) benchmark::DoNotOptimize(store.FindConstant("PI"));
  store.ClearVariables();
}

// A name as the evaluator resolves it: the variables first, then the constants.
void VariableThenConstantPi(benchmark::State& state, int count) {
  NameStore::Store& store = Names();
  FillVariables(count);
  for (auto _ : state) {
    const VariableEntry* variable = store.FindVariable("PI");
    benchmark::DoNotOptimize(variable);
    if (variable == nullptr) benchmark::DoNotOptimize(store.FindConstant("PI"));
  }
  store.ClearVariables();
}

void EvaluatePi(benchmark::State& state, int count) {
  ExprEval::EngineState& engine = Engine();
  NameStore::Store& store = engine.Store;
  FillVariables(count);
  Real80 result = 0;
  ExprEval::ErrorRecord error;
  for (auto _ : state) {
    ExprEval::Evaluate(engine, "pi", 1, result, error);
    benchmark::DoNotOptimize(result);
  }
  store.ClearVariables();
}

// Hits spread over 1,024 names of the list, so that no one lucky or unlucky slot decides.
void FindVariableHits(benchmark::State& state, int count) {
  NameStore::Store& store = Names();
  FillVariables(count);
  std::mt19937 random(13);
  std::vector<std::string> keys;
  for (int i = 0; i < 1024; ++i) keys.push_back(VariableName(static_cast<int>(1 + random() % count)));
  for (std::string& key : keys) key[0] = 'V';
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(store.FindVariable(keys[i++ & 1023]));
  store.ClearVariables();
}

// --- work that grows with the store, per iteration: count entries or 2 * count lines ---

std::vector<ShortText> VariableNames(int count) {
  std::vector<ShortText> names;
  for (int i = 1; i <= count; ++i) names.emplace_back(VariableName(i));
  return names;
}

void AddVariables(benchmark::State& state, int count) {
  NameStore::Store& store = Names();
  const std::vector<ShortText> names = VariableNames(count);
  for (auto _ : state) {
    state.PauseTiming();
    store.ClearVariables();
    state.ResumeTiming();
    for (int i = 0; i < count; ++i) store.AddVariable(names[i], i);
  }
  store.ClearVariables();
}

void ClearAllVariables(benchmark::State& state, int count) {
  NameStore::Store& store = Names();
  for (auto _ : state) {
    state.PauseTiming();
    FillVariables(count);
    state.ResumeTiming();
    store.ClearVariables();
  }
}

// kalk's work for the lines v1=1 .. vN=N and then v1 .. vN: the value after "=", the variable
// set or added, ANS set; then each name read back, ANS set.
void AssignThenRead(benchmark::State& state, int count) {
  ExprEval::EngineState& engine = Engine();
  NameStore::Store& store = engine.Store;
  std::vector<std::string> assignments, reads;
  for (int i = 1; i <= count; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "v%d=%d", i, i);
    assignments.push_back(line);
    reads.push_back(VariableName(i));
  }
  const std::vector<ShortText> names = VariableNames(count);
  for (auto _ : state) {
    state.PauseTiming();
    store.ClearVariables();
    state.ResumeTiming();
    Real80 value = 0;
    ExprEval::ErrorRecord error;
    for (int i = 0; i < count; ++i) {
      const std::string& line = assignments[i];
      ExprEval::Evaluate(engine, line, static_cast<uint16_t>(line.find('=') + 2), value, error);
      store.AssignVariable(names[i], value);
      store.SetLastResult(value);
    }
    for (int i = 0; i < count; ++i) {
      ExprEval::Evaluate(engine, reads[i], 1, value, error);
      store.SetLastResult(value);
    }
    benchmark::DoNotOptimize(value);
  }
  store.ClearVariables();
}

// --- registration and the closing table ---

struct Row {
  const char* Label;
  void (*Work)(benchmark::State&, int);
  int Base, Scaled;   // the counts compared
  int UnitsPerEntry;  // of the per-iteration time: 0 per call, else per count * UnitsPerEntry
  double Target;      // the ratio scaled / base may be at most this; 0 for a figure shown alone
};

constexpr double NoTarget = 0;

const Row LookupRows[] = {
    {"FindConstant(PI)", FindConstantPi, 0, Large, 0, 1.2},
    {"Evaluate(\"pi\")", EvaluatePi, 0, Large, 0, 1.2},
    // the store's share of the evaluator's path: with no variable the first lookup costs nothing
    {"FindVariable, then FindConstant(PI)", VariableThenConstantPi, 0, Large, 0, NoTarget},
    // against 1,000: the 100,000 are far from the caches, so this shows memory more than the index
    {"FindVariable hits (1,024 names)", FindVariableHits, Small, Large, 0, NoTarget},
};

const Row GrowthRows[] = {
    {"AddVariable, per variable", AddVariables, Small, Large, 1, 3.0},
    {"ClearVariables, per variable", ClearAllVariables, Small, Large, 1, 3.0},
    {"kalk's line work in process, per line", AssignThenRead, Small, Large, 2, 3.0},
};

std::string BenchName(const Row& row, int count) {
  char name[96];
  std::snprintf(name, sizeof name, "%s/%d", row.Label, count);
  return name;
}

void RegisterRow(const Row& row) {
  for (int count : {row.Base, row.Scaled}) {
    benchmark::RegisterBenchmark(BenchName(row, count).c_str(), row.Work, count)
        ->Unit(row.UnitsPerEntry == 0 ? benchmark::kNanosecond : benchmark::kMillisecond)
        ->ComputeStatistics("min", LeastTime::MinimumOf);
  }
}

const char* Verdict(double ratio, double target) {
  if (std::isnan(ratio)) return "-";
  return ratio <= target ? "met" : "MISSED";
}

void PrintTarget(double ratio, double target) {
  if (target == NoTarget) {
    std::printf("  (no target)\n");
  } else {
    std::printf("  <= %.1fx: %s\n", target, Verdict(ratio, target));
  }
}

void PrintRows(const LeastTime::Reporter& reporter, const char* heading, const Row* rows, size_t count) {
  std::printf("\n%-40s %14s %14s %8s  %s\n", heading, "base", "100,000", "ratio", "target");
  for (size_t i = 0; i < count; ++i) {
    const Row& row = rows[i];
    double base = reporter.Nanoseconds(BenchName(row, row.Base));
    double scaled = reporter.Nanoseconds(BenchName(row, row.Scaled));
    if (std::isnan(base) && std::isnan(scaled)) continue;  // left out by a filter
    if (row.UnitsPerEntry > 0) {
      base /= static_cast<double>(row.Base) * row.UnitsPerEntry;
      scaled /= static_cast<double>(row.Scaled) * row.UnitsPerEntry;
    }
    double ratio = scaled / base;
    std::printf("%-40s %11.1f ns %11.1f ns %7.2fx", row.Label, base, scaled, ratio);
    PrintTarget(ratio, row.Target);
  }
}

void PrintSummary(const LeastTime::Reporter& reporter) {
  std::printf("\n=== Store summary (CPU ns, least of the repetitions) ===\n");
  std::printf("Lookups: base is the store with no variable (1,000 for the hits), against 100,000\n");
  PrintRows(reporter, "lookup", LookupRows, std::size(LookupRows));
  std::printf("\nGrowth: the cost per variable or per line at 1,000 against 100,000 (linear: at most 3x)\n");
  PrintRows(reporter, "work", GrowthRows, std::size(GrowthRows));
}

}  // namespace
}  // namespace kalk

int main(int argc, char** argv) {
  using namespace kalk;
  Startup::Start();

  // Defaults that the command line may override: short repetitions in a random order, so that a
  // busy moment of the machine does not fall on one side of a ratio alone; the least is kept.
  static char repetitions[] = "--benchmark_repetitions=7";
  static char minTime[] = "--benchmark_min_time=0.05";
  static char interleaved[] = "--benchmark_enable_random_interleaving=true";
  static char aggregatesOnly[] = "--benchmark_display_aggregates_only=true";
  std::vector<char*> args = {argv[0], repetitions, minTime, interleaved, aggregatesOnly};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

  for (const Row& row : LookupRows) RegisterRow(row);
  for (const Row& row : GrowthRows) RegisterRow(row);
  LeastTime::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
