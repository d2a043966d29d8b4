// The headless driver against a frame path of the display link (one frame shown per tick at 60 fps): script
// events arrive after the frame they name, the run ends once at its frame limit, on terminate, on SIGTERM or
// when the loop is stopped, and two runs of one script deliver the same records at the same times.
#include "platform/host/drivers/headless_driver.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/runloop/display_link.h"

namespace host::drivers {
namespace {

struct Delivery {
  uint64_t afterFrames;  // frames shown when the batch arrived
  std::vector<PointerEvent> events;
};

class HeadlessRun {
 public:
  HeadlessRun(const char* scriptText, uint64_t frameLimit) : driver(loop) {
    std::string error;
    InputScript script;
    EXPECT_TRUE(script.parse(scriptText, &error)) << error;
    driver.setScript(std::move(script));
    driver.setFrameLimit(frameLimit);
    driver.setPointerHandler([this](const std::vector<PointerEvent>& events) {
      deliveries.push_back({driver.framesShown(), events});
    });
    driver.setEndOfRunHandler([this](EndReason reason) {
      ++ends;
      endReason = reason;
      framesAtEnd = driver.framesShown();
    });
    link.setPreferredFramesPerSecond(60);
    link.start();
  }

  EndReason run() { return driver.run(); }

  // One line per record, with its time in microseconds, for comparing runs.
  std::string transcript() const {
    std::string out;
    char line[160];
    for (const Delivery& d : deliveries) {
      for (const PointerEvent& e : d.events) {
        std::snprintf(line, sizeof line, "%llu %d %s %.3f %.3f %.0f %d\n",
                      static_cast<unsigned long long>(d.afterFrames), e.finger, pointerPhaseName(e.phase),
                      e.x, e.y, e.timestamp * 1e6, e.tapCount);
        out += line;
      }
    }
    return out;
  }

  RunLoop loop;
  HeadlessDriver driver;
  std::function<void(uint64_t)> beforeFrame;
  std::vector<Delivery> deliveries;
  uint64_t nextFrame = 0;
  DisplayLink link{loop, [this](DisplayLink&) {
                     if (beforeFrame) beforeFrame(nextFrame);
                     driver.frameShown(nextFrame++);
                   }};
  int ends = 0;
  EndReason endReason = EndReason::kRequested;
  uint64_t framesAtEnd = 0;
};

TEST(HeadlessDriverScript, EventsArriveAfterTheirFrameTogetherByPhaseAndTheRunEndsAtTheFrameLimit) {
  HeadlessRun run(
      "@0 down 1 10 10\n"
      "@2 move 1 12 10\n"
      "@2 down 2 30 30\n"
      "@4 up 1 12 10\n"
      "@4 up 2 30 30\n"
      "@9 down 3 0 0\n",
      6);
  EXPECT_EQ(run.run(), EndReason::kFrameLimit);
  EXPECT_EQ(run.ends, 1);
  EXPECT_EQ(run.endReason, EndReason::kFrameLimit);
  EXPECT_EQ(run.framesAtEnd, 6u);
  EXPECT_EQ(run.nextFrame, 6u);
  ASSERT_EQ(run.deliveries.size(), 4u);
  EXPECT_EQ(run.deliveries[0].afterFrames, 1u);
  ASSERT_EQ(run.deliveries[0].events.size(), 1u);
  EXPECT_EQ(run.deliveries[0].events[0].phase, PointerPhase::kBegan);
  // Frame 0 was shown at the first tick, 1/60 s into the virtual time line, and the event arrives at once.
  EXPECT_EQ(run.deliveries[0].events[0].timestamp, 16666666 / 1e9);
  EXPECT_EQ(run.deliveries[1].afterFrames, 3u);
  EXPECT_EQ(run.deliveries[1].events[0].phase, PointerPhase::kMoved);
  EXPECT_EQ(run.deliveries[2].afterFrames, 3u);
  EXPECT_EQ(run.deliveries[2].events[0].finger, 2);
  ASSERT_EQ(run.deliveries[3].events.size(), 2u);
  EXPECT_EQ(run.deliveries[3].afterFrames, 5u);
  EXPECT_EQ(run.deliveries[3].events[0].finger, 1);
  EXPECT_EQ(run.deliveries[3].events[1].finger, 2);
  EXPECT_EQ(run.deliveries[3].events[1].phase, PointerPhase::kEnded);
}

TEST(HeadlessDriverScript, TerminateEndsTheRunAfterItsFrameAndKeysAreKept) {
  HeadlessRun run(
      "@1 key down 4\n"
      "@1 key up 4\n"
      "@3 terminate\n"
      "@3 down 1 0 0\n",
      0);
  EXPECT_EQ(run.run(), EndReason::kTerminate);
  EXPECT_EQ(run.ends, 1);
  EXPECT_EQ(run.framesAtEnd, 4u);
  EXPECT_TRUE(run.deliveries.empty());
  ASSERT_EQ(run.driver.keys().size(), 2u);
  EXPECT_TRUE(run.driver.keys()[0].down);
  EXPECT_EQ(run.driver.keys()[0].code, 4);
  EXPECT_FALSE(run.driver.keys()[1].down);
  EXPECT_EQ(run.driver.keys()[1].timestamp, 33333333 / 1e9);
}

TEST(HeadlessDriverScript, TwoRunsOfOneScriptDeliverTheSameRecordsAtTheSameTimes) {
  const char* script =
      "# a double tap, then a drag with a second finger\n"
      "@1 down 1 5 5\n"
      "@2 up 1 5 5\n"
      "@4 down 1 6 6\n"
      "@5 up 1 6 6\n"
      "@7 down 1 100 100\n"
      "@7 down 2 200 200\n"
      "@8 move 1 90.5 90.5\n"
      "@8 move 2 210.5 210.5\n"
      "@9 cancel 1 90.5 90.5\n"
      "@9 cancel 2 210.5 210.5\n";
  // Each run has the clock to itself, as each process of a headless run does.
  std::string transcripts[2];
  for (std::string& transcript : transcripts) {
    HeadlessRun run(script, 12);
    run.run();
    transcript = run.transcript();
    // The second tap came 2/60 s after the first lift and 1.4 points from it.
    ASSERT_GE(run.deliveries.size(), 3u);
    EXPECT_EQ(run.deliveries[2].events[0].tapCount, 2);
  }
  ASSERT_FALSE(transcripts[0].empty());
  EXPECT_EQ(transcripts[0], transcripts[1]);
}

TEST(HeadlessDriverEnd, SigtermEndsTheRunOnceAndTheHandlersAreRestored) {
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  HeadlessRun run("@9 terminate\n", 0);
  run.beforeFrame = [](uint64_t frame) {
    if (frame == 2) ::raise(SIGTERM);
  };
  EXPECT_EQ(run.run(), EndReason::kSignal);
  EXPECT_EQ(run.ends, 1);
  EXPECT_EQ(run.endReason, EndReason::kSignal);
  EXPECT_LT(run.framesAtEnd, 9u);
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(HeadlessDriverEnd, ALoopStoppedFromOutsideStillEndsTheRunOnce) {
  HeadlessRun run("", 0);
  run.beforeFrame = [&](uint64_t frame) {
    if (frame == 3) run.loop.stop();
  };
  EXPECT_EQ(run.run(), EndReason::kRequested);
  EXPECT_EQ(run.ends, 1);
  // Frames shown after the end are ignored, and a second request does nothing.
  run.driver.frameShown(50);
  run.driver.endRun(EndReason::kQuit);
  EXPECT_EQ(run.driver.framesShown(), 4u);
  EXPECT_EQ(run.ends, 1);
}

TEST(HeadlessDriverClock, TheDriverRunsOnTheVirtualClockForItsLife) {
  ASSERT_FALSE(VirtualClock::enabled());
  {
    RunLoop loop;
    HeadlessDriver driver(loop);
    EXPECT_TRUE(VirtualClock::enabled());
    EXPECT_EQ(monotonicNanos(), 0);
  }
  EXPECT_FALSE(VirtualClock::enabled());
}

}  // namespace
}  // namespace host::drivers
