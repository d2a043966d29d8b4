// Points between a node's space and the stage: the node matrices from the node up, inverted for the way
// back; a matrix that cannot be inverted leaves the point where it was.
#include <gtest/gtest.h>

#include "player/core/player/player_display_list.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/movie/render_fixture.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

// A parent scaled by (sx, sy) and moved by (tx, ty), and its child moved by (10, 20) twips.
class StageCoordinates : public ::testing::Test {
 protected:
  void SetUp() override {
    p = world.makePlayer();
    parent = SObject::create(p->gc);
    child = SObject::create(p->gc);
    parent->linkChild(child);
    child->setMatrix(MATRIX::translation(10, 20));
  }
  void TearDown() override { p->closeProtected(); }
  void placeParent(int32_t sx, int32_t sy, int32_t tx, int32_t ty) {
    MATRIX m = MATRIX::scale(sx << 16, sy << 16);
    m.tx = tx;
    m.ty = ty;
    parent->setMatrix(m);
  }
  TestPlayerWorld world;
  TestPlayer* p = nullptr;
  SObject* parent = nullptr;
  SObject* child = nullptr;
};

TEST_F(StageCoordinates, ChildPointsGoThroughEveryAncestor) {
  placeParent(2, 3, 100, -40);

  SPOINT point{5, 5};
  p->localToStage(child, &point, false);
  EXPECT_EQ(point.x, (5 + 10) * 2 + 100);
  EXPECT_EQ(point.y, (5 + 20) * 3 - 40);
  p->stageToLocal(child, &point, false);
  EXPECT_EQ(point.x, 5);
  EXPECT_EQ(point.y, 5);

  parent->setMatrix(MATRIX::scale(0, 0));
  SPOINT stuck{7, 9};
  p->stageToLocal(child, &stuck, false);
  EXPECT_EQ(stuck.x, 7) << "a flat matrix has no inverse";
  EXPECT_EQ(stuck.y, 9);
}

// A node's requested surface lays its content out in its own space (a scroll rectangle's scroll): the
// points of every node below it move by that layout on their way to the stage, and come back by it. A clip
// bracket has no requested surface, so its layout does not count.
TEST_F(StageCoordinates, ASurfacesLayoutMovesThePointsBelowIt) {
  placeParent(2, 2, 1000, 2000);
  SObject* scroller = parent;
  auto* surface = new CachedSurface();
  surface->requestFlags = CachedSurface::kRequestCache;
  surface->layoutMatrix = MATRIX::translation(-300, -200);  // scrolled by 15 x 10 pixels
  scroller->setCachedSurface(surface);
  surface->release();

  const struct {
    SPOINT local;
    SPOINT stage;
  } points[] = {{{0, 0}, {1000 + (10 - 300) * 2, 2000 + (20 - 200) * 2}},
                {{300, 200}, {1000 + 10 * 2, 2000 + 20 * 2}},
                {{-40, 75}, {1000 + (10 - 40 - 300) * 2, 2000 + (20 + 75 - 200) * 2}}};
  for (const auto& c : points) {
    SCOPED_TRACE(::testing::Message() << c.local.x << ", " << c.local.y);
    SPOINT point = c.local;
    p->localToStage(child, &point, false);
    EXPECT_EQ(point.x, c.stage.x);
    EXPECT_EQ(point.y, c.stage.y);
    p->stageToLocal(child, &point, false);
    EXPECT_EQ(point.x, c.local.x) << "and back by the same layout";
    EXPECT_EQ(point.y, c.local.y);
  }

  scroller->setClipDepth(4);
  SPOINT bracketed{0, 0};
  p->localToStage(child, &bracketed, false);
  EXPECT_EQ(bracketed.x, 1000 + 10 * 2);
  EXPECT_EQ(bracketed.y, 2000 + 20 * 2);
}

// Bounds on the stage for content older than version 8: the subtree's bounds under the walk's matrix, which
// holds the node's own matrix once and the layouts of its ancestors' surfaces, not the node's own.
TEST_F(StageCoordinates, OlderContentsBoundsOnTheStageTakeTheWalksMatrixOnce) {
  PlayerDisplayList list(p);
  list.root = SObject::create(p->gc);
  list.root->flags |= SObject::kVisible;
  list.showRoot();
  list.root->linkChild(parent);
  for (SObject* n : {parent, child}) n->setRenderSurface(list.root->renderSurface());
  ASSERT_NE(child->getWindow(), nullptr);
  coreplayer::testing::CharacterStore characters;
  CharacterDef* square =
      characters.define(p->rootMovie(), 1, kShapeChar, 2, coreplayer::testing::squareShape(400));
  square->bounds = square->renderBounds = {0, 400, 0, 400};
  child->setCharacter(square);
  placeParent(2, 3, 100, -40);
  p->maxSwfVersion = 7;
  const struct {
    const char* name;
    SObject* surfaceOn;
    SRECT bounds;
  } cases[] = {{"no surface", nullptr, {100 + 10 * 2, 100 + 410 * 2, -40 + 20 * 3, -40 + 420 * 3}},
               {"the parent's layout", parent, {100 - 290 * 2, 100 + 110 * 2, -40 - 180 * 3, -40 + 220 * 3}},
               {"the node's own layout", child, {100 + 10 * 2, 100 + 410 * 2, -40 + 20 * 3, -40 + 420 * 3}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (SObject* n : {parent, child}) n->setCachedSurface(nullptr);
    if (c.surfaceOn) {
      auto* surface = new CachedSurface();
      surface->requestFlags = CachedSurface::kRequestCache;
      surface->layoutMatrix = MATRIX::translation(-300, -200);
      c.surfaceOn->setCachedSurface(surface);
      surface->release();
    }
    SRECT r;
    p->nodeBoundsOnStage(child, &r, false);
    EXPECT_EQ(r.xmin, c.bounds.xmin);
    EXPECT_EQ(r.xmax, c.bounds.xmax);
    EXPECT_EQ(r.ymin, c.bounds.ymin);
    EXPECT_EQ(r.ymax, c.bounds.ymax);
  }
  child->setCharacter(nullptr);
  list.root->removeChildren();
}

}  // namespace
}  // namespace tarro::testing
