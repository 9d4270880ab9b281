// Evaluates the same texts on eight threads at once, each thread with its own engine, and
// checks that every thread gets the bits that one thread alone gets.
#include <kalk/kalk.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const Texts[] = {"2pi*sin(30)",
                             "1/3+1/7",
                             "sqrt(2)*ln(10)",
                             "5!/3^0.5",
                             "arctg(1)+cos(60)",
                             "log(2, 1024)",
                             "sinh(1)+argtgh(0.5)",
                             "1.5~3*2.5~-2",
                             "1/0",
                             "random"};

std::vector<std::string> EvaluateAll() {
  std::vector<std::string> outcomes;
  for (const char* text : Texts) {
    kalk::Result r = kalk::Evaluate(text);
    outcomes.push_back(r.Ok() ? std::string(kalk::Bits(r.Value).View()) : "error " + std::to_string(r.Code));
  }
  return outcomes;
}

}  // namespace

int main() {
  const std::vector<std::string> alone = EvaluateAll();
  constexpr int ThreadCount = 8;
  int differing[ThreadCount] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < ThreadCount; ++t) {
    // each thread's engine starts with its first call and is released when the thread ends
    threads.emplace_back([t, &alone, &differing] { differing[t] = EvaluateAll() != alone; });
  }
  for (std::thread& thread : threads) thread.join();
  int failed = 0;
  for (int t = 0; t < ThreadCount; ++t) failed += differing[t];
  for (size_t i = 0; i < alone.size(); ++i) std::printf("%s\t%s\n", Texts[i], alone[i].c_str());
  std::printf("%d threads: %s\n", ThreadCount,
              failed == 0 ? "every thread got the same bits" : "DIFFERENT BITS");
  // the main thread's engine is not released by the program's exit: the process takes it along
  // unless Stop gives it back first
  kalk::Stop();
  return failed == 0 ? 0 : 1;
}
