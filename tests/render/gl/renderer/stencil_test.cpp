// Stencil masks, stencil fills and depth layers, at the state level (recorded): the bits each mask writes and
// tests, the eighth mask that only scissors, rectangles under rotations, the winding and even-odd counts of a
// stencil fill inside a mask, and the depth steps of layers.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

class Stencil : public testing::RendererWorld {
 protected:
  void SetUp() override {
    RendererWorld::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(renderer->beginPass(renderTargetOf(context->stageSurface()), SRECT{0, 64, 0, 48}, false));
  }
  void TearDown() override {
    if (renderer && renderer->inPass()) renderer->endPass();
    RendererWorld::TearDown();
  }
  // The last glStencilFunc as (function, reference, mask), and the last glStencilMask.
  static std::vector<int64_t> lastFunc(const GLCallRecorder& r) {
    const auto calls = r.callsNamed("glStencilFunc");
    if (calls.empty()) return {};
    return {calls.back().intArg(0), calls.back().intArg(1), calls.back().intArg(2)};
  }
  static int64_t lastMask(const GLCallRecorder& r) {
    const auto calls = r.callsNamed("glStencilMask");
    return calls.empty() ? -1 : calls.back().intArg(0);
  }
  RenderTargetState* s() { return renderer->currentTarget(); }
};

TEST_F(Stencil, MasksTakeBitsFromTheTopAndNestedOnesTestEveryActiveBit) {
  GLCallRecorder r;
  renderer->beginMask(SRECT{0, 32, 0, 32});
  EXPECT_TRUE(renderer->isDrawingMask());
  EXPECT_EQ(s()->writeBits, 0x40u);
  EXPECT_EQ(lastMask(r), 0x40);
  const auto ops = r.callsNamed("glStencilOp");
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.back().intArg(2), GL_REPLACE);
  renderer->endMaskContent();
  EXPECT_EQ(s()->activeBits, 0x40u);
  EXPECT_EQ(lastFunc(r), (std::vector<int64_t>{GL_EQUAL, 0x40, 0x40}));
  EXPECT_EQ(lastMask(r), 0);

  renderer->beginMask(SRECT{8, 24, 8, 24});
  EXPECT_EQ(s()->writeBits, 0x20u);
  renderer->endMaskContent();
  EXPECT_EQ(lastFunc(r), (std::vector<int64_t>{GL_EQUAL, 0x60, 0x60}));
  renderer->endMask();
  EXPECT_EQ(s()->activeBits, 0x40u);
  EXPECT_EQ(lastFunc(r), (std::vector<int64_t>{GL_EQUAL, 0x40, 0x40}));
  renderer->endMask();
  EXPECT_EQ(renderer->maskDepth(), 0);
  EXPECT_EQ(s()->activeBits, 0u);
  EXPECT_EQ(context->scissor(), nullptr);
  bool off = false;
  for (const GLCall& c : r.callsNamed("glDisable")) off = c.intArg(0) == GL_STENCIL_TEST ? true : off;
  EXPECT_TRUE(off);
}

TEST_F(Stencil, AnEighthMaskHasNoBitAndOnlyScissors) {
  for (int i = 0; i < 7; i++) {
    renderer->beginMask(SRECT{i, 64 - i, i, 48 - i});
    renderer->endMaskContent();
  }
  EXPECT_EQ(s()->activeBits, 0x7Fu);
  GLCallRecorder r;
  renderer->beginMask(SRECT{10, 20, 10, 20});
  EXPECT_EQ(s()->maskBit, 0u);
  EXPECT_EQ(s()->writeBits, 0u);
  renderer->endMaskContent();
  EXPECT_EQ(s()->activeBits, 0x7Fu);
  EXPECT_EQ(*context->scissor(), (SRECT{10, 20, 28, 38}));
  renderer->endMask();
  EXPECT_EQ(s()->maskBit, 0x01u);
  EXPECT_EQ(s()->activeBits, 0x7Fu);
  for (int i = 0; i < 7; i++) renderer->endMask();
  EXPECT_EQ(s()->activeBits, 0u);
  EXPECT_EQ(s()->maskCount, 0);
}

TEST_F(Stencil, RectanglesUnderAxisAlignedTransformsOnlyScissor) {
  MATRIX quarter;  // 90 degrees: a = d = 0
  quarter.a = 0, quarter.b = 0x10000, quarter.c = -0x10000, quarter.d = 0;
  quarter.tx = 40;
  renderer->beginRectMask(SRECT{0, 10, 0, 20}, &quarter);
  EXPECT_EQ(s()->maskCount, 0);
  EXPECT_EQ(s()->activeBits, 0u);
  EXPECT_EQ(renderer->maskDepth(), 1);
  renderer->endMask();
  MATRIX eighth = MATRIX::rotation(45 << 16);
  GLCallRecorder r;
  renderer->beginRectMask(SRECT{0, 10, 0, 10}, &eighth);
  // The bits of the new mask are cleared over its bounds, then the rotated rectangle writes its bit.
  std::vector<int64_t> stencilClears;
  for (const GLCall& c : r.callsNamed("glClearStencil")) stencilClears.push_back(c.intArg(0));
  EXPECT_EQ(stencilClears, (std::vector<int64_t>{0}));
  ASSERT_EQ(r.callsNamed("glDrawArrays").size(), 1u);
  EXPECT_EQ(r.callsNamed("glDrawArrays")[0].intArg(2), 4);
  EXPECT_EQ(s()->maskCount, 1);
  EXPECT_EQ(s()->activeBits, 0x40u);
  EXPECT_FALSE(renderer->isDrawingMask());
  renderer->endMask();
  EXPECT_EQ(s()->activeBits, 0u);
  EXPECT_EQ(renderer->maskDepth(), 0);
}

TEST_F(Stencil, AWindingFillInsideAMaskCountsInTheFreeBits) {
  renderer->beginMask(SRECT{0, 32, 0, 32});
  renderer->endMaskContent();
  GLCallRecorder r;
  renderer->beginStencilClear(false);
  EXPECT_EQ(renderer->stencilMode(), kStencilClear);
  EXPECT_EQ(s()->fillBits, 0xBFu);
  EXPECT_EQ(r.callsNamed("glStencilOp").back().intArg(2), GL_ZERO);
  renderer->beginStencilWinding();
  const auto separate = r.callsNamed("glStencilOpSeparate");
  ASSERT_EQ(separate.size(), 2u);
  EXPECT_EQ((std::vector<int64_t>{separate[0].intArg(0), separate[0].intArg(3)}),
            (std::vector<int64_t>{GL_FRONT, GL_INCR_WRAP}));
  EXPECT_EQ((std::vector<int64_t>{separate[1].intArg(0), separate[1].intArg(3)}),
            (std::vector<int64_t>{GL_BACK, GL_DECR_WRAP}));
  renderer->beginStencilCover();
  EXPECT_EQ(lastFunc(r), (std::vector<int64_t>{GL_LESS, 0x40, 0xFF}));
  renderer->endStencilFill();
  EXPECT_EQ(renderer->stencilMode(), kStencilNone);
  EXPECT_EQ(lastFunc(r), (std::vector<int64_t>{GL_EQUAL, 0x40, 0x40}));

  r.clear();
  renderer->beginStencilClear(true);
  renderer->beginStencilWinding();
  EXPECT_TRUE(r.callsNamed("glStencilOpSeparate").empty());
  EXPECT_EQ(r.callsNamed("glStencilOp").back().intArg(2), GL_INVERT);
  renderer->endStencilFill();
  renderer->endMask();
}

TEST_F(Stencil, DepthLayersStepTowardsTheViewerAndWrap) {
  GLCallRecorder r;
  renderer->beginDepthLayer();
  EXPECT_TRUE(renderer->depthLayerActive());
  EXPECT_NEAR(s()->depth, 0.998f, 1e-6);
  EXPECT_EQ(r.callsNamed("glDepthFunc").back().intArg(0), GL_NOTEQUAL);
  renderer->endDepthLayer();
  EXPECT_FALSE(renderer->depthLayerActive());
  int layers = 1;
  float previous = s()->depth;
  while (layers < 5000) {
    renderer->beginDepthLayer();
    renderer->endDepthLayer();
    layers++;
    if (s()->depth > previous) break;
    previous = s()->depth;
  }
  EXPECT_GT(layers, 1900);
  EXPECT_LT(layers, 2100);
  EXPECT_NEAR(s()->depth, 0.998f, 1e-6);
}

}  // namespace
}  // namespace coreplayer
