// Filters on the GPU, read back on the software driver: the colour matrix (a transparent texel becomes its
// bias), the convolution with and without clamp (edge texels repeated or the substitute colour), preserve
// alpha and bias, the refusal of kernels the GPU cannot draw, an empty source, and a chain of two filters
// whose colour transform applies once.
#include "render/gl/programs/gpu_filter.h"

#include "render/gl/programs/gpu_blur.h"
#include "render/gl/programs/gpu_shadow.h"
#include "render/soft/blur.h"
#include "render/soft/filter_gradient.h"
#include "render/stage3d/glsl_shader_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;
using testing::PixelSource;
using FilterPx = std::array<int, 4>;

class GPUFilters : public testing::RendererWorld {
 protected:
  static constexpr int32_t kSize = 8;
  void SetUp() override {
    RendererWorld::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    renderer->setQuality(1);
    target = std::make_unique<PixelSource>(renderer, kSize, kSize,
                                           std::vector<uint32_t>(kSize * kSize, 0x000000FF));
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
  FilterPx at(int x, int y) const {
    const uint8_t* p = &pixels[size_t(4 * (kSize * y + x))];
    return {p[0], p[1], p[2], p[3]};
  }
  static void expectNear(const FilterPx& got, const FilterPx& want, int tolerance = 2) {
    for (int i = 0; i < 4; i++) EXPECT_NEAR(got[size_t(i)], want[size_t(i)], tolerance) << "channel " << i;
  }

  std::unique_ptr<PixelSource> target;
  std::vector<uint8_t> pixels;
};

std::vector<uint32_t> filled(uint32_t rgba) {
  return std::vector<uint32_t>(16, rgba);
}

TEST_F(GPUFilters, ColourMatrixSwapsChannelsAndTurnsTransparencyIntoItsBias) {
  // Half-transparent red (premultiplied 128, 0, 0, 128) in the left column, transparent elsewhere.
  std::vector<uint32_t> rows = filled(0);
  for (int y = 0; y < 4; y++) rows[size_t(4 * y)] = 0x80000080;
  PixelSource src(renderer, 4, 4, rows);
  ColorMatrixFilterCore f;
  f.matrix.fill(0);
  f.matrix[2] = 1;        // red from blue
  f.matrix[5 + 1] = 1;    // green from green
  f.matrix[10 + 0] = 1;   // blue from red
  f.matrix[15 + 3] = 1;   // alpha from alpha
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
  FilterPx corner, middle;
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
    FilterPx edge = {255, 255, 255, 255};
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
  // Sizes no record should carry are refused the same way, never drawn.
  ConvolutionFilterCore negative;
  negative.matrixX = -1;
  negative.matrixY = 5;
  EXPECT_FALSE(run(&src, &negative));
  ConvolutionFilterCore short_;
  short_.matrixX = short_.matrixY = 3;
  short_.matrix.assign(4, 1);
  EXPECT_FALSE(run(&src, &short_));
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
    for (int x = 0; x < kSize; x++) ASSERT_EQ(at(x, y), (FilterPx{0, 0, 0, 255})) << x << ", " << y;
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
    int32_t filterType() const override { return kFilterShader; }
  } shader;
  EXPECT_FALSE(run(&src, &shader));
  EXPECT_EQ(renderer->createFilter(shader), nullptr);
}

TEST(BlurNumbers, RadiiHalvingsAndTaps) {
  // Blur 1 x 1 at quality 1: radius 0.5 becomes 0, no taps, no halving (four copy passes).
  EXPECT_EQ(blurRadius(1, 1, blurQualityFactor(1)), 0.0f);
  BlurAxis none = blurDownsampling(0, 100);
  EXPECT_EQ(none.halvings, 0);
  EXPECT_EQ(none.taps, 0);
  // Blur 16 x 16 at quality 3: radius 21.6, halved three times (10.8, 5.4, 2.7): seven passes.
  const float r = blurRadius(16, 1, blurQualityFactor(3));
  EXPECT_FLOAT_EQ(r, 21.6f);
  BlurAxis big = blurDownsampling(r, 100);
  EXPECT_EQ(big.halvings, 3);
  EXPECT_FLOAT_EQ(big.ratio, 100.0f / 13);
  EXPECT_EQ(big.taps, 5);
  EXPECT_EQ(blurDownsampling(3.5f, 100).taps, 5);
  EXPECT_EQ(blurDownsampling(1.5f, 100).taps, 3);
  EXPECT_EQ(blurDownsampling(3.9f, 100).halvings, 0);
}

// Filter numbers that need a renderer (its flip-y flag).
class ShadowNumbers : public testing::RendererWorld {};

TEST_F(ShadowNumbers, BlurPassCounts) {
  struct Case {
    double amount;
    int32_t quality, passes;
  } cases[] = {{4, 0, 1}, {1, 1, 4}, {16, 3, 7}};
  for (const Case& c : cases) {
    BlurFilterCore f;
    f.blurX = f.blurY = c.amount;
    f.quality = c.quality;
    GPUBlurFilter g(renderer, f);
    EXPECT_EQ(g.prepare(1, 1, 100, 100), c.passes) << c.amount << " at quality " << c.quality;
  }
  // Blur 1 x 1 at quality 1: the final pass adds no border.
  BlurFilterCore one;
  one.blurX = one.blurY = 1;
  GPUBlurFilter g(renderer, one);
  ASSERT_EQ(g.prepare(1, 1, 10, 10), 4);
  FilterPass last;
  const float c[4] = {0, 0, 42, 42};
  g.setupPass(3, c, &last);
  EXPECT_EQ(last.offset[0], 0.0f);
  EXPECT_EQ(last.destination[2], 10.0f);
}

TEST(BlurNumbers, NineTapsDeclareFiveWeightsFourOffsetsAndEightVaryings) {
  GlslShaderBuilder b;
  emitBlurTaps(b, 9);
  const std::string& fragment = b.shader(1).declarations;
  const std::string& vertex = b.shader(0).declarations;
  EXPECT_NE(fragment.find("uniform float weight[5];"), std::string::npos);
  EXPECT_NE(vertex.find("uniform vec2 offset[4];"), std::string::npos);
  EXPECT_NE(vertex.find("varying vec2 v_tapCoord7;"), std::string::npos);
  EXPECT_EQ(vertex.find("v_tapCoord8"), std::string::npos);
  EXPECT_NE(b.shader(0).body.find("v_tapCoord7 = v_texCoord - offset[3];"), std::string::npos);
  GlslShaderBuilder none;
  emitBlurTaps(none, 0);
  EXPECT_TRUE(none.shader(1).declarations.empty());
}

TEST(BlurNumbers, WeightsAndTheirPairs) {
  float k[5];
  gaussianWeights(5, 6, 1, k);
  EXPECT_NEAR(k[0] + 2 * (k[1] + k[2] + k[3] + k[4]), 1.0f, 1e-6f);
  EXPECT_GT(k[0], k[1]);
  EXPECT_GT(k[1], k[2]);
  boxWeights(5, 2, 1, k);  // b = 1.5: weights 1, 1, 0.5, 0, 0 over 4
  EXPECT_FLOAT_EQ(k[0], 0.25f);
  EXPECT_FLOAT_EQ(k[1], 0.25f);
  EXPECT_FLOAT_EQ(k[2], 0.125f);
  EXPECT_FLOAT_EQ(k[3], 0.0f);
  // A pair whose second weight is 0 samples exactly at the odd tap; an empty pair at 0.
  const float raw[5] = {0.5f, 0.25f, 0, 0, 0};
  float weight[3], offset[4];
  packTapPairs(raw, 5, 0.125f, 1, weight, offset);
  EXPECT_FLOAT_EQ(weight[1], 0.25f);
  EXPECT_FLOAT_EQ(offset[0], 0);
  EXPECT_FLOAT_EQ(offset[1], 0.125f);
  EXPECT_FLOAT_EQ(weight[2], 0);
  EXPECT_FLOAT_EQ(offset[3], 0);
}

TEST_F(GPUFilters, ABlurSpreadsTheImageEvenlyAndKeepsItsAmount) {
  PixelSource src(renderer, 4, 4, filled(0xFFFFFFFF));
  target = std::make_unique<PixelSource>(renderer, kSize, kSize, std::vector<uint32_t>(kSize * kSize, 0));
  for (int32_t quality : {1, 2, 3}) {
    SCOPED_TRACE(quality);
    target->texture().fill(renderer, SRECT{0, kSize, 0, kSize}, 0);
    BlurFilterCore f;
    f.blurX = f.blurY = 4;
    f.quality = quality;
    ASSERT_TRUE(run(&src, &f));
    int total = 0;
    for (int y = 0; y < kSize; y++)
      for (int x = 0; x < kSize; x++) total += at(x, y)[3];
    // Spread past the 4 x 4 square (which holds 16 x 255) and symmetric about its middle. At quality 3 the
    // blur reaches past this 8 x 8 target (about a seventh of it falls outside; it is compared whole with
    // the software filter elsewhere), so there it only keeps most of its amount.
    if (quality < 3) EXPECT_NEAR(total, 16 * 255, 16 * 255 / 8);
    EXPECT_GT(total, 16 * 255 * 3 / 4);
    EXPECT_LE(total, 16 * 255 + 16 * 255 / 8);
    EXPECT_GT(at(1, 3)[3], 0);
    EXPECT_LT(at(3, 3)[3], 255);
    EXPECT_NEAR(at(1, 3)[3], at(6, 3)[3], 3);
    EXPECT_NEAR(at(3, 1)[3], at(3, 6)[3], 3);
    EXPECT_NEAR(at(3, 3)[3], at(4, 4)[3], 3);
    EXPECT_EQ(at(3, 3)[0], at(3, 3)[3]) << "white stays white, premultiplied";
  }
  BlurFilterCore copy;
  copy.quality = 0;
  target->texture().fill(renderer, SRECT{0, kSize, 0, kSize}, 0);
  ASSERT_TRUE(run(&src, &copy));
  expectNear(at(2, 2), {255, 255, 255, 255});
  expectNear(at(1, 2), {0, 0, 0, 0});
}

TEST_F(ShadowNumbers, MarginsOffsetsAndAlphaClears) {
  DropShadowFilterCore shadow;
  shadow.angle = 0;
  shadow.distance = 4;
  shadow.blurX = shadow.blurY = 4;  // radius 2 at quality 1
  GPUShadowFilter s(renderer, shadow);
  renderer->setFlipY(false);
  EXPECT_EQ(s.prepare(1, 1, 20, 20), 5);
  EXPECT_EQ(s.offset()[0], 4.0f);
  EXPECT_EQ(s.margins()[0], 0.0f) << "left";
  EXPECT_EQ(s.margins()[2], 2.0f + 4) << "right: ceil(radius) + 4";
  EXPECT_EQ(s.margins()[1], 2.0f) << "top: the radius alone";
  EXPECT_EQ(s.margins()[3], 2.0f);
  // At 45 degrees under flip-y the offset's y is negated.
  shadow.angle = M_PI / 4;
  renderer->setFlipY(true);
  s.prepare(1, 1, 20, 20);
  EXPECT_EQ(s.offset()[0], 3.0f);
  EXPECT_EQ(s.offset()[1], -3.0f);
  // A bevel's margins are equal on both sides.
  BevelFilterCore bevel;
  bevel.angle = 0;
  bevel.distance = 4;
  GPUShadowFilter b(renderer, bevel);
  b.prepare(1, 1, 20, 20);
  EXPECT_EQ(b.margins()[0], b.margins()[2]);
  EXPECT_EQ(b.margins()[1], b.margins()[3]);
  EXPECT_EQ(b.margins()[0], 2.0f + 4);
  // An empty input has no passes.
  EXPECT_EQ(s.prepare(1, 1, 0, 20), 0);
  // Script values that are not finite, or far too large, give finite margins.
  DropShadowFilterCore wild;
  wild.angle = std::nan("");
  wild.distance = 1e300;
  wild.blurX = std::nan("");
  GPUShadowFilter w(renderer, wild);
  w.prepare(1, 1, 20, 20);
  for (int i = 0; i < 4; i++) EXPECT_TRUE(std::isfinite(w.margins()[i])) << i;
  EXPECT_LE(w.margins()[2], 1e6f + 10);
  FilterPass first;
  const float rect[4] = {0, 0, 20, 20};
  w.setupPass(0, rect, &first);
  EXPECT_EQ(blurRadius(std::nan(""), 1, 1), 0.0f);
  // An inner glow clears its alpha targets' borders to opaque white; an outer one to transparent.
  GlowFilterCore glow;
  for (bool inner : {true, false}) {
    glow.inner = inner;
    GPUShadowFilter g(renderer, glow);
    g.prepare(1, 1, 20, 20);
    FilterPass p0, p1;
    const float c[4] = {0, 0, 20, 20};
    g.setupPass(0, c, &p0);
    const float k[4] = {0, 0, 22, 22};
    g.setupPass(1, k, &p1);
    EXPECT_EQ(p1.clearColour[3], inner ? 1.0f : 0.0f);
    EXPECT_EQ(p1.clearColour[0], inner ? 1.0f : 0.0f);
    EXPECT_TRUE(p0.flags & FilterPass::kIntoKeptInput);
    EXPECT_EQ(p0.clearColour[3], 0.0f) << "the kept object's border is transparent";
  }
}

TEST_F(GPUFilters, AHiddenObjectsDropShadowLiesBesideIt) {
  std::vector<uint32_t> rows = filled(0);
  rows[5] = rows[6] = rows[9] = rows[10] = 0xFFFFFFFF;  // a white 2 x 2 square in the middle
  PixelSource src(renderer, 4, 4, rows);
  target = std::make_unique<PixelSource>(renderer, kSize, kSize, std::vector<uint32_t>(kSize * kSize, 0));
  DropShadowFilterCore f;
  f.angle = 0;
  f.distance = 2;
  f.blurX = f.blurY = 1;  // no blur
  f.color = 0xFF0000FF;   // opaque blue
  f.compositeSource = false;
  ASSERT_TRUE(run(&src, &f));
  // The object's square (3..4) is gone; its shadow is two pixels to the right (5..6).
  expectNear(at(3, 3), {0, 0, 0, 0});
  expectNear(at(5, 3), {0, 0, 255, 255});
  expectNear(at(6, 4), {0, 0, 255, 255});
  expectNear(at(7, 3), {0, 0, 0, 0});
  // Shown with the object, and knocked out of it.
  f.compositeSource = true;
  target->texture().fill(renderer, SRECT{0, kSize, 0, kSize}, 0);
  f.releaseGpuObject();
  ASSERT_TRUE(run(&src, &f));
  expectNear(at(3, 3), {255, 255, 255, 255});
  expectNear(at(5, 3), {0, 0, 255, 255});
  f.knockout = true;
  f.distance = 1;
  target->texture().fill(renderer, SRECT{0, kSize, 0, kSize}, 0);
  f.releaseGpuObject();
  ASSERT_TRUE(run(&src, &f));
  expectNear(at(3, 3), {0, 0, 0, 0});
  expectNear(at(4, 3), {0, 0, 0, 0});  // under the object
  expectNear(at(5, 3), {0, 0, 255, 255});
}

TEST_F(GPUFilters, AGradientGlowWithoutEntriesDrawsTransparent) {
  PixelSource src(renderer, 4, 4, filled(0xFFFFFFFF));
  target = std::make_unique<PixelSource>(renderer, kSize, kSize, std::vector<uint32_t>(kSize * kSize, 0));
  GradientFilterCore f(false);
  f.stopCount = 0;
  f.blurX = f.blurY = 4;
  ASSERT_TRUE(run(&src, &f));
  expectNear(at(3, 3), {255, 255, 255, 255});
  expectNear(at(1, 3), {0, 0, 0, 0});  // no glow around it
}

}  // namespace
}  // namespace coreplayer
