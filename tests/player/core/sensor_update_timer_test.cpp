// Sensor update delivery: only newer readings, the first event on the script clock and later ones offset by
// sensor time, nothing while muted or without update listeners, and the timer's link to its sensor.
#include "player/core/player/sensor_update_timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/player/test_player.h"

namespace coreplayer {

// The test's update event: its time stamp only.
struct SensorUpdateEvent {
  double time;
};

namespace {

struct FakeProvider : SensorProvider {
  SensorReading* latestReading(int32_t) override { return has ? &reading : nullptr; }
  bool muted() const override { return isMuted; }
  bool dispatch(SensorUpdateEvent* e) override {
    times.push_back(e->time);
    delete e;
    return true;
  }
  SensorReading reading;
  bool has = true;
  bool isMuted = false;
  std::vector<double> times;
};

struct FakeSensor : SensorObject {
  SensorUpdateEvent* createUpdateEvent(const SensorReading& r) override {
    return new SensorUpdateEvent{r.timestamp};
  }
  double scriptTime() const override { return clock; }
  double clock = 0;
};

TEST(SensorUpdateTimerTest, DeliversNewerReadingsOnTheScriptClock) {
  FakeProvider provider;
  FakeSensor sensor;
  sensor.provider = &provider;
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

TEST(SensorUpdateTimerTest, TheTimerFiresDeliveryAndUnlinksItselfFromTheSensor) {
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* p = world.makePlayer();
  FakeProvider provider;
  FakeSensor sensor;
  sensor.provider = &provider;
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
  p->closeProtected();
}

}  // namespace
}  // namespace coreplayer
