// The motion and location event sources over the test feeds: axes and attitude turned to the stage, the
// interval the feed runs at, the life of the accelerometer source, mute rules, and the authorisation
// changes that reach the listeners of the location source.
#include "platform/services/sensors/sensor_sources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/host/settings/user_defaults.h"

namespace coreplayer {
namespace {

// A sensor object as a source sees it: its interval, and what the source told it.
struct RecordingListener : SensorListener {
  explicit RecordingListener(double interval = 100) : SensorListener(interval) {}
  void mutedChanged(bool muted) override { heard.push_back(muted ? "Muted" : "Unmuted"); }
  bool permissionRequestPending() const override { return pending; }
  void permissionChanged(const char* status) override {
    heard.push_back(status);
    pending = false;
  }
  bool pending = false;
  std::vector<std::string> heard;
};

class SensorSources : public ::testing::Test {
 protected:
  void SetUp() override {
    host::setMotionFeed(&motion);
    host::setLocationFeed(&location);
  }
  void TearDown() override {
    factory.reset();
    host::setMotionFeed(nullptr);
    host::setLocationFeed(nullptr);
  }
  void makeFactory(SensorConfiguration config = {}) {
    if (!config.stageOrientation) config.stageOrientation = [this] { return orientation; };
    factory = std::make_unique<SensorSourceFactory>(std::move(config));
  }

  host::TestMotionFeed motion;
  host::TestLocationFeed location;
  std::string orientation = "default";
  std::unique_ptr<SensorSourceFactory> factory;
};

TEST_F(SensorSources, AccelerationIsNegatedAndTurnedToTheStage) {
  makeFactory();
  const struct {
    const char* orientation;
    double x, y;
  } cases[] = {{"default", 0, 1}, {"upsideDown", 0, -1}, {"rotatedRight", -1, 0}, {"rotatedLeft", 1, 0}};
  for (const auto& c : cases) {
    orientation = c.orientation;
    RecordingListener listener;
    CTAccelerometerEventSource* source = factory->accelerometer();
    source->addListener(&listener, "update");
    motion.deliver(host::AccelerationSample{2.5, 0, -1, 0.5});
    EXPECT_EQ(source->reading().x, c.x) << c.orientation;
    EXPECT_EQ(source->reading().y, c.y) << c.orientation;
    EXPECT_EQ(source->reading().z, -0.5) << c.orientation;
    EXPECT_EQ(source->reading().timestamp, 2500) << c.orientation;
    source->removeListener(&listener);
  }
}

TEST_F(SensorSources, TheAttitudeIsTurnedAndGivesItsAngles) {
  makeFactory();
  orientation = "upsideDown";
  RecordingListener listener;
  CTDeviceRotationEventSource* source = factory->deviceRotation();
  source->addListener(&listener, "update");
  motion.deliver(host::DeviceMotionSample{1, 0.1, 0.2, 0.3, 0.9});
  EXPECT_DOUBLE_EQ(source->reading().x, -0.1);
  EXPECT_DOUBLE_EQ(source->reading().y, -0.2);
  EXPECT_DOUBLE_EQ(source->reading().z, 0.3);
  EXPECT_DOUBLE_EQ(source->reading().w, 0.9);
  EXPECT_DOUBLE_EQ(source->reading().roll, std::asin(2 * (0.9 * -0.2 - -0.1 * 0.3)) * 57.29577951308232);

  orientation = "default";
  motion.deliver(host::DeviceMotionSample{2, 0, 0, 0, 1});
  EXPECT_EQ(source->reading().roll, 0);
  EXPECT_EQ(source->reading().pitch, 0);
  EXPECT_EQ(source->reading().yaw, 0);
  source->removeListener(&listener);
}

TEST_F(SensorSources, TheFeedRunsAtTheSmallestIntervalOfItsListeners) {
  makeFactory();
  RecordingListener slow(100), fast(20);
  CTAccelerometerEventSource* source = factory->accelerometer();
  source->addListener(&slow, "update");
  EXPECT_TRUE(motion.accelerometerRunning());
  EXPECT_DOUBLE_EQ(motion.accelerometerInterval, 0.1);
  source->addListener(&fast, "update");
  EXPECT_DOUBLE_EQ(motion.accelerometerInterval, 0.02);
  source->removeListener(&fast);
  EXPECT_DOUBLE_EQ(motion.accelerometerInterval, 0.1);
  source->removeListener(&slow);
  EXPECT_FALSE(motion.accelerometerRunning());
}

// The last listener gone, the accelerometer source goes and the next request has a new, reset one; a
// holder that only read `muted` keeps it until it lets go.
TEST_F(SensorSources, AnIdleAccelerometerSourceGoesUnlessHeld) {
  makeFactory();
  RecordingListener listener;
  CTAccelerometerEventSource* source = factory->accelerometer();
  source->addListener(&listener, "update");
  motion.deliver(host::AccelerationSample{1, 0, 0, 1});
  source->removeListener(&listener);
  CTAccelerometerEventSource* renewed = factory->accelerometer();
  EXPECT_TRUE(std::isnan(renewed->reading().timestamp)) << "a new source with a reset reading";

  renewed->hold();
  EXPECT_FALSE(renewed->muted());
  renewed->addListener(&listener, "update");
  renewed->removeListener(&listener);
  EXPECT_FALSE(renewed->muted()) << "still the held source (the address checker sees a freed one)";
  EXPECT_EQ(factory->accelerometer(), renewed);
  renewed->unhold();
  CTAccelerometerEventSource* third = factory->accelerometer();
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->holders(), 0u);
}

TEST_F(SensorSources, MuteByUserDefaultThenByTheGlobalsOverride) {
  host::UserDefaults defaults;
  const struct {
    bool userMuted;
    uint8_t override;
    bool muted;
  } cases[] = {{true, 0, true}, {true, 255, true}, {false, 1, true}, {false, 0, false}, {false, 255, false}};
  for (const auto& c : cases) {
    defaults.setBool("KPIsAccelerometerMuted", c.userMuted);
    SensorConfiguration config;
    config.defaults = &defaults;
    config.accelerometerMuteOverride = c.override;
    makeFactory(config);
    EXPECT_EQ(factory->accelerometer()->muted(), c.muted) << c.userMuted << " " << int(c.override);
  }
  defaults.setBool("KPIsDeviceRotationMuted", true);
  SensorConfiguration config;
  config.defaults = &defaults;
  makeFactory(config);
  EXPECT_TRUE(factory->deviceRotation()->muted());
}

TEST_F(SensorSources, WithoutFeedsNothingIsSupportedOrMade) {
  host::setMotionFeed(nullptr);
  host::setLocationFeed(nullptr);
  makeFactory();
  EXPECT_FALSE(factory->accelerometerSupported());
  EXPECT_FALSE(factory->deviceRotationSupported());
  EXPECT_FALSE(factory->geolocationSupported());
  EXPECT_EQ(factory->accelerometer(), nullptr);
  EXPECT_EQ(factory->deviceRotation(), nullptr);
  EXPECT_EQ(factory->geolocation(), nullptr);
}

TEST_F(SensorSources, AuthorisationChangesReachMutedStatusAndPendingRequesters) {
  SensorConfiguration config;
  config.hasWhenInUseDescription = config.hasAlwaysAndWhenInUseDescription = true;
  makeFactory(config);
  RecordingListener requester, other;
  requester.pending = true;
  CTGeolocationEventSource* source = factory->geolocation();
  EXPECT_TRUE(source->muted()) << "not determined yet";
  source->addListener(&requester, "status");
  source->addListener(&other, "status");
  EXPECT_TRUE(location.updating);
  EXPECT_EQ(location.whenInUseRequests, 1) << "the first start asks";
  location.authorize(host::LocationAuthorization::kWhenInUse);
  EXPECT_EQ(requester.heard, (std::vector<std::string>{"Unmuted", "onlyWhenInUse"}));
  EXPECT_EQ(other.heard, std::vector<std::string>{"Unmuted"});
  requester.pending = true;
  location.authorize(host::LocationAuthorization::kDenied);
  EXPECT_EQ(requester.heard, (std::vector<std::string>{"Unmuted", "onlyWhenInUse", "Muted", "denied"}));
  source->removeListener(&requester);
  source->removeListener(&other);
  EXPECT_FALSE(location.updating);
  EXPECT_EQ(factory->geolocation(), source) << "the location source stays";
}

TEST_F(SensorSources, AHeadingAloneLeavesThePositionUnsetButIsNewer) {
  makeFactory();
  RecordingListener listener;
  CTGeolocationEventSource* source = factory->geolocation();
  source->addListener(&listener, "update");
  location.delegate()->headingUpdated(host::HeadingSample{5000, 90});
  EXPECT_EQ(source->reading().timestamp, 5000);
  EXPECT_EQ(source->reading().heading, 90);
  EXPECT_TRUE(std::isnan(source->reading().latitude));
  EXPECT_TRUE(std::isnan(source->reading().longitude));
  location.delegate()->locationUpdated(host::LocationSample{6000, 1, 2, 3, 4, 5, 6});
  EXPECT_EQ(source->reading().latitude, 1);
  EXPECT_EQ(source->reading().heading, 90) << "the heading stays";
  location.delegate()->locationFailed(0);
  EXPECT_TRUE(std::isnan(source->reading().timestamp)) << "a failure resets the reading";
  source->removeListener(&listener);
}

TEST_F(SensorSources, AccuracyNamesAndCodes) {
  makeFactory();
  CTGeolocationEventSource* source = factory->geolocation();
  EXPECT_EQ(CTGeolocationEventSource::accuracyCode("xyz"), -1);
  source->setAccuracyCode(CTGeolocationEventSource::accuracyCode("locationAccuracyKilometer"));
  EXPECT_EQ(location.accuracy, host::kLocationAccuracyKilometer);
  EXPECT_STREQ(CTGeolocationEventSource::accuracyName(source->accuracyCode()), "locationAccuracyKilometer");
  location.accuracy = 42;
  EXPECT_STREQ(CTGeolocationEventSource::accuracyName(source->accuracyCode()), "locationAccuracyBest");
}

}  // namespace
}  // namespace coreplayer
