// The stage video's controller on the host media player, on the virtual clock: what it tells its stage
// video view, and when, for a movie, a sound-only file, a file that cannot play, and with the compatibility
// switch that defers "NetStream.Buffer.Full" off and on.
#include "media/video/ios/video_view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/runloop/run_loop.h"
#include "tests/media/video/ios/host_player_test.h"

namespace {

using host_player_testing::Events;
using host_player_testing::kNanosPerMs;
using VexilVideo::CTVideoViewController;

// Records every call, and the clock at the size, the start and "NetStream.Buffer.Full". It outlives the
// controller it reports for.
class RecordingView : public VexilVideo::StageVideoViewReports {
 public:
  bool setVideoSize(int32_t w, int32_t h) override {
    events.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    return true;
  }
  void raiseViewStatus(const char* code, const char* level) override {
    events.push_back(std::string(code) + " " + level);
    if (events.back() == "NetStream.Buffer.Full status") fullAt = host::monotonicNanos();
  }
  void onPlaybackStarted() override {
    events.push_back("started");
    startedAt = host::monotonicNanos();
  }
  void onVideoSize() override {
    events.push_back("videoSize");
    sizedAt = host::monotonicNanos();
  }
  void onRenderState(bool accelerated) override {
    events.push_back(accelerated ? "accelerated" : "unavailable");
  }
  void onPlaybackEnded() override { events.push_back("ended"); }

  Events events;
  int64_t sizedAt = -1;
  int64_t startedAt = -1;
  int64_t fullAt = -1;
};

using VideoViewController = host_player_testing::HostPlayerTest;

TEST_F(VideoViewController, LiveStreamsAreTheM3u8UrlsInAnyCase) {
  const struct {
    const char* url;
    bool live;
  } cases[] = {
      {"http://127.0.0.1/a/live.m3u8", true},
      {"http://127.0.0.1/a/LIVE.M3U8?x=1", true},
      {"/a/b.M3u8", true},
      {"http://127.0.0.1/a/live.mp4", false},
      {"http://127.0.0.1/a.m3u8/b", false},
      {"http://127.0.0.1/m3u8", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CTVideoViewController::isLiveStreamUrl(c.url), c.live) << c.url;
}

TEST_F(VideoViewController, AMoviePlaysToItsEndAndTheSwitchMovesBufferFull) {
  for (const bool defer : {false, true}) {
    SCOPED_TRACE(defer);
    RecordingView view;
    CTVideoViewController controller(files_, defer);
    controller.setStageView(&view);
    controller.initAndPlayMovie(dir_->file("clip.mp4"));
    ASSERT_TRUE(runUntil([&] { return has(view.events, "ended"); }));
    // Stopped first, then the first item's size (none before it), then its own size at the first ready
    // status; playback starts once the layer shows a picture, through the poll.
    const Events head = {"size 0x0", "size 0x0", "size 160x120", "videoSize"};
    ASSERT_GE(view.events.size(), head.size());
    EXPECT_EQ(Events(view.events.begin(), view.events.begin() + 4), head);
    // The poll's first fire finds the first picture decoded.
    EXPECT_EQ(view.startedAt - view.sizedAt, CTVideoViewController::kPollNanos);
    const auto at = [&](const std::string& s) {
      return std::find(view.events.begin(), view.events.end(), s);
    };
    ASSERT_NE(at("NetStream.Buffer.Full status"), view.events.end());
    // Deferred, it comes at the first tick of playback, when playback is likely to keep up; else once the
    // buffer is full (the whole input read, near the end of this short movie).
    EXPECT_GT(at("NetStream.Buffer.Full status"), at("started"));
    if (defer)
      EXPECT_LE(view.fullAt - view.startedAt, 10 * kNanosPerMs);
    else
      EXPECT_GE(view.fullAt - view.startedAt, 500 * kNanosPerMs);
    EXPECT_EQ(std::count(view.events.begin(), view.events.end(), "NetStream.Buffer.Full status"), 1);
    EXPECT_EQ(view.events.back(), "ended");
    EXPECT_EQ(controller.playState(), 0);
    EXPECT_NEAR(controller.duration(), 1.0, 0.05);
    EXPECT_GT(controller.getBytesTotal(), 0);
    EXPECT_FLOAT_EQ(controller.getTime(), float(controller.duration()));
    // After the end a seek within the item plays it again; one to the duration itself is refused.
    EXPECT_FALSE(controller.seek(controller.duration()));
    EXPECT_FALSE(controller.seek(controller.duration() + 1));
    EXPECT_TRUE(controller.seek(0.5));
    EXPECT_EQ(controller.player()->rate(), 1);
  }
}

TEST_F(VideoViewController, ASoundOnlyItemStartsAtItsFirstReadyStatusWithoutThePoll) {
  RecordingView view;
  CTVideoViewController controller(files_, false);
  controller.setStageView(&view);
  controller.initAndPlayMovie(dir_->file("tone.m4a"));
  ASSERT_TRUE(runUntil([&] { return has(view.events, "started"); }));
  EXPECT_EQ(Events(view.events.begin(), view.events.begin() + 5),
            (Events{"size 0x0", "size 0x0", "size 0x0", "videoSize", "started"}));
  EXPECT_EQ(view.startedAt, view.sizedAt);
  ASSERT_TRUE(runUntil([&] { return has(view.events, "ended"); }));
}

TEST_F(VideoViewController, AnItemThatFailsSwitchesToUnavailableReportsAndStops) {
  for (const char* name : {"missing.mp4", "text.mp4"}) {
    SCOPED_TRACE(name);
    RecordingView view;
    CTVideoViewController controller(files_, false);
    controller.setStageView(&view);
    controller.initAndPlayMovie(dir_->file(name));
    ASSERT_TRUE(runUntil([&] { return has(view.events, "NetStream.Play.Failed error"); }));
    host::RunLoop::current().runFor(100 * kNanosPerMs);
    EXPECT_EQ(Events(view.events.end() - 3, view.events.end()),
              (Events{"unavailable", "NetStream.Play.Failed error", "size 0x0"}));
    EXPECT_FALSE(has(view.events, "started"));
    EXPECT_EQ(controller.playState(), 0);
  }
}

TEST_F(VideoViewController, WithoutAPlayerNothingSeeksOrCounts) {
  CTVideoViewController controller(files_, false);
  EXPECT_FALSE(controller.seek(0));
  EXPECT_EQ(controller.getTime(), 0);
  EXPECT_EQ(controller.getBytesTotal(), 0);
  controller.pause(true);
  EXPECT_EQ(controller.playState(), 0);
  // A controller gone while its asset loads leaves nothing behind.
  {
    CTVideoViewController gone(files_, false);
    gone.initAndPlayMovie(dir_->file("clip.mp4"));
  }
  host::RunLoop::current().runFor(100 * kNanosPerMs);
  EXPECT_FALSE(host::VirtualClock::timeHeld());
}

}  // namespace
