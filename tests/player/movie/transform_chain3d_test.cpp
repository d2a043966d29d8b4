#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "player/movie/geom3d/transform_chain3d.h"

namespace coreplayer {
namespace {

// A display node reduced to what the chain walks see; giving a projection moves the 2D matrix into the
// record as the node does.
class FakeNode : public Node3D {
 public:
  explicit FakeNode(FakeNode* parent = nullptr) : parent_(parent) {
    if (parent) parent->children_.push_back(this);
  }
  Node3D* parent3D() override { return parent_; }
  Node3D* firstChild3D() override { return children_.empty() ? nullptr : children_.front(); }
  Node3D* nextSibling3D() override {
    if (!parent_) return nullptr;
    auto& s = parent_->children_;
    for (size_t i = 0; i + 1 < s.size(); i++) {
      if (s[i] == this) return s[i + 1];
    }
    return nullptr;
  }
  bool hasProjection3D() override { return renderer_ != nullptr; }
  void giveProjection3D() override {
    given++;
    renderer_ = std::make_unique<Renderer3D>(nullptr);
    renderer_->adoptMatrix(matrix);
    matrix = MATRIX::identity(true);
  }
  Renderer3D* renderer3D() override { return renderer_.get(); }
  PROJECTION3D* ownProjection3D() override { return own; }
  bool isRootCharacter() override { return root; }
  PROJECTION3D* ensureRootProjection() override { return &rootProjection; }
  int32_t pixelScale() override { return 4; }
  MATRIX renderMatrix2D() override { return matrix; }
  bool scrollOffset(SPOINT* offset) override {
    *offset = scroll;
    return hasScroll;
  }
  MATRIX renderUnitStageMatrix() override { return MATRIX::scaleFloat(0.2f, 0.2f); }  // 4 units a pixel
  bool activeCacheWithoutSpecialDraw() override { return activeCache; }
  SRECT surfaceBounds3D() override { return bounds; }

  MATRIX matrix = MATRIX::identity(true);
  int given = 0;
  PROJECTION3D* own = nullptr;
  bool root = false;
  PROJECTION3D rootProjection;
  SPOINT scroll;
  bool hasScroll = false;
  bool activeCache = false;
  SRECT bounds;

 private:
  FakeNode* parent_;
  std::vector<FakeNode*> children_;
  std::unique_ptr<Renderer3D> renderer_;
};

TEST(TransformChain3D, FirstProjectionInAFlatTree) {
  FakeNode stage, clip(&stage), child(&clip);
  child.matrix = MATRIX::translation(100, 200, true);
  EXPECT_EQ(nearestRenderer3DAncestor(&child), nullptr);
  ensureRenderer3D(&child);
  ensureRenderer3DChain(&child, nearestRenderer3DAncestor(&child));
  EXPECT_EQ(child.given, 1);
  EXPECT_EQ(clip.given + stage.given, 0);
  EXPECT_TRUE(child.matrix.isIdentity());
  EXPECT_EQ(child.renderer3D()->local.m[12], 100.0f);
  EXPECT_EQ(child.renderer3D()->local.m[13], 200.0f);
  EXPECT_FALSE(child.renderer3D()->matrixValid);
  ensureRenderer3D(&child);
  EXPECT_EQ(child.given, 1);
}

TEST(TransformChain3D, NodesBetweenProjectedNodesGetProjections) {
  FakeNode stage, top(&stage), mid(&top), low(&mid), leaf(&low), side(&top);
  ensureRenderer3D(&top);
  ensureRenderer3D(&leaf);
  EXPECT_EQ(nearestRenderer3DAncestor(&leaf), &top);
  ensureRenderer3DChain(&leaf, &top);
  EXPECT_TRUE(mid.hasProjection3D());
  EXPECT_TRUE(low.hasProjection3D());
  EXPECT_FALSE(side.hasProjection3D());
  EXPECT_FALSE(stage.hasProjection3D());

  // From the top: the walk below fills in every branch that leads to a projected node.
  FakeNode stage2, a(&stage2), b(&a), c(&b), d(&a), e(&d);
  ensureRenderer3D(&a);
  ensureRenderer3D(&c);
  ensureRenderer3D(&e);
  EXPECT_TRUE(ensureRenderer3DBelow(&a, nullptr));
  EXPECT_TRUE(b.hasProjection3D());
  EXPECT_TRUE(d.hasProjection3D());
  FakeNode lone;
  EXPECT_FALSE(ensureRenderer3DBelow(&lone, nullptr));
}

TEST(TransformChain3D, EffectiveProjection) {
  FakeNode root, clip(&root), child(&clip);
  EXPECT_EQ(effectiveProjection(&child), nullptr);
  root.root = true;
  EXPECT_EQ(effectiveProjection(&child), &root.rootProjection);
  PROJECTION3D own;
  clip.own = &own;
  EXPECT_EQ(effectiveProjection(&child), &own);
}

TEST(TransformChain3D, ConcatenatedMatrix) {
  FakeNode root;
  MATRIX3D m;
  EXPECT_FALSE(concatenated3DMatrix(&root, &m, nullptr, nullptr));
  root.matrix = MATRIX::translation(40, 60, true);
  ensureRenderer3D(&root);
  root.renderer3D()->local.m[10] = 2;
  ASSERT_TRUE(concatenated3DMatrix(&root, &m, nullptr, nullptr));
  EXPECT_EQ(m.m[0], 0.2f);  // pixel scale 4 over 20 twips
  EXPECT_EQ(m.m[10], 0.4f);
  EXPECT_EQ(m.m[12], 40.0f);

  // A projected child of a flat parent: the child's own matrix first, then the parent's 2D matrix (render
  // units, 4 to the pixel) as 4x4 with depth scaled as its plane is.
  FakeNode stage, clip(&stage), child(&clip);
  clip.matrix = MATRIX::scaleFloat(0.2f, 0.2f);
  clip.matrix.tx = 100;
  clip.hasScroll = true;
  clip.scroll = {35, 0};  // 7 render units, taken out in whole pixels: 4
  child.matrix = MATRIX::translation(0, 40, true);
  ensureRenderer3D(&child);
  ASSERT_TRUE(concatenated3DMatrix(&child, &m, nullptr, nullptr));
  EXPECT_FLOAT_EQ(m.m[12], 96.0f);
  EXPECT_FLOAT_EQ(m.m[13], 8.0f);
  EXPECT_FLOAT_EQ(m.m[10], 0.2f);
  // Centred on a projection at its depth: the centre (250, 250) pixels is 1000 render units.
  PROJECTION3D p = PROJECTION3D::create(nullptr);
  ASSERT_TRUE(concatenated3DMatrix(&child, &m, nullptr, &p));
  EXPECT_FLOAT_EQ(m.m[12], 96.0f - 1000.0f);
  EXPECT_FLOAT_EQ(m.m[13], 8.0f - 1000.0f);
  EXPECT_EQ(m.m[14], p.focalLength);
  // Below a projected parent the child's matrix comes before the parent's: a child turned about y inside a
  // parent moved along x keeps its turn about its own origin.
  FakeNode inner(&child);
  MATRIX3D turn;
  turn.setOrAppendAxisRotation(1, MATRIX3D::kSet, std::acos(-1.0) / 2);
  ensureRenderer3D(&inner);
  inner.renderer3D()->local = turn;
  child.renderer3D()->local.setOrAppendTranslation(MATRIX3D::kSet, 50, 0, 0);
  ASSERT_TRUE(concatenated3DMatrix(&inner, &m, nullptr, nullptr));
  float origin[4];
  m.transformVector(origin, 0, 0, 0);
  EXPECT_NEAR(origin[0], 0.2f * 50 + 96, 1e-3f);
  EXPECT_NEAR(origin[2], 0, 1e-3f);
  // The point test against an active cache's bounds.
  child.activeCache = true;
  child.bounds = {0, 10, 0, 10};
  SPOINT in{10, 0}, out{11, 0};
  EXPECT_TRUE(concatenated3DMatrix(&child, &m, &in, nullptr));
  EXPECT_FALSE(concatenated3DMatrix(&child, &m, &out, nullptr));
  EXPECT_TRUE(concatenated3DMatrix(&child, &m, nullptr, nullptr));
}

}  // namespace
}  // namespace coreplayer
