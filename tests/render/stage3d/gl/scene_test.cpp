// Scenes drawn through the device core, the GL device and the real translator on the software driver, read
// back into a canvas and compared with analytic images, in both dialects.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "render/stage3d/gl/gl_device3d.h"
#include "render/stage3d/texture3d.h"
#include "tests/render/stage3d/gl/gl_device_world.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;

constexpr uint32_t kClearColour = 0xFF336699u;  // (0.2, 0.4, 0.6, 1)
constexpr const char* kVertex = "mov op, va0\nmov v0, va1";

std::string describe(const std::vector<uint32_t>& pixels, int32_t size) {
  std::string out;
  char cell[12];
  for (int32_t y = 0; y < size; y++) {
    for (int32_t x = 0; x < size; x++) {
      std::snprintf(cell, sizeof cell, "%08x ", pixels[size_t(y * size + x)]);
      out += cell;
    }
    out += "\n";
  }
  return out;
}

class Scenes : public GlDeviceWorld, public ::testing::WithParamInterface<int32_t> {
 protected:
  void begin() {
    ASSERT_TRUE(start(GetParam()));
    ASSERT_TRUE(device->configureBackBuffer(kSize, kSize, 0, true, 1.0f, 1.0f));
    device->clear(0.2f, 0.4f, 0.6f, 1.0f, 1.0f, 0, 7);
  }
  void expectImage(const std::vector<uint32_t>& got,
                   const std::function<uint32_t(int32_t, int32_t)>& expected) {
    int32_t wrong = 0;
    std::vector<uint32_t> want(got.size());
    for (int32_t y = 0; y < kSize; y++)
      for (int32_t x = 0; x < kSize; x++) {
        want[size_t(y * kSize + x)] = expected(x, y);
        wrong += want[size_t(y * kSize + x)] != got[size_t(y * kSize + x)];
      }
    EXPECT_EQ(wrong, 0) << "got\n" << describe(got, kSize) << "expected\n" << describe(want, kSize);
  }
};

TEST_P(Scenes, ClearFillsTheBackBuffer) {
  begin();
  expectImage(readBack(), [](int32_t, int32_t) { return kClearColour; });
}

// A flat quad over the left half and the lower three quarters (clip y from -1 to 0.5): the canvas's top row
// is clip y = 1.
TEST_P(Scenes, FlatQuadCoversItsPixels) {
  begin();
  device->setProgram(program(kVertex, "mov oc, fc0"));
  fragmentConstant(0, 0.0, 1.0, 0.2, 1.0);
  Quad q = quad(-1, -1, 0, 0.5f);
  ASSERT_TRUE(device->drawTriangles(q.indices, 0, 2, 0, 0));
  expectImage(readBack(), [](int32_t x, int32_t y) { return x < 16 && y >= 8 ? 0xFF00FF33u : kClearColour; });
}

// Nearest sampling at texel centres: a 4 x 4 texture over the whole target, each texel 8 x 8 pixels, its
// first row at the top.
TEST_P(Scenes, NearestSamplingShowsEachTexel) {
  begin();
  Texture3DBase* t = own(device->createTexture(4, 4, 1, false, 0));
  PixelCanvas bitmap(4, 4);
  for (int32_t i = 0; i < 16; i++) bitmap.memory[size_t(i)] = 0xFF000000u | uint32_t(i * 0x0F0A05);
  ASSERT_TRUE(t->uploadFromBitmap(&bitmap, 0, 0));
  device->setTextureSlot(0, t, nullptr);
  device->setProgram(program(kVertex, "tex oc, v0, fs0"));
  Quad q = quad(-1, -1, 1, 1);
  ASSERT_TRUE(device->drawTriangles(q.indices, 0, 2, 0, 0));
  expectImage(readBack(), [&](int32_t x, int32_t y) { return bitmap.memory[size_t((y / 8) * 4 + x / 8)]; });
}

INSTANTIATE_TEST_SUITE_P(Dialects, Scenes, ::testing::Values(3, 2),
                         [](const ::testing::TestParamInfo<int32_t>& i) {
                           return "es" + std::to_string(i.param);
                         });

}  // namespace
}  // namespace stage3d_testing

namespace stage3d_testing {
namespace {

using ReadBack = GlDeviceWorld;

// A destination point without a read rectangle still clips to the canvas: 6 x 6 pixels and nothing else.
TEST_F(ReadBack, DestinationPointClipsToTheCanvas) {
  ASSERT_TRUE(start(3));
  ASSERT_TRUE(device->configureBackBuffer(kSize, kSize, 0, false, 1.0f, 1.0f));
  device->clear(0.2f, 0.4f, 0.6f, 1.0f, 1.0f, 0, 1);
  device->setReadDestination(10, 10);
  PixelCanvas canvas(16, 16, 0x12345678u);
  ASSERT_TRUE(device->readPixels(&canvas));
  for (int32_t y = 0; y < 16; y++)
    for (int32_t x = 0; x < 16; x++)
      EXPECT_EQ(canvas.at(x, y), x >= 10 && y >= 10 ? kClearColour : 0x12345678u) << x << "," << y;
}

}  // namespace
}  // namespace stage3d_testing
