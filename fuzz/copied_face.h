// A font face over a private heap copy of a fuzz input, so that any read outside the input is caught, with
// its blocks counted by the fuzz allocator; `close` gives every block back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/counting_engine_allocator.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/face/memory_font_source.h"

namespace fuzzsupport {

struct CopiedFace {
  std::unique_ptr<uint8_t[]> copy;
  CountingEngineAllocator allocator;
  fontengine::EngineAllocator* a = &allocator.base;
  fontengine::EngineError status = 0;
  fontengine::FontSource* source = nullptr;
  fontengine::FontFace* face = nullptr;

  CopiedFace(const uint8_t* data, size_t size) : copy(new uint8_t[size ? size : 1]) {
    if (size) std::memcpy(copy.get(), data, size);
    source =
        fontengine::createMemoryFontSource(a, &status, copy.get(), static_cast<int64_t>(size), 0, nullptr);
    face = source ? fontengine::openFontFace(a, &status, source, 0) : nullptr;
  }
  void close() {
    fontengine::FontFace::close(face);
    fontengine::releaseFontSource(source);
    face = nullptr;
    source = nullptr;
  }
  ~CopiedFace() { close(); }
};

}  // namespace fuzzsupport
