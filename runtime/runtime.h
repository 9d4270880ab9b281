// The platform layer: start-up, console lines, the exit-handler chain, the heap, the x87
// control word and the random generator. The engine reaches the machine only through here.
#pragma once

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

// A block of size bytes, or nullptr when none can be had; never throws.
void* Allocate(size_t size);
// Gives back a block from Allocate; nullptr is ignored.
void Release(void* block);
// Blocks handed out by Allocate and not yet released.
int64_t LiveBlocks();
// For tests: of the allocations from now on, number nth (1 = the next) and the count - 1
// after it fail. nth 0 turns failures off.
void ScheduleAllocationFailure(int64_t nth, int64_t count = 1);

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

// --- random generator ---

// The next value of the generator, uniform with 0 <= value < 1: 64 random bits times 2^-64,
// exact in Real80. Starts from the same state in every run.
Real80 NextRandom();
// Puts the generator back to its starting state.
void ResetRandom();

}  // namespace kalk::Runtime
