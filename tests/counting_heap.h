// A heap for a store under test: the C library's blocks, counted while they live, with chosen
// allocations made to fail, and a check that every block comes back to the heap that gave it
// with the size it was asked for. Trivially destructible, so that a heap of static storage may
// serve a store until the very end of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "store/name_store.h"

namespace kalk::TestSupport {

class CountingHeap {
 public:
  // The store's view of this heap, for NameStore::Store::Memory.
  NameStore::Heap Heap() { return {Allocate, Release, this}; }

  // Blocks handed out and not yet released.
  int64_t LiveBlocks() const { return Live; }
  // Releases refused since the heap was made: a block that this heap did not give, or given
  // back with another size than it was asked for. Such a block is kept, not freed.
  int64_t BadReleases() const { return Refused; }

  // Of the allocations from now on, number nth (1 = the next) and the count - 1 after it fail.
  // nth 0 turns failures off.
  void ScheduleFailure(int64_t nth, int64_t count = 1) {
    UntilFailure = nth > 0 && count > 0 ? nth : 0;
    FailuresLeft = count;
  }

 private:
  // Before each block: its size and its heap. Sixteen bytes, so that the block keeps the
  // alignment of malloc's, which every entry needs.
  struct alignas(16) Header {
    size_t Size;
    const CountingHeap* Owner;
  };

  static void* Allocate(size_t size, void* context) {
    CountingHeap& heap = *static_cast<CountingHeap*>(context);
    if (heap.UntilFailure > 0 && --heap.UntilFailure == 0) {
      if (--heap.FailuresLeft > 0) heap.UntilFailure = 1;
      return nullptr;
    }
    if (size > SIZE_MAX - sizeof(Header)) return nullptr;
    void* raw = std::malloc(sizeof(Header) + size);
    if (raw == nullptr) return nullptr;
    Header* header = static_cast<Header*>(raw);
    *header = {size, &heap};
    ++heap.Live;
    return header + 1;
  }

  static void Release(void* block, size_t size, void* context) {
    CountingHeap& heap = *static_cast<CountingHeap*>(context);
    if (block == nullptr) return;
    Header* header = static_cast<Header*>(block) - 1;
    if (header->Owner != &heap || header->Size != size) {
      ++heap.Refused;
      return;
    }
    std::free(header);
    --heap.Live;
  }

  int64_t Live = 0;
  int64_t Refused = 0;
  int64_t UntilFailure = 0;  // 0: no failure scheduled
  int64_t FailuresLeft = 0;
};

// The schedules of the tests of a start-up that runs out of memory: each of the 42 constants'
// allocations failing alone, none succeeding, and the last rows failing with what follows.
struct HeapFault {
  int64_t Nth;
  int64_t Count;
};

inline std::vector<HeapFault> StartUpFaults() {
  std::vector<HeapFault> faults;
  for (int64_t nth = 1; nth <= 42; ++nth) faults.push_back({nth, 1});
  faults.push_back({1, 42});   // no memory at all
  faults.push_back({40, 10});  // the last three rows and beyond
  return faults;
}

}  // namespace kalk::TestSupport
