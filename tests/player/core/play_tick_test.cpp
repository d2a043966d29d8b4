// The play tick on a test clock: the frame clock and its phase, the frame pass's counting and its stop on a
// quit, the running averages, the automatic quality rule, the adaptive render rate and the clock's wrap.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <cmath>

#include "player/core/util/c_string.h"
#include "player/movie/timeline/action_list.h"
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
  // Without the adaptive rate every tick renders, frame or not; a throttled player too.
  EXPECT_EQ(world.parts.lastDisplayList->redraws, 12);
  p->throttled = true;
  p->now = 3000 + static_cast<int32_t>(13 * 16.7);
  p->doPlayTick(true);
  EXPECT_EQ(world.parts.lastDisplayList->redraws, 13);
  p->closeProtected();
}

// The service list is polled once per pass, however many frames the pass plays.
TEST_F(PlayTickTest, ThePassPollsThePlayersServicesOnce) {
  struct Counting : PlayerService {
    bool poll() override {
      polls++;
      return false;
    }
    int polls = 0;
  } service;
  TestPlayer* p = playing(1000.0 / 30, 3000);
  p->services().registerService(&service);
  p->enter([&] {
    p->tickTime = 3100;
    p->framesToPlay = 3;
    p->playFrame();
  });
  EXPECT_EQ(service.polls, 1);
  p->services().unregisterService(&service);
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

// A hundred movies besides the root, chained from it; the pass's first timeline destroys three of every four
// and makes a new one. The destroyed are skipped, the new one waits for the next frame, and the survivors
// keep their order once the emptied list is packed.
TEST_F(PlayTickTest, TheFramePassSkipsTimelinesDestroyedDuringItAndLeavesNewOnesForTheNextFrame) {
  using coreplayer::ScriptPlayer;
  using coreplayer::ScriptThread;
  TestPlayer* p = playing(1000.0 / 30, 3000);
  p->enter([&] {
    const size_t before = p->timelineCount();
    ScriptPlayer* movies[100];
    ScriptPlayer* last = p->rootMovie();
    for (ScriptPlayer*& m : movies) {
      m = ScriptPlayer::create(p->gc, p);
      last->nextLevel = m;
      last = m;
    }
    ScriptPlayer* late = nullptr;
    std::vector<ScriptThread*> advanced;
    world.parts.onAdvance = [&](ScriptThread* t) {
      advanced.push_back(t);
      if (late) return;
      // Cut loose as the player cuts its timelines loose (destroyed, then without a player).
      for (size_t i = 0; i < 100; i++) {
        if (i % 4 == 0) continue;
        movies[i]->destroy();
        movies[i]->player = nullptr;
      }
      late = ScriptPlayer::create(p->gc, p);
      last->nextLevel = late;
    };
    auto pass = [&] {
      advanced.clear();
      p->tickTime += 40;
      p->framesToPlay = 1;
      p->playFrame();
    };
    pass();
    EXPECT_EQ(advanced.size(), before + 25);
    for (size_t i = 0; i < 100; i++)
      EXPECT_EQ(std::count(advanced.begin(), advanced.end(), movies[i]), i % 4 ? 0 : 1) << i;
    EXPECT_EQ(std::count(advanced.begin(), advanced.end(), late), 0);
    EXPECT_EQ(p->timelineCount(), before + 26);
    pass();
    ASSERT_EQ(advanced.size(), before + 26);
    for (size_t i = 0; i < 25; i++) EXPECT_EQ(advanced[before + i], movies[4 * i]) << i;
    EXPECT_EQ(advanced.back(), late);
    world.parts.onAdvance = nullptr;
  });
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

namespace tarro::testing {
namespace {

using coreplayer::ScriptPlayer;
using coreplayer::StreamSyncState;

class FramePassTest : public PlayTickTest {
 protected:
  void SetUp() override { world.globals->soundMixer = &mixer; }
  void TearDown() override { world.globals->soundMixer = nullptr; }
  RecordingMixer mixer;
};

TEST_F(FramePassTest, TheWorkAfterTheFramesRunsInItsOrder) {
  TestPlayer* p = playing(1000.0 / 30, 3000);
  p->pointerState = 0;
  p->pointerPosition = {12, 34};
  p->pointerDisplayList = p->mainDisplayList.get();
  world.log.clear();
  p->now = 3040;
  p->doPlayTick(true);
  EXPECT_TRUE(inOrder(world.log, {"timers", "sounds", "flush 2", "remoting", "completions", "urls",
                                  "policies", "variables", "buttonPoint displayList", "recheck 12,34"}))
      << ::testing::PrintToString(world.log);
  EXPECT_GE(mixer.collections, 1);
  p->closeProtected();
}

TEST_F(FramePassTest, ThePointerCountsForTheButtonRefreshByTheCursorRule) {
  struct Case {
    bool vm;
    bool cursor;
    int32_t pointerState;
    bool buttonDown;
    bool recheck;
  };
  const Case cases[] = {
      {false, false, 0, false, true}, {false, false, -1, false, false}, {false, false, 1, true, false},
      {true, true, 0, false, true},   {true, false, 0, false, false},   {true, false, 1, false, true},
  };
  for (const Case& c : cases) {
    TestPlayer* p = playing(1000.0 / 30, 3000);
    struct CursorVm : RecordingVm {
      using RecordingVm::RecordingVm;
      bool supportsCursor() override { return cursor; }
      bool cursor = false;
    };
    if (c.vm) {
      auto vm = std::make_unique<CursorVm>(world.log, "vm");
      vm->cursor = c.cursor;
      p->avmCore = std::move(vm);
    }
    p->pointerState = c.pointerState;
    p->mouseButtonDown = c.buttonDown;
    p->pointerDisplayList = p->mainDisplayList.get();
    world.log.clear();
    p->now = 3040;
    p->doPlayTick(true);
    EXPECT_EQ(indexOf(world.log, "recheck 0,0") >= 0, c.recheck) << c.vm << c.cursor << c.pointerState;
    p->closeProtected();
  }
}

TEST_F(FramePassTest, QueuedActionsAndIdleListenersAreServedEveryStep) {
  TestPlayer* p = playing(1000.0 / 30, 3000);
  struct Listener : coreplayer::PlayerEventListener {
    void idle(coreplayer::CorePlayer* player) override {
      calls++;
      if (calls == 2) player->removeEventListener(this);
    }
    int calls = 0;
  } listener;
  p->addEventListener(&listener);
  p->enter([&] {
    for (int i = 2; i <= 3; i++) {
      p->actionList(i)->queue(p, nullptr, 0, p->rootMovie(), -1, p->rootMovie(), nullptr, 10, nullptr);
    }
    EXPECT_EQ(p->actionList(3)->count(), 1);
  });
  for (int i = 1; i <= 4; i++) {
    p->now = 3000 + i * 40;
    p->doPlayTick(true);
  }
  EXPECT_EQ(listener.calls, 2);
  for (int i = 0; i < 4; i++) EXPECT_EQ(p->actionList(i)->count(), 0);
  p->closeProtected();
}

TEST_F(FramePassTest, TheActionsWorkersRequestIsHandledInTheIdleStep) {
  world.globals->actionsWorkerThreaded = true;
  TestPlayer* p = playing(1000.0 / 30, 3000);
  EXPECT_EQ(world.parts.actionThreadsStarted, 1);
  p->deferredAnswer = 2;
  p->deferredRequestText1 = coreplayer::duplicateString("/trusted/dir");
  p->deferredRequestText2 = coreplayer::duplicateString("second");
  p->deferredRequestPending = true;
  p->now = 3040;
  p->doPlayTick(true);
  EXPECT_EQ(p->deferredRequests, std::vector<std::string>{"/trusted/dir|second"});
  EXPECT_TRUE(inOrder(world.log, {"trusted /trusted/dir", "resume 0 2"}));
  EXPECT_FALSE(p->deferredRequestPending);
  EXPECT_EQ(p->deferredRequestText1, nullptr);
  world.globals->actionsWorkerThreaded = false;
  p->closeProtected();
}

TEST_F(FramePassTest, StreamingSoundPacesTheFramesWithItsLatenessCorrection) {
  TestPlayer* p = playing(1000.0 / 30, 3000);
  ScriptPlayer* root = p->rootMovie();
  root->currentFrame = 2;
  p->addSoundStreamTimeline(root);
  StreamSyncState stream;
  stream.active = true;
  stream.length = 100;
  stream.samplesPerBlock = 1764;  // 40 ms at 44.1 kHz
  stream.rateCode = 3;
  stream.currentFrame = 5;
  mixer.streams[root] = stream;
  double due = p->nextFrameDue;
  p->enter([&] {
    // Four earlier ticks 20 ms late and this one: 80 ms of steady lateness, (33 + 20 + 17) / 40 = 1 frame
    // more.
    for (int i = 0; i < 4; i++) p->soundSyncRing[i] = 20;
    p->soundSyncIndex = 4;
    p->now = static_cast<int32_t>(std::lrint(due)) + 20;
    EXPECT_TRUE(p->doIdle(true));
    EXPECT_EQ(p->framesToPlay, 4);
    EXPECT_EQ(p->soundSyncThread, root);

    // One late tick alone is noise: no correction, and the ring is cleared.
    for (int32_t& late : p->soundSyncRing) late = 0;
    p->now = *p->now + 500;
    EXPECT_TRUE(p->doIdle(true));
    EXPECT_EQ(p->framesToPlay, 3);
    for (int32_t late : p->soundSyncRing) EXPECT_EQ(late, 0);

    // The sound has not reached the timeline's frame: no frame is due.
    mixer.streams[root].currentFrame = 2;
    EXPECT_FALSE(p->doIdle(true));
  });
  p->closeProtected();
}

TEST_F(FramePassTest, ATimelinePacedByItsOwnSoundWaitsForIt) {
  TestPlayer* p = playing(1000.0 / 30, 3000);
  ScriptPlayer* root = p->rootMovie();
  root->currentFrame = 4;
  struct Case {
    int32_t length;
    int32_t soundFrame;
    bool finished;
    bool advances;
  };
  const Case cases[] = {
      {0, 9, false, false}, {100, 3, false, false}, {100, 4, false, true}, {100, 3, true, true}};
  for (const Case& c : cases) {
    StreamSyncState stream;
    stream.active = true;
    stream.length = c.length;
    stream.currentFrame = c.soundFrame;
    stream.finished = c.finished;
    mixer.streams[root] = stream;
    world.log.clear();
    p->enter([&] {
      p->soundSyncThread = nullptr;
      p->tickTime = p->now.value();
      p->framesToPlay = 1;
      p->playFrame();
    });
    EXPECT_EQ(count("advance"), c.advances ? 1 : 0) << c.length << " " << c.soundFrame;
  }
  p->closeProtected();
}

TEST_F(PlayTickTest, TheStatisticsLineLeavesTheQueryOutOfTheUrl) {
  TestPlayer* p = playing(1000.0 / 30, 3000);
  p->rootMovie()->url = "http://example.test/game.swf?session=secret";
  p->rootMovie()->frameRate = 30;
  p->statsStartTime = 1000;
  p->tickTime = 3000;
  p->framesPlayed = 50;
  p->framesSkipped = 2;
  p->reportStatistics(1);
  ASSERT_EQ(p->logLines.size(), 1u);
  EXPECT_EQ(
      p->logLines[0],
      "ver=44,mode=cpu,vm=2,w=0,h=0,expfps=30.000000,avgfps=25.000000,time=2000,frames=50,skips=2,heap=0,"
      "script=0,render=0,url=\"http://example.test/game.swf\"\r\n");
  p->reportStatistics(2);
  EXPECT_EQ(p->logLines.size(), 1u);
  p->closeProtected();
}

TEST_F(PlayTickTest, TheMovieStartIsReportedToTelemetry) {
  world.parts.telemetryConfig.host.assignCString("127.0.0.1");
  TestPlayer* p = world.makePlayer();
  p->rootMovie()->url = "game.swf";
  p->now = 3000;
  p->playing = true;
  p->startFrameClock();
  EXPECT_TRUE(inOrder(world.log, {"time .swf.start", "value .swf.name=Unknown"}))
      << "the start is a time mark";
  EXPECT_GE(indexOf(world.log, "value .swf.name=Unknown"), 0);
  EXPECT_GE(indexOf(world.log, "value .swf.rate=1000"), 0);
  EXPECT_GE(indexOf(world.log, "value .swf.displayname="), 0);  // the descriptor has no name
  p->closeProtected();
}

TEST_F(PlayTickTest, TheTickRunsTheSocketTheSessionAndThePlayersTelemetryBeforeItsEnterMark) {
  world.parts.telemetryConfig.host.assignCString("127.0.0.1");
  TestPlayer* p = world.makePlayer();
  world.log.clear();
  p->doPlayTick(false);
  EXPECT_TRUE(inOrder(
      world.log, {"pass transport 127.0.0.1:7934", "telemetry tick", "tick playerTelemetry", "time .enter"}));
  p->closeProtected();
}

TEST_F(PlayTickTest, TheDisplayNameIsTheRootPlayersApplicationName) {
  world.parts.telemetryConfig.host.assignCString("127.0.0.1");
  TestPlayer* root = world.makePlayer();
  root->descriptor.applicationElements["name"] = "Puzzle Box";
  root->descriptor.elements["name"] = "not this one";  // inside "initialWindow"
  EXPECT_EQ(root->applicationName(), std::optional<std::string>("Puzzle Box"));
  TestPlayer* child = world.makePlayer(root);
  child->descriptor.applicationElements["name"] = "Child";
  EXPECT_EQ(child->applicationName(), std::nullopt);
  root->now = 3000;
  root->playing = true;
  root->startFrameClock();
  EXPECT_GE(indexOf(world.log, "value .swf.displayname=Puzzle Box"), 0);
  root->hasDescriptor = false;
  EXPECT_EQ(root->applicationName(), std::nullopt);
  child->closeProtected();
  root->closeProtected();
}

}  // namespace
}  // namespace tarro::testing

namespace tarro::testing {
namespace {

TEST_F(PlayTickTest, TheMessageDrainGetsAThirdOfAFrame) {
  TestPlayer* p = playing(1000.0 / 30, 3000);
  world.log.clear();
  p->now = 3040;
  p->doPlayTick(true);
  EXPECT_GE(indexOf(world.log, "drain 11"), 0);
  p->closeProtected();
}

TEST_F(PlayTickTest, ADebuggerSuspensionHoldsTheFramesWithOrWithoutTheWorkerAndIsStillPolled) {
  for (bool worker : {true, false}) {
    world.globals->actionsWorkerThreaded = worker;
    TestPlayer* p = playing(1000.0 / 30, 3000);
    auto* debugger = static_cast<RecordingDebugger*>(p->debugger.get());
    int polls = 0;
    world.parts.onDebuggerPoll = [&] { polls++; };
    debugger->suspended = true;
    p->now = 3040;
    p->doPlayTick(true);
    p->now = 3080;
    p->doPlayTick(true);
    EXPECT_EQ(p->framesPlayed, 0) << worker;
    EXPECT_EQ(polls, 2) << "the held player still reads what the tool sends";
    debugger->suspended = false;
    p->doPlayTick(true);
    EXPECT_EQ(p->framesPlayed, 1) << worker;
    world.parts.onDebuggerPoll = nullptr;
    world.globals->actionsWorkerThreaded = false;
    p->closeProtected();
  }
}

}  // namespace
}  // namespace tarro::testing
