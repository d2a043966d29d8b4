// The memory interface every font engine record comes from and goes back to. Callers embed an
// `EngineAllocator` at the start of their own record when they need context; the engine calls the three
// memory slots and the optional capability query. Records are plain bytes: they are cleared, never
// constructed.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace fontengine {

struct EngineAllocator {
  void* (*alloc)(EngineAllocator* self, size_t size);
  // Resizes a block (none: a new block); none on failure, the old block then stays valid.
  void* (*resize)(EngineAllocator* self, void* block, size_t size);
  void (*release)(EngineAllocator* self, void* block);
  // Optional: the host's answer to a capability option (none: every option answers 0). The line composer and
  // the justification accumulator ask options 0 and 2, the bidi pass option 3.
  int (*query)(EngineAllocator* self, int option);
};

// The allocator's answer to an option; 0 without a query slot.
inline int queryAllocator(EngineAllocator* allocator, int option) {
  return allocator && allocator->query ? allocator->query(allocator, option) : 0;
}

// An allocator over the C heap.
EngineAllocator* systemEngineAllocator();

// A cleared record of type T from the allocator, none when it fails.
template <typename T>
T* allocRecord(EngineAllocator* allocator) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                "engine records are plain bytes");
  void* block = allocator->alloc(allocator, sizeof(T));
  if (block) std::memset(block, 0, sizeof(T));
  return static_cast<T*>(block);
}

inline void releaseBlock(EngineAllocator* allocator, void* block) {
  if (block) allocator->release(allocator, block);
}

}  // namespace fontengine
