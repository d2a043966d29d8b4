// The real player plays: a movie fed through the load road starts the player with its first frame, and
// the play tick on the virtual clock advances the timelines at the movie's frame rate (looping at the end),
// renders what the frames changed, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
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

// A node the timeline removes takes its pixels with it, whether it is a shape or a sprite drawing one; the
// removed sprite's timeline no longer advances.
TEST_F(PlayingMovieTest, RemovedNodeLeavesThePicture) {
  for (bool inSprite : {false, true}) {
    SCOPED_TRACE(inSprite);
    TearDown();
    SetUp();
    SwfWriter w = header(10, kStageWidth, kStageHeight, 30, 2);
    square(w, 1, 800, 0xE02020);
    if (inSprite) {
      SwfWriter frames;
      place(frames, 1, 1, 200, 400);
      showFrame(frames);
      showFrame(frames);
      sprite(w, 2, 2, frames);
      place(w, 2, 1, 0, 0);
    } else {
      place(w, 1, 1, 200, 400);
    }
    showFrame(w);
    remove(w, 1);
    showFrame(w);
    load(finish(w));
    tick();
    EXPECT_EQ(pixel(30, 40), kRed);
    ScriptThread* clip = inSprite ? childAt(root()->displayNode, 1)->timeline() : nullptr;
    QZgc::GCRoot keep(world.gc.get(), &clip, sizeof clip);
    runFor(40);
    EXPECT_EQ(root()->currentFrame, 1);
    EXPECT_EQ(childAt(root()->displayNode, 1), nullptr);
    EXPECT_EQ(pixel(30, 40), kWhite);
    if (clip) {
      const int32_t frame = clip->currentFrame;
      runFor(100);
      EXPECT_EQ(clip->currentFrame, frame) << "a removed sprite's timeline stands";
    }
  }
}

// A movie of one frame advances nothing after it: the frame passes run, but no timeline moves and the window
// paints nothing (no dirty rectangle reaches the view).
TEST_F(PlayingMovieTest, OneFrameMovieAdvancesAndRedrawsNothingAfterItsFirstFrame) {
  for (bool withShape : {false, true}) {
    SCOPED_TRACE(withShape);
    TearDown();
    SetUp();
    SwfWriter w = header(10, kStageWidth, kStageHeight, 30, 1);
    if (withShape) {
      square(w, 1, 800, 0xE02020);
      place(w, 1, 1, 200, 400);
    }
    showFrame(w);
    load(finish(w));
    tick();
    EXPECT_EQ(pixel(30, 40), withShape ? kRed : kWhite);
    stage->window()->clearPresentedRects();
    const int32_t played = p->framesPlayed;
    runFor(1000, 5);
    EXPECT_EQ(p->framesPlayed - played, 30) << "the frame passes still run";
    EXPECT_EQ(root()->currentFrame, 0);
    EXPECT_FALSE(root()->playing()) << "the end of a one-frame timeline stops it instead of looping";
    EXPECT_EQ(stage->window()->presentedRegion().count, 0);
    EXPECT_TRUE(stage->window()->mainList().dirty.isEmpty());
  }
}

// A 1-frame root holding a sprite (id 2) whose 4 frames move its square: frame k at x = 10 + 30 k pixels.
std::vector<uint8_t> spriteMovie() {
  SwfWriter w = header(10, PlayingMovieFixture::kStageWidth, PlayingMovieFixture::kStageHeight, 30, 1);
  square(w, 1, 400, 0xE02020);
  SwfWriter frames;
  place(frames, 1, 1, 200, 1000);
  showFrame(frames);
  for (int k = 1; k < 4; k++) {
    place(frames, 0, 1, 200 + 600 * k, 1000);
    showFrame(frames);
  }
  sprite(w, 2, 4, frames);
  place(w, 2, 1, 0, 0);
  showFrame(w);
  return finish(w);
}

class SpriteTimelineTest : public PlayingMovieFixture {
 protected:
  void SetUp() override {
    PlayingMovieFixture::SetUp();
    load(spriteMovie());
    tick();
    clip = childAt(root()->displayNode, 1);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->timeline(), nullptr) << "the sprite has its own timeline";
  }
  ScriptThread* clipTimeline() { return clip->timeline(); }
  int32_t squareX() {
    for (int32_t x = 0; x < kViewWidth; x++)
      if (pixel(x, 55) == kRed) return x;
    return -1;
  }
  // Plays one frame (one interval of the 30 fps clock) and answers where the square stands.
  int32_t nextFrame() {
    const int32_t played = p->framesPlayed;
    while (p->framesPlayed == played) tick();
    return squareX();
  }
  SObject* clip = nullptr;
  QZgc::GCRoot keep{world.gc.get(), &clip, sizeof clip};
};

TEST_F(SpriteTimelineTest, SpriteInsideAOneFrameRootPlaysItsFramesInALoop) {
  EXPECT_EQ(clipTimeline()->currentFrame, 0);
  EXPECT_EQ(squareX(), 10);
  std::vector<int32_t> frames, columns;
  for (int i = 0; i < 9; i++) {
    columns.push_back(nextFrame());
    frames.push_back(clipTimeline()->currentFrame);
  }
  EXPECT_EQ(frames, (std::vector<int32_t>{1, 2, 3, 0, 1, 2, 3, 0, 1}));
  EXPECT_EQ(columns, (std::vector<int32_t>{40, 70, 100, 10, 40, 70, 100, 10, 40}));
  EXPECT_EQ(root()->currentFrame, 0) << "the root stands on its only frame";
}

// Stopping a timeline stops only it: a stopped root leaves its sprite playing, a stopped sprite stands
// while the root goes on; play resumes from where it stood.
TEST_F(SpriteTimelineTest, StopHoldsOneTimelineAndPlayResumesIt) {
  p->enter([&] { clipTimeline()->stopPlaying(); });
  EXPECT_EQ(nextFrame(), 10);
  EXPECT_EQ(nextFrame(), 10);
  EXPECT_EQ(clipTimeline()->currentFrame, 0);
  p->enter([&] { clipTimeline()->play(false); });
  EXPECT_EQ(nextFrame(), 40);

  p->enter([&] { root()->stopPlaying(); });
  EXPECT_EQ(nextFrame(), 70) << "the sprite plays on under a stopped root";
  EXPECT_EQ(root()->currentFrame, 0);
}

// The skip-next-advance flag costs the timeline exactly one frame pass.
TEST_F(SpriteTimelineTest, SkippedAdvanceHoldsTheSpriteForOneFrame) {
  p->enter([&] { ScriptThread::skipNextAdvanceTree(clip); });
  EXPECT_EQ(nextFrame(), 10);
  EXPECT_EQ(nextFrame(), 40);
  EXPECT_EQ(nextFrame(), 70);
}

// A movie fed one byte at a time, with ticks between the deliveries: nothing plays (no frame pass, no render)
// until the byte that completes the first frame arrives; that delivery starts the player and its clock,
// once; later frames play as they arrive, never ahead of the loaded ones.
TEST_F(PlayingMovieTest, ByteByByteLoadStartsTheClockWithTheFirstCompleteFrame) {
  SwfWriter w = header(10, kStageWidth, kStageHeight, 30, 3);
  square(w, 1, 800, 0xE02020);
  place(w, 1, 1, 200, 400);
  showFrame(w);
  const size_t firstFrameEnd = size_t(w.length());
  for (int k = 1; k < 3; k++) {
    place(w, 0, 1, 200 + 300 * k, 400);
    showFrame(w);
  }
  const std::vector<uint8_t> file = finish(w);
  const uint32_t untouched = pixel(30, 40);

  beginLoad(int32_t(file.size()));
  std::optional<int32_t> startedAt;
  for (size_t i = 0; i < file.size(); i++) {
    deliver(&file[i], 1);
    if (i + 1 < firstFrameEnd) {
      ASSERT_FALSE(p->firstFrameShown) << i;
      ASSERT_FALSE(p->playing) << i;
    } else if (i + 1 == firstFrameEnd) {
      ASSERT_TRUE(p->playing) << "the byte that completes the first frame starts the player";
      ASSERT_TRUE(p->frameClockStarted);
      startedAt = p->startTime;
    }
    EXPECT_EQ(p->startTime, startedAt.value_or(0)) << "the clock started once, at byte " << i;
    tick(5);
    if (!startedAt) {
      ASSERT_EQ(p->framesPlayed, 0);
      ASSERT_EQ(pixel(30, 40), untouched) << "nothing is rendered before the first frame";
    }
    ASSERT_LE(root()->currentFrame, std::max(root()->lastLoadedFrame, 0)) << i;
  }
  endLoad();
  EXPECT_EQ(p->frameTimerCount, 1);
  EXPECT_GT(p->framesPlayed, 0);
  runFor(100);
  EXPECT_EQ(p->startTime, *startedAt);
}

// The player's own stop ends its frame timer and its clock; starting it again begins a new frame grid, whose
// first frame is due one interval later. Clearing the player stops every frame.
TEST_F(PlayingMovieTest, PlayerStopAndStartFollowTheFrameClock) {
  load(movingSquare(30, 10));
  runFor(100);
  EXPECT_EQ(p->frameTimerCount, 1);
  p->enter([&] { p->stopPlaying(); });
  EXPECT_FALSE(p->frameClockStarted);
  EXPECT_EQ(p->frameTimerCount, 0) << "the platform's frame timer stopped";
  EXPECT_EQ(p->framesPlayed, 0) << "the statistics start again";

  clock += 1000;
  p->now = clock;
  p->enter([&] { p->start(); });
  EXPECT_TRUE(p->frameClockStarted);
  EXPECT_EQ(p->frameTimerCount, 1);
  const int32_t frame = root()->currentFrame;
  runFor(32);
  EXPECT_EQ(root()->currentFrame, frame) << "the first frame is due one interval (33.3 ms) after the start";
  runFor(1);
  EXPECT_EQ(root()->currentFrame, (frame + 1) % 10);

  p->enter([&] { p->clearPlayer(false); });
  EXPECT_FALSE(p->playing);
  const int32_t played = p->framesPlayed;
  runFor(200);
  EXPECT_EQ(p->framesPlayed, played) << "a cleared player plays no frame";
}

// A new root movie loaded into a cleared player starts it again: its frames play from its own first frame,
// and nothing of the cleared movie stays on the stage.
TEST_F(PlayingMovieTest, ANewRootMovieAfterAClearRestartsThePlayer) {
  load(movingSquare(30, 10));
  runFor(100);
  p->enter([&] { p->clearPlayer(false); });
  ASSERT_FALSE(p->playing);
  load(movingSquare(30, 10));
  runFor(200);
  EXPECT_TRUE(p->playing);
  EXPECT_TRUE(p->frameClockStarted);
  EXPECT_GT(p->framesPlayed, 0);
  EXPECT_GT(root()->currentFrame, 0) << "the new movie's timeline moves";
  int32_t shown = 0;
  for (SObject* c = stage->root->firstChild(); c; c = c->nextSibling()) shown++;
  EXPECT_EQ(shown, 1) << "the cleared movie's node went; the new movie's is the stage's one child";
}

}  // namespace
}  // namespace tarro::testing
