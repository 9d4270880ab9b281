// Throughput of 1, 2, 4 and 8 threads evaluating the bench texts through the library at once,
// each thread with its own engine, against N times one thread's throughput (target: 0.9 N, on
// a machine with at least N free cores).
#include <kalk/kalk.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "bench/bench_texts.h"
#include "bench/timing.h"

namespace {

constexpr int Rounds = 20000;  // passes over the texts per thread and measurement
constexpr int Repetitions = 5;

// One thread's work: Rounds passes over every text; returns a sum that keeps the work alive.
long double EvaluateRounds() {
  long double sum = 0;
  for (int round = 0; round < Rounds; ++round) {
    for (const BenchTexts::EvalCase& c : BenchTexts::EvalCases) sum += kalk::Evaluate(c.Ours).Value;
  }
  return sum;
}

// The machine's own scaling, for comparison: a loop that shares nothing, taking about as long.
long double ScanRounds() { return Timing::ScanText(Rounds * 60L); }

// Evaluations a second with n threads in one measurement. The threads start together once
// each has started its engine.
double Throughput(int n, long double (*work)()) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  std::vector<long double> sums(static_cast<size_t>(n));
  for (int t = 0; t < n; ++t) {
    threads.emplace_back([&, t] {
      kalk::Start();
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      sums[static_cast<size_t>(t)] = work();
    });
  }
  while (ready.load() < n) std::this_thread::yield();
  const auto start = std::chrono::steady_clock::now();
  go.store(true);
  for (std::thread& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(n) * Rounds * std::size(BenchTexts::EvalCases) / seconds;
}

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
}

}  // namespace

int main() {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  const double load = LoadAverage();
  std::printf("\n=== Threads: evaluations a second through the library (best of %d) ===\n", Repetitions);
  std::printf("%ld cores online, load average %.2f before the run\n", cores, load);
  std::printf(
      "threads  evaluations/s  x one thread  target (0.9 N)  verdict   (the machine: x one thread)\n");
  constexpr int Counts[] = {1, 2, 4, 8};
  double best[std::size(Counts)] = {};
  double control[std::size(Counts)] = {};
  Throughput(1, EvaluateRounds);  // a warm-up, so that the first figure is not taken on a cold core
  // The repetitions go round every count, so that a quiet or a busy moment of the machine
  // falls on all of them alike; the best of each count is kept.
  for (int repetition = 0; repetition < Repetitions; ++repetition) {
    for (size_t i = 0; i < std::size(Counts); ++i) {
      best[i] = std::max(best[i], Throughput(Counts[i], EvaluateRounds));
      control[i] = std::max(control[i], Throughput(Counts[i], ScanRounds));
    }
  }
  for (size_t i = 0; i < std::size(Counts); ++i) {
    const int n = Counts[i];
    const double ratio = best[i] / best[0];
    const bool enoughCores = static_cast<double>(cores) - load >= n;
    const char* verdict =
        ratio >= 0.9 * n ? "met" : (enoughCores ? "MISSED" : "missed (fewer free cores than threads)");
    std::printf("%7d  %13.0f  %12.2f  %14.1f  %-8s  %.2f\n", n, best[i], ratio, 0.9 * n, verdict,
                control[i] / control[0]);
  }
  return 0;
}
