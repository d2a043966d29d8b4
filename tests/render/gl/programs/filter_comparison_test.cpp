// GPU filters against the software filters: the same filter record applied through `applyFilters` on the
// software driver and by render/soft's filter to the same source, compared as premultiplied RGBA within the
// frame tolerance, each with its GPU golden.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/gl/programs/gpu_displacement.h"
#include "render/gl/programs/gpu_filter.h"
#include "render/gl/renderer/texture_formats.h"
#include "render/soft/filter_blur.h"
#include "render/soft/filter_colour_matrix.h"
#include "render/soft/filter_convolution.h"
#include "render/soft/filter_displacement.h"
#include "render/soft/filter_gradient.h"
#include "render/soft/filter_shadow.h"
#include "tests/render/gl/renderer/soft_comparison.h"
#include "tests/render/soft/bitmap_test_util.h"

namespace coreplayer {
namespace {

// A 32 x 24 source with a transparent margin: an opaque square whose red and green step along its axes and
// a half-transparent disc across its corner, premultiplied 0xAARRGGBB.
constexpr int32_t kFilterW = 32, kFilterH = 24;
uint32_t filterSourcePixel(int32_t x, int32_t y) {
  uint32_t p = 0;
  if (x >= 4 && x < 20 && y >= 4 && y < 16) p = 0xFF000080u | uint32_t(x * 10) << 16 | uint32_t(y * 12) << 8;
  const double dx = x + 0.5 - 21, dy = y + 0.5 - 14;
  if (dx * dx + dy * dy < 36) {
    const uint32_t a = 160;
    const uint32_t r = 200 * a / 255, g = 40 * a / 255, b = 100 * a / 255;
    // The disc over the square.
    auto over = [&](uint32_t s, int shift) { return s + ((p >> shift & 0xFF) * (255 - a) + 127) / 255; };
    p = over(a, 24) << 24 | over(r, 16) << 16 | over(g, 8) << 8 | over(b, 0);
  }
  return p;
}

// Equal frames.
testing::FrameTolerance FrameToleranceExact() {
  return {0, 0, 0.0, false};
}

class FiltersAgainstSoftware : public testing::RendererWorld {
 protected:
  void SetUp() override {
    RendererWorld::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    renderer->setQuality(1);
  }

  // The filter through applyFilters over the whole source into a transparent target `margin` pixels larger
  // on every side, the source's place in its middle (the filter draws its reach around it). Under the
  // renderer's flip-y, textures hold their pictures bottom row first, as render targets do: the source goes
  // up and the result comes back that way.
  // With an inset, the source is a rectangle that far inside a larger texture whose other texels are opaque
  // magenta, which no filter may read.
  testing::RgbaFrame gpuFiltered(BitmapFilterCore* filter, int32_t margin, int32_t inset = 0) {
    std::vector<uint32_t> rgba;
    const int32_t sw = kFilterW + 2 * inset, sh = kFilterH + 2 * inset;
    for (int32_t y = sh - 1; y >= 0; y--) {
      for (int32_t x = 0; x < sw; x++) {
        const bool inside = x >= inset && y >= inset && x < inset + kFilterW && y < inset + kFilterH;
        const uint32_t p = inside ? filterSourcePixel(x - inset, y - inset) : 0xFFFF00FF;
        rgba.push_back(p << 8 | p >> 24);
      }
    }
    const int32_t w = kFilterW + 2 * margin, h = kFilterH + 2 * margin;
    testing::PixelSource source(renderer, sw, sh, rgba);
    testing::PixelSource target(renderer, w, h, std::vector<uint32_t>(size_t(w * h)));
    GLRenderTarget* rt = renderer->acquireTarget(true, w, h);
    rt->attach(target.texture().name(), w, h);
    EXPECT_TRUE(rt->begin(renderer, true));
    EXPECT_TRUE(renderer->pushTarget(rt));
    const GLRectF whole{float(inset), float(inset + kFilterW), float(inset), float(inset + kFilterH)};
    const GLRectF placed{float(margin), float(margin + kFilterW), float(margin), float(margin + kFilterH)};
    EXPECT_TRUE(renderer->applyFilters(&source, whole, placed, filter, nullptr, 1, 1));
    renderer->popTarget();
    rt->end(renderer);
    renderer->returnTarget(rt);
    const std::vector<uint8_t> bytes = readTexture(target.texture().name(), w, h);
    testing::RgbaFrame out{w, h, {}};
    for (int32_t y = h - 1; y >= 0; y--) {
      for (int32_t x = 0; x < w; x++) {
        const uint8_t* p = &bytes[size_t(4 * (y * w + x))];
        out.pixels.push_back(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
      }
    }
    return out;
  }

  // The software filter over the same source, its grown output placed as the GPU's (transparent beyond).
  static testing::RgbaFrame softFiltered(BitmapFilterCore& filter, int32_t margin) {
    MemoryCanvas src(kFilterW, kFilterH, kPixelArgb32);
    for (int32_t y = 0; y < kFilterH; y++)
      for (int32_t x = 0; x < kFilterW; x++) *src.pixel32(x, y) = filterSourcePixel(x, y);
    const SRECT content{0, kFilterW, 0, kFilterH};
    SRECT grown;
    EXPECT_TRUE(filter.growBounds(content, content, &grown, 1, {}));
    MemoryCanvas dst(grown.width(), grown.height(), kPixelArgb32);
    EXPECT_TRUE(filter.apply(&src, content, &dst, grown, content, {}));
    const int32_t w = kFilterW + 2 * margin, h = kFilterH + 2 * margin;
    testing::RgbaFrame out{w, h, {}};
    for (int32_t y = 0; y < h; y++) {
      for (int32_t x = 0; x < w; x++) {
        const int32_t sx = x - margin - grown.xmin, sy = y - margin - grown.ymin;
        const bool inside = sx >= 0 && sy >= 0 && sx < dst.width() && sy < dst.height();
        const uint32_t p = inside ? *dst.pixel32(sx, sy) : 0;
        out.pixels.push_back(p << 8 | p >> 24);
      }
    }
    return out;
  }

  // The source itself, placed as the filtered frames are.
  static testing::RgbaFrame unfiltered(int32_t margin) {
    const int32_t w = kFilterW + 2 * margin, h = kFilterH + 2 * margin;
    testing::RgbaFrame out{w, h, {}};
    for (int32_t y = 0; y < h; y++) {
      for (int32_t x = 0; x < w; x++) {
        const bool inside = x >= margin && y >= margin && x < margin + kFilterW && y < margin + kFilterH;
        const uint32_t p = inside ? filterSourcePixel(x - margin, y - margin) : 0;
        out.pixels.push_back(p << 8 | p >> 24);
      }
    }
    return out;
  }

  void expectAgree(const char* name, BitmapFilterCore& filter, const testing::FrameTolerance& tolerance,
                   int32_t margin = 0) {
    SCOPED_TRACE(name);
    const testing::RgbaFrame gpu = gpuFiltered(&filter, margin);
    EXPECT_TRUE(testing::framesMatch(gpu, softFiltered(filter, margin), tolerance));
    // Every case changes the picture.
    EXPECT_FALSE(testing::framesMatch(gpu, unfiltered(margin), tolerance));
    testing::expectGpuGolden(name, gpu);
  }
};

TEST_F(FiltersAgainstSoftware, ColourMatricesMatchWithinTheFrameTolerance) {
  struct Case {
    const char* name;
    std::array<float, 20> matrix;
  };
  const Case cases[] = {
      // Channels mixed, each with an offset (the transparent margin takes the alpha offset's colour).
      {"filter_colour_matrix",
       {0.5f, 0.3f, 0.2f, 0, 20, 0.1f, 0.6f, 0.3f, 0, -10, 0.3f, 0, 0.9f, 0, 30, 0, 0, 0, 1, 0}},
      // Alpha only scaled, colour from the channels: the disc's edge and the square's lighten.
      {"filter_colour_matrix_alpha", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5f, 40}},
  };
  for (const Case& c : cases) {
    ColorMatrixFilterCore f;
    for (size_t i = 0; i < 20; i++) f.matrix[i] = c.matrix[i];
    f.prepareMatrix();
    expectAgree(c.name, f, testing::kFrameTolerance);
  }
}

TEST_F(FiltersAgainstSoftware, ThreeByThreeConvolutionsMatchWithinTheFrameTolerance) {
  struct Case {
    const char* name;
    std::vector<double> matrix;
    double divisor, bias;
    bool clamp, preserveAlpha;
  };
  const std::vector<double> sharpen = {0, -1, 0, -1, 5, -1, 0, -1, 0};
  const std::vector<double> smooth = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  const Case cases[] = {
      {"filter_convolution_clamp", sharpen, 1, 0, true, false},
      {"filter_convolution_substitute", smooth, 16, 0, false, false},
      {"filter_convolution_preserve_alpha", sharpen, 1, 0, true, true},
      {"filter_convolution_bias", smooth, 20, 24, true, false},
      // One weight up and to the left: the picture moves down and to the right by a pixel.
      {"filter_convolution_offset", {1, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0, true, false},
  };
  for (const Case& c : cases) {
    ConvolutionFilterCore f;
    // Sizes, weights, divisor, bias, preserve-alpha, clamp, and the substitute colour at alpha 0.5.
    f.setFromScript({3, 3, c.matrix, c.divisor, c.bias, c.preserveAlpha, c.clamp, 0x3366CC, 0.5});
    expectAgree(c.name, f, testing::kFrameTolerance);
  }
}

// The GPU blurs by a Gaussian over halvings, the software by box passes: the blur tolerance.
constexpr int32_t kBlurMargin = 28;

TEST_F(FiltersAgainstSoftware, BlursAtEachQualityMatchWithinTheBlurTolerance) {
  for (int32_t quality : {1, 2, 3}) {
    for (double amount : {4.0, 16.0}) {
      BlurFilterCore f;
      f.blurX = f.blurY = amount;
      f.quality = quality;
      const std::string name = "filter_blur_q" + std::to_string(quality) + "_" + std::to_string(int(amount));
      expectAgree(name.c_str(), f, testing::kBlurTolerance, kBlurMargin);
    }
  }
}

TEST_F(FiltersAgainstSoftware, ShadowsGlowsAndBevelsMatchWithinTheBlurTolerance) {
  auto shadow = [](double degrees, bool inner, bool knockout, bool showObject) {
    auto f = std::make_unique<DropShadowFilterCore>();
    f->angle = degrees * M_PI / 180;
    f->distance = 4;
    f->blurX = f->blurY = 6;
    f->color = 0xC0102060;
    f->inner = inner;
    f->knockout = knockout;
    f->compositeSource = showObject;
    return f;
  };
  std::vector<std::pair<std::string, std::unique_ptr<BitmapFilterCore>>> cases;
  cases.emplace_back("filter_shadow_0", shadow(0, false, false, true));
  cases.emplace_back("filter_shadow_45", shadow(45, false, false, true));
  cases.emplace_back("filter_shadow_inner", shadow(45, true, false, true));
  cases.emplace_back("filter_shadow_knockout", shadow(45, false, true, true));
  cases.emplace_back("filter_shadow_hide_object", shadow(45, false, false, false));
  auto glow = std::make_unique<GlowFilterCore>();
  glow->blurX = glow->blurY = 8;
  glow->color = 0xFF30E060;
  glow->strength = 512;
  cases.emplace_back("filter_glow", std::move(glow));
  auto bevel = std::make_unique<BevelFilterCore>();
  bevel->blurX = bevel->blurY = 4;
  bevel->color = 0xFFFFFFFF;
  bevel->color2 = 0xFF000000;
  cases.emplace_back("filter_bevel", std::move(bevel));
  for (bool bevelForm : {false, true}) {
    auto g = std::make_unique<GradientFilterCore>(bevelForm);
    g->blurX = g->blurY = 6;
    g->stopCount = 3;
    g->ratios = {0, 128, 255};
    g->colors = {0x00FF0000, 0xFFFFFF00, 0xFF0000FF};
    g->rebuildRamp();
    cases.emplace_back(bevelForm ? "filter_gradient_bevel" : "filter_gradient_glow", std::move(g));
  }
  for (auto& [name, f] : cases) expectAgree(name.c_str(), *f, testing::kBlurTolerance, kBlurMargin);
}

// A 20 x 14 map placed at (6, 5) of the source: red moves along x and blue along y in smooth waves, alpha
// steps; beyond it nothing moves.
void fillMap(SBitmapCore& map) {
  map.initWithSize(20, 14, true, 0, false);
  uint32_t* top = map.pixels();
  for (int32_t y = 0; y < 14; y++) {
    for (int32_t x = 0; x < 20; x++) {
      const uint32_t r = uint32_t(128 + std::lrint(110 * std::sin(x * 0.7 + y * 0.3)));
      const uint32_t b = uint32_t(128 + std::lrint(100 * std::cos(x * 0.4 - y * 0.5)));
      const uint32_t g = uint32_t(40 + 10 * x), a = 255;
      top[ptrdiff_t{y} * map.rowStride() + x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
}

TEST_F(FiltersAgainstSoftware, DisplacementMapsInEveryModeMatchWithinTheFrameTolerance) {
  testing_bitmaps::Host host;
  SBitmapCore map(&host);
  fillMap(map);
  const struct {
    const char* name;
    int32_t mode, componentX, componentY;
  } cases[] = {
      {"filter_displacement_wrap", kDisplaceWrap, 1, 4},
      {"filter_displacement_clamp", kDisplaceClamp, 1, 4},
      {"filter_displacement_ignore", kDisplaceIgnore, 4, 1},
      {"filter_displacement_colour", kDisplaceColor, 1, 4},
  };
  // The map texture holds BGRA (read with red and blue swapped) or, with the BGRA texture format, its own
  // byte order; both ways read the same channels.
  IGPURenderInterface* ri = context->renderInterface();
  const int32_t platformBgra = ri->bgraTextureFormat;
  for (int32_t bgra : {0, 1})
    for (const auto& c : cases) {
      SCOPED_TRACE(bgra ? "BGRA texture format" : "RGBA texture format");
      ri->bgraTextureFormat = bgra;
      ASSERT_TRUE(renderer->initTextureFormats());
      EXPECT_EQ(renderer->formatSwapsRedBlue(kPixelBgra8888), bgra == 0);
      DisplacementMapFilterCore f;
      f.setMap(&map);
      f.mapPointX = 6;
      f.mapPointY = 5;
      f.componentX = c.componentX;
      f.componentY = c.componentY;
      f.scaleX = 14;
      f.scaleY = -10;
      f.mode = c.mode;
      f.color = 0xA0FF8000;
      expectAgree(c.name, f, testing::kFrameTolerance, 4);
      // The same picture from inside a larger texture: wrapping, clamping and the bounds stay within it.
      EXPECT_TRUE(testing::framesMatch(gpuFiltered(&f, 4, 3), softFiltered(f, 4), testing::kFrameTolerance))
          << c.name << " from inside a larger texture";
    }
  ri->bgraTextureFormat = platformBgra;
  ASSERT_TRUE(renderer->initTextureFormats());
}

TEST_F(FiltersAgainstSoftware, WithoutAMapTheDisplacementOnlyCopiesAndColourModeGrowsByTheMapsReach) {
  DisplacementMapFilterCore none;
  none.componentX = 1;
  none.scaleX = 20;
  EXPECT_TRUE(testing::framesMatch(gpuFiltered(&none, 0), unfiltered(0), FrameToleranceExact()));
  // A map whose red is 255 everywhere reaches 127 / 256 of the scale: scale 20 at a draw scale of 2 grows
  // the colour mode's output by trunc(20 * 2 * 127 / 256) = 19 pixels on each side; other modes not.
  testing_bitmaps::Host host;
  SBitmapCore map(&host);
  map.initWithSize(8, 8, false, 0xFFFF8080, false);
  DisplacementMapFilterCore f;
  f.setMap(&map);
  f.componentX = 1;
  f.scaleX = 20;
  for (int32_t mode : {kDisplaceColor, kDisplaceWrap}) {
    f.mode = mode;
    auto object = renderer->createFilter(f);
    auto* g = static_cast<GPUDisplacementFilter*>(object.get());
    ASSERT_EQ(g->prepare(2, 1, 32, 24), 1);
    const float current[4] = {0, 0, 32, 24};
    FilterPass p;
    g->setupPass(0, current, &p);
    const float m = mode == kDisplaceColor ? 19 : 0;
    EXPECT_EQ(g->margins()[0], m);
    EXPECT_EQ(g->margins()[1], 0);
    EXPECT_EQ(p.destination[2], 32 + 2 * m);
    EXPECT_EQ(p.source[0], -m);
    EXPECT_EQ(p.offset[0], -m);
    EXPECT_FALSE(g->nothingToDisplace());
  }
}

TEST(DisplacementNumbers, ChannelLettersFollowTheMapsByteOrder) {
  EXPECT_EQ(GPUDisplacementFilter::channelLetter(1, false), 'r');
  EXPECT_EQ(GPUDisplacementFilter::channelLetter(1, true), 'b');
  EXPECT_EQ(GPUDisplacementFilter::channelLetter(4, true), 'r');
  EXPECT_EQ(GPUDisplacementFilter::channelLetter(2, true), 'g');
  EXPECT_EQ(GPUDisplacementFilter::channelLetter(8, false), 'a');
  EXPECT_EQ(GPUDisplacementFilter::channelLetter(3, false), 0);
}

}  // namespace
}  // namespace coreplayer
