// A pool of eight worker threads around one configured engine. The main thread configures the
// engine with the variables that the texts use; each worker then takes a Clone of it and
// evaluates its share of the texts on that copy of its own, and also counts, on the one shared
// engine, each text it has done. Prints the configuration's lines, every text with its value and
// bits in the list's order (not in the order the threads ran) and at the end the count.
//
// Who owns what, and which thread may call what:
// - The shared engine belongs to main: made and configured before the pool starts, destroyed
//   when main returns. While the workers run, any of them may use it, one at a time: every call
//   on it (Clone too, since a clone reads the whole store) is made with its mutex held.
// - Each worker owns its clone: only that thread calls it, so those calls need no lock; it is
//   destroyed, with its store, when the worker's function returns.
// - Each slot of the outcomes is written by the one worker whose share it is and read by main
//   only after joining every worker.
// No call here uses a thread's default engine (kalk::Evaluate, kalk::Run, ...): Display, Bits
// and ErrorMessage only format.
#include <kalk/kalk.h>

#include <cstdio>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Run on the shared engine before the pool starts.
const char* const Configuration[] = {"rate = 0.05", "years = 10", "count = 0"};

const char* const Texts[] = {"1000*(1+rate)^years",
                             "years*12",
                             "1000*rate*years",
                             "ln(2)/ln(1+rate)",
                             "(1+rate/12)^(12*years)",
                             "1000/(1+rate)^years",
                             "1000*e^(rate*years)",
                             "100*rate/(1-(1+rate)^-years)",
                             "log(1+rate, 2)",
                             "years!",
                             "sqrt(years)*rate",
                             "comb(3, years)",
                             "years%3+years\\3",
                             "sin(rate*years*90)",
                             "arctg(rate)",
                             "round(1000*rate/3)",
                             "rate/(years-10)",
                             "ln(rate-0.05)",
                             "2^years-1",
                             "1/rate",
                             "(years-1)*years/2",
                             "exp(rate)-1",
                             "var(2, years)",
                             "frac(1000*(1+rate)^years)"};
constexpr size_t TextCount = std::size(Texts);
constexpr int WorkerCount = 8;

// The engine that every thread shares, and the mutex that hands it from thread to thread.
struct SharedEngine {
  std::mutex Mutex;
  kalk::Engine Engine;
};

void PrintOutcome(const char* text, const kalk::Result& r) {
  if (r.Ok()) {
    std::printf("%s\t%s\t%s\n", text, kalk::Display(r.Value).CString(), kalk::Bits(r.Value).CString());
  } else {
    const std::string_view message = kalk::ErrorMessage(r.Code);
    std::printf("%s\terror %d at %d: %.*s\n", text, r.Code, r.Position, static_cast<int>(message.size()),
                message.data());
  }
}

// One worker: the texts worker, worker + WorkerCount, ... on its own clone; one count on the
// shared engine for each. Returns false when the count could not be kept.
bool Work(int worker, SharedEngine& shared, kalk::Result* outcomes) {
  kalk::Engine own = [&shared] {
    std::lock_guard<std::mutex> lock(shared.Mutex);  // other workers may be counting on it now
    return shared.Engine.Clone();
  }();
  // A clone that got no memory is not Valid(), and its evaluations give Errors::NoMemory,
  // which then show in the outcomes.
  bool counted = true;
  for (size_t i = static_cast<size_t>(worker); i < TextCount; i += WorkerCount) {
    outcomes[i] = own.Evaluate(Texts[i]);  // this thread's engine alone: no lock
    std::lock_guard<std::mutex> lock(shared.Mutex);
    counted = shared.Engine.Run("count = count + 1").Ok() && counted;
  }
  return counted;
}

}  // namespace

int main() {
  SharedEngine shared;
  // No worker runs yet: main uses the engine without the mutex.
  for (const char* line : Configuration) {
    const kalk::LineResult r = shared.Engine.Run(line);
    PrintOutcome(line, r);
    if (!r.Ok()) return 1;
  }

  std::vector<kalk::Result> outcomes(TextCount);
  bool counted[WorkerCount] = {};
  std::vector<std::thread> workers;
  for (int w = 0; w < WorkerCount; ++w) {
    workers.emplace_back(
        [w, &shared, &outcomes, &counted] { counted[w] = Work(w, shared, outcomes.data()); });
  }
  for (std::thread& worker : workers) worker.join();

  // Every worker has ended: the shared engine and the outcomes are main's alone again.
  for (size_t i = 0; i < TextCount; ++i) PrintOutcome(Texts[i], outcomes[i]);
  const kalk::Result count = shared.Engine.GetVariable("count");
  PrintOutcome("count", count);
  bool allCounted = count.Ok();
  for (bool c : counted) allCounted = allCounted && c;
  return allCounted ? 0 : 1;
}
