// What the fuzz targets on kalk's line handling share: the engine started as kalk starts it,
// its store on a counting heap, with the store's state at that moment and a count of the heap
// calls; each input from that state, back to it at the input's end; a failed check stops the run
// with the line that broke it; the store's lists must stay whole after every line.
#pragma once

#include <sanitizer/allocator_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "builtins/startup.h"
#include "cli/line.h"
#include "eval/expr_eval.h"
#include "store/name_store.h"
#include "tests/counting_heap.h"

namespace kalk::FuzzCheck {

// Heap calls made by the calling thread while CountingHeap is set (the fuzzer's own threads,
// its memory watch among them, are not counted).
inline thread_local bool CountingHeap = false;
inline thread_local int64_t HeapCalls = 0;

inline void OnMalloc(const volatile void*, size_t) {
  if (CountingHeap) ++HeapCalls;
}
inline void OnFree(const volatile void*) {}

// The heap of the thread's default store, the one kalk's line handling works on: its blocks are
// counted and its allocations can be made to fail.
inline TestSupport::CountingHeap StoreMemory;

inline NameStore::Store& DefaultStore() { return Startup::ThreadEngine().Store; }

// The error record and the Cursor of the last evaluation that a target checked itself, for the
// report of a failed check.
inline ExprEval::ErrorRecord LastRecord;

// The store just after the start, which every run must come back to.
struct Baseline {
  int64_t Blocks;
  int32_t Constants;
};
inline Baseline StartState{};

// Starts the engine as kalk starts it, its store on StoreMemory, hooks the heap counter in, and
// keeps the store's state as StartState: for LLVMFuzzerInitialize.
inline void StartLikeKalk() {
  DefaultStore().Memory = StoreMemory.Heap();  // before the start, while the store is empty
  Cli::StartEngine();
  __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  StartState = {StoreMemory.LiveBlocks(), DefaultStore().ConstantList.Count};
}

// At an input's start: the random sequence from its start, so that every input draws the same.
inline void StartInput() { Startup::ThreadEngine().Random.Reset(); }

// Reports what broke, the line (bytes outside printable ASCII escaped) and the error record of
// the last evaluation checked, and aborts, which the fuzzer reports with the input.
[[noreturn]] inline void Fail(const char* what, std::string_view line) {
  std::fprintf(stderr, "\nbroken: %s\nline (%zu bytes): \"", what, line.size());
  for (unsigned char c : line.substr(0, 600)) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\')
      std::fputc(c, stderr);
    else
      std::fprintf(stderr, "\\x%02X", c);
  }
  std::fprintf(stderr, "\"\nErrorCode %d ErrorPos %d Cursor %d\n", LastRecord.Code, LastRecord.Pos,
               LastRecord.Cursor);
  std::abort();
}

inline void Require(bool holds, const char* what, std::string_view line) {
  if (!holds) Fail(what, line);
}

// Both directions of a list visit the same entries, each linked to its neighbours, and the
// count matches; a broken link or a cycle shows as a walk that overruns the count.
template <class Entry>
void RequireListWhole(const NameStore::EntryList<Entry>& list, std::string_view line) {
  Require(list.Count >= 0, "list count negative", line);
  Require((list.First == nullptr) == (list.Last == nullptr), "list ends disagree", line);
  int32_t forward = 0;
  const Entry* previous = nullptr;
  for (const Entry* e = list.First; e != nullptr; e = e->Next) {
    Require(e->Prev == previous, "Prev does not point back", line);
    Require(++forward <= list.Count, "forward walk longer than the count", line);
    for (int i = 0; i < e->Name.Length; ++i)
      Require(!(e->Name.Chars[i] >= 'a' && e->Name.Chars[i] <= 'z'), "stored name not upper case", line);
    previous = e;
  }
  Require(previous == list.Last, "forward walk does not end at Last", line);
  Require(forward == list.Count, "forward walk shorter than the count", line);
  int32_t backward = 0;
  for (const Entry* e = list.Last; e != nullptr; e = e->Prev)
    Require(++backward <= list.Count, "backward walk longer than the count", line);
  Require(backward == list.Count, "backward walk shorter than the count", line);
}

// Both lists whole, and the constants as many as after start-up.
inline void RequireStoreWhole(std::string_view line) {
  RequireListWhole(DefaultStore().VariableList, line);
  RequireListWhole(DefaultStore().ConstantList, line);
  Require(DefaultStore().ConstantList.Count == StartState.Constants, "constants count changed", line);
}

// At an input's end: back to the state after start-up, so that every input runs on the same
// store (no variable, ANS 0, no message pending), with no block of the store left but its
// constants'.
inline void BackToStart() {
  NameStore::Store& store = DefaultStore();
  store.ClearVariables();
  store.SetConstantValue("ANS", 0);
  store.MessagePending = false;
  RequireStoreWhole("(after clearing the variables)");
  Require(store.VariableList.Count == 0, "variables left after clearing", "(end of input)");
  Require(StoreMemory.LiveBlocks() == StartState.Blocks, "store blocks leaked", "(end of input)");
}

}  // namespace kalk::FuzzCheck
