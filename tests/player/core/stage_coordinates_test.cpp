// Points between a node's space and the stage: the node matrices from the node up, inverted for the way
// back; a matrix that cannot be inverted leaves the point where it was.
#include <gtest/gtest.h>

#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

TEST(StageCoordinates, ChildPointsGoThroughEveryAncestor) {
  TestPlayerWorld world;
  TestPlayer* p = world.makePlayer();
  SObject* parent = SObject::create(p->gc);
  SObject* child = SObject::create(p->gc);
  parent->linkChild(child);
  MATRIX scaled = MATRIX::scale(2 << 16, 3 << 16);
  scaled.tx = 100;
  scaled.ty = -40;
  parent->setMatrix(scaled);
  child->setMatrix(MATRIX::translation(10, 20));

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
  p->closeProtected();
}

// A node's requested surface lays its content out in its own space (a scroll rectangle's scroll): the
// points of every node below it move by that layout on their way to the stage, and come back by it. A clip
// bracket has no requested surface, so its layout does not count.
TEST(StageCoordinates, ASurfacesLayoutMovesThePointsBelowIt) {
  TestPlayerWorld world;
  TestPlayer* p = world.makePlayer();
  SObject* scroller = SObject::create(p->gc);
  SObject* child = SObject::create(p->gc);
  scroller->linkChild(child);
  MATRIX doubled = MATRIX::scale(2 << 16, 2 << 16);
  doubled.tx = 1000;
  doubled.ty = 2000;
  scroller->setMatrix(doubled);
  child->setMatrix(MATRIX::translation(10, 20));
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
  p->closeProtected();
}

}  // namespace
}  // namespace tarro::testing
