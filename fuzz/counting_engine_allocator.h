// An engine allocator over the C heap that counts live blocks, for the fuzz targets' leak checks; it can
// refuse every n-th request.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "text/engine/fontengine/core/engine_allocator.h"

namespace fuzzsupport {

struct CountingEngineAllocator {
  fontengine::EngineAllocator base{alloc, resize, release, nullptr};
  long live = 0;
  long requests = 0;
  long refuseEvery = 0;  // 0: never
  static CountingEngineAllocator* self(fontengine::EngineAllocator* a) {
    return reinterpret_cast<CountingEngineAllocator*>(a);
  }
  static bool refuse(fontengine::EngineAllocator* a) {
    CountingEngineAllocator* c = self(a);
    ++c->requests;
    return c->refuseEvery > 0 && c->requests % c->refuseEvery == 0;
  }
  static void* alloc(fontengine::EngineAllocator* a, size_t size) {
    if (refuse(a)) return nullptr;
    ++self(a)->live;
    return std::malloc(size ? size : 1);
  }
  static void* resize(fontengine::EngineAllocator* a, void* block, size_t size) {
    if (refuse(a)) return nullptr;
    if (!block) ++self(a)->live;
    return std::realloc(block, size ? size : 1);
  }
  static void release(fontengine::EngineAllocator* a, void* block) {
    if (block) --self(a)->live;
    std::free(block);
  }
};

}  // namespace fuzzsupport
