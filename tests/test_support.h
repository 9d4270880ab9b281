// Value helpers that the tests share: the bit pattern of a Real80 and back, a whole file as a
// text, the x87 control and status words, and a sequence of random bits. Each test file takes the ones it
// uses with a using-declaration. (The scope that runs an engine with another angle unit is in
// tests/angle_mode_scope.h, the counting heap for a store in tests/counting_heap.h.)
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "runtime/real80.h"

namespace kalk::TestSupport {

// "SEEE:MMMMMMMMMMMMMMMM": the sign with the biased exponent, a colon and the significand, in
// upper-case hex. Comparing these texts compares every bit and names the difference.
inline std::string Bits(Real80 x) {
  char out[22];
  Runtime::FormatReal80Bits(x, out);
  return out;
}

// A pattern in the form of Bits back into the Real80 with exactly these fields.
inline Real80 FromBits(std::string_view bits) {
  const unsigned head = static_cast<unsigned>(std::stoul(std::string(bits.substr(0, 4)), nullptr, 16));
  const uint64_t significand = std::stoull(std::string(bits.substr(5, 16)), nullptr, 16);
  return Runtime::MakeReal80((head & 0x8000) != 0, static_cast<uint16_t>(head & 0x7FFF), significand);
}

// Random 64-bit words (splitmix64), the same sequence for the same start in every run.
struct SplitMix {
  uint64_t State;
  uint64_t Next() {
    uint64_t z = (State += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

// The whole content of a file, byte for byte; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The x87 unit's control word and status word, for the tests of what the engine leaves to its
// caller.
inline uint16_t ControlWord() {
  uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control));
  return control;
}

inline void LoadControlWord(uint16_t control) { asm volatile("fldcw %0" : : "m"(control)); }

inline uint16_t StatusWord() {
  uint16_t status;
  asm volatile("fnstsw %0" : "=m"(status));
  return status;
}

}  // namespace kalk::TestSupport
