/*
 * Sets up the x87 unit and standard output, runs the exit handlers and wraps the system's heap and
 * page calls. A failed write sets a flag that stays set, so FlushConsole returns false from then
 * on. At the program's end the flush follows the handlers, so their output is included.
 */
#include "runtime/runtime.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

namespace kalk::Runtime {

namespace {

bool Started = false;
bool WriteFailed = false;
char OutputBuffer[1 << 16];

void ExitSequenceAtEnd() {
  RunExitSequence();
  // A failed flush can change nothing here: the exit code was chosen already.
  (void)FlushConsole();
}

}  // namespace

ExitHandler ExitSlot = nullptr;

void RuntimeStart() {
  uint16_t control = EngineControlWord;
  // Loaded on every call, before the Started test, since each thread has its own control word.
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
    // Emptied before the call, so that a handler can put an earlier one back for the next round.
    ExitSlot = nullptr;
    handler();
  }
}

// malloc(0) may return nullptr, which would read as no memory.
void* SystemAllocate(size_t size, void*) { return std::malloc(size == 0 ? 1 : size); }

void SystemRelease(void* block, size_t, void*) { std::free(block); }

void* MapCodePages(size_t size) {
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

bool SealCodePages(void* pages, size_t size) { return mprotect(pages, size, PROT_READ | PROT_EXEC) == 0; }

void UnmapCodePages(void* pages, size_t size) { munmap(pages, size); }

}  // namespace kalk::Runtime
