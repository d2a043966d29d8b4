// The video texture's controller on the host media player, on the virtual clock: what it reports to the
// texture's stream and when, how its display link takes at most one picture a tick and then waits for the
// latch, seeking after the end, a file that cannot play, and a load that completes after the texture
// stopped it.
#include "media/video/ios/video_texture_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/runloop/display_link.h"
#include "platform/host/runloop/run_loop.h"
#include "tests/media/video/ios/host_player_test.h"

namespace {

using host_player_testing::Events;
using host_player_testing::kNanosPerMs;
using VexilVideo::CTVideoTextureController;

class RecordingTexture : public VexilVideo::VideoTextureReports {
 public:
  void sendNetStreamStatus(const char* code, const char* level) override {
    events.push_back(std::string(code) + " " + level);
  }
  void platformVideoSize(int32_t w, int32_t h) override {
    events.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
  }
  void renderStateNotice() override { events.push_back("renderState"); }
  void textureReadyNotice() override {
    events.push_back("textureReady");
    ++ready;
  }
  Events events;
  int ready = 0;
};

class VideoTextureController : public host_player_testing::HostPlayerTest {
 protected:
  static long indexOf(const Events& e, const std::string& s) {
    return std::find(e.begin(), e.end(), s) - e.begin();
  }
};

TEST_F(VideoTextureController, AMovieReportsItsSizeStartPicturesAndEnd) {
  for (const bool defer : {false, true}) {
    SCOPED_TRACE(defer);
    RecordingTexture texture;
    CTVideoTextureController controller(files_, defer);
    controller.setVideoTexture(&texture);
    controller.initAndPlayMovie(dir_->file("clip.mp4"));
    ASSERT_TRUE(runUntil([&] { return has(texture.events, "textureReady"); }));
    // The size at the first ready status, the start at once (no readiness poll), then the first picture.
    EXPECT_EQ(Events(texture.events.begin(), texture.events.begin() + 3),
              (Events{"size 160x120", "renderState", "NetStream.Play.Start status"}));
    EXPECT_EQ(controller.getWidth(), 160);
    EXPECT_EQ(controller.getHeight(), 120);
    // Keep latching, as a texture drawn every frame does, until the end.
    ASSERT_TRUE(runUntil([&] {
      if (has(texture.events, "NetStream.Play.Stop status")) return true;
      if (controller.getPixelBufferRef()) controller.resumeDisplayLink();
      return false;
    }));
    const long full = indexOf(texture.events, "NetStream.Buffer.Full status");
    ASSERT_LT(full, long(texture.events.size()));
    EXPECT_GT(full, indexOf(texture.events, "NetStream.Play.Start status"));
    EXPECT_EQ(std::count(texture.events.begin(), texture.events.end(), "NetStream.Buffer.Full status"), 1);
    // Deferred it comes as playback is likely to keep up, before the second picture; else once the whole
    // input was read.
    if (defer)
      EXPECT_LT(full, indexOf(texture.events, "textureReady") + 2);
    else
      EXPECT_GT(full, indexOf(texture.events, "textureReady") + 2);
    EXPECT_EQ(texture.events.back(), "NetStream.Play.Stop status");
    // A picture for each of the movie's 25 frames, none twice.
    EXPECT_GE(texture.ready, 20);
    EXPECT_LE(texture.ready, 25);
    EXPECT_EQ(controller.playState(), 0);
    EXPECT_NEAR(controller.getVideoDuration(), 1.0, 0.05);
    EXPECT_FALSE(controller.player()->currentItem()->videoEnabled());
    EXPECT_TRUE(controller.displayLink()->paused());
  }
}

TEST_F(VideoTextureController, EachTickTakesAtMostOnePictureAndTheLinkWaitsForTheLatch) {
  RecordingTexture texture;
  CTVideoTextureController controller(files_, false);
  controller.setVideoTexture(&texture);
  controller.initAndPlayMovie(dir_->file("clip.mp4"));
  ASSERT_TRUE(runUntil([&] { return texture.ready == 1; }));
  EXPECT_TRUE(controller.isTexValid());
  ASSERT_NE(controller.displayLink(), nullptr);
  EXPECT_TRUE(controller.displayLink()->paused());
  const host::av::PixelBuffer* picture = controller.getPixelBufferRef();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 160);
  EXPECT_EQ(picture->height, 120);
  EXPECT_GE(picture->bytesPerRow, 160 * 4);
  // Unlatched, the link stays paused: no further picture however long the movie plays.
  host::RunLoop::current().runFor(200 * kNanosPerMs);
  EXPECT_EQ(texture.ready, 1);
  // Latched, the link runs again. At 60 ticks a second over 25 pictures a second, some ticks find no new
  // picture: the texture is not valid then, until the next one comes.
  bool sawInvalid = false;
  for (int tick = 0; tick < 30; ++tick) {
    const int before = texture.ready;
    controller.resumeDisplayLink();
    const uint64_t ticks = controller.displayLink()->ticks();
    ASSERT_TRUE(runUntil([&] { return controller.displayLink()->ticks() > ticks; }));
    EXPECT_LE(texture.ready, before + 1);
    if (texture.ready == before) {
      EXPECT_FALSE(controller.isTexValid());
      EXPECT_FALSE(controller.displayLink()->paused());
      sawInvalid = true;
    } else {
      EXPECT_TRUE(controller.isTexValid());
      EXPECT_TRUE(controller.displayLink()->paused());
    }
  }
  EXPECT_TRUE(sawInvalid);
}

TEST_F(VideoTextureController, SeeksAfterTheEndPlayAgainAndRefuseTheDuration) {
  RecordingTexture texture;
  CTVideoTextureController controller(files_, false);
  controller.setVideoTexture(&texture);
  // Without a player no seek is taken.
  EXPECT_FALSE(controller.seek(0));
  EXPECT_EQ(texture.events, Events{"NetStream.Seek.InvalidTime error"});
  controller.initAndPlayMovie(dir_->file("clip.mp4"));
  ASSERT_TRUE(runUntil([&] { return has(texture.events, "NetStream.Play.Stop status"); }));
  const struct {
    double seconds;
    bool done;
    const char* event;
  } seeks[] = {{controller.getVideoDuration(), false, "NetStream.Seek.InvalidTime error"},
               {0, true, "NetStream.Seek.Notify status"}};
  for (const auto& s : seeks) {
    SCOPED_TRACE(s.seconds);
    texture.events.clear();
    EXPECT_EQ(controller.seek(s.seconds), s.done);
    EXPECT_EQ(texture.events, Events{s.event});
  }
  EXPECT_TRUE(controller.player()->currentItem()->videoEnabled());
  EXPECT_EQ(controller.player()->rate(), 1);
  EXPECT_FALSE(controller.displayLink()->paused());
  const int before = texture.ready;
  ASSERT_TRUE(runUntil([&] { return texture.ready > before; }));
}

TEST_F(VideoTextureController, AFailedItemOrABadUrlReportsPlayFailedAndStops) {
  RecordingTexture texture;
  CTVideoTextureController controller(files_, false);
  controller.setVideoTexture(&texture);
  controller.initAndPlayMovie(dir_->file("text.mp4"));
  ASSERT_TRUE(runUntil([&] { return has(texture.events, "NetStream.Play.Failed error"); }));
  EXPECT_EQ(texture.events, Events{"NetStream.Play.Failed error"});
  EXPECT_EQ(controller.playState(), 0);
  EXPECT_EQ(controller.displayLink(), nullptr);
  texture.events.clear();
  controller.urlError();
  EXPECT_EQ(texture.events, Events{"NetStream.Play.Failed error"});
}

TEST_F(VideoTextureController, ALoadThatCompletesAfterTheStopCreatesNothing) {
  RecordingTexture texture;
  CTVideoTextureController controller(files_, false);
  controller.setVideoTexture(&texture);
  controller.initAndPlayMovie(dir_->file("clip.mp4"));
  controller.setStartInitialization(false);
  controller.stop();
  host::RunLoop::current().runFor(500 * kNanosPerMs);
  EXPECT_EQ(controller.player(), nullptr);
  EXPECT_EQ(controller.displayLink(), nullptr);
  EXPECT_TRUE(texture.events.empty());
  EXPECT_EQ(controller.getTime(), 0);
  EXPECT_EQ(controller.getBytesTotal(), 0);
}

}  // namespace
