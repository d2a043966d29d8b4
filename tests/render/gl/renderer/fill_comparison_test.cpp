// GPU against software for the fills that are sampled per pixel: linear, radial and focal gradients under
// every spread and in linear RGB, and bitmap fills from 32-bit and 16-bit sources, nearest and smoothed,
// clipped and repeated, scaled and rotated, each within the frame tolerance and against its golden.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "render/gl/renderer/texture_formats.h"
#include "render/gl/vector/gpu_styles.h"
#include "render/soft/bitmap_fill.h"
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

// A 16 x 12 bitmap in both forms: premultiplied 32-bit (its last four columns at alpha 220) or 16-bit 555
// (opaque), as the software fill reads it and as the GPU texture holds it. Its 32-bit texels step by 4
// levels (a checker of 40): where the two renderers sample a texel apart (see the test), a flat pixel
// stays within the flat bound, so what the comparison sees is the mapping, the colours, the clip or repeat.
struct TestBitmap {
  static constexpr int32_t kW = 16, kH = 12;
  explicit TestBitmap(bool sixteen) : sixteen(sixteen) {
    for (int32_t y = 0; y < kH; y++) {
      for (int32_t x = 0; x < kW; x++) {
        const bool dark = ((x / 4 + y / 4) & 1) != 0;
        if (sixteen) {
          const uint16_t p = uint16_t((5 + x) << 10 | (4 + 2 * y) << 5 | (dark ? 8 : 17));
          bytes.push_back(uint8_t(p));
          bytes.push_back(uint8_t(p >> 8));
          continue;
        }
        const uint32_t a = x < 12 ? 255 : 220;
        auto pre = [&](uint32_t c) { return (c * a + 127) / 255; };
        const uint32_t r = pre(uint32_t(60 + 4 * x)), g = pre(uint32_t(50 + 4 * y)), b = pre(dark ? 80 : 120);
        // Memory order blue, green, red, alpha for the software fill; the GPU texture takes RGBA.
        bytes.insert(bytes.end(), {uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(a)});
        rgba.push_back(r << 24 | g << 16 | b << 8 | a);
      }
    }
    fill = std::make_shared<FillBitmap>(sixteen ? FillBitmap::kRgb555 : FillBitmap::kPremultiplied32, kW, kH,
                                        kW * (sixteen ? 2 : 4), bytes.data(), !sixteen);
  }
  std::unique_ptr<testing::PixelSource> gpuSource(GLRenderer* r) const {
    if (sixteen) return std::make_unique<testing::PixelSource>(r, kW, kH, bytes, kW * 2, kPixelXrgb1555, 0u);
    return std::make_unique<testing::PixelSource>(r, kW, kH, rgba, kSourceHasAlpha);
  }
  bool sixteen;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> rgba;
  std::shared_ptr<FillBitmap> fill;
};

struct BitmapCase {
  const char* name;
  bool sixteen, smooth, repeat;
  std::array<float, 6> matrix;
};

using BitmapsAgainstSoftware = testing::SoftComparison;

// Where the renderers sample differently, by their own rules:
// - a nearest sample exactly on a texel boundary is a tie either may break its way; the translations keep
//   every sample off the boundaries;
// - the software's centre offset is half the length of the inverse's rows (sqrt(a^2 + c^2) / 2), which is
//   the pixel centre only without rotation: at 30 degrees it samples up to 0.16 texel from the centre the
//   GPU samples at;
// - from scale 0.5 down the software samples its half-size level, nearest or smoothed; this GPU source has
//   no mip levels (with samples on texel corners, smoothing gives the same mean of four).
// 16-bit sources are widened to 8 bits differently: the software by its expansion table, the texture by the
// layout's rule (and format 7 is held as 565). The 16-bit cases are therefore compared with the software fill
// of the texels the texture holds (read back), which isolates the sampling; the two widenings differ by at
// most 7 levels.
TEST_F(BitmapsAgainstSoftware, NearestAndSmoothedClippedAndRepeatedMatchWithinTheFrameTolerance) {
  const float c30 = std::cos(float(M_PI) / 6), s30 = std::sin(float(M_PI) / 6);
  const std::array<float, 6> twice = {2, 0, 0, 2, 8, 6},
                             rotated = {2 * c30, 2 * s30, -2 * s30, 2 * c30, 30.3f, 4.2f};
  const std::vector<BitmapCase> cases = {
      {"bitmap32_nearest_scale2_clipped", false, false, false, twice},
      {"bitmap32_smooth_scale2_clipped", false, true, false, twice},
      {"bitmap32_nearest_half_repeat", false, false, true, {0.5f, 0, 0, 0.5f, 10.25f, 8.25f}},
      {"bitmap32_smooth_half_repeat", false, true, true, {0.5f, 0, 0, 0.5f, 10, 8}},
      {"bitmap32_nearest_rotated_clipped", false, false, false, rotated},
      {"bitmap32_smooth_rotated_repeat", false, true, true, rotated},
      {"bitmap16_nearest_scale2_repeat", true, false, true, twice},
      {"bitmap16_smooth_rotated_clipped", true, true, false, rotated},
  };
  const uint32_t backdrop = 0xFF406080;
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  const float rect[4] = {3, 2, 61, 45};
  const TestBitmap bitmaps[2] = {TestBitmap(false), TestBitmap(true)};
  testing::RgbaFrame firstSoft;
  for (const BitmapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TestBitmap& bitmap = bitmaps[c.sixteen ? 1 : 0];
    const auto source = bitmap.gpuSource(renderer);
    std::shared_ptr<FillBitmap> softSource = bitmap.fill;
    std::vector<uint8_t> held;
    if (c.sixteen) {
      const std::vector<uint8_t> texels =
          readTexture(source->texture().name(), TestBitmap::kW, TestBitmap::kH);
      int32_t widening = 0;
      for (size_t i = 0; i < texels.size(); i += 4) {
        const RPixel soft =
            bitmap.fill->expandedAt(int32_t(i / 4) % TestBitmap::kW, int32_t(i / 4) / TestBitmap::kW);
        const int32_t d = std::max({std::abs(int32_t(texels[i]) - int32_t(soft.red())),
                                    std::abs(int32_t(texels[i + 1]) - int32_t(soft.green())),
                                    std::abs(int32_t(texels[i + 2]) - int32_t(soft.blue()))});
        widening = std::max(widening, d);
        held.insert(held.end(), {texels[i + 2], texels[i + 1], texels[i], texels[i + 3]});
      }
      EXPECT_LE(widening, 7);
      softSource = std::make_shared<FillBitmap>(FillBitmap::kPremultiplied32, TestBitmap::kW, TestBitmap::kH,
                                                TestBitmap::kW * 4, held.data(), false);
    }
    GPUBitmapFill fill;
    fill.source = source.get();
    fill.smooth = c.smooth;
    fill.repeat = c.repeat ? 1 : 0;
    fill.hasTransparency = !c.sixteen;
    fill.setFloatMatrix(c.matrix.data());
    beginGpu(backdrop);
    gpuQuad(rect, identity, &fill, nullptr);
    const testing::RgbaFrame gpu = endGpu();
    const uint16_t flags =
        uint16_t((c.repeat ? 0 : RBitmapData::kClipped) | (c.smooth ? 0 : RBitmapData::kNotSmoothed));
    const testing::RgbaFrame soft = softFrame(backdrop, [&](soft_scene::Scene& s) {
      s.bitmap(softSource, testing::bitmapInverse(c.matrix.data()), flags);
      softRect(s, rect, identity);
    });
    EXPECT_TRUE(testing::framesMatch(gpu, soft, testing::kFrameTolerance));
    testing::expectGpuGolden(c.name, gpu);
    if (c.name == cases[0].name) firstSoft = soft;
  }
  // The tolerance still sees these texels drawn one texel to the right, and repeated where they are clipped.
  const auto source = bitmaps[0].gpuSource(renderer);
  auto drawn = [&](const std::array<float, 6>& m, int32_t repeat) {
    GPUBitmapFill fill;
    fill.source = source.get();
    fill.repeat = repeat;
    fill.hasTransparency = true;
    fill.setFloatMatrix(m.data());
    beginGpu(backdrop);
    gpuQuad(rect, identity, &fill, nullptr);
    return endGpu();
  };
  EXPECT_FALSE(testing::framesMatch(drawn({2, 0, 0, 2, 10, 6}, 0), firstSoft, testing::kFrameTolerance));
  EXPECT_FALSE(testing::framesMatch(drawn(twice, 1), firstSoft, testing::kFrameTolerance));
}

}  // namespace
}  // namespace coreplayer
