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

#include "render/gl/programs/gpu_filter.h"
#include "render/soft/filter_blur.h"
#include "render/soft/filter_colour_matrix.h"
#include "render/soft/filter_convolution.h"
#include "render/soft/filter_gradient.h"
#include "render/soft/filter_shadow.h"
#include "tests/render/gl/renderer/soft_comparison.h"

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
  testing::RgbaFrame gpuFiltered(BitmapFilterCore* filter, int32_t margin) {
    std::vector<uint32_t> rgba;
    for (int32_t y = kFilterH - 1; y >= 0; y--) {
      for (int32_t x = 0; x < kFilterW; x++) {
        const uint32_t p = filterSourcePixel(x, y);
        rgba.push_back(p << 8 | p >> 24);
      }
    }
    const int32_t w = kFilterW + 2 * margin, h = kFilterH + 2 * margin;
    testing::PixelSource source(renderer, kFilterW, kFilterH, rgba);
    testing::PixelSource target(renderer, w, h, std::vector<uint32_t>(size_t(w * h)));
    GLRenderTarget* rt = renderer->acquireTarget(true, w, h);
    rt->attach(target.texture().name(), w, h);
    EXPECT_TRUE(rt->begin(renderer, true));
    EXPECT_TRUE(renderer->pushTarget(rt));
    const GLRectF whole{0, float(kFilterW), 0, float(kFilterH)};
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

  void expectAgree(const char* name, BitmapFilterCore& filter, const testing::FrameTolerance& tolerance,
                   int32_t margin = 0) {
    SCOPED_TRACE(name);
    const testing::RgbaFrame gpu = gpuFiltered(&filter, margin);
    EXPECT_TRUE(testing::framesMatch(gpu, softFiltered(filter, margin), tolerance));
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

}  // namespace
}  // namespace coreplayer
