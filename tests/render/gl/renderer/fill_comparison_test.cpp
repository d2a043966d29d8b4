// GPU against software for the fills that are sampled per pixel: linear, radial and focal gradients under
// every spread and in linear RGB, each within the frame tolerance and against its golden.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "render/gl/vector/gpu_styles.h"
#include "tests/render/gl/renderer/soft_comparison.h"

namespace coreplayer {
namespace {

// A gradient's placement: the gradient square (-16384 to 16384 on both axes) onto pixels, a to d in 16.16
// and the translation in whole pixels.
MATRIX gradientPlacement(double scale, double degrees, int32_t tx, int32_t ty) {
  const double r = degrees * M_PI / 180;
  MATRIX m;
  m.a = int32_t(std::lrint(scale * std::cos(r) * 65536));
  m.b = int32_t(std::lrint(scale * std::sin(r) * 65536));
  m.c = int32_t(std::lrint(-scale * std::sin(r) * 65536));
  m.d = int32_t(std::lrint(scale * std::cos(r) * 65536));
  m.tx = tx;
  m.ty = ty;
  return m;
}

// Shapes are drawn in twips, as a movie's are: 20 to the pixel.
constexpr int32_t kTwips = 20;
constexpr float kTwipsToPixels[6] = {1.0f / kTwips, 0, 0, 1.0f / kTwips, 0, 0};

// The placement onto twips, for the GPU fill.
MATRIX inTwips(const MATRIX& m) {
  MATRIX s = m;
  s.a *= kTwips;
  s.b *= kTwips;
  s.c *= kTwips;
  s.d *= kTwips;
  s.tx *= kTwips;
  s.ty *= kTwips;
  return s;
}

// The placement for the software gradient, whose gradient space and target units are both 256 times finer
// (the square spans -0x400000 to 0x400000, a pixel is 256 units): only the translation changes.
MATRIX inTargetUnits(const MATRIX& m) {
  MATRIX s = m;
  s.tx *= 256;
  s.ty *= 256;
  return s;
}

struct GradientCase {
  const char* name;
  int32_t type;    // 0 linear, 1 radial, 2 focal
  int32_t spread;  // 0 pad, 1 repeat, 2 reflect
  int32_t interpolation;
  MATRIX placement;
};

using GradientsAgainstSoftware = testing::SoftComparison;

TEST_F(GradientsAgainstSoftware, EveryKindAndSpreadMatchesWithinTheFrameTolerance) {
  // Three stops, the middle one half transparent, over an opaque backdrop.
  const uint8_t ratios[3] = {0, 128, 255};
  const uint32_t colors[3] = {0xFFFF2000, 0x8000C040, 0xFF2040FF};
  // A linear ramp 20 pixels long turned by 30 degrees, and a circle of radius 15 pixels, so that repeat and
  // reflect show several runs inside the rectangle. A repeat seam is a step from the last stop to the first:
  // a pixel within the GPU's interpolation precision of it (llvmpipe places fragments to 1/256 pixel) may
  // fall on either side, so the circle keeps every pixel's ramp position at least an eighth of an entry away
  // from a seam.
  const MATRIX linear = gradientPlacement(20.0 / 32768, 30, 32, 24);
  const MATRIX radial = gradientPlacement(15.0 / 16384, 30, 30, 22);
  const std::vector<GradientCase> cases = {
      {"gradient_linear_pad", 0, 0, 0, linear},     {"gradient_linear_repeat", 0, 1, 0, linear},
      {"gradient_linear_reflect", 0, 2, 0, linear}, {"gradient_radial_pad", 1, 0, 0, radial},
      {"gradient_radial_repeat", 1, 1, 0, radial},  {"gradient_radial_reflect", 1, 2, 0, radial},
      {"gradient_focal_pad", 2, 0, 0, radial},      {"gradient_focal_repeat", 2, 1, 0, radial},
      {"gradient_focal_reflect", 2, 2, 0, radial},  {"gradient_linear_rgb", 0, 0, 1, linear},
  };
  const uint32_t backdrop = 0xFF406080;
  const float rect[4] = {3 * kTwips, 2 * kTwips, 61 * kTwips, 45 * kTwips};
  constexpr int32_t kFocal9 = 128;  // the focal point half way to the circle
  for (const GradientCase& c : cases) {
    SCOPED_TRACE(c.name);
    GPUGradientFill fill;
    fill.setType(c.type);
    fill.setStops(3, colors, ratios);
    fill.setSpread(c.spread);
    fill.setInterpolation(c.interpolation);
    if (c.type == 2) fill.setFocalRatio(kFocal9 / 256.0f);
    fill.setMatrix(inTwips(c.placement));
    beginGpu(backdrop);
    gpuQuad(rect, kTwipsToPixels, &fill, nullptr);
    const testing::RgbaFrame gpu = endGpu();

    GradientRecord g;
    g.count = 3;
    for (int i = 0; i < 3; i++) {
      g.ratios[i] = ratios[i];
      g.colors[i] = colors[i];
    }
    const uint8_t spreadInterp = uint8_t((c.spread == 1   ? kSpreadRepeat
                                          : c.spread == 2 ? kSpreadReflect
                                                          : 0) |
                                         (c.interpolation == 1 ? kInterpolationLinearRgb : 0));
    const testing::RgbaFrame soft = softFrame(backdrop, [&](soft_scene::Scene& s) {
      s.gradient(g, inTargetUnits(c.placement), c.type == 0, spreadInterp, c.type == 2 ? kFocal9 : 0);
      softRect(s, rect, kTwipsToPixels);
    });
    EXPECT_TRUE(testing::framesMatch(gpu, soft, testing::kFrameTolerance));
    testing::expectGpuGolden(c.name, gpu);
  }
}

}  // namespace
}  // namespace coreplayer
