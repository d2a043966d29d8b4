// Gradient ramps: the ramp bytes (premultiplied, interpolated over the stops, linear RGB through the sRGB
// transfer), the cache keys under colour transforms, the probing cache's reuse and move-to-front, the
// chained cache of vendor 3, and the upload read back on the software driver.
#include "render/gl/renderer/gl_gradient_texture.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "render/soft/gradient.h"
#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

GPUGradientDefinition stops(std::vector<std::pair<uint8_t, uint32_t>> s, int32_t interpolation = 0) {
  GPUGradientFill f;
  std::vector<uint32_t> colors;
  std::vector<uint8_t> ratios;
  for (auto [r, c] : s) {
    ratios.push_back(r);
    colors.push_back(c);
  }
  f.setInterpolation(interpolation);
  f.setStops(int32_t(s.size()), colors.data(), ratios.data());
  return f.gradient;
}

std::array<uint8_t, 4> at(const std::vector<uint8_t>& ramp, int p) {
  return {ramp[4 * p], ramp[4 * p + 1], ramp[4 * p + 2], ramp[4 * p + 3]};
}

std::vector<uint8_t> ramp(const GPUGradientDefinition& g, const ColorTransform& t = ColorTransform{}) {
  std::vector<uint8_t> out(1024);
  computeGradientRamp(g, t, out.data());
  return out;
}

using Px = std::array<uint8_t, 4>;

TEST(GradientRamp, TwoStopsInterpolateAndPremultiply) {
  auto r = ramp(stops({{0, 0xFFFF0000}, {255, 0xFF0000FF}}));
  EXPECT_EQ(at(r, 0), (Px{254, 0, 0, 255}));
  EXPECT_EQ(at(r, 128), (Px{126, 0, 127, 255}));
  EXPECT_EQ(at(r, 255), (Px{0, 0, 254, 255}));
}

TEST(GradientRamp, OneStopFirstStopLateAndTranslucentWhite) {
  auto one = ramp(stops({{100, 0xFF00FF00}}));
  for (int p = 0; p < 256; p++) ASSERT_EQ(at(one, p), (Px{0, 254, 0, 255})) << p;
  auto late = ramp(stops({{64, 0xFFFF0000}, {255, 0xFF0000FF}}));
  for (int p = 0; p <= 64; p++) ASSERT_EQ(at(late, p), (Px{254, 0, 0, 255})) << p;
  EXPECT_NE(at(late, 65), (Px{254, 0, 0, 255}));
  auto white = ramp(stops({{0, 0x80FFFFFF}}));
  EXPECT_EQ(at(white, 17), (Px{127, 127, 127, 128}));
  // A stop before its predecessor starts where that one ended: a hard step at 128.
  auto step = ramp(stops({{128, 0xFFFF0000}, {20, 0xFF0000FF}}));
  EXPECT_EQ(at(step, 128), (Px{254, 0, 0, 255}));
  EXPECT_EQ(at(step, 129), (Px{0, 0, 254, 255}));
}

TEST(GradientRamp, LinearRgbGoesThroughTheTransferBothWays) {
  auto g = stops({{0, 0xFF000000}, {255, 0xFFFFFFFF}}, 1);
  auto r = ramp(g);
  // Expected at the middle: the channels interpolated in linear light and encoded back.
  uint8_t lo[3] = {0, 0, 0}, hi[3] = {255, 255, 255};
  srgbToLinear3(lo);
  srgbToLinear3(hi);
  int mid = int(((int64_t{lo[0]} * 127 + int64_t{hi[0]} * 128) * (65536 / 255) + 32768) >> 16);
  uint8_t m[3] = {uint8_t(mid), uint8_t(mid), uint8_t(mid)};
  linearToSrgb3(m);
  EXPECT_EQ(at(r, 128)[0], uint8_t(m[0] * 255 >> 8));
  // Brighter than the sRGB blend's middle (127).
  EXPECT_GT(at(r, 128)[0], 150);
  EXPECT_EQ(at(ramp(stops({{0, 0xFF000000}, {255, 0xFFFFFFFF}})), 128)[0], 127);
}

TEST(GradientRamp, TheColourTransformActsOnTheStops) {
  ColorTransform t;
  t.redMul = 128;
  t.blueAdd = 255;
  t.updateFlags();
  auto r = ramp(stops({{0, 0xFFFF0000}}), t);
  EXPECT_EQ(at(r, 0), (Px{126, 0, 254, 255}));  // 255 x 128 >> 8 = 127, premultiplied
}

TEST(GradientCacheKeys, TransformsSplitTheEntriesAndTheIdentityIsNone) {
  GLGradientCache cache;
  auto g = stops({{0, 0xFFFF0000}, {255, 0xFF0000FF}});
  ColorTransform half;
  half.alphaMul = 128;
  half.updateFlags();
  ColorTransform red;
  red.redAdd = 40;
  red.updateFlags();
  GLGradientTexture* none = cache.lookup(g, nullptr, false);
  ColorTransform identity;
  EXPECT_EQ(cache.lookup(g, &identity, false), none);
  GLGradientTexture* a = cache.lookup(g, &half, false);
  GLGradientTexture* b = cache.lookup(g, &red, false);
  EXPECT_NE(a, none);
  EXPECT_NE(b, none);
  EXPECT_NE(a, b);
  EXPECT_EQ(cache.lookup(g, &half, false), a);
  EXPECT_EQ(cache.entries(), 3);
  // Spread and focal ratio are no part of what is compared.
  auto spread = g;
  spread.spread = 2;
  spread.focalRatio = 0.5f;
  EXPECT_EQ(cache.lookup(spread, nullptr, false), none);
}

// Gradients whose home bucket is `home` (distinct colours).
std::vector<GPUGradientDefinition> ofHome(int32_t home, size_t n) {
  std::vector<GPUGradientDefinition> out;
  for (uint32_t c = 0; out.size() < n; c++) {
    auto g = stops({{0, 0xFF000000u | c}});
    if (gradientBucket(g, nullptr) == home) out.push_back(g);
  }
  return out;
}

TEST(GradientCacheProbing, AMissReusesTheLeastRecentlyFoundAndMovesItHome) {
  GLGradientCache cache;
  const int32_t h = 100;
  auto mine = ofHome(h, 4);
  auto other = ofHome(h + 3, 1)[0];
  GLGradientTexture* e3 = cache.lookup(other, nullptr, false);
  GLGradientTexture* e0 = cache.lookup(mine[0], nullptr, false);
  GLGradientTexture* e1 = cache.lookup(mine[1], nullptr, false);
  GLGradientTexture* e2 = cache.lookup(mine[2], nullptr, false);
  // Each new one came home and pushed the others one on.
  EXPECT_EQ(cache.slot(h), e2);
  EXPECT_EQ(cache.slot(h + 1), e1);
  EXPECT_EQ(cache.slot(h + 2), e0);
  EXPECT_EQ(cache.slot(h + 3), e3);
  // A hit moves to the front.
  EXPECT_EQ(cache.lookup(mine[1], nullptr, false), e1);
  EXPECT_EQ(cache.slot(h), e1);
  EXPECT_EQ(cache.slot(h + 1), e2);
  EXPECT_EQ(cache.slot(h + 2), e0);
  // The miss reuses slot h + 2's entry (e0), rebuilt for the new gradient.
  GLGradientTexture* got = cache.lookup(mine[3], nullptr, false);
  EXPECT_EQ(got, e0);
  EXPECT_TRUE(got->matches(mine[3], nullptr));
  EXPECT_TRUE(got->needsRebuild());
  EXPECT_EQ(cache.slot(h), e0);
  EXPECT_EQ(cache.slot(h + 1), e1);
  EXPECT_EQ(cache.slot(h + 2), e2);
  EXPECT_EQ(cache.slot(h + 3), e3);
  EXPECT_EQ(cache.entries(), 4);
}

TEST(GradientCacheProbing, AnotherHomeAtTheHomeSlotIsReused) {
  GLGradientCache cache;
  auto a = ofHome(7, 2);
  auto b = ofHome(8, 1)[0];
  GLGradientTexture* first = cache.lookup(a[0], nullptr, false);
  cache.lookup(a[1], nullptr, false);  // home 7 now runs over slot 8
  EXPECT_EQ(cache.slot(8), first);
  // Home 8's lookup finds home 7's entry in slot 8 and takes it over.
  EXPECT_EQ(cache.lookup(b, nullptr, false), first);
  EXPECT_EQ(first->home, 8);
  EXPECT_EQ(cache.entries(), 2);
}

TEST(GradientCacheChained, NeverEvicts) {
  GLGradientCache cache;
  auto mine = ofHome(5, 40);
  std::set<GLGradientTexture*> seen;
  for (const auto& g : mine) seen.insert(cache.lookup(g, nullptr, true));
  EXPECT_EQ(seen.size(), 40u);
  EXPECT_EQ(cache.entries(), 40);
  for (const auto& g : mine) EXPECT_TRUE(seen.count(cache.lookup(g, nullptr, true)));
  EXPECT_EQ(cache.entries(), 40);
}

class GradientTextures : public testing::RendererWorld {};

TEST_F(GradientTextures, BindUploadsTheRampOnceAndAFailedUploadTriesAgain) {
  auto g = stops({{0, 0xFFFF0000}, {255, 0xFF0000FF}});
  GLGradientTexture* e = renderer->gradientTexture(g, nullptr);
  ASSERT_TRUE(renderer->makeCurrent());
  {
    GLCallRecorder r;
    r.failNextGetError(GL_INVALID_OPERATION);
    EXPECT_FALSE(e->bindSource(renderer, 0, 0, 0));
    EXPECT_TRUE(e->needsRebuild());
  }
  ASSERT_TRUE(e->bindSource(renderer, 0, 0, 0));
  EXPECT_FALSE(e->needsRebuild());
  EXPECT_TRUE(renderer->isTextureOwnerRegistered(e));
  auto px = readTexture(e->texture()->name(), 256, 1);
  EXPECT_EQ(at(px, 0), (Px{254, 0, 0, 255}));
  EXPECT_EQ(at(px, 128), (Px{126, 0, 127, 255}));
  EXPECT_EQ(at(px, 255), (Px{0, 0, 254, 255}));
  {
    GLCallRecorder r;
    ASSERT_TRUE(e->bindSource(renderer, 0, 0, 0));
    EXPECT_TRUE(r.callsNamed("glTexImage2D").empty());
    EXPECT_TRUE(r.callsNamed("glTexSubImage2D").empty());
  }
  // Releasing the renderer's resources empties the cache.
  renderer->releaseGLResources();
  EXPECT_EQ(renderer->gradientCache().entries(), 0);
}

// The software driver's interface reporting a Qualcomm GPU.
class QualcommInterface final : public EAGLRenderInterface {
 public:
  using EAGLRenderInterface::EAGLRenderInterface;
  GLVendor vendor() const override { return kGLVendorQualcomm; }
};

class QualcommGradients : public testing::RendererWorld {
 protected:
  void SetUp() override {
    std::string why;
    if (!makeSoftwareContext(player, kEAGLRenderingAPIOpenGLES3, &why)) GTEST_SKIP() << why;
    player.layer->setFrameSink(frames);
    context = std::make_unique<GPUDisplayContext>(&view, std::make_unique<QualcommInterface>(&player), 64, 48,
                                                  true);
    ASSERT_TRUE(context->initialize()) << context->failedStep();
    renderer = context->renderer();
    ASSERT_NE(renderer, nullptr);
  }
};

TEST_F(GradientTextures, MesaProbes) {
  EXPECT_EQ(renderer->gpuVendor(), kGLVendorOther);
  // 600 gradients of one home: the probing table holds at most its 512 slots.
  for (const auto& g : ofHome(3, 600)) renderer->gradientTexture(g, nullptr);
  EXPECT_LE(renderer->gradientCache().entries(), kGradientBuckets);
}

TEST_F(QualcommGradients, ChainsAndNeverEvicts) {
  EXPECT_EQ(renderer->gpuVendor(), kGLVendorQualcomm);
  auto mine = ofHome(3, 600);
  for (const auto& g : mine) renderer->gradientTexture(g, nullptr);
  EXPECT_EQ(renderer->gradientCache().entries(), 600);
  GLGradientTexture* first = renderer->gradientTexture(mine[0], nullptr);
  EXPECT_TRUE(first->matches(mine[0], nullptr));
  EXPECT_EQ(renderer->gradientCache().entries(), 600);
}

}  // namespace
}  // namespace coreplayer
