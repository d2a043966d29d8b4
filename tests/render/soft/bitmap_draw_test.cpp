// Drawing into bitmaps: quality strings, the exact copy, the rasterised quad, the changed rectangle, and
// the checked off-screen draw of a node subtree that restores every node's state.
#include "render/soft/bitmap_draw.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "bitmap_test_util.h"
#include "render/soft/raster_color.h"
#include "render/soft/raster_context.h"
#include "srect_print.h"

namespace coreplayer {
namespace {

using namespace testing_bitmaps;

struct Listener : BitmapListener {
  bool isBitmapDisplay() const override { return true; }
  SRECT& bitmapDirtyRect() override { return dirty; }
  void setDirty(uint32_t) override {}
  SRECT dirty;
};

TEST(BitmapDraw, QualityStrings) {
  struct Case {
    const char* s;
    bool ok;
    DrawQuality q;
  };
  const Case cases[] = {{"low", true, {1, false, false}},
                        {"medium", true, {2, false, false}},
                        {"high", true, {4, false, false}},
                        {"best", true, {4, true, false}},
                        {"8x8", true, {8, false, false}},
                        {"16x16", true, {16, false, false}},
                        {"8x8linear", true, {8, false, true}},
                        {"16x16linear", true, {16, false, true}},
                        {"HIGH", false, {}},
                        {"", false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    DrawQuality q;
    ASSERT_EQ(drawQualityFromString(c.s, &q), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(q.factor, c.q.factor);
    EXPECT_EQ(q.best, c.q.best);
    EXPECT_EQ(q.linear, c.q.linear);
  }
}

TEST(BitmapDraw, IdentityDrawOfAnEqualSizeBitmapIsAnExactCopy) {
  Host host;
  Player player;
  SolidFills fills;
  auto src = makeCore(host, 4, 3, true, 0);
  for (int32_t y = 0; y < 3; y++) {
    for (int32_t x = 0; x < 4; x++) stored(*src, x, y) = 0x80000000u | uint32_t(y * 16 + x);
  }
  auto dst = makeCore(host, 4, 3, true, 0xFFFFFFFF);
  Listener shown;
  dst->addListener(&shown);
  DrawPlacement identity;
  EXPECT_EQ(dst->drawBitmap(*src, identity, {0, 4, 0, 3}, 1, 4, &player, &fills), 0);
  EXPECT_EQ(fills.calls, 0);
  for (int32_t y = 0; y < 3; y++) {
    for (int32_t x = 0; x < 4; x++) EXPECT_EQ(stored(*dst, x, y), stored(*src, x, y));
  }
  EXPECT_EQ(shown.dirty, (SRECT{-1, 5, -1, 4}));
  dst->removeListener(&shown);
}

TEST(BitmapDraw, AHalfPixelOffsetIsRasterisedAtSubPixelPrecision) {
  Host host;
  Player player;
  SolidFills fills;
  auto src = makeCore(host, 4, 4, false, 0xFF00FF00);
  auto dst = makeCore(host, 8, 4, false, 0xFF000000);
  DrawPlacement p;
  p.matrix.tx = 10;  // 0.5 px
  dst->drawBitmap(*src, p, {0, 8, 0, 4}, 1, 4, &player, &fills);
  ASSERT_EQ(fills.calls, 1);
  EXPECT_EQ(fills.lastKind, 0x41);  // smoothed
  EXPECT_FALSE(fills.lastTransparent);
  // Bitmap pixels to sub-pixels at factor 4: scale 4, the offset 2 sub-pixels.
  EXPECT_NEAR(fills.lastMatrix.getA(), 4.0, 1e-3);
  EXPECT_EQ(fills.lastMatrix.tx, 2);
  // Half-covered columns at both ends, full ones between.
  EXPECT_EQ(stored(*dst, 1, 1), 0xFFFF0000u);
  EXPECT_EQ(stored(*dst, 6, 1), 0xFF000000u);
  const uint32_t edge = stored(*dst, 0, 1);
  EXPECT_GT((edge >> 16) & 0xFF, 0x60u);
  EXPECT_LT((edge >> 16) & 0xFF, 0xA0u);
  // Without smoothing the record asks for the unsmoothed kind; a see-through colour transform counts.
  p.colorTransform.alphaMul = 128;
  p.colorTransform.updateFlags();
  dst->drawBitmap(*src, p, {0, 8, 0, 4}, 0, 4, &player, &fills);
  EXPECT_EQ(fills.lastKind, 0x43);
  EXPECT_TRUE(fills.lastTransparent);
}

TEST(BitmapDraw, TheRendererOwnBitmapFillsSmoothAHalfPixelOffset) {
  Host host;
  Player player;
  auto src = makeCore(host, 2, 1, false, 0);
  stored(*src, 0, 0) = 0xFF000000;
  stored(*src, 1, 0) = 0xFFFFFFFF;
  auto draw = [&](int32_t tx, uint8_t smoothing) {
    auto dst = makeCore(host, 4, 1, false, 0xFF0000FF);
    RasterBitmapFills fills(4);
    DrawPlacement p;
    p.matrix.tx = tx;
    dst->drawBitmap(*src, p, {0, 4, 0, 1}, smoothing, 4, &player, &fills);
    return std::vector<uint32_t>{stored(*dst, 0, 0), stored(*dst, 1, 0), stored(*dst, 2, 0),
                                 stored(*dst, 3, 0)};
  };
  // Whole pixels, rasterised through the fill (a translation of 1 px): the pixels as they are.
  EXPECT_EQ(draw(20, 1), (std::vector<uint32_t>{0xFF0000FF, 0xFF000000, 0xFFFFFFFF, 0xFF0000FF}));
  // Half a pixel, smoothed: the inner pixel takes a mix of black and white.
  const std::vector<uint32_t> half = draw(30, 1);
  const uint32_t mixed = half[2] & 0xFF;
  EXPECT_GT(mixed, 0x40u);
  EXPECT_LT(mixed, 0xC0u);
  EXPECT_EQ(half[2] & 0xFF00, (mixed << 8));
}

// A node tree for the draw: each node has a content context, a state and a placement.
struct Node : DrawNode {
  size_t childCount() const override { return children.size(); }
  DrawNode* child(size_t i) override { return children[i].get(); }
  Content drawContent(const SecurityContext*) override { return content; }
  NodeDrawState saveDrawState() override {
    saves++;
    return state;
  }
  void restoreDrawState(const NodeDrawState& s) override {
    restores++;
    state = s;
  }
  DrawPlacement placement() const override { return place; }
  void setPlacementForDraw(const DrawPlacement& p) override { place = p; }
  SRECT ownBounds() override { return bounds; }
  void renderOffscreen(RRaster&, const MATRIX& stage) override {
    drawn++;
    drawStage = stage;
    for (auto& c : children) c->state.renderRect = {1, 2, 3, 4};  // the pass changes the subtree's state
    state.renderRect = {5, 6, 7, 8};
  }
  Node* add() {
    children.push_back(std::make_unique<Node>());
    return children.back().get();
  }

  std::vector<std::unique_ptr<Node>> children;
  Content content;
  NodeDrawState state;
  DrawPlacement place;
  SRECT bounds{0, 200, 0, 200};
  int saves = 0, restores = 0, drawn = 0;
  MATRIX drawStage;
};

struct Security : DrawSecurity {
  int32_t policyAnswer(const SecurityContext*, const DrawNode& node) override {
    return &node == denyByPolicy ? 7 : 0;
  }
  int32_t accessResult(const SecurityContext*, const SecurityContext* content) override {
    return content == foreign ? 3 : 1;
  }
  std::string urlOf(const SecurityContext* c) override {
    return c == foreign ? "http://other.example/a.swf" : "";
  }
  const SecurityContext* foreign = nullptr;
  const DrawNode* denyByPolicy = nullptr;
};

const SecurityContext* context(int i) {
  static char storage[4];
  return reinterpret_cast<const SecurityContext*>(&storage[i]);
}

TEST(BitmapDraw, AccessCheckCountsNodesAndNamesForeignContent) {
  Security security;
  security.foreign = context(2);
  Node root;
  root.content = {DrawNode::Content::kContext, context(1), 0, {}};
  root.add()->add();
  Node* loader = root.add();
  DrawSecurityError error;
  EXPECT_EQ(checkDrawAccess(context(1), root, security, &error), 4);
  loader->content = {DrawNode::Content::kContext, context(2), 0, {}};
  EXPECT_EQ(checkDrawAccess(context(1), root, security, &error), -1);
  EXPECT_EQ(error.code, 3);
  EXPECT_EQ(error.url, "http://other.example/a.swf");
  EXPECT_EQ(error.caller, context(1));
  // A policy denial and a denied video stream without a URL.
  loader->content = {DrawNode::Content::kContext, context(3), 0, {}};
  security.denyByPolicy = loader;
  EXPECT_EQ(checkDrawAccess(context(1), root, security, &error), -1);
  EXPECT_EQ(error.code, 7);
  EXPECT_EQ(error.url, "unknown URL");
  security.denyByPolicy = nullptr;
  loader->content = {DrawNode::Content::kDenied, nullptr, 4, ""};
  EXPECT_EQ(checkDrawAccess(context(1), root, security, &error), -1);
  EXPECT_EQ(error.code, 4);
  EXPECT_EQ(error.url, "unknown URL");
}

TEST(BitmapDraw, DisplayObjectDrawRestoresTheSubtreeOrFailsCleanly) {
  Host host;
  Player player;
  Security security;
  security.foreign = context(2);
  auto core = makeCore(host, 10, 10, true, 0);
  Listener shown;
  core->addListener(&shown);
  Node root;
  root.place.matrix.tx = 40;
  root.place.blendMode = 5;
  Node* child = root.add();
  child->state.renderRect = {10, 20, 30, 40};
  DrawPlacement p;
  p.matrix.tx = 20;  // 1 px
  DrawSecurityError error;
  // Foreign content: the security error, nothing drawn or notified, the node as it was.
  child->content = {DrawNode::Content::kContext, context(2), 0, {}};
  EXPECT_EQ(drawDisplayObject(*core, context(1), root, p, {0, 10, 0, 10}, security, &error, 4, false, false,
                              4, 1, &player),
            kDrawSecurityError);
  EXPECT_EQ(error.url, "http://other.example/a.swf");
  EXPECT_EQ(root.drawn, 0);
  EXPECT_TRUE(shown.dirty.isEmpty());
  EXPECT_EQ(root.place.matrix.tx, 40);
  // Allowed: drawn at the identity through the scaled placement, then every node's state and the root's
  // placement come back, and the changed rectangle is notified.
  child->content = {};
  EXPECT_EQ(drawDisplayObject(*core, context(1), root, p, {0, 10, 0, 10}, security, &error, 4, false, false,
                              4, 1, &player),
            kDrawDone);
  EXPECT_EQ(root.drawn, 1);
  EXPECT_EQ(root.drawStage.tx, 4);
  EXPECT_EQ(child->restores, 1);
  EXPECT_EQ(child->state.renderRect, (SRECT{10, 20, 30, 40}));
  EXPECT_EQ(root.place.matrix.tx, 40);
  EXPECT_EQ(root.place.blendMode, 5);
  EXPECT_EQ(shown.dirty, (SRECT{0, 11, -1, 11}));
  // Empty bounds: nothing drawn, nothing notified.
  shown.dirty.setEmpty();
  root.bounds.setEmpty();
  EXPECT_EQ(drawDisplayObject(*core, context(1), root, p, {0, 10, 0, 10}, security, &error, -1, false, false,
                              4, 1, &player),
            kDrawDone);
  EXPECT_EQ(root.drawn, 1);
  EXPECT_TRUE(shown.dirty.isEmpty());
  core->removeListener(&shown);
}

TEST(BitmapDraw, ASubtreeAboveTheNodeLimitIsAScriptErrorNotAnAbort) {
  Host host;
  Player player;
  Security security;
  auto core = makeCore(host, 4, 4, true, 0);
  Node root;
  root.add()->add();
  root.add();
  DrawSecurityError error;
  EXPECT_EQ(drawDisplayObject(*core, nullptr, root, {}, {0, 4, 0, 4}, security, &error, 1, false, false, 1, 0,
                              &player, 3),
            kDrawTooManyNodes);
  EXPECT_EQ(root.saves, 0);
  EXPECT_EQ(root.drawn, 0);
  EXPECT_EQ(drawDisplayObject(*core, nullptr, root, {}, {0, 4, 0, 4}, security, &error, 1, false, false, 1, 0,
                              &player, 4),
            kDrawDone);
  EXPECT_EQ(root.drawn, 1);
}

}  // namespace
}  // namespace coreplayer
