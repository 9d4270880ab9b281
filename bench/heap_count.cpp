// The C allocator is replaced by thin forwards to glibc's own entries, so that a block asked
// for anywhere in the process (the engine's store on the C library's heap, libstdc++, the peers)
// is counted; operator new is replaced as well, in all its forms.
#include "bench/heap_count.h"

#include <cstddef>
#include <new>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

uint64_t BlockCount = 0;

void* NewBlock(std::size_t size) {
  ++BlockCount;
  void* block = __libc_malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* NewAlignedBlock(std::size_t size, std::align_val_t alignment) {
  ++BlockCount;
  void* block = __libc_memalign(static_cast<size_t>(alignment), size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

namespace HeapCount {

uint64_t Blocks() { return BlockCount; }

}  // namespace HeapCount

extern "C" {

void* malloc(size_t size) noexcept {
  ++BlockCount;
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
  ++BlockCount;
  return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) noexcept {
  ++BlockCount;
  return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) noexcept {
  ++BlockCount;
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
  ++BlockCount;
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
  ++BlockCount;
  void* block = __libc_memalign(alignment, size);
  if (block == nullptr) return 12;  // ENOMEM
  *result = block;
  return 0;
}

void free(void* block) noexcept { __libc_free(block); }

}  // extern "C"

void* operator new(std::size_t size) { return NewBlock(size); }
void* operator new[](std::size_t size) { return NewBlock(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++BlockCount;
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  ++BlockCount;
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) { return NewAlignedBlock(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return NewAlignedBlock(size, alignment);
}

void operator delete(void* block) noexcept { __libc_free(block); }
void operator delete[](void* block) noexcept { __libc_free(block); }
void operator delete(void* block, std::size_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::size_t) noexcept { __libc_free(block); }
void operator delete(void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
