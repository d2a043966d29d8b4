// The camera core: what a mode request becomes before it reaches the platform, how a mode is chosen among
// equal scores, the clamps of the settings, the capture a mode change stops, and the capture side's frame
// acceptance (no rate, a held back buffer).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media/video/camera/core_camera.h"
#include "media/video/camera/platform_camera.h"
#include "platform/host/clock.h"
#include "platform/host/time_base.h"

namespace coreplayer {
namespace {

// A platform without a device that records the requests and the capture calls, and keeps the modes a test
// gives it.
class RecordingPlatform final : public PlatformCamera {
 public:
  explicit RecordingPlatform(PlatformCameraManager* manager)
      : PlatformCamera(manager, std::make_unique<CoreCamera>("0"), nullptr) {}
  void setMode(const CameraMode& request) override {
    requests.push_back(request);
    if (core()->modes().empty()) core()->modes() = modes;
  }
  void startCapture() override { starts++; }
  void stopCapture() override { stops++; }

  std::vector<CameraMode> modes;
  std::vector<CameraMode> requests;
  int starts = 0, stops = 0;
};

CameraMode mode(int32_t w, int32_t h, int32_t fps) {
  CameraMode m;
  m.width = w, m.height = h, m.fps = fps;
  return m;
}

class CoreCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The millisecond counter starts on the virtual time line; frame times of 0 mean "none".
    host::initTimeBase();
    host::VirtualClock::advanceBy(host::kNanosPerSecond);
    platform = std::make_unique<RecordingPlatform>(&manager);
    platform->modes = {mode(194, 144, 15), mode(480, 360, 15), mode(640, 480, 15)};
    camera()->attachPlatform(platform.get());
  }
  CoreCamera* camera() { return platform->core(); }

  host::ScopedVirtualClock clock{int64_t(5) * host::kNanosPerSecond};
  PlatformCameraManager manager;
  std::unique_ptr<RecordingPlatform> platform;
};

TEST_F(CoreCameraTest, DefaultsPickTheLowPresetAndDeliver160x120) {
  EXPECT_EQ(camera()->selectedMode().width, 194);
  EXPECT_EQ(camera()->width(), 160);
  EXPECT_EQ(camera()->height(), 120);
  EXPECT_EQ(camera()->fps(), 15);
  EXPECT_EQ(camera()->bandwidth(), 16384u);
  EXPECT_EQ(camera()->quality(), 0u);
  EXPECT_EQ(camera()->motionLevel(), 50);
  EXPECT_EQ(camera()->motionTimeout(), 2000);
  EXPECT_EQ(camera()->keyFrameInterval(), 15u);
  EXPECT_EQ(camera()->codecId(), 2);
}

TEST_F(CoreCameraTest, ARequestIsClampedBeforeItReachesThePlatform) {
  struct Case {
    int32_t width, height;
    double fps;
    int32_t wantWidth, wantHeight, wantFps;
  } cases[] = {
      {0, 0, 15, 1, 1, 15},              // nothing smaller than one pixel
      {3840, 2160, 15, 1920, 1080, 15},  // the longer side at most 1920, the aspect kept
      {1000, 4000, 15, 480, 1920, 15},
      {160, 120, 100, 160, 120, 60},  // at most 60 frames a second
      {160, 120, -5, 160, 120, 0},
      {160, 120, 14.5, 160, 120, 15},  // rounded half up
  };
  for (const Case& c : cases) {
    platform->requests.clear();
    camera()->setMode(c.width, c.height, true, c.fps);
    ASSERT_EQ(platform->requests.size(), 1u);
    EXPECT_EQ(platform->requests[0].width, c.wantWidth) << c.width << "x" << c.height;
    EXPECT_EQ(platform->requests[0].height, c.wantHeight) << c.width << "x" << c.height;
    EXPECT_EQ(platform->requests[0].fps, c.wantFps) << c.fps;
  }
  camera()->setMode(160, 120, true, 100);
  EXPECT_EQ(camera()->fps(), 15) << "the winner's rate when the request is above it";
  camera()->setMode(160, 120, true, 7.5);
  EXPECT_EQ(camera()->fps(), 7.5) << "the clamped request, not rounded, when below";
}

TEST_F(CoreCameraTest, EqualScoresGoToTheSmallerAreaThenTheEarlierMode) {
  // Against a 10 x 10 request, 8 x 8 (64 %) and 12 x 12 (144 %) both score 69 by area.
  RecordingPlatform other(&manager);
  other.modes = {mode(12, 12, 30), mode(8, 8, 30)};
  other.core()->attachPlatform(&other);
  other.core()->setMode(10, 10, true, 15);
  EXPECT_EQ(other.core()->selectedMode().width, 8);
  EXPECT_EQ(other.core()->width(), 8);

  // Equal areas: the earlier mode stays.
  RecordingPlatform twins(&manager);
  twins.modes = {mode(12, 12, 30), mode(12, 12, 40)};
  twins.core()->attachPlatform(&twins);
  twins.core()->setMode(10, 10, true, 15);
  EXPECT_EQ(twins.core()->selectedMode().fps, 30);
  EXPECT_EQ(twins.core()->width(), 10) << "cropped wider than asked: the request's size";
}

TEST_F(CoreCameraTest, SettingsAreClamped) {
  CoreCamera& c = *camera();
  c.setQuality(0, 0);
  EXPECT_EQ(c.bandwidth(), 16384u) << "both 0 changes nothing";
  c.setQuality(-5, 150);
  EXPECT_EQ(c.bandwidth(), 0u);
  EXPECT_EQ(c.quality(), 100u);

  struct Motion {
    int32_t level, timeout, wantLevel, wantTimeout;
  } motions[] = {{150, -1, 100, 2000}, {-3, -7, 0, 0}, {40, 2147483647, 40, 0}, {60, 500, 60, 500}};
  for (const Motion& m : motions) {
    c.setMotionLevel(m.level, m.timeout);
    EXPECT_EQ(c.motionLevel(), m.wantLevel) << m.level;
    EXPECT_EQ(c.motionTimeout(), m.wantTimeout) << m.timeout;
  }
  for (auto [n, want] : {std::pair{0, 1u}, {1, 1u}, {2, 2u}, {300, 300u}, {1000, 300u}}) {
    c.setKeyFrameInterval(n);
    EXPECT_EQ(c.keyFrameInterval(), want) << n;
  }
}

TEST_F(CoreCameraTest, AnyModeChangeStopsARunningCapture) {
  CoreCamera& c = *camera();
  c.addUsers(1);
  ASSERT_TRUE(c.capturing());
  EXPECT_EQ(platform->starts, 1);
  ASSERT_NE(c.buffer(0), nullptr);
  EXPECT_EQ(c.buffer(0)[0], 0) << "buffers start zero-filled";
  const uint64_t generation = c.modeGeneration();
  const int stops = platform->stops;
  c.setMode(160, 120, true, 15);  // the same mode still stops it
  EXPECT_FALSE(c.capturing());
  EXPECT_GT(platform->stops, stops);
  EXPECT_EQ(c.buffer(0), nullptr);
  EXPECT_EQ(c.modeGeneration(), generation + 1);
  c.addUsers(0);  // an instance's next step restarts it
  EXPECT_TRUE(c.capturing());
  c.addUsers(-1);
  EXPECT_FALSE(c.capturing());
}

TEST_F(CoreCameraTest, FramesAreTakenAtTheRateAndNeverIntoAHeldBackBuffer) {
  CoreCamera& c = *camera();
  c.addUsers(1);
  c.onPlatformFrame(false);
  const uint64_t first = c.lastFrameTime();
  EXPECT_NE(first, 0u) << "the first frame is taken";
  host::VirtualClock::advanceBy(10 * host::kNanosPerMilli);
  c.onPlatformFrame(false);
  EXPECT_EQ(c.lastFrameTime(), first) << "10 ms after the last one is too soon at 15 fps";
  host::VirtualClock::advanceBy(60 * host::kNanosPerMilli);
  {
    // An instance step holds the back buffer: the frame is neither taken nor counted.
    CameraBufferLock reader(&c, false, 1 - c.front());
    ASSERT_TRUE(reader.acquired());
    c.onPlatformFrame(false);
    EXPECT_EQ(c.lastFrameTime(), first);
    CameraBufferLock writer(&c, true, 1 - c.front());
    EXPECT_FALSE(writer.acquired()) << "no writer while a reader holds it";
  }
  c.onPlatformFrame(false);
  EXPECT_EQ(c.lastFrameTime(), first + 70);

  // At 0 frames a second nothing is taken.
  c.setMode(160, 120, true, 0);
  c.addUsers(0);
  host::VirtualClock::advanceBy(1000 * host::kNanosPerMilli);
  c.onPlatformFrame(false);
  EXPECT_EQ(c.lastFrameTime(), 0u);
}

TEST(FrameRateTrackerTest, KeepsAboutASecondAndCountsValuedEntries) {
  FrameRateTracker t;
  uint64_t now = 1000;
  for (int i = 0; i < 40; ++i, now += 100) t.record(now, 500, 10);
  EXPECT_EQ(t.size(), 10u) << "ten entries at 10 fps";
  EXPECT_DOUBLE_EQ(t.rates().framesPerSecond, 10);
  EXPECT_DOUBLE_EQ(t.rates().valuesPerSecond, 5000);
  t.record(now, 0, 10);  // a dropped frame counts time but no frame
  EXPECT_LT(t.rates().framesPerSecond, 10);
}

}  // namespace
}  // namespace coreplayer
