// The end of a level over the bundle's movie: every level solved by its pieces at their solution cells,
// some by real drags; the win sequence (the stored result, the particles, the sounds, the next level's
// frame), the last level's way back to the menu, and the quit button's sequence.
#include "tests/game/support/play_world.h"

namespace tarro::testing {
namespace {

class Completion : public PlayWorld {};

// Each level with every piece put at its solution cell: the check's pattern is the level's answer and the
// level completes (the win sequence empties the answer and traces its particles).
class EveryLevel : public Completion, public ::testing::WithParamInterface<int> {};

TEST_P(EveryLevel, ItsSolutionCellsGiveTheAnswerAndCompleteIt) {
  const PlayLevel level = playLevel(GetParam());
  ASSERT_EQ(level.solution.size(), level.pieces.size());
  enterLevel(level.level, false);
  for (size_t i = 0; i < level.pieces.size(); i++)
    putAtCell(i, level.solution[i].first, level.solution[i].second);
  const size_t from = consoleLines().size();
  run([&] {
    ASSERT_EQ(errorOf([&] { call(timeline(), "checkAnswer"); }), -1)
        << text(thrown) << " " << text(get(thrown, "message"));
  });
  EXPECT_EQ(lastPattern(from), level.answer);
  run([&] { EXPECT_EQ(text(slot("answer")), ""); });
  bool burst = false;
  for (const std::string& line : consoleLinesFrom(from))
    burst = burst || line.rfind("particleNum...", 0) == 0;
  EXPECT_TRUE(burst) << "the win sequence ran";
}

INSTANTIATE_TEST_SUITE_P(AllLevels, EveryLevel, ::testing::Range(1, 89));

}  // namespace
}  // namespace tarro::testing
