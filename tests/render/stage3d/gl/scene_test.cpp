// Scenes drawn through the device core, the GL device and the real translator on the software driver, read
// back into a canvas and compared with analytic images, in both dialects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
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

// Rendering into a texture and then sampling it gives the rendered pixels: the top-left quadrant red over
// green.
TEST_P(Scenes, RenderToTextureThenSample) {
  begin();
  Texture3DBase* t = own(device->createTexture(kSize, kSize, 1, true, 0));
  ASSERT_TRUE(device->setRenderToTexture(t, false, 0, 0, 0));
  device->clear(0, 1, 0, 1, 1, 0, 7);
  device->setProgram(program(kVertex, "mov oc, fc0"));
  fragmentConstant(0, 1, 0, 0, 1);
  Quad q = quad(-1, 0, 0, 1);
  ASSERT_TRUE(device->drawTriangles(q.indices, 0, 2, 0, 0));
  ASSERT_TRUE(device->setRenderToTexture(nullptr, false, 0, 0, 0));
  device->clear(0.2f, 0.4f, 0.6f, 1.0f, 1.0f, 0, 7);
  device->setTextureSlot(0, t, nullptr);
  device->setProgram(program(kVertex, "tex oc, v0, fs0"));
  Quad full = quad(-1, -1, 1, 1);
  ASSERT_TRUE(device->drawTriangles(full.indices, 0, 2, 0, 0));
  expectImage(readBack(), [](int32_t x, int32_t y) { return x < 16 && y < 16 ? 0xFFFF0000u : 0xFF00FF00u; });
}

// The nearer quad (drawn first) stays where the two overlap.
TEST_P(Scenes, DepthTestKeepsTheNearerQuad) {
  begin();
  device->setDepthTest(true, kCompareLess);
  device->setProgram(program(kVertex, "mov oc, fc0"));
  fragmentConstant(0, 1, 0, 0, 1);
  Quad nearer = quad(-1, -1, 0.5f, 1, 0.2f);
  ASSERT_TRUE(device->drawTriangles(nearer.indices, 0, 2, 0, 0));
  fragmentConstant(0, 0, 0, 1, 1);
  Quad farther = quad(-0.5f, -1, 1, 1, 0.6f);
  ASSERT_TRUE(device->drawTriangles(farther.indices, 0, 2, 0, 0));
  expectImage(readBack(), [](int32_t x, int32_t) { return x < 24 ? 0xFFFF0000u : 0xFF0000FFu; });
}

// A first quad over the left half writes stencil 1 with its colour masked; a second over everything draws
// only where the stencil equals 1.
TEST_P(Scenes, StencilConfinesTheSecondQuad) {
  begin();
  device->setDepthTest(false, kCompareAlways);
  device->setProgram(program(kVertex, "mov oc, fc0"));
  fragmentConstant(0, 1, 1, 1, 1);
  device->setColorMask(false, false, false, false);
  device->setStencilReference(1, 0xFF, 0xFF);
  device->setStencilActions(kFaceFrontAndBack, kCompareAlways, kStencilKeep, kStencilKeep, kStencilSet);
  Quad left = quad(-1, -1, 0, 1);
  ASSERT_TRUE(device->drawTriangles(left.indices, 0, 2, 0, 0));
  device->setColorMask(true, true, true, true);
  device->setStencilActions(kFaceFrontAndBack, kCompareEqual, kStencilKeep, kStencilKeep, kStencilKeep);
  Quad full = quad(-1, -1, 1, 1);
  ASSERT_TRUE(device->drawTriangles(full.indices, 0, 2, 0, 0));
  expectImage(readBack(), [](int32_t x, int32_t) { return x < 16 ? 0xFFFFFFFFu : kClearColour; });
}

TEST_P(Scenes, ScissorConfinesADraw) {
  begin();
  device->setProgram(program(kVertex, "mov oc, fc0"));
  fragmentConstant(0, 1, 1, 0, 1);
  device->setScissorRectangle(8, 4, 16, 8);
  Quad full = quad(-1, -1, 1, 1);
  ASSERT_TRUE(device->drawTriangles(full.indices, 0, 2, 0, 0));
  expectImage(readBack(), [](int32_t x, int32_t y) {
    return x >= 8 && x < 24 && y >= 4 && y < 12 ? 0xFFFFFF00u : kClearColour;
  });
}

// Factors (one, one) add the fragment to the cleared colour: (51, 102, 153) + (51, 51, 0).
TEST_P(Scenes, BlendingAddsToTheTarget) {
  begin();
  device->setProgram(program(kVertex, "mov oc, fc0"));
  fragmentConstant(0, 0.2, 0.2, 0, 0);
  device->setBlendFactors(kBlendOne, kBlendOne);
  Quad full = quad(-1, -1, 1, 1);
  ASSERT_TRUE(device->drawTriangles(full.indices, 0, 2, 0, 0));
  expectImage(readBack(), [](int32_t, int32_t) { return 0xFF669999u; });
}

// A 2 x 2 texture magnified over the target with linear filtering, against bilinear interpolation at the
// pixel centres: within one level a channel.
TEST_P(Scenes, LinearFilteringMatchesBilinearInterpolation) {
  begin();
  Texture3DBase* t = own(device->createTexture(2, 2, 1, false, 0));
  PixelCanvas bitmap(2, 2);
  bitmap.memory = {0xFF000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  ASSERT_TRUE(t->uploadFromBitmap(&bitmap, 0, 0));
  device->setTextureSlot(0, t, nullptr);
  device->setProgram(program(kVertex, "tex oc, v0, fs0 <filter=1>"));
  Quad full = quad(-1, -1, 1, 1);
  ASSERT_TRUE(device->drawTriangles(full.indices, 0, 2, 0, 0));
  const std::vector<uint32_t> got = readBack();
  int32_t worst = 0;
  for (int32_t y = 0; y < kSize; y++)
    for (int32_t x = 0; x < kSize; x++) {
      const double u = std::clamp((x + 0.5) / kSize * 2 - 0.5, 0.0, 1.0);
      const double v = std::clamp((y + 0.5) / kSize * 2 - 0.5, 0.0, 1.0);
      for (int32_t shift : {0, 8, 16}) {
        const auto c = [&](int32_t i) { return double((bitmap.memory[size_t(i)] >> shift) & 0xFF); };
        const double want = (c(0) * (1 - u) + c(1) * u) * (1 - v) + (c(2) * (1 - u) + c(3) * u) * v;
        const int32_t have = int32_t((got[size_t(y * kSize + x)] >> shift) & 0xFF);
        worst = std::max(worst, int32_t(std::abs(have - int32_t(std::lround(want)))));
      }
    }
  EXPECT_LE(worst, 1);
}

// A 64 x 64 texture whose levels are solid colours, drawn over 32 x 32 pixels with nearest mip selection:
// level 1 everywhere.
TEST_P(Scenes, MipLevelsAreSelectedByTheirScale) {
  begin();
  Texture3DBase* t = own(device->createTexture(64, 64, 1, false, 0));
  const uint32_t colours[7] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u,
                               0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFFFFu};
  for (uint32_t level = 0; level < 7; level++) {
    PixelCanvas bitmap(64 >> level, 64 >> level, colours[level]);
    ASSERT_TRUE(t->uploadFromBitmap(&bitmap, level, 0));
  }
  device->setTextureSlot(0, t, nullptr);
  device->setProgram(program(kVertex, "tex oc, v0, fs0 <mip=1>"));
  Quad full = quad(-1, -1, 1, 1);
  ASSERT_TRUE(device->drawTriangles(full.indices, 0, 2, 0, 0));
  expectImage(readBack(), [&](int32_t, int32_t) { return colours[1]; });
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

namespace stage3d_testing {
namespace {

using Multisampling = GlDeviceWorld;

// Four samples on an offscreen back buffer: a red quad whose right edge halves column 16 (two of the four
// sample positions of the usual pattern), resolved and read back, against the covered area within one level.
TEST_F(Multisampling, FourSamplesResolveToTheCoveredArea) {
  ASSERT_TRUE(start(3, kProfileNone, false));
  ASSERT_TRUE(device->configureBackBuffer(kSize, kSize, 2, false, 1.0f, 1.0f));
  device->clear(0.2f, 0.4f, 0.6f, 1.0f, 1.0f, 0, 1);
  ASSERT_TRUE(device->backBuffer()->multisampled);
  EXPECT_EQ(device->backBuffer()->samples, 4);
  device->setProgram(program("mov op, va0\nmov v0, va1", "mov oc, fc0"));
  fragmentConstant(0, 1, 0, 0, 1);
  Quad q = quad(-1, -1, 16.5f / 16 - 1, 1);
  ASSERT_TRUE(device->drawTriangles(q.indices, 0, 2, 0, 0));
  const std::vector<uint32_t> got = readBack();
  int32_t worst = 0;
  for (int32_t y = 0; y < kSize; y++)
    for (int32_t x = 0; x < kSize; x++) {
      const double covered = x < 16 ? 1.0 : x == 16 ? 0.5 : 0.0;
      const int32_t red[3] = {255, 0, 0}, clear[3] = {51, 102, 153};
      for (int32_t c = 0; c < 3; c++) {
        const double want = red[c] * covered + clear[c] * (1 - covered);
        const int32_t have = int32_t((got[size_t(y * kSize + x)] >> (16 - 8 * c)) & 0xFF);
        worst = std::max(worst, int32_t(std::abs(have - int32_t(std::lround(want)))));
      }
    }
  EXPECT_LE(worst, 1);
}

}  // namespace
}  // namespace stage3d_testing
