// The camera encoder: key frames at the interval after every rebuild (a size change makes one), the size
// target the bandwidth gives at quality 0, frames dropped while the measured rate is above the bandwidth,
// and nothing for a frame without pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "media/video/camera/camera_encoder.h"
#include "media/video/camera/core_camera.h"
#include "net/rtmp/rtmp_message.h"
#include "platform/host/capture/capture_device.h"
#include "platform/host/clock.h"
#include "platform/host/time_base.h"

namespace coreplayer {
namespace {

class CameraEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::initTimeBase();
    host::VirtualClock::advanceBy(host::kNanosPerSecond);
    settings.keyFrameInterval = 15;
    settings.bandwidth = 16384;
    settings.quality = 0;
  }
  // Frame `n` of the test pattern at w x h as the encoder takes it.
  CameraEncodeFrame frame(uint64_t n, int32_t w = 160, int32_t h = 120) {
    host::CaptureFrame f;
    host::TestPatternDevice::paint(&f, n, w, h);
    pixels = f.pixels;
    CameraEncodeFrame e;
    e.settings = &settings;
    e.width = w, e.height = h;
    e.frameRate = 15;
    e.pixels = pixels.data();
    e.pixelFormat = 4;
    return e;
  }
  // The first body byte of each message; 0 for no message.
  std::vector<int> heads(SorensonCameraEncoder& encoder, uint64_t first, int count, int32_t w = 160) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
      int32_t stillness = -1;
      auto m = encoder.encode(frame(first + uint64_t(i), w), 0, &stillness);
      out.push_back(m ? m->payload()[0] : 0);
      if (m) {
        EXPECT_EQ(m->type(), 9);
        EXPECT_GE(stillness, 0);
        EXPECT_LE(stillness, 100);
      }
      host::VirtualClock::advanceBy(66 * host::kNanosPerMilli);
    }
    return out;
  }

  host::ScopedVirtualClock clock{0};
  CameraSettings settings;
  std::vector<uint8_t> pixels;
};

TEST_F(CameraEncoderTest, KeyFramesComeAtTheIntervalAndAfterASizeChange) {
  SorensonCameraEncoder encoder;
  const std::vector<int> h = heads(encoder, 0, 32);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(h[size_t(i)] == 0x12, i % 15 == 0) << "frame " << i + 1;
  EXPECT_EQ(h[1] & 0x0F, 2) << "codec 2 in the low bits";
  EXPECT_NE(h[1], 0x12);
  EXPECT_EQ(encoder.bytesPerFrame(), 1092) << "16384 bytes a second at 15 fps";
  EXPECT_EQ(encoder.qualityUsed(), 0);
  // A new size rebuilds the encoder and starts again with a key frame.
  const std::vector<int> resized = heads(encoder, 32, 2, 176);
  EXPECT_EQ(resized[0], 0x12);
  EXPECT_NE(resized[1], 0x12);
}

TEST_F(CameraEncoderTest, FramesAboveTheBandwidthAreDroppedAndThenAKeyFrameIsSent) {
  settings.bandwidth = 200;
  settings.quality = 80;
  SorensonCameraEncoder encoder;
  std::vector<int> h;
  while (h.size() < 10 && (h.empty() || h.back() != 0)) {
    const std::vector<int> one = heads(encoder, h.size(), 1);
    h.push_back(one[0]);
  }
  EXPECT_EQ(encoder.bytesPerFrame(), 0) << "the quality decides";
  EXPECT_EQ(encoder.qualityUsed(), 80);
  ASSERT_EQ(h.back(), 0) << "a few pictures are far above 200 bytes a second";
  EXPECT_EQ(h[0], 0x12);
  EXPECT_GE(h.size(), 3u) << "the rate needs two pictures to be measured";
  // Once the rate is below the bandwidth again, the next message sent is a key frame.
  settings.bandwidth = 100000000;
  const std::vector<int> after = heads(encoder, h.size(), 2);
  EXPECT_EQ(after[0], 0x12);
  EXPECT_NE(after[1], 0x12);
}

TEST_F(CameraEncoderTest, AFrameWithoutPixelsGivesNoMessage) {
  SorensonCameraEncoder encoder;
  CameraEncodeFrame empty = frame(0);
  empty.pixels = nullptr;
  int32_t stillness = 7;
  EXPECT_EQ(encoder.encode(empty, 0, &stillness), nullptr);
  EXPECT_EQ(stillness, 7);
}

}  // namespace
}  // namespace coreplayer
