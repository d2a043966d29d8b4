// GPU filters against the software filters: the same filter record applied through `applyFilters` on the
// software driver and by render/soft's filter to the same source, compared as premultiplied RGBA within the
// frame tolerance, each with its GPU golden.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/gl/programs/gpu_filter.h"
#include "render/soft/filter_colour_matrix.h"
#include "render/soft/filter_convolution.h"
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

  // The filter through applyFilters over the whole source into a transparent target of its size. Under the
  // renderer's flip-y, textures hold their pictures bottom row first, as render targets do: the source goes
  // up and the result comes back that way.
  testing::RgbaFrame gpuFiltered(BitmapFilterCore* filter) {
    std::vector<uint32_t> rgba;
    for (int32_t y = kFilterH - 1; y >= 0; y--) {
      for (int32_t x = 0; x < kFilterW; x++) {
        const uint32_t p = filterSourcePixel(x, y);
        rgba.push_back(p << 8 | p >> 24);
      }
    }
    testing::PixelSource source(renderer, kFilterW, kFilterH, rgba);
    testing::PixelSource target(renderer, kFilterW, kFilterH,
                                std::vector<uint32_t>(size_t(kFilterW * kFilterH)));
    GLRenderTarget* rt = renderer->acquireTarget(true, kFilterW, kFilterH);
    rt->attach(target.texture().name(), kFilterW, kFilterH);
    EXPECT_TRUE(rt->begin(renderer, true));
    EXPECT_TRUE(renderer->pushTarget(rt));
    const GLRectF whole{0, float(kFilterW), 0, float(kFilterH)};
    EXPECT_TRUE(renderer->applyFilters(&source, whole, whole, filter, nullptr, 1, 1));
    renderer->popTarget();
    rt->end(renderer);
    renderer->returnTarget(rt);
    const std::vector<uint8_t> bytes = readTexture(target.texture().name(), kFilterW, kFilterH);
    testing::RgbaFrame out{kFilterW, kFilterH, {}};
    for (int32_t y = kFilterH - 1; y >= 0; y--) {
      for (int32_t x = 0; x < kFilterW; x++) {
        const uint8_t* p = &bytes[size_t(4 * (y * kFilterW + x))];
        out.pixels.push_back(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
      }
    }
    return out;
  }

  // The software filter over the same source, the part of its grown output the source covers.
  static testing::RgbaFrame softFiltered(BitmapFilterCore& filter) {
    MemoryCanvas src(kFilterW, kFilterH, kPixelArgb32);
    for (int32_t y = 0; y < kFilterH; y++)
      for (int32_t x = 0; x < kFilterW; x++) *src.pixel32(x, y) = filterSourcePixel(x, y);
    const SRECT content{0, kFilterW, 0, kFilterH};
    SRECT grown;
    EXPECT_TRUE(filter.growBounds(content, content, &grown, 1, {}));
    MemoryCanvas dst(grown.width(), grown.height(), kPixelArgb32);
    EXPECT_TRUE(filter.apply(&src, content, &dst, grown, content, {}));
    testing::RgbaFrame out{kFilterW, kFilterH, {}};
    for (int32_t y = 0; y < kFilterH; y++) {
      for (int32_t x = 0; x < kFilterW; x++) {
        const uint32_t p = *dst.pixel32(x - grown.xmin, y - grown.ymin);
        out.pixels.push_back(p << 8 | p >> 24);
      }
    }
    return out;
  }

  void expectAgree(const char* name, BitmapFilterCore& filter, const testing::FrameTolerance& tolerance) {
    SCOPED_TRACE(name);
    const testing::RgbaFrame gpu = gpuFiltered(&filter);
    EXPECT_TRUE(testing::framesMatch(gpu, softFiltered(filter), tolerance));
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

}  // namespace
}  // namespace coreplayer
