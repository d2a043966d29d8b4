// Points between a node's space and the stage: the node matrices from the node up, inverted for the way
// back; a matrix that cannot be inverted leaves the point where it was.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarro::testing
