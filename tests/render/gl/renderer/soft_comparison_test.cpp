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

struct ModeCase {
  const char* name;
  uint8_t mode;
};
constexpr ModeCase kModes[] = {{"normal", 1},   {"layer", 2},     {"multiply", 3},   {"screen", 4},
                               {"lighten", 5},  {"darken", 6},    {"difference", 7}, {"add", 8},
                               {"subtract", 9}, {"invert", 10},   {"alpha", 11},     {"erase", 12},
                               {"overlay", 13}, {"hardlight", 14}};

// Rectangles that each blend with what lies beneath them as objects of their own, over an opaque backdrop
// whose top band an erasing rectangle has made translucent when asked. On the GPU each is drawn directly
// with its mode, or through a layer composited with the mode, as the display list draws a group.
class BlendModesAgainstSoftware : public testing::SoftComparison {
 protected:
  static constexpr uint32_t kBackdrop = 0xFF406080;
  static constexpr SolidRect kErased{{0, 0, 64, 20}, 0xA0000000};
  const std::vector<SolidRect> rects = {{{6, 5, 40, 30}, 0xFFDD7020}, {{20, 14, 58, 42}, 0x8020C0E0}};

  testing::RgbaFrame gpuFrame(uint8_t mode, bool erased, bool layered) {
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    beginGpu(kBackdrop);
    if (erased) gpuRect(kErased.rect, identity, kErased.argb, nullptr, 12);
    for (const SolidRect& r : rects) {
      if (layered) {
        EXPECT_TRUE(renderer->beginLayer(nullptr));
        gpuRect(r.rect, identity, r.argb, nullptr);
        renderer->endLayer(mode);
      } else {
        gpuRect(r.rect, identity, r.argb, nullptr, mode);
      }
    }
    return endGpu();
  }
  testing::RgbaFrame softBlendFrame(uint8_t mode, bool erased) {
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    return softFrame(kBackdrop, [&](soft_scene::Scene& s) {
      if (erased) {
        s.fill(0, 0, 0, kErased.argb >> 24);
        s.blend(12);
        softRect(s, kErased.rect, identity);
      }
      for (const SolidRect& r : rects) {
        s.fill(r.argb >> 16 & 0xFF, r.argb >> 8 & 0xFF, r.argb & 0xFF, r.argb >> 24);
        s.blend(mode);
        softRect(s, r.rect, identity);
      }
    });
  }
  // Every mode over the translucent band, drawn directly and through a layer (where the display list draws
  // one), against the software blend and the mode's golden. The second rectangle overlaps the first, so
  // each draw must blend with what the one before it left.
  void expectEveryModeOverATranslucentDestination() {
    for (const ModeCase& m : kModes) {
      SCOPED_TRACE(m.name);
      const testing::RgbaFrame soft = softBlendFrame(m.mode, true);
      const int64_t copies = renderer->destinationCopies();
      const testing::RgbaFrame direct = gpuFrame(m.mode, true, false);
      EXPECT_EQ(renderer->destinationCopies() - copies, renderer->blendsThroughDestination(m.mode) ? 2 : 0);
      EXPECT_TRUE(testing::framesMatch(direct, soft, testing::kFrameTolerance)) << "direct";
      // Alpha and erase draw no layer: one would reach the pixels outside the rectangles too.
      if (renderer->blendModeNeedsLayer(nullptr, m.mode, false))
        EXPECT_TRUE(testing::framesMatch(gpuFrame(m.mode, true, true), soft, testing::kFrameTolerance))
            << "layer";
      testing::expectGpuGolden(std::string("blend_translucent_") + m.name, direct);
    }
  }
};

// Over the opaque backdrop, as the display list draws them: a layer where the mode asks for one.
TEST_F(BlendModesAgainstSoftware, OverAnOpaqueBackdropMatch) {
  for (const ModeCase& m : kModes) {
    SCOPED_TRACE(m.name);
    const testing::RgbaFrame gpu =
        gpuFrame(m.mode, false, renderer->blendModeNeedsLayer(nullptr, m.mode, false));
    EXPECT_TRUE(testing::framesMatch(gpu, softBlendFrame(m.mode, false), testing::kFrameTolerance));
    testing::expectGpuGolden(std::string("blend_") + m.name, gpu);
  }
}

// Where the destination is translucent the fixed-function forms of multiply and of the modes after it
// are not the software blend; drawn from a copy of the destination, direct draws and layers (where the
// display list draws one) both are.
TEST_F(BlendModesAgainstSoftware, OverATranslucentDestinationMatchDirectlyAndThroughALayer) {
  expectEveryModeOverATranslucentDestination();
  // The tolerance tells the modes apart on this fixture: difference is not screen.
  EXPECT_FALSE(
      testing::framesMatch(gpuFrame(7, true, false), softBlendFrame(4, true), testing::kFrameTolerance));
}

// The same on a four-sample screen (a window of four render units a pixel), which cannot be copied from:
// the pixels under a draw are resolved into the copy, and the draw's colour goes to the samples it covers.
// A layer over the screen is multisampled as the screen is.
class MultisampledBlendModesAgainstSoftware : public BlendModesAgainstSoftware {
 protected:
  void SetUp() override {
    view.scale = 4;
    BlendModesAgainstSoftware::SetUp();
  }
};

// The rectangles lie on whole pixels: the single-sampled screen's goldens hold.
TEST_F(MultisampledBlendModesAgainstSoftware, OverATranslucentDestinationMatchDirectlyAndThroughALayer) {
  ASSERT_NE(context->screenSet(), nullptr);
  ASSERT_EQ(context->screenSet()->appliedLevel(), 2);
  expectEveryModeOverATranslucentDestination();
}

}  // namespace
}  // namespace coreplayer
