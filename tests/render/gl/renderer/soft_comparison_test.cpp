// GPU against software: solid rectangles under the identity, alpha-only and full colour transforms (offsets
// included) and under rotation and scale, each within the frame tolerance and against its golden.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/render/gl/renderer/soft_comparison.h"

namespace coreplayer {
namespace {

// The record's words in order (flags, then alpha, red, green, blue: multiplier and offset each) with its
// flags recomputed.
ColorTransform withFlags(ColorTransform t) {
  t.updateFlags();
  return t;
}

struct SolidRect {
  float rect[4];  // x0, y0, x1, y1 before the matrix
  uint32_t argb;
};

struct SolidCase {
  const char* name;
  float matrix[6];
  ColorTransform transform;
  std::vector<SolidRect> rects;
};

using SolidRectsAgainstSoftware = testing::SoftComparison;

TEST_F(SolidRectsAgainstSoftware, MatchWithinTheFrameToleranceAndTheirGoldens) {
  const float c30 = std::cos(float(M_PI) / 6), s30 = std::sin(float(M_PI) / 6);
  const std::vector<SolidRect> pair = {{{6, 5, 40, 30}, 0xFFDD2020}, {{20, 14, 58, 42}, 0x802040E0}};
  const std::vector<SolidCase> cases = {
      {"solid_identity", {1, 0, 0, 1, 0, 0}, ColorTransform{}, pair},
      {"solid_alpha_only", {1, 0, 0, 1, 0, 0}, withFlags({0, 128, 0, 256, 0, 256, 0, 256, 0}), pair},
      {"solid_full_transform", {1, 0, 0, 1, 0, 0}, withFlags({0, 200, 20, 128, 60, 320, -30, 64, 100}), pair},
      {"solid_rotated_scaled",
       {1.25f * c30, 1.25f * s30, -1.25f * s30, 1.25f * c30, 30, 2},
       withFlags({0, 256, -40, 256, 0, 200, 40, 256, 0}),
       {{{-4, 4, 22, 20}, 0xFFDD2020}, {{4, -8, 16, 30}, 0xC020C040}}},
  };
  const uint32_t backdrop = 0xFF406080;
  std::vector<testing::RgbaFrame> gpuFrames, softFrames;
  for (const SolidCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ColorTransform* ct = c.transform.isIdentity() ? nullptr : &c.transform;
    beginGpu(backdrop);
    for (const SolidRect& r : c.rects) gpuRect(r.rect, c.matrix, r.argb, ct);
    const testing::RgbaFrame gpu = endGpu();
    const testing::RgbaFrame soft = softFrame(backdrop, [&](soft_scene::Scene& s) {
      for (const SolidRect& r : c.rects) {
        s.fill(r.argb >> 16 & 0xFF, r.argb >> 8 & 0xFF, r.argb & 0xFF, r.argb >> 24, ct);
        softRect(s, r.rect, c.matrix);
      }
    });
    EXPECT_TRUE(testing::framesMatch(gpu, soft, testing::kFrameTolerance));
    testing::expectGpuGolden(c.name, gpu);
    gpuFrames.push_back(gpu);
    softFrames.push_back(soft);
  }
  // The tolerance still sees a colour transform left out, and a rectangle one pixel off.
  EXPECT_FALSE(testing::framesMatch(gpuFrames[0], softFrames[2], testing::kFrameTolerance));
  const float shifted[6] = {1, 0, 0, 1, 1, 0};
  beginGpu(backdrop);
  for (const SolidRect& r : pair) gpuRect(r.rect, shifted, r.argb, nullptr);
  EXPECT_FALSE(testing::framesMatch(endGpu(), softFrames[0], testing::kFrameTolerance));
}

// Each rectangle is an object of its own blending with what lies beneath it: on the GPU a mode the table
// cannot draw directly goes through a layer composited with the mode, as the display list draws it.
TEST_F(SolidRectsAgainstSoftware, BlendModesOverAnOpaqueBackdropMatch) {
  const uint32_t backdrop = 0xFF406080;
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  const std::vector<SolidRect> rects = {{{6, 5, 40, 30}, 0xFFDD7020}, {{20, 14, 58, 42}, 0x8020C0E0}};
  const struct {
    const char* name;
    uint8_t mode;
  } modes[] = {{"blend_normal", 1},   {"blend_layer", 2},   {"blend_multiply", 3}, {"blend_add", 8},
               {"blend_subtract", 9}, {"blend_invert", 10}, {"blend_alpha", 11},   {"blend_erase", 12}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.name);
    beginGpu(backdrop);
    for (const SolidRect& r : rects) {
      if (renderer->blendModeNeedsLayer(nullptr, m.mode, false)) {
        ASSERT_TRUE(renderer->beginLayer(nullptr));
        gpuRect(r.rect, identity, r.argb, nullptr);
        renderer->endLayer(m.mode);
      } else {
        gpuRect(r.rect, identity, r.argb, nullptr, m.mode);
      }
    }
    const testing::RgbaFrame gpu = endGpu();
    const testing::RgbaFrame soft = softFrame(backdrop, [&](soft_scene::Scene& s) {
      for (const SolidRect& r : rects) {
        s.fill(r.argb >> 16 & 0xFF, r.argb >> 8 & 0xFF, r.argb & 0xFF, r.argb >> 24);
        s.blend(m.mode);
        softRect(s, r.rect, identity);
      }
    });
    EXPECT_TRUE(testing::framesMatch(gpu, soft, testing::kFrameTolerance));
    testing::expectGpuGolden(m.name, gpu);
  }
}

}  // namespace
}  // namespace coreplayer
