// A font instance over the face a test opened, with the outline and image blocks its glyphs fill; the
// blocks and the instance go back before the face's own checks at the end.
#pragma once

#include <cstdint>

#include "tests/text/engine/face_fixture.h"
#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/instance/font_instance.h"

namespace fonttest {

struct InstanceTest : FaceTest {
  fontengine::FontInstance* instance = nullptr;
  fontengine::GlyphOutline outline{};
  fontengine::GlyphBitmap bitmap{};

  // The instance over the open face.
  fontengine::FontInstance* createInstance(int32_t mode, int32_t flags) {
    instance = fontengine::FontInstance::create(a, &status, face, a, mode, flags);
    return instance;
  }
  void TearDown() override {
    fontengine::releaseBlock(a, outline.buffer);
    fontengine::releaseBlock(a, bitmap.buffer);
    fontengine::FontInstance::destroy(instance);
    FaceTest::TearDown();
  }
  static fontengine::FontTransform scale(int32_t pixels) {
    constexpr int32_t kOne = 65536;
    return {pixels * kOne, 0, 0, pixels * kOne, 0, 0};
  }
};

}  // namespace fonttest
