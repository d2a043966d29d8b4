// The C heap behind the engine's allocator interface.
#include "text/engine/fontengine/core/engine_allocator.h"

#include <cstdlib>

namespace fontengine {

namespace {

void* heapAlloc(EngineAllocator*, size_t size) {
  return std::malloc(size ? size : 1);
}
void* heapResize(EngineAllocator*, void* block, size_t size) {
  return std::realloc(block, size ? size : 1);
}
void heapRelease(EngineAllocator*, void* block) {
  std::free(block);
}

EngineAllocator heapAllocator{heapAlloc, heapResize, heapRelease, nullptr};

}  // namespace

EngineAllocator* systemEngineAllocator() {
  return &heapAllocator;
}

}  // namespace fontengine
