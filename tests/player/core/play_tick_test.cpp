// The play tick on a test clock: the frame clock and its phase, the frame pass's counting and its stop on a
// quit, the running averages, the automatic quality rule, the adaptive render rate and the clock's wrap.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "player/movie/timeline/script_player.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using coreplayer::RunningAverage;

class PlayTickTest : public ::testing::Test {
 protected:
  TestPlayer* playing(double frameInterval, int32_t start) {
    TestPlayer* p = world.makePlayer();
    p->rootMovie()->frameInterval = frameInterval;
    p->now = start;
    p->playing = true;
    p->startFrameClock();
    return p;
  }
  int count(const std::string& line) const {
    return static_cast<int>(std::count(world.log.begin(), world.log.end(), line));
  }
  TestPlayerWorld world;
};

TEST_F(PlayTickTest, At30FramesPerSecondEveryOtherDisplayTickPlays) {
  TestPlayer* p = playing(1000.0 / 30, 3000);
  for (int i = 1; i <= 12; i++) {
    p->now = 3000 + static_cast<int32_t>(i * 16.7);
    p->doPlayTick(true);
  }
  EXPECT_EQ(p->framesPlayed, 6);
  p->closeProtected();
}

TEST_F(PlayTickTest, ALateTickPlaysOneFrameAndKeepsThePhase) {
  TestPlayer* p = playing(1000.0 / 30, 3000);
  double due = p->nextFrameDue;
  p->now = static_cast<int32_t>(due + 210);
  p->doPlayTick(true);
  EXPECT_EQ(p->framesPlayed, 1);
  EXPECT_NEAR(p->nextFrameDue, due + 233.33333333333334, 1e-9);
  p->closeProtected();
}

TEST_F(PlayTickTest, ShortIntervalsAreClampedAndAnUnhonouredTimerPlaysEveryTick) {
  TestPlayer* p = playing(5.0, 3000);
  EXPECT_NEAR(p->nextFrameDue, 3000 + 16.666666666666668, 1e-9);
  for (int i = 0; i < 3; i++) p->doPlayTick(false);
  EXPECT_EQ(p->framesPlayed, 3);
  p->closeProtected();
}

TEST_F(PlayTickTest, ThreeFramesDueRunThePassThreeTimes) {
  TestPlayer* p = playing(1000.0 / 30, 3000);
  p->enter([&] {
    world.log.clear();
    p->tickTime = 3100;
    p->framesToPlay = 3;
    p->playFrame();
  });
  EXPECT_EQ(p->framesSkipped, 2);
  EXPECT_EQ(p->framesPlayed, 3);
  EXPECT_EQ(count("timers"), 3);
  EXPECT_EQ(count("sounds"), 3);
  EXPECT_EQ(count("advance"), 3 * static_cast<int>(p->timelineCount()));
  EXPECT_EQ(count("urls"), 1);
  p->closeProtected();
}

TEST_F(PlayTickTest, AQuitRaisedByATimerEndsThePassBeforeSoundsAndRequests) {
  TestPlayer* p = playing(1000.0 / 30, 3000);
  world.parts.onDueTimers = [p] { p->quitRequested = true; };
  world.log.clear();
  p->now = 3040;
  p->doPlayTick(true);
  EXPECT_EQ(count("timers"), 1);
  EXPECT_EQ(count("sounds"), 0);
  EXPECT_EQ(count("urls"), 0);
  world.parts.onDueTimers = nullptr;
  p->closeProtected();
}

TEST_F(PlayTickTest, ATickThatDestroysThePlayerLeavesItAlone) {
  TestPlayer* p = playing(1000.0 / 30, 3000);
  int destroyed = 0;
  p->destroyedCounter = &destroyed;
  world.parts.onDebuggerPoll = [p] { p->closeProtected(); };
  p->now = 3040;
  p->doPlayTick(true);  // ASan reports any touch of the freed player
  EXPECT_EQ(destroyed, 1);
  world.parts.onDebuggerPoll = nullptr;
}

TEST(RunningAverageTest, TheFirstSampleFillsEverySlotAndOutliersAreIgnored) {
  RunningAverage a;
  a.add(40, 30000);
  EXPECT_EQ(a.total, 320u);
  EXPECT_EQ(a.total >> 3, 40u);
  a.add(30001, 30000);
  EXPECT_EQ(a.total, 320u);
  a.add(48, 30000);
  EXPECT_EQ(a.total, 328u);
  for (int i = 0; i < 7; i++) a.add(48, 0);
  EXPECT_EQ(a.total, 384u);
}

TEST_F(PlayTickTest, AutomaticQualityFollowsTheShareOfSlowAndFastFrames) {
  TestPlayer* p = playing(1000.0 / 30, 3000);
  p->autoQuality = true;
  p->frameQuality = 2;
  p->tickTime = 5000;
  p->now = 5050;  // slower than a frame
  world.log.clear();
  for (int i = 0; i < 4; i++) p->updateAutoQuality();
  EXPECT_EQ(p->frameQuality, 2);
  p->updateAutoQuality();
  EXPECT_EQ(p->frameQuality, 0);
  EXPECT_EQ(count("resize2 displayList"), 1);
  EXPECT_EQ(p->framesSinceQualityChange, 1);

  p->now = 5001;  // fast; the rule waits ten frames after a change
  for (int i = 0; i < 9; i++) p->updateAutoQuality();
  EXPECT_EQ(p->frameQuality, 0);
  for (int i = 0; i < 20 && p->frameQuality == 0; i++) p->updateAutoQuality();
  EXPECT_EQ(p->frameQuality, 1);
  p->closeProtected();
}

TEST_F(PlayTickTest, AWrappedClockNeverStopsFramesOrRendering) {
  TestPlayer* p = playing(1000.0 / 30, 0x7FFFFF00);
  p->now = 0x7FFFFF40;
  p->doPlayTick(true);
  EXPECT_EQ(p->framesPlayed, 1);
  int32_t renders = p->renderTimes.index;
  // The clock wraps below 2^31.
  p->now = 0x40;
  p->doPlayTick(true);
  EXPECT_EQ(p->framesPlayed, 2);
  EXPECT_NE(p->renderTimes.index, renders);
  EXPECT_EQ(world.parts.lastDisplayList->redraws, 2);
  EXPECT_EQ(p->lastRenderTime, 0x40);
  p->now = 0x80;
  p->doPlayTick(true);
  EXPECT_EQ(p->framesPlayed, 3);
  p->closeProtected();
}

class AdaptiveRateTest : public ::testing::Test {
 protected:
  static std::string configurationDirectory() {
    static std::string dir = [] {
      std::string d =
          (std::filesystem::temp_directory_path() / ("core25-adapt-" + std::to_string(getpid()))).string();
      std::filesystem::create_directories(d);
      std::ofstream(d + "/oem.cfg") << "AdaptRateEnable=1\nAdaptRateMinRender=500\nAdaptRateTrigger=200\n"
                                       "AdaptRateMax=100\n";
      return d;
    }();
    return dir;
  }
  void TearDown() override { std::filesystem::remove_all(configurationDirectory()); }
  TestPlayerWorld world{configurationDirectory()};
};

TEST_F(AdaptiveRateTest, TheRenderShareIsComputedInIntegers) {
  TestPlayer* p = world.makePlayer();
  ASSERT_TRUE(world.hostGlobals->settings().adaptRateEnable);
  p->rootMovie()->frameInterval = 1000.0 / 30;
  p->enter([&] {
    // Frames 250 ms apart, 20 ms of script and 100 ms of rendering each: target max(100, 33) = 100.
    // n = 8: (160 + 700) / 8 = 107 >= 100, so one render fewer; n = 7: (160 + 700 - 100) / 8 = 95 < 100.
    // m = 860, l = 860 / 7 = 122; 2 * 250 < 2000 - 860, so renders closer than 122 ms are skipped.
    p->tickTime = 10000;
    p->lastFrameTime = 9750;
    p->nextAdaptCheck = 9999;
    p->framesToPlay = 1;
    p->scriptTimes.add(20, 0);
    p->renderTimes.add(100, 0);
    p->adaptRenderRate();
  });
  EXPECT_EQ(p->renderSkipInterval, 122);
  EXPECT_EQ(p->frameDivisor, 7);
  EXPECT_EQ(p->nextAdaptCheck, 10500);
  p->closeProtected();
}

}  // namespace
}  // namespace tarro::testing
