// The platform glue's small objects: the video decoder's frame queries and key-frame test, the web view
// base, and the one-function player timer with the deferral through the real player's timers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/video/video_decoder.h"
#include "platform/host/clock.h"
#include "platform/ios/app/swf_player.h"
#include "platform/ios/glue/platform_web_view.h"
#include "platform/ios/glue/player_callback_timer.h"
#include "platform/ios/player/ct_player.h"

namespace ios {
namespace {

using coreplayer::SRECT;
using coreplayer::VideoDecoder;
using coreplayer::VideoPicture;

TEST(VideoDecoderQueries, KeyFramesByCodec) {
  struct Case {
    const char* what;
    int32_t codec;
    std::vector<uint8_t> bytes;
    bool key;
  } cases[] = {
      {"codec 4: top bit clear", 4, {0x7F}, true},
      {"codec 4: top bit set", 4, {0x80}, false},
      {"codec 4: empty", 4, {}, false},
      {"codec 2: 4 bytes", 2, {0, 0, 0, 0}, false},
      {"codec 2: size kind 0, header at 3", 2, {0xFF, 0xFF, 0xFF, 0x00, 0x1F}, true},
      {"codec 2: size kind 0, a picture type bit at 4", 2, {0xFF, 0xFF, 0xFF, 0x00, 0x20}, false},
      {"codec 2: size kind 1 needs 7 bytes", 2, {0, 0, 0, 0x20, 0, 0}, false},
      {"codec 2: size kind 1, header at 5", 2, {0, 0, 0, 0x20, 0xFF, 0x00, 0x1F}, true},
      {"codec 2: size kind 1, byte 5 set", 2, {0, 0, 0, 0x20, 0, 0x01, 0}, false},
      {"codec 2: other kinds, header at 1", 2, {0, 0x00, 0x1F, 0xE0, 0xFF}, true},
      {"codec 2: other kinds, byte 2's top bits", 2, {0, 0x00, 0xE0, 0x40, 0}, false},
      {"codec 3: every frame", 3, {0xFF}, true},
      {"codec 7: also empty ones", 7, {}, true},
  };
  for (const Case& c : cases) {
    VideoDecoder decoder(c.codec);
    EXPECT_EQ(decoder.isKeyFrame(c.bytes.data(), c.bytes.size()), c.key) << c.what;
  }
}

TEST(VideoDecoderQueries, SizesAndTheDisplayablePicture) {
  VideoDecoder decoder(4);
  EXPECT_EQ(decoder.frameWidth(), 0);
  EXPECT_EQ(decoder.frameHeight(), 0);
  EXPECT_EQ(decoder.displayablePicture(), nullptr);
  VideoPicture picture;
  picture.width = 320;
  picture.height = 240;
  decoder.currentPicture = &picture;
  EXPECT_EQ(decoder.frameWidth(), 320);
  EXPECT_EQ(decoder.frameHeight(), 240);
  EXPECT_EQ(decoder.displayablePicture(), nullptr) << "the luminance plane is not filled";
  const uint8_t luminance[4] = {};
  picture.y = luminance;
  EXPECT_EQ(decoder.displayablePicture(), &picture);
}

class FixedClient : public coreplayer::CoreWebViewClient {
 public:
  coreplayer::View* view() override { return stageView; }
  coreplayer::View* stageView = nullptr;
};

// A platform web view whose frame follows the view port while it has a view.
class FramedWebView : public coreplayer::PlatformWebView {
 public:
  using PlatformWebView::PlatformWebView;
  void release() override { released++; }
  void viewPortChanged() override {
    changes++;
    if (!view()) return;
    frameUpdates++;
  }
  int32_t released = 0, changes = 0, frameUpdates = 0;
};

TEST(PlatformWebViewBase, TheViewPortSetterAlwaysReportsAndANullViewLeavesTheFrame) {
  FixedClient client;
  FramedWebView web(nullptr, &client);
  EXPECT_EQ(web.client(), &client);
  EXPECT_EQ(web.view(), nullptr);
  EXPECT_EQ(web.viewPort(), (SRECT{0, 0, 0, 0})) << "empty until set";
  const SRECT r{10, 110, 20, 220};
  web.setViewPort(r);
  web.setViewPort(r);
  EXPECT_EQ(web.viewPort(), r);
  EXPECT_EQ(web.changes, 2) << "the same rectangle again still reports";
  EXPECT_EQ(web.frameUpdates, 0) << "no view: no frame update";
  client.stageView = reinterpret_cast<coreplayer::View*>(&client);  // compared only
  web.setViewPort(r);
  EXPECT_EQ(web.frameUpdates, 1);
  web.close();
  EXPECT_EQ(web.released, 1) << "the base's close releases";
  FramedWebView bare(nullptr, nullptr);
  EXPECT_EQ(bare.view(), nullptr);
}

class CallbackTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    SWFPlayer* host = SWFPlayer::instance(false);
    ASSERT_NE(host, nullptr);
    player = host->player();
    timers = dynamic_cast<coreplayer::IntervalMgr*>(player->intervals.get());
    ASSERT_NE(timers, nullptr);
  }
  void TearDown() override { SWFPlayer::destroyInstance(); }
  static void count(uintptr_t argument) { ++*reinterpret_cast<int32_t*>(argument); }
  // The next timer pass, a display tick or more later.
  void nextPass() {
    host::VirtualClock::advanceBy(50 * host::kNanosPerMilli);
    timers->fireDueTimers();
  }
  host::ScopedVirtualClock clock{0, 1.0e12};
  CTPlayer* player = nullptr;
  coreplayer::IntervalMgr* timers = nullptr;
};

TEST_F(CallbackTimers, ANullFunctionFiresWithoutEffect) {
  coreplayer::PlayerCallbackTimer timer(player, nullptr, nullptr, 42);
  EXPECT_FALSE(timer.repeating);
  EXPECT_EQ(timer.period, 0);
  timer.fire();
  EXPECT_TRUE(timer.dead) << "one shot";
}

TEST_F(CallbackTimers, ADeferredCallRunsOnceOnTheNextPassAndASecondRequestMakesNoSecondTimer) {
  int32_t calls = 0, timerId = 0;
  const auto argument = reinterpret_cast<uintptr_t>(&calls);
  ASSERT_TRUE(coreplayer::deferCallback(player, nullptr, &CallbackTimers::count, argument, &timerId));
  const int32_t first = timerId;
  EXPECT_NE(first, 0);
  ASSERT_TRUE(coreplayer::deferCallback(player, nullptr, &CallbackTimers::count, argument, &timerId));
  EXPECT_EQ(timerId, first) << "the object already holds its timer";
  EXPECT_EQ(calls, 0) << "nothing runs inside the asking call";
  nextPass();
  EXPECT_EQ(calls, 1);
  nextPass();
  EXPECT_EQ(calls, 1) << "fired once";
  EXPECT_EQ(timers->findTimer(first), nullptr) << "spent and removed";
}

}  // namespace
}  // namespace ios
