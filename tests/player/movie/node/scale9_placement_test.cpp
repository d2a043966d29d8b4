// A placed character with a scaling grid gives its node the grid; one without leaves the node's default.
#include "tests/player/movie/timeline_stage_fixture.h"

namespace coreplayer::testing {
namespace {

using tarro::testing::MovieBuilder;

class ScalingGridPlacementTest : public StageTest {};

TEST_F(ScalingGridPlacementTest, PlacedNodeTakesItsCharactersGrid) {
  Bytes grid;
  putU16(grid, 1);
  tarro::testing::putBytes(grid, tarro::testing::rectRecord(20, 80, 10, 90));
  MovieBuilder b;
  b.version(9).tag(2, shapeTag(1)).tag(78, grid).tag(2, shapeTag(2));
  b.tag(26, place2(1, 1)).tag(26, place2(2, 2)).showFrame().end();
  ScriptPlayer* m = load(b.plain());
  ASSERT_EQ(m->seekFrame(0, false), kTagExecuted);
  std::vector<SObject*> kids = children(m->displayNode);
  ASSERT_EQ(kids.size(), 2u);
  const SRECT withGrid = kids[0]->scale9Grid();
  EXPECT_EQ(withGrid.xmin, 20);
  EXPECT_EQ(withGrid.xmax, 80);
  EXPECT_EQ(withGrid.ymin, 10);
  EXPECT_EQ(withGrid.ymax, 90);
  EXPECT_TRUE(kids[0]->hasScale9());
  EXPECT_TRUE(kids[1]->scale9Grid().isEmpty());
}

}  // namespace
}  // namespace coreplayer::testing
