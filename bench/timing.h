// What the benchmarks share besides Google Benchmark: fixed values, one CPU for the timed loops,
// and the machine's own scaling over threads to hold a threaded figure against.
#pragma once

#include <sched.h>

#include <cstdint>
#include <cstdio>

namespace Timing {

// A fixed-state generator (xorshift64*), so that every run times the same values.
inline uint64_t RandomBits(uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1DULL;
}

// Keeps the calling thread on the one CPU it runs on, so that no timed loop migrates; says so.
inline void PinToCurrentCpu() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) == 0) std::printf("Pinned to CPU %d.\n", cpu);
}

// The machine's own scaling, for comparison with threads that work at once: a loop of the kind
// of work an evaluator does (bytes of a text scanned and classified, a value built from them)
// that shares nothing with any other thread. rounds passes over a text of 160 bytes; returns a
// value that keeps the work alive.
inline long double ScanText(long rounds) {
  char text[160];
  for (int i = 0; i < 160; ++i) text[i] = "1+2*3-(4/5)^6"[i % 13];
  uint64_t h = 0;
  for (long round = 0; round < rounds; ++round) {
    for (char c : text) {
      if (c >= '0' && c <= '9') {
        h = h * 10 + static_cast<uint64_t>(c - '0');
      } else if (c == '(') {
        h ^= h >> 7;
      } else {
        h += static_cast<uint64_t>(c);
      }
    }
    text[round % 160] ^= 1;
  }
  return static_cast<long double>(h);
}

}  // namespace Timing
