// The capture layer over the host's test-pattern devices: the modes a device's presets give, the low preset's
// frames cropped to the centre, one camera capturing at a time, the 180-degree turn of orientations 2 and 4,
// the frame rate kept within the device's range, and the bottom-up rows that copies read.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "media/video/camera/platform_camera.h"
#include "platform/host/capture/capture_device.h"
#include "platform/host/clock.h"
#include "platform/host/time_base.h"

namespace coreplayer {
namespace {

using host::TestPatternDevice;

class PlatformCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::initTimeBase();
    host::VirtualClock::advanceBy(host::kNanosPerSecond);
    host::CaptureDevices::clear();
  }
  void TearDown() override {
    PlatformCameraManager::setStageOrientation(1);
    manager.reset();
    host::CaptureDevices::clear();
  }
  std::shared_ptr<TestPatternDevice> install(TestPatternDevice::Description d = {}) {
    auto device = std::make_shared<TestPatternDevice>(d);
    host::CaptureDevices::install(device);
    return device;
  }
  PlatformCamera* camera(size_t i) { return manager->cameras().at(i); }
  // The pixel word at (x, y) of frame `sequence` of the low preset, as the device paints it.
  static uint32_t framePixel(uint64_t sequence, int32_t x, int32_t y) {
    host::CaptureFrame f;
    TestPatternDevice::paint(&f, sequence, 192, 144);
    uint32_t v;
    std::memcpy(&v, f.pixels.data() + size_t(y) * size_t(f.rowBytes) + size_t(x) * 4, 4);
    return v;
  }
  static uint32_t word(const std::vector<uint8_t>& buffer, int32_t width, int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, buffer.data() + (size_t(y) * size_t(width) + size_t(x)) * 4, 4);
    return v;
  }

  host::ScopedVirtualClock clock{0};
  std::unique_ptr<PlatformCameraManager> manager = std::make_unique<PlatformCameraManager>();
};

TEST_F(PlatformCameraTest, ModesComeFromThePresetsTheDeviceSupports) {
  TestPatternDevice::Description noHd;
  noHd.presets = host::kCapturePresetLow | host::kCapturePresetMedium | host::kCapturePreset640x480;
  install();
  install(noHd);
  manager->scan();
  ASSERT_EQ(manager->cameras().size(), 2u);
  EXPECT_EQ(manager->findByName("1"), camera(1)->core());
  EXPECT_EQ(manager->findByName("2"), nullptr);
  std::vector<std::pair<int32_t, int32_t>> all, partial;
  for (const CameraMode& m : camera(0)->core()->modes()) all.emplace_back(m.width, m.height);
  for (const CameraMode& m : camera(1)->core()->modes()) partial.emplace_back(m.width, m.height);
  EXPECT_EQ(all, (std::vector<std::pair<int32_t, int32_t>>{{194, 144}, {480, 360}, {640, 480}, {1280, 720}}));
  EXPECT_EQ(partial, (std::vector<std::pair<int32_t, int32_t>>{{194, 144}, {480, 360}, {640, 480}}));
  EXPECT_EQ(camera(0)->name(), "Test Pattern Camera");
  EXPECT_STREQ(camera(0)->position(), "back");
}

TEST_F(PlatformCameraTest, TheLowPresetsFramesAreCroppedToTheCentreAndTurnedByOrientation) {
  auto device = install();
  manager->scan();
  PlatformCamera& p = *camera(0);
  CoreCamera& c = *p.core();
  c.addUsers(1);
  ASSERT_TRUE(device->running());
  EXPECT_EQ(device->sessionPreset(), host::kCapturePresetLow);
  ASSERT_TRUE(device->deliverFrame());
  EXPECT_NE(c.lastFrameTime(), 0u) << "the frame was taken";
  ASSERT_EQ(c.width(), 160);
  ASSERT_EQ(c.height(), 120);
  std::vector<uint8_t> upright(160 * 120 * 4), turned(160 * 120 * 4);
  p.grabFrame(upright.data());
  EXPECT_EQ(c.bytesPerPixel(), 4u);
  // The back camera's buffer holds the bottom row first; the crop starts 16 pixels in and 12 rows down.
  for (auto [x, y] : {std::pair{0, 0}, {159, 0}, {0, 119}, {80, 60}, {159, 119}})
    EXPECT_EQ(word(upright, 160, x, y), framePixel(0, 16 + x, 12 + 119 - y)) << x << "," << y;

  PlatformCameraManager::setStageOrientation(2);
  p.grabFrame(turned.data());
  for (auto [x, y] : {std::pair{0, 0}, {159, 0}, {3, 117}, {80, 60}})
    EXPECT_EQ(word(turned, 160, x, y), word(upright, 160, 159 - x, 119 - y)) << x << "," << y;
  PlatformCameraManager::setStageOrientation(3);
  std::vector<uint8_t> again(upright.size());
  p.grabFrame(again.data());
  EXPECT_EQ(again, upright) << "orientation 3 turns nothing, as 1";
}

TEST_F(PlatformCameraTest, OneCameraCapturesAtATime) {
  auto first = install();
  auto second = install();
  manager->scan();
  camera(0)->core()->addUsers(1);
  ASSERT_TRUE(first->running());
  camera(1)->core()->addUsers(1);
  EXPECT_TRUE(second->running());
  EXPECT_FALSE(first->running());
  EXPECT_TRUE(camera(0)->suspended());
  camera(1)->core()->addUsers(-1);
  EXPECT_FALSE(second->running());
  EXPECT_TRUE(first->running()) << "the suspended camera resumes";
  EXPECT_FALSE(camera(0)->suspended());
}

TEST_F(PlatformCameraTest, TheFrameRateStaysWithinTheDevicesRange) {
  TestPatternDevice::Description slow;
  slow.minFrameRate = 2;
  slow.maxFrameRate = 24;
  auto device = install(slow);
  manager->scan();
  CoreCamera& c = *camera(0)->core();
  c.setMode(160, 120, true, 30);
  c.addUsers(1);
  EXPECT_EQ(device->sessionFrameRate(), 24);
  c.setMode(160, 120, true, 1);
  c.addUsers(0);
  EXPECT_EQ(device->sessionFrameRate(), 2);
}

TEST_F(PlatformCameraTest, CopiesReadTheBufferBottomUp) {
  install();
  manager->scan();
  PlatformCamera& p = *camera(0);
  CoreCamera& c = *p.core();
  c.setBytesPerPixel(4);
  std::vector<uint8_t> buffer(size_t(c.width()) * size_t(c.height()) * 4);
  for (int32_t row = 0; row < c.height(); ++row)
    for (int32_t x = 0; x < c.width(); ++x) {
      uint8_t* px = buffer.data() + (size_t(row) * size_t(c.width()) + size_t(x)) * 4;
      px[0] = uint8_t(row), px[1] = uint8_t(x), px[2] = 7, px[3] = 0;
    }
  uint32_t out[4] = {};
  ASSERT_TRUE(p.copyRectToPixels(buffer.data(), CameraRect{5, 7, 10, 12}, out));
  EXPECT_EQ(out[0], 0xFF070000u | 5u << 8 | 109u) << "row 10 reads buffer row height - 11";
  EXPECT_EQ(out[1], 0xFF070000u | 6u << 8 | 109u);
  EXPECT_EQ(out[2], 0xFF070000u | 5u << 8 | 108u) << "and upwards";
  uint32_t untouched = 0x12345678;
  EXPECT_TRUE(p.copyRectToPixels(buffer.data(), CameraRect{0, 4, 12, 12}, &untouched));
  EXPECT_EQ(untouched, 0x12345678u) << "an empty rectangle writes nothing";
}

}  // namespace
}  // namespace coreplayer
