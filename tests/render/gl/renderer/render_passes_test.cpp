// The renderer's targets and passes, as recorded: the best-fit pool, the flip of rectangles, the clip a pass
// sets, the deferred and merged clears, the scissor after the last clip, the quality settings, and the
// cleared pass over several rectangles.
#include <gtest/gtest.h>

#include "render/gl/renderer/renderer_arrays.h"
#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

class RenderPasses : public testing::RendererWorld {
 protected:
  RenderTargetState* stage() { return renderTargetOf(context->stageSurface()); }
  static std::vector<int64_t> clears(const GLCallRecorder& r) {
    std::vector<int64_t> out;
    for (const GLCall& c : r.callsNamed("glClear")) out.push_back(c.intArg(0));
    return out;
  }
};

TEST_F(RenderPasses, ThePoolGivesTheBestFit) {
  GLRenderTarget* big = renderer->acquireTarget(false, 512, 512);
  big->attach(0, 512, 512);
  GLRenderTarget* small = renderer->acquireTarget(false, 256, 256);
  small->attach(0, 256, 256);
  ASSERT_NE(big, small);
  renderer->returnTarget(big);
  renderer->returnTarget(small);
  // 512·512·3 − 40000 − 2·262144 = 222,144 against 256·256·3 − 40000 − 2·65536 = 25,536.
  EXPECT_EQ(renderer->acquireTarget(false, 200, 200), small);
  EXPECT_EQ(renderer->targetPool(false), (std::vector<GLRenderTarget*>{big}));
  // The single-sample pool is apart.
  GLRenderTarget* single = renderer->acquireTarget(true, 200, 200);
  EXPECT_NE(single, big);
  EXPECT_TRUE(single->singleSample());
}

TEST_F(RenderPasses, FlipYMapsRectanglesOnTheCurrentTarget) {
  GLRenderTarget* t = renderer->acquireTarget(true, 10, 100);
  t->attach(0, 10, 100);
  ASSERT_TRUE(t->begin(renderer, false));
  ASSERT_TRUE(renderer->pushTarget(t));
  EXPECT_EQ(renderer->mapRect(SRECT{0, 10, 0, 5}), (SRECT{0, 10, 95, 100}));
  EXPECT_EQ(renderer->mapRect(SRECT{}), SRECT{});
  renderer->setFlipY(false);
  EXPECT_EQ(renderer->mapRect(SRECT{0, 10, 0, 5}), (SRECT{0, 10, 0, 5}));
  renderer->setFlipY(true);
  EXPECT_EQ(renderer->popTarget(), t);
  renderer->returnTarget(t);
  EXPECT_EQ(renderer->mapRect(SRECT{0, 10, 0, 5}), (SRECT{0, 10, 0, 5}));  // no target
}

TEST_F(RenderPasses, APassOverTheWholeTargetSetsNoClipAndASmallerOneScissors) {
  {
    GLCallRecorder r;
    ASSERT_TRUE(renderer->beginPass(stage(), SRECT{0, 64, 0, 48}, false));
    EXPECT_TRUE(r.callsNamed("glScissor").empty());
    EXPECT_EQ(context->scissor(), nullptr);
    EXPECT_TRUE(renderer->inPass());
    renderer->endPass();
    EXPECT_FALSE(renderer->inPass());
  }
  GLCallRecorder r;
  ASSERT_TRUE(renderer->beginPass(stage(), SRECT{0, 32, 0, 24}, false));
  const auto scissors = r.callsNamed("glScissor");
  ASSERT_EQ(scissors.size(), 1u);
  EXPECT_EQ((std::vector<int64_t>{scissors[0].intArg(0), scissors[0].intArg(1), scissors[0].intArg(2),
                                  scissors[0].intArg(3)}),
            (std::vector<int64_t>{0, 24, 32, 24}));
  ASSERT_EQ(renderer->passRectCount(), 1);
  EXPECT_EQ(renderer->passRects()[0], (SRECT{0, 32, 24, 48}));
  renderer->endPass();
  EXPECT_FALSE(renderer->beginPass(stage(), SRECT{}, false));
  EXPECT_FALSE(renderer->beginPass(nullptr, SRECT{0, 1, 0, 1}, false));
}

TEST_F(RenderPasses, ClearsAreDeferredAndMerged) {
  ASSERT_TRUE(renderer->beginPass(stage(), SRECT{0, 64, 0, 48}, false));
  GLCallRecorder r;
  renderer->clearToColor(nullptr, 0xFF102030);
  renderer->beginDepthLayer();
  EXPECT_TRUE(clears(r).empty()) << "nothing until a draw";
  renderer->drawUnitQuad();
  EXPECT_EQ(clears(r), (std::vector<int64_t>{GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}));
  renderer->endDepthLayer();
  RenderTargetState* s = renderer->currentTarget();
  // The depth buffer is clean now: a new request is ignored.
  renderer->requestDepthClear(nullptr, false);
  EXPECT_EQ(s->pending & kBufferDepth, 0u);
  renderer->endPass();

  // Without a depth layer the pending depth clear is not performed.
  ASSERT_TRUE(renderer->beginPass(stage(), SRECT{0, 64, 0, 48}, false));
  r.clear();
  renderer->clearToColor(nullptr, 0xFF102030);
  renderer->drawUnitQuad();
  EXPECT_EQ(clears(r), (std::vector<int64_t>{GL_COLOR_BUFFER_BIT}));
  EXPECT_NE(renderer->currentTarget()->pending & kBufferDepth, 0u);
  renderer->endPass();
}

TEST_F(RenderPasses, PoppingTheLastClipSwitchesTheScissorOff) {
  ASSERT_TRUE(renderer->beginPass(stage(), SRECT{0, 64, 0, 48}, true));
  renderer->clipToRect(SRECT{4, 20, 4, 20});
  renderer->clipToRect(SRECT{8, 30, 8, 30});
  EXPECT_EQ(*context->scissor(), (SRECT{8, 20, 28, 40}));  // intersected, flipped
  GLCallRecorder r;
  renderer->popClip();
  EXPECT_EQ(*context->scissor(), (SRECT{4, 20, 28, 44}));
  renderer->popClip();
  EXPECT_EQ(context->scissor(), nullptr);
  bool disabled = false;
  for (const GLCall& c : r.callsNamed("glDisable")) disabled |= c.intArg(0) == GL_SCISSOR_TEST;
  EXPECT_TRUE(disabled);
  renderer->endPass();
}

TEST_F(RenderPasses, QualityGivesHalvingsAndAntiAliasLevels) {
  struct Case {
    int32_t quality, halvings, level;
  };
  context->renderInterface()->antiAliasLevels = 2;
  for (const Case& c :
       {Case{0, 0, 0}, Case{1, 0, 0}, Case{2, 1, 1}, Case{4, 2, 2}, Case{8, 3, 2}, Case{16, 4, 2}}) {
    renderer->setQuality(c.quality);
    EXPECT_EQ(renderer->quality(), c.quality);
    EXPECT_EQ(renderer->qualityHalvings(), c.halvings) << c.quality;
    EXPECT_EQ(renderer->antiAliasLevel(), c.level) << c.quality;
  }
  context->renderInterface()->antiAliasLevels = 1;
  renderer->setQuality(4);
  EXPECT_EQ(renderer->antiAliasLevel(), 1);
}

TEST_F(RenderPasses, AClearedPassOverTwoRectanglesConfinesDrawingToThem) {
  const SRECT whole{0, 64, 0, 48};
  ASSERT_TRUE(renderer->beginClearedPass(stage(), &whole, 1, 0xFF0000FF));
  renderer->endPass();
  // Not the whole drawable at once: the stage is cleared by rectangles when the interface cannot.
  context->renderInterface()->lateFlags[0] = false;
  const SRECT rects[2] = {{0, 10, 0, 10}, {20, 30, 20, 30}};
  GLCallRecorder r;
  ASSERT_TRUE(renderer->beginClearedPass(stage(), rects, 2, 0xFF00FF00));
  context->renderInterface()->lateFlags[0] = true;
  EXPECT_EQ(renderer->maskDepth(), 1);
  EXPECT_FALSE(renderer->isDrawingMask());
  RenderTargetState* s = renderer->currentTarget();
  EXPECT_EQ(s->activeBits, 0x40u);
  // The union's stencil, then each rectangle's colour and mask bit.
  const int64_t both = GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  EXPECT_EQ(clears(r), (std::vector<int64_t>{GL_STENCIL_BUFFER_BIT, both, both}));
  // A red quad over the whole stage lands only inside the rectangles.
  GlShaderProgram* solid = renderer->useProgram(renderer->fillKey(0, keyFlags(0, 0, 0, 0)));
  ASSERT_NE(solid, nullptr);
  const float view[4] = {2, 2, -1, -1}, model[4] = {1, 0, 0, 1}, offset[4] = {}, red[4] = {1, 0, 0, 1};
  solid->setUniform4fv("u_viewTransform", view, 1);
  solid->setUniform4fv("u_modelTransform", model, 1);
  solid->setUniform4fv("u_modelOffset", offset, 1);
  solid->setUniform1f("u_screenDepth", 0);
  solid->setUniform4fv("u_solidColor", red, 1);
  renderer->drawUnitQuad();
  renderer->endPass();
  EXPECT_EQ(renderer->maskDepth(), 0);
  context->present();
  const CaptureFrameSink::Captured f = frames->last();
  EXPECT_EQ(f.pixel(5, 5), 0xFF0000FFu);
  EXPECT_EQ(f.pixel(25, 25), 0xFF0000FFu);
  EXPECT_EQ(f.pixel(15, 15), 0x0000FFFFu) << "inside the union, outside both rectangles";
  EXPECT_EQ(f.pixel(40, 40), 0x0000FFFFu);
}

TEST(RendererArrays, GrowByDoublingFromSixteen) {
  std::vector<uint32_t> v;
  std::vector<size_t> capacities;
  for (int i = 0; i < 40; i++) {
    reserveOneMore(v);
    v.push_back(uint32_t(i));
    if (capacities.empty() || capacities.back() != v.capacity()) capacities.push_back(v.capacity());
  }
  EXPECT_EQ(capacities, (std::vector<size_t>{16, 32, 64}));
}

}  // namespace
}  // namespace coreplayer
