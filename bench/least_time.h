// The least time of every benchmark, the figure that the Google Benchmark programs compare:
// kept over its repetitions and over every pass of a program that runs its set more than once.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace LeastTime {

// Initializes Google Benchmark with defaults that the command line may override: repetitions
// short repetitions (see peer_bench for why), with the aggregates alone displayed. False, after
// the library's message, for an argument it does not know.
inline bool Initialize(int argc, char** argv, int repetitions) {
  static std::string repeat;
  repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
  static char minTime[] = "--benchmark_min_time=0.02";
  static char aggregatesOnly[] = "--benchmark_display_aggregates_only=true";
  std::vector<char*> args = {argv[0], repeat.data(), minTime, aggregatesOnly};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

// The least of a benchmark's repetitions, as the statistic "min".
inline double MinimumOf(const std::vector<double>& values) {
  double least = values.front();
  for (double value : values) least = value < least ? value : least;
  return least;
}

// Keeps, for every benchmark, the least CPU time per iteration among its repetitions in every
// pass: the run least disturbed by the rest of the machine, taken alike for both sides of a ratio.
class Reporter : public benchmark::ConsoleReporter {
 public:
  Reporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool least = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!least && !single) continue;
      const double ns = run.GetAdjustedCPUTime() * Scale(run);
      auto it = Least.find(run.run_name.function_name);
      if (it == Least.end() || ns < it->second) Least[run.run_name.function_name] = ns;
    }
    ConsoleReporter::ReportRuns(runs);
    std::fflush(stdout);
  }

  // Nanoseconds per iteration, or NaN when the benchmark did not run.
  double Nanoseconds(const std::string& name) const {
    auto it = Least.find(name);
    return it != Least.end() ? it->second : std::nan("");
  }

 private:
  static double Scale(const Run& run) {
    return run.time_unit == benchmark::kMillisecond   ? 1e6
           : run.time_unit == benchmark::kMicrosecond ? 1e3
                                                      : 1;
  }
  std::map<std::string, double> Least;
};

}  // namespace LeastTime
