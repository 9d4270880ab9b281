// One engine per thread: eight threads evaluate at once, each with its own store, ANS and
// random sequence, and each gets the bits that one thread alone gets. Run under
// ThreadSanitizer by `make tsan`.
#include <gtest/gtest.h>
#include <kalk/kalk.h>

#include <string>
#include <thread>
#include <vector>

namespace {

const char* const Texts[] = {
    "1+2*3-4/5",
    "(1.5+2.25)*(3.125-4.0625)/7",
    "2^10+3^-2",
    "5!+3!!",
    "sin(30)+cos(60)+tg(45)",
    "sqrt(2)*ln(10)+log10(1000)",
    "log(2, 1024)+comb(5, 2)",
    "2pi*sin(30)",
    "1.5~3*2.5~-2",
    "sinh(1)+argtgh(0.5)+cotgh(2)",
    "1/0",
    "sqrt(-1)",
    "q7",
    "arcsin(0.5)+arccos(-0.5)+arctg(1)",
};

struct Outcome {
  std::string Bits;
  int Code;
  int Position;
};

std::vector<Outcome> EvaluateAll() {
  std::vector<Outcome> outcomes;
  for (const char* text : Texts) {
    kalk::Result r = kalk::Evaluate(text);
    outcomes.push_back({r.Ok() ? std::string(kalk::Bits(r.Value).View()) : "", r.Code, r.Position});
  }
  return outcomes;
}

TEST(Threads, EveryThreadGetsTheSingleThreadBitsAndItsOwnStore) {
  const std::vector<Outcome> alone = EvaluateAll();
  const std::string firstRandom(kalk::Bits(kalk::Evaluate("random").Value).View());

  constexpr int ThreadCount = 8;
  std::vector<int> failures(ThreadCount, 0);
  std::vector<std::thread> threads;
  for (int id = 0; id < ThreadCount; ++id) {
    threads.emplace_back([id, &alone, &firstRandom, &failures] {
      int& failed = failures[static_cast<size_t>(id)];
      // the thread's engine starts with its first call, its random sequence from the start
      failed += std::string(kalk::Bits(kalk::Evaluate("random").Value).View()) != firstRandom;
      // a variable and ANS of its own, which no other thread sees
      failed += !kalk::SetVariable("id", id).Ok();
      kalk::SetLastResult(id * 10);
      for (int round = 0; round < 200; ++round) {
        const std::vector<Outcome> mine = EvaluateAll();
        for (size_t i = 0; i < mine.size(); ++i) {
          failed += mine[i].Bits != alone[i].Bits || mine[i].Code != alone[i].Code ||
                    mine[i].Position != alone[i].Position;
        }
        failed += kalk::Evaluate("id*2+ans").Value != id * 2 + id * 10;
        failed += kalk::ForEachVariable([](const kalk::NamedValue&) { return true; }) != 1;
      }
      // a thread that ends without Stop has its store released with it (checked by valgrind
      // on the threaded example); half of them stop first
      if (id % 2 == 0) kalk::Stop();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int id = 0; id < ThreadCount; ++id) EXPECT_EQ(failures[static_cast<size_t>(id)], 0) << "thread " << id;
  // and the main thread's store was never touched
  EXPECT_EQ(kalk::GetVariable("id").Code, kalk::Errors::NoSuchVariable);
  EXPECT_EQ(kalk::LastResult(), 0.0L);
}

}  // namespace
