// The quit check and clearing the player, with recording stand-ins of the parts clearing resets.
#include <gtest/gtest.h>

#include <algorithm>

#include "player/core/player/interval_timers.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

class QuitPlayer : public TestPlayer {
 public:
  using TestPlayer::TestPlayer;
  void platformCommand(const char* command) override { commands.push_back(command); }
  void platformLevelLoad(int32_t level) override { commands.push_back("load " + std::to_string(level)); }
  std::vector<std::string> commands;
};

struct LogTimers : IntervalManager {
  explicit LogTimers(EventLog& l) : log(l) {}
  void removeAll() override { log.push_back("timers"); }
  EventLog& log;
};
struct LogCameras : CameraManager {
  explicit LogCameras(EventLog& l) : log(l) {}
  void reset() override { log.push_back("cameras"); }
  EventLog& log;
};
struct LogShared : SharedObjectList {
  explicit LogShared(EventLog& l) : log(l) {}
  void flush(int) override { log.push_back("flush"); }
  void close() override { log.push_back("closeShared"); }
  EventLog& log;
};
struct LogPointer : PointerInput {
  explicit LogPointer(EventLog& l) : log(l) {}
  void clearPointerState() override { log.push_back("pointer"); }
  EventLog& log;
};
struct LogDisplayList : DisplayListPart {
  explicit LogDisplayList(EventLog& l) : log(l) {}
  void refreshView() override { log.push_back("refresh"); }
  void stopPendingInput() override { log.push_back("stopInput"); }
  void unloadView() override { log.push_back("unloadView"); }
  void removeRootChildren() override { log.push_back("rootChildren"); }
  void clear() override { log.push_back("clearList"); }
  void reset() override { log.push_back("resetList"); }
  void resizeView(int kind) override { log.push_back("resize" + std::to_string(kind)); }
  void setupForMovie(ScriptPlayer*) override { log.push_back("setup"); }
  void attachMovie(ScriptPlayer* m) override { log.push_back("attach " + std::to_string(m->levelNumber)); }
  EventLog& log;
};

class PlayerClearTest : public ::testing::Test {
 protected:
  QuitPlayer* make() {
    auto* p = CorePlayer::make<QuitPlayer>(world.globals.get(), world.gc.get(), nullptr);
    p->intervals = std::make_unique<LogTimers>(steps);
    p->cameras = std::make_unique<LogCameras>(steps);
    p->sharedObjects = std::make_unique<LogShared>(steps);
    p->pointerInput = std::make_unique<LogPointer>(steps);
    auto list = std::make_unique<LogDisplayList>(steps);
    p->displayLists = {list.get()};
    p->mainDisplayList = std::move(list);
    return p;
  }
  TestPlayerWorld world;
  EventLog steps;
};

TEST_F(PlayerClearTest, ClearingRunsItsStepsInOrderAndLeavesAFreshPlayer) {
  QuitPlayer* p = make();
  p->playing = true;
  p->enter([&] { p->clearPlayer(false); });
  EXPECT_EQ(steps,
            (EventLog{"refresh", "stopInput", "timers", "cameras", "flush", "closeShared", "unloadView",
                      "rootChildren", "clearList", "pointer", "resetList", "resize2", "setup"}));
  EXPECT_FALSE(p->playing);
  EXPECT_FALSE(p->clearing);
  p->closeProtected();
}

TEST_F(PlayerClearTest, TheQuitCommandIsSentOnceAndClearsOnce) {
  QuitPlayer* p = make();
  p->enter([&] {
    EXPECT_FALSE(p->checkQuit());
    p->requestQuit(true);
    // A timer dispatch answers that no quit is pending; the check after it handles the quit.
    p->inTimerDispatch = true;
    EXPECT_FALSE(p->checkQuit());
    p->inTimerDispatch = false;
    EXPECT_TRUE(p->checkQuit());
    EXPECT_TRUE(p->checkQuit());
  });
  EXPECT_EQ(p->commands, (std::vector<std::string>{"FSCommand:quit"}));
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "timers"), 1);
  // A quitting player is not set up again.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "setup"), 0);
  p->closeProtected();
}

TEST_F(PlayerClearTest, AQuitRequestedByATimerIsHandledAfterTheDispatch) {
  QuitPlayer* p = make();
  auto* mgr = new IntervalMgr(p);
  p->intervals.reset(mgr);
  struct QuitTimer : PlayerTimer {
    explicit QuitTimer(CorePlayer* p) : PlayerTimer(false, p, nullptr, nullptr, 0) {}
    void fire() override {
      player->requestQuit(true);
      EXPECT_FALSE(player->checkQuit());
      dead = true;
    }
  };
  p->limitFrameRate = false;
  p->enter([&] {
    mgr->addTimer(std::make_unique<QuitTimer>(p));
    mgr->fireDueTimers();
  });
  EXPECT_EQ(p->commands, (std::vector<std::string>{"FSCommand:quit"}));
  EXPECT_EQ(mgr->timerCount(), 0u);
  p->closeProtected();
}

TEST_F(PlayerClearTest, InstanceNamesCountFromOne) {
  QuitPlayer* p = make();
  p->nextInstanceName();
  p->nextInstanceName();
  EXPECT_EQ(p->nextInstanceName(), "instance3");
  p->closeProtected();
}

TEST_F(PlayerClearTest, LevelsAreLoadedAfterTheRootMovieReusedAndRemoved) {
  QuitPlayer* p = make();
  p->enter([&] {
    ScriptPlayer* root = p->rootMovie();
    ScriptPlayer* three = p->loadIntoLevel(p->mainDisplayList.get(), 3, false, false);
    ScriptPlayer* five = p->loadIntoLevel(p->mainDisplayList.get(), 5, false, false);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->levelNumber, 3);
    // Each new layer goes right after the root movie.
    EXPECT_EQ(root->nextLevel.get(), five);
    EXPECT_EQ(five->nextLevel.get(), three);
    EXPECT_EQ(p->loadIntoLevel(p->mainDisplayList.get(), 3, true, false), three);
    EXPECT_EQ(p->findLayer(0), root);
    // The player's own levels need permission.
    EXPECT_EQ(p->loadIntoLevel(p->mainDisplayList.get(), CorePlayer::kMaxOpenLevel + 1, false, false),
              nullptr);
    EXPECT_NE(p->loadIntoLevel(p->mainDisplayList.get(), CorePlayer::kMaxOpenLevel + 1, false, true),
              nullptr);

    steps.clear();
    p->removeLayer(4);  // no such level
    p->removeLayer(3);
    EXPECT_EQ(p->findLayer(3), nullptr);
    EXPECT_EQ(p->findLayer(5), five);
    EXPECT_TRUE(steps.empty());
    p->removeLayer(0);  // clears the player
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "timers"), 1);
    EXPECT_EQ(p->findLayer(5), nullptr);
  });
  EXPECT_EQ(p->commands[0], "load 3");
  p->closeProtected();
}

}  // namespace
}  // namespace tarro::testing
