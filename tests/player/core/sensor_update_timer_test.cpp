// Sensor update delivery: only newer readings, the first event on the script clock and later ones offset by
// sensor time, nothing while muted or without update listeners, and the timer's link to its sensor.
#include "player/core/player/sensor_update_timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/player/test_player.h"

namespace coreplayer {

namespace {

struct FakeProvider : SensorProvider {
  SensorReading* latestReading(int32_t) override { return has ? &reading : nullptr; }
  bool muted() const override { return isMuted; }
  SensorReading reading;
  bool has = true;
  bool isMuted = false;
  std::vector<double> times;
};

// Dispatches the time stamps it is given, or (refusing) nothing.
struct FakeSensor : SensorObject {
  explicit FakeSensor(FakeProvider& p) : provider_(p) { provider = &p; }
  bool dispatchSample(const SensorReading& r) override {
    if (refuse) return false;
    provider_.times.push_back(r.timestamp);
    return true;
  }
  double scriptTime() const override { return clock; }
  FakeProvider& provider_;
  double clock = 0;
  bool refuse = false;
};

TEST(SensorUpdateTimerTest, DeliversNewerReadingsOnTheScriptClock) {
  FakeProvider provider;
  FakeSensor sensor(provider);
  sensor.updateListeners = 1;
  sensor.clock = 4000;
  provider.reading.timestamp = 10000;
  EXPECT_TRUE(deliverSensorReading(&sensor, 0));
  EXPECT_FALSE(deliverSensorReading(&sensor, 16));  // no newer reading
  EXPECT_EQ(provider.reading.timestamp, 10000);     // the sensor's own time is put back
  sensor.clock = 9999;                              // the script clock is read once, at the first event
  provider.reading.timestamp = 10250;
  EXPECT_TRUE(deliverSensorReading(&sensor, 32));
  EXPECT_EQ(provider.times, (std::vector<double>{4000, 4250}));

  provider.isMuted = true;
  provider.reading.timestamp = 10500;
  EXPECT_FALSE(deliverSensorReading(&sensor, 48));
  EXPECT_EQ(sensor.lastTimestamp, 10250);
  provider.isMuted = false;
  sensor.updateListeners = 0;
  EXPECT_FALSE(deliverSensorReading(&sensor, 64));
  provider.has = false;
  sensor.updateListeners = 1;
  EXPECT_FALSE(deliverSensorReading(&sensor, 80));
  sensor.provider = nullptr;
  EXPECT_FALSE(deliverSensorReading(&sensor, 96));
  EXPECT_EQ(provider.times.size(), 2u);
}

// A reading the kind gives no event for still leaves the reading on the platform's clock, so the next
// newer reading is compared with platform times only.
TEST(SensorUpdateTimerTest, AReadingThatGivesNoEventKeepsItsPlatformTime) {
  FakeProvider provider;
  FakeSensor sensor(provider);
  sensor.updateListeners = 1;
  sensor.clock = 50000;
  provider.reading.timestamp = 100;
  sensor.refuse = true;
  EXPECT_FALSE(deliverSensorReading(&sensor, 0));
  EXPECT_EQ(provider.reading.timestamp, 100);
  EXPECT_FALSE(deliverSensorReading(&sensor, 16)) << "not newer than the one already taken";
  sensor.refuse = false;
  provider.reading.timestamp = 120;
  EXPECT_TRUE(deliverSensorReading(&sensor, 32));
  EXPECT_EQ(provider.times, std::vector<double>{50020});
}

TEST(SensorUpdateTimerTest, TheTimerFiresDeliveryAndUnlinksItselfFromTheSensor) {
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* p = world.makePlayer();
  FakeProvider provider;
  FakeSensor sensor(provider);
  sensor.updateListeners = 1;
  provider.reading.timestamp = 1;
  {
    SensorUpdateTimer timer(&sensor, p, nullptr, nullptr, 100);
    EXPECT_EQ(sensor.timer, &timer);
    EXPECT_TRUE(timer.repeating);
    timer.fire();
    EXPECT_EQ(provider.times.size(), 1u);
  }
  EXPECT_EQ(sensor.timer, nullptr);
  {
    // A detached timer is dead, fires nothing and no longer touches its sensor.
    SensorUpdateTimer timer(&sensor, p, nullptr, nullptr, 100);
    timer.detach();
    EXPECT_EQ(sensor.timer, nullptr);
    EXPECT_TRUE(timer.dead);
    provider.reading.timestamp = 2;
    timer.fire();
    EXPECT_EQ(provider.times.size(), 1u);
    sensor.timer = &timer;  // the sensor's next timer, say: the detached one's destructor leaves it
  }
  EXPECT_NE(sensor.timer, nullptr);
  sensor.timer = nullptr;
  p->closeProtected();
}

}  // namespace
}  // namespace coreplayer
