// Play through the shell's input road: pieces pressed, dragged and dropped by injected touches, the sounds
// the game starts heard at the process's mixer.
#include "tests/game/support/play_world.h"

namespace tarro::testing {
namespace {

class PlayTouch : public PlayWorld {};

// A finger on a piece: its press reaches the piece (the game's own handler starts the drag), its moves carry
// the piece by the finger's own distance, and its lift ends the drag; with effects on `droppedSnd` starts at
// the press and at the release, from its start at full volume, with effects off neither time.
TEST_F(PlayTouch, AFingerDragsAPieceAndTheDropSoundStartsAtPressAndReleaseWithEffectsOn) {
  enterLevel(2);
  for (const char* effects : {"false", "true"}) {
    SCOPED_TRACE(effects);
    run([&] { set(timeline(), "fxSituation", str(effects)); });
    const size_t heard = sounds.starts.size();
    const auto [x, y] = pointOn(1);
    touchDown(x, y);
    const int32_t pressedAt = movie.clock;
    run([&] { EXPECT_EQ(number(slot("draggedItemIndex")), 1); });
    runFor(150);
    touchMove(x, y);
    tick(17);
    std::pair<double, double> lifted, moved;
    run([&] { lifted = position(piece(1)); });
    touchMove(x + 40, y - 60);
    tick(17);
    run([&] { moved = position(piece(1)); });
    EXPECT_EQ(moved.first - lifted.first, 40);
    EXPECT_EQ(moved.second - lifted.second, -60);
    touchUp(x + 40, y - 60);
    const int32_t releasedAt = movie.clock;
    if (std::string(effects) == "false") {
      EXPECT_EQ(sounds.names(heard), std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(sounds.names(heard), (std::vector<std::string>{"droppedSound", "droppedSound"}));
    EXPECT_EQ(sounds.starts[heard].atMs, pressedAt);
    EXPECT_EQ(sounds.starts[heard + 1].atMs, releasedAt);
    for (size_t i = heard; i < heard + 2; i++) {
      EXPECT_EQ(sounds.starts[i].fromMs, 0);
      EXPECT_EQ(sounds.starts[i].volume, 1);
    }
    runFor(1200);  // the piece flies home before the next round
  }
}

// The music of the splash's end, heard at the mixer: `bgSnd` once, from its start, at volumeAdjust's full
// volume, 7.5 to 8.5 s after the first frame.
TEST_F(PlayTouch, TheSplashEndStartsTheMusicOnceFromItsStart) {
  const int32_t start = movie.clock;
  for (int32_t at = 0; at < 9000; at += 50) tick(50);
  ASSERT_EQ(sounds.names(), std::vector<std::string>{"bgSound"});
  EXPECT_EQ(sounds.starts[0].fromMs, 0);
  EXPECT_EQ(sounds.starts[0].volume, 1);
  EXPECT_GE(sounds.starts[0].atMs - start, 7450);
  EXPECT_LE(sounds.starts[0].atMs - start, 8550);
}

}  // namespace
}  // namespace tarro::testing
