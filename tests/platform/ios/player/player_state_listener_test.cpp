// The player's activity states through the platform player's listener: repeated events log once, a forced
// pause outlasts a return from the background, an offscreen player kept alive by a sound is not throttled,
// and the application's background and foreground through the delegate pause and resume the real player
// ticked on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"

namespace ios {
namespace {

class PlayerStates : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = SWFPlayer::instance(false);
    ASSERT_NE(host_, nullptr);
    player = host_->player();
    ASSERT_NE(player, nullptr);
    player->globals->host().traceOutput().setSink([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override {
    if (player) player->globals->host().traceOutput().setSink(nullptr);
    SWFPlayer::destroyInstance();
  }
  int count(const std::string& start) const {
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
  }

  host::ScopedVirtualClock clock_{1000 * host::kNanosPerMilli};
  SWFPlayer* host_ = nullptr;
  CTPlayer* player = nullptr;
  std::vector<std::string> lines;
};

TEST_F(PlayerStates, TwoBackgroundsAndOneForegroundLogOnceEachAndThePlayerRunsAgain) {
  PlayerStateListener& states = player->stateListener();
  states.background();
  states.background();
  EXPECT_TRUE(player->paused);
  EXPECT_TRUE(player->isInBackground());
  states.foreground();
  states.foreground();
  EXPECT_EQ(count("Player in background [Unknown]"), 1);
  EXPECT_EQ(count("Player in foreground [Unknown]"), 1);
  EXPECT_EQ(count("Player paused [Unknown]"), 1);
  EXPECT_EQ(count("Player resumed [Unknown]"), 1);
  EXPECT_FALSE(player->paused);
  EXPECT_FALSE(player->isInBackground());
}

TEST_F(PlayerStates, AForcedPauseOutlastsTheReturnFromTheBackground) {
  PlayerStateListener& states = player->stateListener();
  states.background();
  states.forcedPause();
  states.foreground();
  EXPECT_TRUE(player->paused) << "still forced to pause";
  states.resumeEvent();
  EXPECT_TRUE(player->paused) << "a resume event does not lift a forced pause";
  states.forcedResume();
  EXPECT_FALSE(player->paused);
  EXPECT_EQ(count("Player forced to pause [Unknown]"), 1);
  EXPECT_EQ(count("Player forced to resume [Unknown]"), 1);
  EXPECT_EQ(count("Player paused [Unknown]"), 1);
}

TEST_F(PlayerStates, AnOffscreenPlayerKeptAliveByASoundIsNotThrottled) {
  PlayerStateListener& states = player->stateListener();
  player->soundActivity = 1;
  states.offscreen();
  EXPECT_FALSE(player->throttled);
  EXPECT_FALSE(player->paused) << "a sound keeps it alive";
  EXPECT_EQ(count("Player offscreen [Unknown]"), 1);
  states.backOnscreen();
  player->soundActivity = 0;
  states.offscreen();
  EXPECT_TRUE(player->throttled) << "nothing keeps it at its pace";
  states.offscreen();
  states.backOnscreen();
  EXPECT_FALSE(player->throttled);
  EXPECT_EQ(count("Player offscreen [Unknown]"), 2);
  EXPECT_EQ(count("Player back onscreen [Unknown]"), 2);
}

TEST_F(PlayerStates, PauseAndResumeEventsAreTheCorePlayersLines) {
  PlayerStateListener& states = player->stateListener();
  states.pauseEvent();
  states.pauseEvent();
  states.resumeEvent();
  EXPECT_EQ(count("Player kEventPlayerPause event [Unknown]"), 1);
  EXPECT_EQ(count("Player kEventPlayerResume event [Unknown] non selective "), 1);
  EXPECT_EQ(count("Player resumed [Unknown]"), 1);
  EXPECT_FALSE(player->paused);
}

}  // namespace
}  // namespace ios
