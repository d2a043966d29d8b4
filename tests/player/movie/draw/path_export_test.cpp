// The state of the drawing list's path export: its two collected style lists and its start values.
#include <gtest/gtest.h>

#include "player/movie/draw/path_export.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

TEST(PathExportStateTest, StartsDrawingWithRoomForTheStyles) {
  tarro::testing::MovieTestEnv env;
  PathExportState s;
  s.segments = 9;
  s.init(env.gc());
  EXPECT_EQ(s.state, PathExportState::kDrawing);
  EXPECT_EQ(s.segments, 0);
  EXPECT_EQ(s.fillRecord, nullptr);
  EXPECT_EQ(s.fillStyles.capacity(), 128u);
  EXPECT_EQ(s.strokeStyles.capacity(), 128u);
  EXPECT_EQ(s.fillStyles.length(), 0u);

  // The lists grow past their first capacity and keep their entries, in order.
  int marks[200];
  for (int& m : marks) s.fillStyles.append(&m);
  EXPECT_EQ(s.fillStyles.length(), 200u);
  EXPECT_GE(s.fillStyles.capacity(), 200u);
  EXPECT_EQ(s.fillStyles.at(0), &marks[0]);
  EXPECT_EQ(s.fillStyles.at(199), &marks[199]);
  EXPECT_EQ(s.fillStyles.at(200), nullptr);
  s.fillStyles.clear();
  EXPECT_EQ(s.fillStyles.length(), 0u);
}

}  // namespace
}  // namespace coreplayer
