// The platform layer: start-up, console lines, the exit-handler chain, the x87 control word
// and the random generator. The engine reaches the machine only through here.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/real80.h"
#include "runtime/short_text.h"

namespace kalk::Runtime {

// --- start-up ---

// Sets the x87 unit to 64-bit significands, round to nearest, exceptions masked; makes
// standard output fully buffered; hooks the exit sequence to the program's end. Idempotent.
void RuntimeStart();

// --- console ---

// Writes bytes to standard output, with no line end.
void Write(std::string_view text);
// Writes text and ends the line with CR LF.
void WriteLine(std::string_view text);
// Flushes standard output; false when any write so far has failed.
bool FlushConsole();

// --- exit-handler chain ---

using ExitHandler = void (*)();

// The one slot that holds the current exit handler; a handler that chains itself saves the
// old value and puts it back when it runs.
extern ExitHandler ExitSlot;

// Takes the handler out of the slot, empties the slot and calls it, for as long as the slot
// holds one. Runs by itself when the program ends (a return from main or exit), once
// RuntimeStart has run.
void RunExitSequence();

// --- heap ---

// The C library's heap, where a store's host gives it no other: a block of size bytes, or
// nullptr when none can be had (never throws), and its release. The context is unused.
void* SystemAllocate(size_t size, void* context);
void SystemRelease(void* block, size_t size, void* context);

// --- machine code ---

// Pages for machine code that the engine writes: writable while it is written, then runnable and
// no longer writable, never both at once. nullptr when the system gives none; size is rounded up
// to whole pages by the system.
void* MapCodePages(size_t size);
// Makes written pages runnable (and read-only); false when the system refuses, e.g. under a
// policy that forbids code made at run time.
bool SealCodePages(void* pages, size_t size);
void UnmapCodePages(void* pages, size_t size);

// --- floating point ---

// The x87 control word the engine computes with: every exception masked, 64-bit significands,
// round to nearest.
inline constexpr uint16_t EngineControlWord = 0x037F;

// While one lives, the x87 unit runs with the engine's control word; on its end the caller's
// control word comes back. Under the engine's word every exception is masked, so a flag left
// set can never trap: a caller who runs with it too gets the flags as the arithmetic left them,
// like after any other computation. A caller with a word of its own gets the flags raised
// meanwhile cleared before it comes back, since an exception that its word unmasks would trap at
// its next x87 instruction. Both loading the control word and clearing the flags are slow
// instructions: neither runs when the caller's word is the engine's.
class FpuGuard {
 public:
  FpuGuard() {
    uint16_t control;
    asm volatile("fnstcw %0" : "=m"(control));
    SavedControl = control;
    uint16_t ours = EngineControlWord;
    if (control != ours) asm volatile("fldcw %0" : : "m"(ours));
  }
  ~FpuGuard() {
    if (SavedControl == EngineControlWord) return;
    asm volatile("fnclex");
    asm volatile("fldcw %0" : : "m"(SavedControl));
  }
  FpuGuard(const FpuGuard&) = delete;
  FpuGuard& operator=(const FpuGuard&) = delete;

 private:
  uint16_t SavedControl;
};

// --- the double ends ---

// The double ends of the library's calls: a double taken in as the engine's 80-bit real, and a
// result given back as a double, each under the engine's x87 settings.

// The double as the engine's 80-bit real, exactly. Loaded under the engine's x87 settings, so
// that a denormal or a signalling NaN leaves no flag that the host's word would trap on.
inline long double FromDouble(double value) {
  FpuGuard guard;
  long double extended;
  // in the guard's order (a conversion in C++ could be moved past it)
  asm volatile("fldl %1" : "=t"(extended) : "m"(value));
  return extended;
}

// value rounded once to the nearest double, ties to even, under the engine's x87 settings
// whatever the host's. False when a finite value rounds past the largest double: rounded is
// then an infinity of its sign. The unguarded form is for a caller that holds a guard already.
inline bool RoundToDoubleUnguarded(long double value, double& rounded) {
  asm volatile("fstpl %0" : "=m"(rounded) : "t"(value) : "st");
  return !std::isinf(rounded) || !IsFinite(value);
}

inline bool RoundToDouble(long double value, double& rounded) {
  FpuGuard guard;
  return RoundToDoubleUnguarded(value, rounded);
}

// --- random generator ---

// A sequence of pseudo-random values (xorshift64*, full period), the same in every run from its
// start: each engine draws its own.
struct RandomSequence {
  static constexpr uint64_t Seed = 0x853C49E6748FEA9BULL;
  uint64_t State = Seed;

  // The next value, uniform with 0 <= value < 1: 64 random bits times 2^-64, exact in Real80.
  Real80 Next() {
    State ^= State >> 12;
    State ^= State << 25;
    State ^= State >> 27;
    const uint64_t bits = State * 0x2545F4914F6CDD1DULL;
    return static_cast<Real80>(bits) * 0x1p-64L;  // 64 bits fit the significand: exact
  }
  // Back to the start of the sequence.
  void Reset() { State = Seed; }
};

}  // namespace kalk::Runtime
