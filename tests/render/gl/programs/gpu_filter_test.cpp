// Filters on the GPU, read back on the software driver: the colour matrix (a transparent texel becomes its
// bias), the convolution with and without clamp (edge texels repeated or the substitute colour), preserve
// alpha and bias, the refusal of kernels the GPU cannot draw, an empty source, and a chain of two filters
// whose colour transform applies once.
#include "render/gl/programs/gpu_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;
using testing::PixelSource;
using Px = std::array<int, 4>;

class GPUFilters : public testing::RendererWorld {
 protected:
  static constexpr int32_t kSize = 8;
  void SetUp() override {
    RendererWorld::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    renderer->setQuality(1);
    target = std::make_unique<PixelSource>(renderer, kSize, kSize, std::vector<uint32_t>(kSize * kSize, 0x000000FF));
  }
  void TearDown() override {
    target.reset();
    RendererWorld::TearDown();
  }
  // Runs the chain from `first` over all of `src` into the whole target (GL rows throughout).
  bool run(GLTextureSource* src, BitmapFilterCore* first, const DrawTransform* t = nullptr,
           GLRectF sourceRect = {0, 4, 0, 4}) {
    GLRenderTarget* rt = renderer->acquireTarget(true, kSize, kSize);
    rt->attach(target->texture().name(), kSize, kSize);
    EXPECT_TRUE(rt->begin(renderer, true));
    EXPECT_TRUE(renderer->pushTarget(rt));
    const bool ok = renderer->applyFilters(src, sourceRect, GLRectF{2, 6, 2, 6}, first, t, 1, 1);
    renderer->popTarget();
    rt->end(renderer);
    renderer->returnTarget(rt);
    pixels = readTexture(target->texture().name(), kSize, kSize);
    return ok;
  }
  // The pixel at (x, y) of the target in GL rows; the 4 x 4 result lies at (2..5, 2..5).
  Px at(int x, int y) const {
    const uint8_t* p = &pixels[size_t(4 * (kSize * y + x))];
    return {p[0], p[1], p[2], p[3]};
  }
  static void expectNear(const Px& got, const Px& want, int tolerance = 2) {
    for (int i = 0; i < 4; i++) EXPECT_NEAR(got[size_t(i)], want[size_t(i)], tolerance) << "channel " << i;
  }

  std::unique_ptr<PixelSource> target;
  std::vector<uint8_t> pixels;
};

std::vector<uint32_t> filled(uint32_t rgba) { return std::vector<uint32_t>(16, rgba); }

TEST_F(GPUFilters, ColourMatrixSwapsChannelsAndTurnsTransparencyIntoItsBias) {
  // Half-transparent red (premultiplied 128, 0, 0, 128) in the left column, transparent elsewhere.
  std::vector<uint32_t> rows = filled(0);
  for (int y = 0; y < 4; y++) rows[size_t(4 * y)] = 0x80000080;
  PixelSource src(renderer, 4, 4, rows);
  ColorMatrixFilterCore f;
  f.matrix.fill(0);
  f.matrix[2] = 1;   // red from blue
  f.matrix[5 + 1] = 1;  // green from green
  f.matrix[10 + 0] = 1;  // blue from red
  f.matrix[15 + 3] = 1;  // alpha from alpha
  f.matrix[15 + 4] = 64;  // alpha bias 64/256
  f.matrix[5 + 4] = 256;  // green bias: full
  f.prepareMatrix();
  ASSERT_TRUE(run(&src, &f));
  // Red became blue; green comes from its bias; alpha 0.5 + 0.25; premultiplied.
  expectNear(at(2, 3), {0, 191, 191, 191});
  // A transparent texel is its bias premultiplied by the bias's alpha.
  expectNear(at(4, 3), {0, 64, 0, 64});
  expectNear(at(0, 0), {0, 0, 0, 255});  // outside the result, untouched
}

struct ConvolutionCase {
  const char* name;
  bool clamp, preserveAlpha;
  float bias;
  Px corner, middle;
};

TEST_F(GPUFilters, ThreeByThreeConvolutions) {
  // A 4 x 4 opaque image: white left half, black right half. A horizontal gradient kernel (-1, 0, 1).
  std::vector<uint32_t> rows(16);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) rows[size_t(4 * y + x)] = x < 2 ? 0xFFFFFFFF : 0x000000FF;
  PixelSource src(renderer, 4, 4, rows);
  const ConvolutionCase cases[] = {
      // At x = 0 the left neighbour is the edge itself (clamped: white - white = 0 ... plus the right).
      {"clamp", true, true, 0, {0, 0, 0, 255}, {0, 0, 0, 255}},
      {"bias", true, true, 51, {51, 51, 51, 255}, {51, 51, 51, 255}},
  };
  for (const ConvolutionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConvolutionFilterCore f;
    f.resizeMatrix(3, 3);
    f.matrix.assign(9, 0);
    f.matrix[3] = 1;   // left
    f.matrix[5] = -1;  // right
    f.divisor = 1;
    f.bias = c.bias;
    f.clamp = c.clamp;
    f.preserveAlpha = c.preserveAlpha;
    ASSERT_TRUE(run(&src, &f));
    // x = 0: left (clamped) white minus right white: 0. x = 1: white minus black: white. x = 2: white
    // minus black... the kernel reads left - right.
    expectNear(at(2, 3), c.corner);
    Px edge = {255, 255, 255, 255};
    expectNear(at(3, 3), edge);
    expectNear(at(4, 3), edge);
    expectNear(at(5, 3), c.middle);
  }
}

TEST_F(GPUFilters, AnUnclampedConvolutionSamplesTheSubstituteColourOutside) {
  PixelSource src(renderer, 4, 4, filled(0x000000FF));
  ConvolutionFilterCore f;
  f.resizeMatrix(3, 3);
  f.matrix.assign(9, 0);
  f.matrix[3] = 1;  // the left neighbour
  f.divisor = 1;
  f.clamp = false;
  f.preserveAlpha = false;
  f.color = 0xFF00FF00;  // opaque green outside
  ASSERT_TRUE(run(&src, &f));
  expectNear(at(2, 3), {0, 255, 0, 255});  // the left column sees the substitute
  expectNear(at(3, 3), {0, 0, 0, 255});
  expectNear(at(5, 3), {0, 0, 0, 255});
}

TEST_F(GPUFilters, KernelsOfThirtySixValuesAreLeftToTheSoftwareFilter) {
  PixelSource src(renderer, 4, 4, filled(0xFFFFFFFF));
  ConvolutionFilterCore f;
  f.resizeMatrix(6, 6);
  f.matrix.assign(36, 1);
  EXPECT_FALSE(run(&src, &f));
  expectNear(at(3, 3), {0, 0, 0, 255});  // nothing drawn
  ConvolutionFilterCore small;
  small.resizeMatrix(5, 7);
  small.matrix.assign(35, 0);
  small.matrix[17] = 1;  // the middle: a copy
  EXPECT_TRUE(run(&src, &small));
  expectNear(at(3, 3), {255, 255, 255, 255});
}

TEST_F(GPUFilters, AnEmptySourceSucceedsAndDrawsNothing) {
  PixelSource src(renderer, 4, 4, filled(0xFFFFFFFF));
  ColorMatrixFilterCore f;
  EXPECT_TRUE(run(&src, &f, nullptr, GLRectF{0, 0, 0, 4}));
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) ASSERT_EQ(at(x, y), (Px{0, 0, 0, 255})) << x << ", " << y;
}

TEST_F(GPUFilters, AChainAppliesTheTransformAndBlendOnlyInItsLastPass) {
  PixelSource src(renderer, 4, 4, filled(0xFF0000FF));  // opaque red
  // Two matrices that each move red one channel on: red -> green -> blue.
  ColorMatrixFilterCore first, second;
  first.matrix.fill(0);
  first.matrix[5 + 0] = 1;
  first.matrix[15 + 3] = 1;
  second.matrix.fill(0);
  second.matrix[10 + 1] = 1;
  second.matrix[15 + 3] = 1;
  first.prepareMatrix();
  second.prepareMatrix();
  first.next = &second;
  DrawTransform t;
  t.colorTransform.alphaMul = 128;
  t.colorTransform.updateFlags();
  ASSERT_TRUE(run(&src, &first, &t));
  first.next = nullptr;
  // Blue at half alpha over opaque black (normal blending): the transform acted once.
  expectNear(at(3, 3), {0, 0, 128, 255});
  // The first filter's pass program has no transform; the second's has.
  EXPECT_NE(renderer->programCache().lookup({0x101, 0, renderer}), nullptr);
  EXPECT_NE(renderer->programCache().lookup({0x101, 0x2001, renderer}), nullptr);
}

TEST_F(GPUFilters, FilterTypesWithoutAGPUFormAnswerFalse) {
  PixelSource src(renderer, 4, 4, filled(0xFFFFFFFF));
  struct Other final : ConvolutionFilterCore {
    int32_t filterType() const override { return kFilterBlur; }
  } blur;
  EXPECT_FALSE(run(&src, &blur));
  EXPECT_EQ(renderer->createFilter(blur), nullptr);
}

}  // namespace
}  // namespace coreplayer
