// The sample and fixture movies played by the real player through the load road: each frame shows the
// shapes where the movie puts them, and the buttons take their colours when pressed.
#include "tools/bundle/sample_movies.h"

#include <gtest/gtest.h>

#include "player/core/player/mouse_dispatch.h"
#include "tests/player/core/playing_movie.h"

namespace tarro::samples {
namespace {

using tarro::testing::PlayingMovie;

constexpr uint32_t opaque(uint32_t rgb) {
  return 0xFF000000u | rgb;
}

class SampleMovie : public ::testing::Test {
 protected:
  void play(PlayingMovie& m, const std::vector<uint8_t>& movie) {
    ASSERT_TRUE(m.start());
    m.load(movie);
    m.tick();
  }
  void nextFrame(PlayingMovie& m) {
    const int32_t before = m.p->framesPlayed;
    for (int i = 0; i < 1000 && m.p->framesPlayed == before; i++) m.tick();
    ASSERT_GT(m.p->framesPlayed, before);
  }
  void press(PlayingMovie& m, int32_t kind, int32_t x, int32_t y) {
    bool handled = false;
    m.p->enter([&] { m.p->dispatchMouseEvent(m.stage, kind, x, y, 1, &handled); });
    m.tick();
  }
};

TEST_F(SampleMovie, TheSampleShowsItsBackgroundMovingSquaresAndButton) {
  PlayingMovie m(kSampleWidth, kSampleHeight);
  play(m, sampleMovie());
  EXPECT_EQ(m.pixel(470, 310), opaque(kSampleBackground));
  EXPECT_EQ(m.pixel(25, 35), opaque(kSampleOrange));
  EXPECT_EQ(m.pixel(45, 25), opaque(kSampleTeal));
  const int32_t cx = kSampleButtonX + kSampleButtonSize / 2, cy = kSampleButtonY + kSampleButtonSize / 2;
  EXPECT_EQ(m.pixel(cx, cy), opaque(kButtonUpColour));
  for (int i = 0; i < 10; i++) nextFrame(m);
  EXPECT_EQ(m.pixel(25, 35), opaque(kSampleBackground)) << "the orange square moved on";
  EXPECT_EQ(m.pixel(45, 25), opaque(kSampleBackground)) << "the teal square moved on";
  press(m, coreplayer::kMouseMove, cx, cy);
  EXPECT_EQ(m.pixel(cx, cy), opaque(kButtonOverColour));
  press(m, coreplayer::kMouseDown, cx, cy);
  EXPECT_EQ(m.pixel(cx, cy), opaque(kButtonDownColour));
  press(m, coreplayer::kMouseUp, cx, cy);
  EXPECT_EQ(m.pixel(cx, cy), opaque(kButtonOverColour));
}

TEST_F(SampleMovie, TheMovingSquareStepsEachFrame) {
  PlayingMovie m(kMovingWidth, kMovingHeight);
  play(m, movingSquareMovie());
  for (int32_t frame = 0; frame < 5; frame++) {
    const int32_t x = frame * kMovingStep;
    EXPECT_EQ(m.pixel(x, kMovingY), 0xFF000000u) << "frame " << frame;
    EXPECT_EQ(m.pixel(x + kMovingSize - 1, kMovingY + kMovingSize - 1), 0xFF000000u) << "frame " << frame;
    EXPECT_EQ(m.pixel(x + kMovingSize, kMovingY), 0xFFFFFFFFu) << "frame " << frame;
    if (x > 0) {
      EXPECT_EQ(m.pixel(x - 1, kMovingY), 0xFFFFFFFFu) << "frame " << frame;
    }
    nextFrame(m);
  }
}

TEST_F(SampleMovie, TheStageButtonIsPressedAnywhere) {
  PlayingMovie m(kButtonStageWidth, kButtonStageHeight);
  play(m, stageButtonMovie());
  for (auto [x, y] : {std::pair{1, 1}, std::pair{100, 75}, std::pair{198, 148}}) {
    EXPECT_EQ(m.pixel(x, y), opaque(kButtonUpColour));
  }
  press(m, coreplayer::kMouseMove, 190, 10);
  press(m, coreplayer::kMouseDown, 190, 10);
  EXPECT_EQ(m.pixel(5, 140), opaque(kButtonDownColour));
  press(m, coreplayer::kMouseUp, 190, 10);
  EXPECT_EQ(m.pixel(5, 140), opaque(kButtonOverColour));
}

}  // namespace
}  // namespace tarro::samples
