// Opens a face over fonts the tests write (or read from disk) through the real road: a memory source over
// the bytes, then `FontFace::open`. Every block must be back with the counting allocator at the end.
#pragma once

#include <gtest/gtest.h>

#include "tests/text/engine/font_builder.h"
#include "text/engine/fontengine/face/font_face.h"
#include "text/engine/fontengine/face/memory_font_source.h"

namespace fonttest {

struct FaceTest : ::testing::Test {
  fontengine::EngineError status = 0;
  CountingAllocator allocator;
  fontengine::EngineAllocator* a = &allocator.base;
  ByteVector bytes;
  fontengine::FontSource* source = nullptr;
  fontengine::FontFace* face = nullptr;

  fontengine::FontFace* open(const Tables& tables, const fontengine::FaceOpenOptions* options = nullptr) {
    return openBytes(sfnt(tables), options);
  }
  fontengine::FontFace* openBytes(ByteVector font, const fontengine::FaceOpenOptions* options = nullptr,
                                  uint32_t faceIndex = 0) {
    closeAll();
    status = 0;
    bytes = std::move(font);
    source = fontengine::createMemoryFontSource(a, &status, bytes.data(), static_cast<int64_t>(bytes.size()),
                                                0, nullptr);
    if (source) face = fontengine::FontFace::open(a, &status, source, faceIndex, options);
    return face;
  }
  void closeAll() {
    fontengine::FontFace::close(face);
    fontengine::releaseFontSource(source);
    face = nullptr;
    source = nullptr;
  }
  void TearDown() override {
    closeAll();
    EXPECT_EQ(allocator.live, 0);
  }
  uint32_t glyph(uint32_t c) { return fontengine::FontFace::glyphIndex(&status, face, c); }
};

}  // namespace fonttest
