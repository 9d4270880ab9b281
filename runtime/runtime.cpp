#include "runtime/runtime.h"

#include <cstdio>
#include <cstdlib>

namespace kalk::Runtime {

namespace {

bool Started = false;
bool WriteFailed = false;
char OutputBuffer[1 << 16];

// The heap counts and the failure schedule are the calling thread's, as its store is.
constinit thread_local int64_t LiveBlockCount = 0;
constinit thread_local int64_t AllocationsUntilFailure = 0;  // 0: no failure scheduled
constinit thread_local int64_t FailuresLeft = 0;

// Each thread draws its own sequence, from the same start.
constinit thread_local uint64_t RandomState = 0;
constexpr uint64_t RandomSeed = 0x853C49E6748FEA9BULL;
constinit thread_local bool RandomSeeded = false;

void ExitSequenceAtEnd() {
  RunExitSequence();
  // A failed flush can change nothing here: the exit code was chosen already.
  (void)FlushConsole();
}

}  // namespace

ExitHandler ExitSlot = nullptr;

void RuntimeStart() {
  uint16_t control = EngineControlWord;
  asm volatile("fldcw %0" : : "m"(control));
  if (Started) return;
  Started = true;
  std::setvbuf(stdout, OutputBuffer, _IOFBF, sizeof OutputBuffer);
  std::atexit(ExitSequenceAtEnd);
}

void Write(std::string_view text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) WriteFailed = true;
}

void WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

bool FlushConsole() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) WriteFailed = true;
  return !WriteFailed;
}

void RunExitSequence() {
  while (ExitSlot != nullptr) {
    ExitHandler handler = ExitSlot;
    ExitSlot = nullptr;
    handler();
  }
}

void* Allocate(size_t size) {
  if (AllocationsUntilFailure > 0 && --AllocationsUntilFailure == 0) {
    if (--FailuresLeft > 0) AllocationsUntilFailure = 1;
    return nullptr;
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block) ++LiveBlockCount;
  return block;
}

void Release(void* block) {
  if (!block) return;
  std::free(block);
  --LiveBlockCount;
}

int64_t LiveBlocks() { return LiveBlockCount; }

void ScheduleAllocationFailure(int64_t nth, int64_t count) {
  AllocationsUntilFailure = nth > 0 && count > 0 ? nth : 0;
  FailuresLeft = count;
}

// xorshift64*: a full-period 64-bit generator; its top bits are well mixed.
Real80 NextRandom() {
  if (!RandomSeeded) ResetRandom();
  RandomState ^= RandomState >> 12;
  RandomState ^= RandomState << 25;
  RandomState ^= RandomState >> 27;
  uint64_t bits = RandomState * 0x2545F4914F6CDD1DULL;
  return static_cast<Real80>(bits) * 0x1p-64L;  // 64 bits fit the significand: exact
}

void ResetRandom() {
  RandomState = RandomSeed;
  RandomSeeded = true;
}

}  // namespace kalk::Runtime
