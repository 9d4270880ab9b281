// A count of every heap block the process asks for: malloc, calloc, realloc, the aligned
// allocators and every form of operator new, replaced in this binary alone.
#pragma once

#include <cstdint>

namespace HeapCount {

// Blocks requested since the program started.
uint64_t Blocks();

}  // namespace HeapCount
