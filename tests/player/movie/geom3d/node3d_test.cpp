// Display nodes in the 3D transform chain: giving a node a projection, filling in the nodes between a 3D
// node and its 3D ancestor (also when script child management links a subtree), the concatenated matrix
// of a root, and the projection that applies to a node.
#include "player/movie/geom3d/node3d.h"

#include "player/movie/node/child_management.h"
#include "player/movie/timeline/placement.h"
#include "tests/player/movie/node_fixture.h"

namespace coreplayer::testing {
namespace {

class QuietChildHost : public ChildHost {
 public:
  void throwScriptError(int32_t code) override { errors.push_back(code); }
  std::vector<int32_t> errors;
};

class NodeChain3D : public NodeTest {
 protected:
  NodeChain3D() {
    host.floatMatrices = true;
    stage = placed(nullptr);
    window.root = stage;
    window.factor = 4;
  }
  static MATRIX moved(float tx, float ty) {
    MATRIX m = MATRIX::identity(true);
    m.tx = static_cast<int32_t>(tx);
    m.ty = static_cast<int32_t>(ty);
    return m;
  }
  // Which of the nodes have a projection.
  static std::vector<bool> projected(std::initializer_list<SObject*> nodes) {
    std::vector<bool> out;
    for (SObject* n : nodes) out.push_back(hasNodeProjection(n));
    return out;
  }
  SObject* stage = nullptr;
};

TEST_F(NodeChain3D, AProjectionOnAFlatChainIsTheNodesOwnAndTakesItsPlacement) {
  SObject* parent = placed(stage);
  SObject* n = placed(parent);
  SObject* child = placed(n);
  n->setMatrix(moved(200, 60));
  ensureNodeProjection(n);
  EXPECT_EQ(projected({stage, parent, n, child}), (std::vector<bool>{false, false, true, false}));
  ASSERT_NE(NodeRenderer3D::of(n), nullptr);
  const MATRIX3D& local = NodeRenderer3D::of(n)->renderer.local;
  EXPECT_EQ(local.m[12], 200.0f);
  EXPECT_EQ(local.m[13], 60.0f);
  EXPECT_EQ(local.m[10], 1.0f);                            // z scale 1
  EXPECT_EQ(NodeRenderer3D::of(n)->matrix.m[12], 200.0f);  // the node code's copy agrees
  EXPECT_FALSE(NodeRenderer3D::of(n)->renderer.matrixValid);
  EXPECT_TRUE(n->matrix().isIdentity());
  EXPECT_EQ(n->cachedSurface()->requestFlags & kProjectionRequest, kProjectionRequest);

  // A second request changes nothing: the placement stays in the 3D matrix.
  n->setMatrix(moved(5, 5));
  ensureNodeProjection(n);
  EXPECT_EQ(NodeRenderer3D::of(n)->renderer.local.m[12], 200.0f);
}

TEST_F(NodeChain3D, BelowAProjectedAncestorTheNodesBetweenGetProjections) {
  SObject* a = placed(stage);
  SObject* b = placed(a);
  SObject* c = placed(b);
  SObject* d = placed(c);
  SObject* side = placed(b);
  ensureNodeProjection(a);
  ensureNodeProjection(d);
  EXPECT_EQ(projected({stage, a, b, c, d, side}), (std::vector<bool>{false, true, true, true, true, false}));
}

TEST_F(NodeChain3D, AddingASubtreeUnderAProjectedAncestorCompletesTheChain) {
  QuietChildHost ch;
  SObject* a = placed(stage);
  SObject* b = placed(a);
  ensureNodeProjection(a);

  // A detached subtree x -> (y projected, z flat) added below b: x and b come between y and a.
  SObject* x = node();
  SObject* y = node();
  SObject* z = node();
  x->linkChild(y);
  x->linkChild(z);
  ensureNodeProjection(y);
  ASSERT_EQ(projected({x, y, z}), (std::vector<bool>{false, true, false}));
  DisplayList::addChildAt(&ch, x, b, 0, false);
  EXPECT_EQ(projected({a, b, x, y, z}), (std::vector<bool>{true, true, true, true, false}));

  // A flat subtree below a projected node, or any subtree without a projected ancestor, gains nothing.
  SObject* flat = node();
  SObject* flatChild = node();
  flat->linkChild(flatChild);
  DisplayList::addChildAt(&ch, flat, a, 1, false);
  SObject* elsewhere = node();
  SObject* deep3D = node();
  elsewhere->linkChild(deep3D);
  ensureNodeProjection(deep3D);
  DisplayList::addChildAt(&ch, elsewhere, stage, 1, false);
  EXPECT_EQ(projected({flat, flatChild, elsewhere, deep3D}), (std::vector<bool>{false, false, false, true}));
  EXPECT_TRUE(ch.errors.empty());
}

TEST_F(NodeChain3D, TheMatrixOfARootIsItsOwnScaledToRenderUnits) {
  MATRIX3D m;
  EXPECT_FALSE(nodeConcatenated3DMatrix(stage, &m, nullptr, nullptr));  // a root without a projection
  stage->setMatrix(moved(100, 40));
  ensureNodeProjection(stage);
  ASSERT_TRUE(nodeConcatenated3DMatrix(stage, &m, nullptr, nullptr));
  // Columns 0 to 2 scaled by 4 / 20; the translation stays.
  const float s = 4.0f / 20.0f;
  EXPECT_FLOAT_EQ(m.m[0], s);
  EXPECT_FLOAT_EQ(m.m[5], s);
  EXPECT_FLOAT_EQ(m.m[10], s);
  EXPECT_FLOAT_EQ(m.m[12], 100.0f);
  EXPECT_FLOAT_EQ(m.m[13], 40.0f);
}

TEST_F(NodeChain3D, TheEffectiveProjectionIsTheNearestOnTheWayUp) {
  SObject* a = placed(stage);
  SObject* b = placed(a);
  EXPECT_EQ(nodeEffectiveProjection(b), nullptr);  // no projection anywhere, and no root character
  NodeProjection3D* own = NodeProjection3D::create(nullptr);
  own->projection.fieldOfView = 1.0;
  a->setPerspectiveProjection(own);
  PROJECTION3D* p = nodeEffectiveProjection(b);
  ASSERT_EQ(p, &own->projection);
  EXPECT_EQ(p->fieldOfView, 1.0);
}

}  // namespace
}  // namespace coreplayer::testing
