// The real player plays: a movie fed through the load road starts the player with its first frame, and
// the play tick on the virtual clock advances the timelines at the movie's frame rate (looping at the end),
// renders what the frames changed, and nothing else.
#include <gtest/gtest.h>

#include <vector>

#include "tests/player/core/playing_movie_fixture.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;
using namespace movie_tags;

constexpr uint32_t kRed = 0xFFE02020u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// `frames` frames at `fps`: frame k shows a 40-pixel red square at x = 10 + 15 k pixels.
std::vector<uint8_t> movingSquare(uint32_t fps, uint16_t frames) {
  SwfWriter w = header(10, PlayingMovieFixture::kStageWidth, PlayingMovieFixture::kStageHeight, fps, frames);
  square(w, 1, 800, 0xE02020);
  place(w, 1, 1, 200, 400);
  showFrame(w);
  for (int k = 1; k < frames; k++) {
    place(w, 0, 1, 200 + 300 * k, 400);
    showFrame(w);
  }
  return finish(w);
}

class PlayingMovieTest : public PlayingMovieFixture {};

TEST_F(PlayingMovieTest, FirstFrameOfTheLoadStartsThePlayerAndItsClock) {
  EXPECT_FALSE(p->playing);
  load(movingSquare(30, 10));
  EXPECT_TRUE(p->firstFrameShown);
  EXPECT_TRUE(p->playing);
  EXPECT_TRUE(p->frameClockStarted);
  EXPECT_EQ(root()->currentFrame, 0);
  tick();
  // Frame 1 at x = 10: the square covers (10..50, 20..60) pixels.
  EXPECT_EQ(pixel(30, 40), kRed);
  EXPECT_EQ(pixel(60, 40), kWhite);
}

// One virtual second of ticks, one a millisecond, gives as many frame advances as the frame rate; a
// 10-frame movie loops back to its first frame after the tenth.
class FrameRateTest : public PlayingMovieFixture, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(FrameRateTest, OneVirtualSecondPlaysTheFrameRate) {
  const uint32_t fps = GetParam();
  load(movingSquare(fps, 10));
  tick();
  std::vector<int32_t> frames;
  std::vector<std::vector<uint32_t>> shown;  // the pixels after each advance
  shown.push_back(pixels());
  const int32_t played = p->framesPlayed;
  int32_t seen = played;
  runFor(1000, 1, [&] {
    if (p->framesPlayed == seen) return;
    seen = p->framesPlayed;
    frames.push_back(root()->currentFrame);
    shown.push_back(pixels());
  });
  EXPECT_EQ(seen - played, int32_t(fps));
  ASSERT_EQ(frames.size(), size_t(fps));
  for (size_t i = 0; i < frames.size(); i++) EXPECT_EQ(frames[i], int32_t((i + 1) % 10)) << i;
  EXPECT_NE(shown[0], shown[1]) << "frame 2 moved the square";
  EXPECT_EQ(shown[0], shown[10]) << "frame 11 is frame 1 again";
  EXPECT_NE(shown[1], shown[2]);
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameRateTest, ::testing::Values(30u, 60u));

TEST_F(PlayingMovieTest, RemovedShapeLeavesThePicture) {
  SwfWriter w = header(10, kStageWidth, kStageHeight, 30, 2);
  square(w, 1, 800, 0xE02020);
  place(w, 1, 1, 200, 400);
  showFrame(w);
  remove(w, 1);
  showFrame(w);
  load(finish(w));
  tick();
  EXPECT_EQ(pixel(30, 40), kRed);
  runFor(40);
  EXPECT_EQ(root()->currentFrame, 1);
  EXPECT_EQ(pixel(30, 40), kWhite);
}

}  // namespace
}  // namespace tarro::testing
