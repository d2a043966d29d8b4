// Rectangle textures of the GL device on the software driver: what an upload stores (a smaller source in
// the corner, zeros right and below), the compressed sources it refuses untouched, the linear and clamped
// creation whose filters each draw replaces, a draw refused before the first upload, and rendering into
// one before sampling it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/host/gfx/gl_call_recorder.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "render/stage3d/gl/gl_rectangle_texture3d.h"
#include "tests/render/stage3d/gl/gl_device_world.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;
using namespace host::gfx;

class Rectangles : public GlDeviceWorld, public ::testing::WithParamInterface<int32_t> {
 protected:
  void begin() {
    ASSERT_TRUE(start(GetParam()));
    ASSERT_TRUE(device->configureBackBuffer(kSize, kSize, 0, true, 1.0f, 1.0f));
    device->clear(0, 0, 0, 1, 1, 0, 7);
  }
  GlRectangleTexture3D* rectangle(int32_t w, int32_t h, uint32_t format = 1) {
    return static_cast<GlRectangleTexture3D*>(own(device->createRectangleTexture(w, h, format, false)));
  }
  // The texture's stored texels as 0xAABBGGRR words (GL's RGBA bytes), GL's first row first.
  std::vector<uint32_t> texels(const GlRectangleTexture3D* t) {
    std::vector<uint32_t> out(size_t(t->width) * size_t(t->height));
    EXPECT_TRUE(platform->makeCurrent(false));
    GLuint framebuffer = 0;
    gl().glGenFramebuffers(1, &framebuffer);
    gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->binding.baseName, 0);
    gl().glReadPixels(0, 0, t->width, t->height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    gl().glDeleteFramebuffers(1, &framebuffer);
    device->cache().framebuffer = -1;
    return out;
  }
  // 0xAARRGGBB as the word `texels` reads for it.
  static uint32_t asTexel(uint32_t argb) {
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
  }
  static int32_t countTexParameter(const std::vector<GLCall>& calls, GLenum name, GLenum value) {
    int32_t n = 0;
    for (const GLCall& c : calls)
      n += c.name == "glTexParameteri" && c.intArg(1) == name && c.intArg(2) == value;
    return n;
  }
};

TEST_P(Rectangles, ASmallerBitmapFillsItsCornerAndZeroesTheRest) {
  begin();
  GlRectangleTexture3D* t = rectangle(12, 8);
  PixelCanvas bitmap(10, 10);
  for (int32_t y = 0; y < 10; y++)
    for (int32_t x = 0; x < 10; x++)
      bitmap.memory[size_t(y * 10 + x)] = 0xFF000055u | uint32_t(x << 20 | y << 12);
  ASSERT_TRUE(t->uploadFromBitmap(&bitmap, 0, 0));
  EXPECT_FALSE(t->notUploaded);
  const std::vector<uint32_t> stored = texels(t);
  for (int32_t y = 0; y < 8; y++)
    for (int32_t x = 0; x < 12; x++)
      ASSERT_EQ(stored[size_t(y * 12 + x)], x < 10 ? asTexel(bitmap.at(x, y)) : 0u) << x << ", " << y;
  // A larger source is cut to the texture.
  std::vector<uint8_t> large;
  for (int32_t i = 0; i < 16 * 9; i++) large.insert(large.end(), {0x30, 0x20, 0x10, 0xFF});
  ASSERT_TRUE(t->uploadPixels({large.data(), 64, 1, 16, 9, false}, false));
  for (uint32_t texel : texels(t)) ASSERT_EQ(texel, asTexel(0xFF102030u));
}

TEST_P(Rectangles, CompressedSourcesAreRefusedWithoutTouchingTheTexture) {
  begin();
  GlRectangleTexture3D* t = rectangle(8, 8);
  const std::vector<uint8_t> blocks(64, 0xAB);
  for (uint32_t format : {6u, 8u, 12u, 13u}) {
    GLCallRecorder recorder(true);
    EXPECT_FALSE(t->uploadPixels({blocks.data(), 0, format, 8, 8, false}, false)) << format;
    EXPECT_TRUE(recorder.calls().empty()) << format;
  }
  EXPECT_EQ(t->binding.baseName, 0u) << "no storage made for a refused upload";
  EXPECT_TRUE(t->notUploaded);
  PixelCanvas bitmap(8, 8, 0xFF102030u);
  ASSERT_TRUE(t->uploadFromBitmap(&bitmap, 0, 0));
  EXPECT_FALSE(t->uploadPixels({blocks.data(), 0, 6, 8, 8, false}, false));
  for (uint32_t texel : texels(t)) ASSERT_EQ(texel, asTexel(0xFF102030u));
  // Empty sources are refused as well.
  EXPECT_FALSE(t->uploadPixels({blocks.data(), 32, 1, 0, 8, false}, false));
}

TEST_P(Rectangles, CreatedLinearAndClampedEachDrawSetsItsFilters) {
  begin();
  GlRectangleTexture3D* t = rectangle(2, 1);
  PixelCanvas bitmap(2, 1);
  bitmap.memory = {0xFFFF0000u, 0xFF0000FFu};
  std::vector<GLCall> calls;
  {
    GLCallRecorder creation(true);
    ASSERT_TRUE(t->uploadFromBitmap(&bitmap, 0, 0));
    calls = creation.calls();
  }
  EXPECT_EQ(countTexParameter(calls, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE), 1);
  EXPECT_EQ(countTexParameter(calls, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE), 1);
  EXPECT_EQ(countTexParameter(calls, GL_TEXTURE_MAG_FILTER, GL_LINEAR), 1);
  EXPECT_EQ(countTexParameter(calls, GL_TEXTURE_MIN_FILTER, GL_LINEAR), 1);
  device->setTextureSlot(0, t, nullptr);
  device->setProgram(program("mov op, va0\nmov v0, va1", "tex oc, v0, fs0"));
  Quad q = quad(-1, -1, 1, 1);
  {
    GLCallRecorder drawing(true);
    ASSERT_TRUE(device->drawTriangles(q.indices, 0, 2, 0, 0));
    EXPECT_EQ(countTexParameter(drawing.calls(), GL_TEXTURE_MAG_FILTER, GL_NEAREST), 1);
  }
  EXPECT_TRUE(device->validateDrawState(nullptr));
  const std::vector<uint32_t> image = readBack();
  for (int32_t x = 0; x < kSize; x++) ASSERT_EQ(image[size_t(x)], x < 16 ? 0xFFFF0000u : 0xFF0000FFu) << x;
  // A repeating sampler on a rectangle texture is refused before GL sees it.
  device->setProgram(program("mov op, va0\nmov v0, va1", "tex oc, v0, fs0 <wrap=1>"));
  ASSERT_TRUE(device->drawTriangles(q.indices, 0, 2, 0, 0));
  EXPECT_FALSE(device->validateDrawState(nullptr));
}

TEST_P(Rectangles, ADrawBeforeTheFirstUploadIsRefused) {
  begin();
  GlRectangleTexture3D* t = rectangle(4, 4);
  device->setTextureSlot(0, t, nullptr);
  device->setProgram(program("mov op, va0\nmov v0, va1", "tex oc, v0, fs0"));
  Quad q = quad(-1, -1, 1, 1);
  ASSERT_TRUE(device->drawTriangles(q.indices, 0, 2, 0, 0));
  EXPECT_FALSE(device->validateDrawState(nullptr));
  PixelCanvas bitmap(4, 4, 0xFF00FF00u);
  ASSERT_TRUE(t->uploadFromBitmap(&bitmap, 0, 0));
  ASSERT_TRUE(device->drawTriangles(q.indices, 0, 2, 0, 0));
  EXPECT_TRUE(device->validateDrawState(nullptr));
  EXPECT_EQ(readBack()[0], 0xFF00FF00u);
}

TEST_P(Rectangles, RenderingIntoOneThenSamplingIt) {
  begin();
  GlRectangleTexture3D* t = rectangle(kSize, kSize);
  ASSERT_TRUE(device->setRenderToTexture(t, false, 0, 0, 0));
  device->clear(1, 0, 0, 1, 1, 0, 7);
  EXPECT_NE(t->binding.baseName, 0u) << "storage made for the render target";
  ASSERT_TRUE(device->setRenderToTexture(nullptr, false, 0, 0, 0));
  device->clear(0, 0, 0, 1, 1, 0, 7);
  device->setTextureSlot(0, t, nullptr);
  device->setProgram(program("mov op, va0\nmov v0, va1", "tex oc, v0, fs0"));
  Quad q = quad(-1, -1, 1, 1);
  ASSERT_TRUE(device->drawTriangles(q.indices, 0, 2, 0, 0));
  EXPECT_TRUE(device->validateDrawState(nullptr));
  for (uint32_t pixel : readBack()) ASSERT_EQ(pixel, 0xFFFF0000u);
}

INSTANTIATE_TEST_SUITE_P(Dialects, Rectangles, ::testing::Values(2, 3));

}  // namespace
}  // namespace stage3d_testing
