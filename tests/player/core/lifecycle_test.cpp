// Pause, resume and throttle, the lifecycle bits, the sound and video activity counters, platform events,
// memory status, the frame timer, the script time limit and the busy bracket, over a player that records
// its platform timer, its life-events log and its VM core's broadcasts.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "media/codecs/bitmap_cache.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

class Vm : public PlayerVm {
 public:
  explicit Vm(EventLog* log) : log_(log) {}
  void broadcastThrottle(const char* state, double rate) override {
    log_->push_back(std::string(state) + " " + std::to_string(static_cast<int>(rate)));
  }
  void pauseTimeoutClock() override { log_->push_back("timeout paused"); }
  void resumeTimeoutClock() override { log_->push_back("timeout resumed"); }
  void stopWorkers() override { log_->push_back("workers stopped"); }

 private:
  EventLog* log_;
};

class Cache : public BitmapCache {
 public:
  explicit Cache(EventLog* log) : log_(log) {}
  uint32_t purgeOlderThan(uint32_t stamp) override {
    if (stamp == kEverything) log_->push_back("purge");
    return BitmapCache::purgeOlderThan(stamp);
  }

 private:
  EventLog* log_;
};

class LifecyclePlayer : public TestPlayer {
 public:
  using TestPlayer::TestPlayer;
  bool startPlatformTimer(int32_t interval, int32_t second) override {
    events.push_back("start " + std::to_string(interval) + "," + std::to_string(second));
    return true;
  }
  void stopPlatformTimer() override { events.push_back("stop"); }
  void writeLifeEvent(const std::string& line) override { events.push_back(line); }
  int32_t defaultScriptTimeLimit() const override { return defaultLimit; }
  EventLog events;
  int32_t defaultLimit = 15000;
};

class Listener : public PlayerEventListener {
 public:
  void platformEvent(CorePlayer*, int32_t kind) override { kinds.push_back(kind); }
  std::vector<int32_t> kinds;
};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = CorePlayer::make<LifecyclePlayer>(world.globals.get(), world.gc.get());
    p->avmCore = std::make_unique<Vm>(&p->events);
    p->bitmapCache = std::make_unique<Cache>(&p->events);
    p->now = 1000;
    setFrameRate(24);
  }
  void TearDown() override { p->closeProtected(); }
  void setFrameRate(double fps) {
    p->rootMovie()->frameRate = fps;
    p->rootMovie()->frameInterval = 1000 / fps;
  }
  std::vector<std::string> take() { return std::exchange(p->events, {}); }

  TestPlayerWorld world;
  LifecyclePlayer* p = nullptr;
};

TEST_F(LifecycleTest, PauseAndResume) {
  p->playing = true;
  ASSERT_TRUE(p->restartFrameTimer());
  take();
  p->pause();
  EXPECT_TRUE(p->paused);
  EXPECT_EQ(take(), (std::vector<std::string>{"pause 0", "stop", "Player paused [Unknown]\r\n"}));
  EXPECT_EQ(p->frameTimerCount, 0);
  // Pausing a paused player broadcasts and logs again; the timer is already stopped.
  p->rootMovie()->url = "http://a.example/games/puzzle.swf";
  p->pause();
  EXPECT_EQ(take(), (std::vector<std::string>{"pause 0", "Player paused [puzzle.swf]\r\n"}));
  p->now = 5000;
  p->resume();
  EXPECT_FALSE(p->paused);
  EXPECT_EQ(take(),
            (std::vector<std::string>{"start 41,400", "Player resumed [puzzle.swf]\r\n", "resume 24"}));
  EXPECT_EQ(p->frameTimerCount, 1);
  EXPECT_EQ(p->frameClock, 5000);
  p->resume();  // running: nothing
  EXPECT_TRUE(take().empty());
}

// The player's services hear its pause and resume.
TEST_F(LifecycleTest, PauseAndResumeReachThePlayersServices) {
  struct Heard : PlayerService {
    explicit Heard(EventLog* log) : log(log) {}
    bool poll() override { return false; }
    void pause() override { log->push_back("service paused"); }
    void resume() override { log->push_back("service resumed"); }
    EventLog* log;
  } service(&p->events);
  p->services().registerService(&service);
  p->playing = true;
  p->pause();
  p->resume();
  const std::vector<std::string> events = take();
  EXPECT_EQ(std::count(events.begin(), events.end(), "service paused"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "service resumed"), 1);
  p->services().unregisterService(&service);
}

TEST_F(LifecycleTest, PausingSuspendsThePlayersThreadsAndResumingReleasesThem) {
  std::atomic<bool> stop{false};
  host::TSafeThread thread;
  auto entry = [](void* flag) {
    while (!static_cast<std::atomic<bool>*>(flag)->load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  ASSERT_TRUE(thread.start(entry, &stop, 0, "worker", &p->threads));
  p->pause();
  EXPECT_TRUE(thread.isSuspendRequested());
  p->resume();
  EXPECT_FALSE(thread.isSuspendRequested());
  stop = true;
  EXPECT_TRUE(thread.stop(2000));
}

TEST_F(LifecycleTest, OnAHiddenPlayerOnlyTheLastSoundsEndThrottles) {
  p->soundActivityChanged(true);
  p->soundActivityChanged(true);
  p->setOffscreen(true);
  EXPECT_TRUE(p->isHidden());
  EXPECT_TRUE(p->isOffscreen());
  take();
  p->soundActivityChanged(false);
  EXPECT_FALSE(p->throttled);
  EXPECT_EQ(p->soundActivity, 1);
  p->soundActivityChanged(false);
  EXPECT_TRUE(p->throttled);
  EXPECT_EQ(take(), (std::vector<std::string>{"throttle 4", "stop", "start 250,400"}));
  p->soundActivityChanged(false);  // already 0: the counter stays
  EXPECT_EQ(p->soundActivity, 0);
  p->soundActivityChanged(true);  // a new sound unthrottles
  EXPECT_FALSE(p->throttled);
  EXPECT_EQ(take(), (std::vector<std::string>{"stop", "start 1,400", "resume 24"}));
  p->setOffscreen(false);
  p->setInBackground(true);
  p->setForcedPause(true);
  EXPECT_EQ(p->lifecycleState, 6u);
  p->setInBackground(false);
  EXPECT_TRUE(p->isForcedPause());
  EXPECT_FALSE(p->isInBackground());
}

TEST_F(LifecycleTest, VideoCapsSlowMoviesAndRestartsTheFrameTimer) {
  p->playing = true;
  p->restartFrameTimer();
  take();
  p->videoActivityChanged(true);
  EXPECT_EQ(p->videoFrameRateCap, 20);
  EXPECT_EQ(take(), (std::vector<std::string>{"stop", "start 41,400"}));
  p->videoActivityChanged(true);
  p->videoActivityChanged(false);  // one still plays: the cap is set again
  EXPECT_EQ(p->videoFrameRateCap, 20);
  take();
  p->videoActivityChanged(false);
  EXPECT_EQ(p->videoFrameRateCap, 0);
  EXPECT_EQ(take(), (std::vector<std::string>{"stop", "start 41,400"}));
  p->videoActivityChanged(false);  // no cap to clear
  setFrameRate(60);
  p->videoActivityChanged(true);
  EXPECT_EQ(p->videoFrameRateCap, 0);
  EXPECT_TRUE(take().empty());
}

TEST_F(LifecycleTest, TheFrameTimerStartsOnceAndStoresItsInterval) {
  EXPECT_FALSE(p->restartFrameTimer());  // nothing plays
  EXPECT_TRUE(p->startFrameTimer(0));
  EXPECT_EQ(p->frameIntervalMs, 1);
  EXPECT_EQ(p->frameTimerCount, 1);
  p->lastRenderTime = 77;
  EXPECT_TRUE(p->startFrameTimer(40));  // already running: the platform is not asked again
  EXPECT_EQ(p->frameIntervalMs, 40);
  EXPECT_EQ(p->frameTimerCount, 1);
  EXPECT_EQ(p->lastRenderTime, 0);
  EXPECT_EQ(take(), (std::vector<std::string>{"start 1,400"}));
  p->stopFrameTimer();
  p->stopFrameTimer();
  EXPECT_EQ(p->frameTimerCount, 0);
  EXPECT_EQ(take(), (std::vector<std::string>{"stop"}));
  // The play tick's frame clock starts through the frame timer, and only while a movie plays.
  p->startFrameClock();
  EXPECT_FALSE(p->frameClockStarted);
  p->playing = true;
  p->startFrameClock();
  EXPECT_TRUE(p->frameClockStarted);
  EXPECT_EQ(p->frameIntervalMs, 41);
  EXPECT_EQ(take(), (std::vector<std::string>{"start 41,400"}));
  p->stopPlaying();
  EXPECT_EQ(p->frameTimerCount, 0);
}

TEST_F(LifecycleTest, ScriptTimeLimit) {
  p->defaultLimit = 90000;
  EXPECT_EQ(p->scriptTimeLimit(), 60000);
  p->setScriptTimeLimitUncapped(90000);
  EXPECT_EQ(p->scriptTimeLimit(), 90000);
  p->setScriptTimeLimit(90000);
  EXPECT_EQ(p->scriptTimeLimit(), 60000);
  p->defaultLimit = 15000;
  p->setScriptTimeLimit(-5);
  EXPECT_EQ(p->scriptTimeLimit(), 15000);
}

TEST_F(LifecycleTest, ControlTagsReachTheTimeLimitAndTheDebuggerAgent) {
  coreplayer::MovieHost* host = p;
  p->defaultLimit = 15000;
  host->setScriptTimeout(120000);
  EXPECT_EQ(p->scriptTimeLimit(), 60000);
  host->setScriptTimeout(0);
  EXPECT_EQ(p->scriptTimeLimit(), 15000);
  host->setMaxRecursionDepth(256);
  EXPECT_EQ(p->maxRecursionDepth, 256);

  EXPECT_EQ(host->debuggerEnablingKind(), 2);
  coreplayer::DebuggerAgent* agent = p->debuggerAgent;  // the test parts make one
  ASSERT_NE(agent, nullptr);
  p->debuggerAgent = nullptr;
  EXPECT_FALSE(host->debuggerAvailable());
  host->enableDebugger("ignored");  // no agent: nothing
  p->debuggerAgent = agent;
  EXPECT_TRUE(host->debuggerAvailable());
  EXPECT_FALSE(host->debuggerEnabled());
  host->enableDebugger("5f4dcc3b");
  EXPECT_TRUE(host->debuggerEnabled());
  EXPECT_TRUE(agent->passwordMatches("5f4dcc3b"));
  EXPECT_FALSE(agent->passwordMatches("5f4dcc3"));
  EXPECT_FALSE(agent->passwordMatches("5f4dcc3b0"));
  EXPECT_FALSE(agent->passwordMatches(""));
  host->enableDebugger("other");
  EXPECT_TRUE(agent->passwordMatches("other"));
}

TEST(LifecycleConfigurationTest, TheConfiguredLimitReplacesEveryOther) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("pc33-limit-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/qzs.cfg") << "ScriptStuckTimeout=5\n";
  {
    TestPlayerWorld world(dir);
    TestPlayer* p = world.makePlayer();
    EXPECT_EQ(p->scriptTimeLimit(), 5000);
    p->setScriptTimeLimitUncapped(90000);
    EXPECT_EQ(p->scriptTimeLimit(), 5000);
    p->closeProtected();
  }
  std::filesystem::remove_all(dir);
}

TEST_F(LifecycleTest, NestedBusyBracketsPauseTheTimeoutClockOnce) {
  p->playing = true;
  p->restartFrameTimer();
  take();
  p->enterBusy();
  p->enterBusy();
  EXPECT_EQ(p->busyCount, 2);
  EXPECT_EQ(take(), (std::vector<std::string>{"timeout paused", "stop"}));
  p->leaveBusy();
  EXPECT_TRUE(take().empty());
  p->leaveBusy();
  EXPECT_EQ(take(), (std::vector<std::string>{"start 41,400", "timeout resumed"}));
  p->leaveBusy();  // unbalanced: the count stays at 0
  EXPECT_EQ(p->busyCount, 0);
}

TEST_F(LifecycleTest, MemoryStatus) {
  p->playing = true;
  p->paused = true;
  p->memoryStatusChanged(1, QZgc::kMemoryFreeRequest);
  EXPECT_EQ(take(), (std::vector<std::string>{"purge"}));
  EXPECT_FALSE(p->lowMemoryCleanupPending);  // paused: no cleanup scheduled
  p->paused = false;
  p->memoryStatusChanged(1, QZgc::kMemoryFreeRequest);
  EXPECT_TRUE(p->lowMemoryCleanupPending);
  take();
  p->pause();  // the pending cleanup runs with the pause
  EXPECT_FALSE(p->lowMemoryCleanupPending);
  EXPECT_EQ(take().at(1), "purge");
  p->memoryStatusChanged(1, QZgc::kMemorySoftLimitExceeded);
  EXPECT_TRUE(take().empty());
  p->memoryStatusChanged(1, QZgc::kMemoryAborting);
  EXPECT_TRUE(p->quitRequested);
  EXPECT_TRUE(world.globals->memoryAbort.load());
  EXPECT_EQ(take(), (std::vector<std::string>{"workers stopped"}));
}

TEST_F(LifecycleTest, ThePendingLowMemoryCleanupRunsTheSameWayFromTheTickThePauseAndTheStop) {
  struct Caller {
    const char* name;
    std::function<void(LifecyclePlayer*)> run;
  };
  const Caller callers[] = {
      {"tick", [](LifecyclePlayer* q) { EXPECT_TRUE(q->prepareTick()); }},
      {"pause", [](LifecyclePlayer* q) { q->pause(); }},
      {"stop",
       [](LifecyclePlayer* q) {
         q->frameClockStarted = true;
         q->stopPlaying();
       }},
  };
  for (const Caller& caller : callers) {
    SCOPED_TRACE(caller.name);
    p->playing = true;
    p->paused = false;
    p->lowMemoryCleanupPending = true;
    take();
    world.log.clear();
    caller.run(p);
    EXPECT_FALSE(p->lowMemoryCleanupPending);
    const std::vector<std::string> events = take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "purge"), 1);
    EXPECT_GE(indexOf(world.log, "releaseCaches displayList"), 0);
    // Without a cleanup pending nothing is released.
    world.log.clear();
    p->paused = false;
    caller.run(p);
    EXPECT_EQ(std::count(p->events.begin(), p->events.end(), "purge"), 0);
    EXPECT_EQ(indexOf(world.log, "releaseCaches displayList"), -1);
  }
}

TEST_F(LifecycleTest, TheHeapLeavesItsLowMemoryStateWhenTheLastPendingCleanupRan) {
  auto* q = CorePlayer::make<LifecyclePlayer>(world.globals.get(), world.gc.get());
  q->bitmapCache = std::make_unique<Cache>(&q->events);
  for (LifecyclePlayer* player : {p, q}) {
    player->playing = true;
    player->paused = false;
  }
  QZgc::GCHeap* heap = QZgc::GCHeap::instance();
  QZgc::HeapConfig& config = heap->config();
  const uint64_t savedSoftLimit = config.heapSoftLimit;
  // Past the soft limit: every listener is asked for memory (both players schedule their cleanup) and the
  // heap enters its low-memory state.
  config.heapSoftLimit = 1;
  heap->addExternalPressure(0);
  ASSERT_EQ(heap->status(), QZgc::kMemorySoftLimitExceeded);
  EXPECT_TRUE(p->lowMemoryCleanupPending);
  EXPECT_TRUE(q->lowMemoryCleanupPending);
  // The heap would fit now, but it only looks again when the players are done.
  config.heapSoftLimit = UINT64_MAX / 2;
  p->pause();
  EXPECT_EQ(heap->status(), QZgc::kMemorySoftLimitExceeded);
  EXPECT_TRUE(q->prepareTick());
  EXPECT_EQ(heap->status(), QZgc::kMemoryNormal);
  config.heapSoftLimit = savedSoftLimit;
  q->closeProtected();
}

TEST_F(LifecycleTest, PlatformEventsReachListenersInOrder) {
  Listener a;
  Listener b;
  p->addEventListener(&a);
  p->addEventListener(&b);
  for (int32_t kind : {7, 8, 9, 13, 12}) p->handlePlatformEvent(kind, nullptr);
  EXPECT_EQ(a.kinds, (std::vector<int32_t>{7, 8, 12}));
  EXPECT_EQ(b.kinds, a.kinds);
  p->removeEventListener(&a);
  p->removeEventListener(&b);
}

}  // namespace
}  // namespace tarro::testing
