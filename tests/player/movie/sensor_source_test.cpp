// The sensor listener list: starting on the first data listener, stopping when the last one goes, the
// shortest requested interval capped at one day, and the device-rotation reading.
#include "player/movie/sensor/sensor_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace coreplayer {
namespace {

struct RecordingManager : SensorManager {
  void sourceIdle(SensorSource*) override { idle++; }
  bool query(SensorSource*) override { return answer; }
  int idle = 0;
  bool answer = true;
};

class RecordingSource : public SensorSource {
 public:
  explicit RecordingSource(SensorManager* owner) : SensorSource(owner, &reading) {}
  std::vector<double> applied;
  int starts = 0;
  int stops = 0;
  DeviceRotationReading reading;

 protected:
  void start() override { starts++; }
  void stop() override { stops++; }
  void applyInterval(double ms) override { applied.push_back(ms); }
};

TEST(SensorSourceTest, TheFirstDataListenerStartsTheSourceEvenAfterAPermissionListener) {
  RecordingManager manager;
  RecordingSource source(&manager);
  SensorListener permission{1000}, data{100}, more{50};
  source.addListener(&permission, SensorSource::kPermissionStatus);
  EXPECT_EQ(source.starts, 0);
  source.addListener(&data, "update");
  EXPECT_EQ(source.starts, 1);
  source.addListener(&more, "update");
  EXPECT_EQ(source.starts, 1);
  EXPECT_EQ(source.interval(), 50);
  source.removeListener(&more);
  EXPECT_EQ(source.interval(), 100);
  SensorListener stranger{1};
  source.removeListener(&stranger);
  EXPECT_EQ(source.listenerCount(), 2u);
  source.removeListener(&data);
  source.removeListener(&permission);
  EXPECT_EQ(source.stops, 1);
  EXPECT_EQ(manager.idle, 1);
  EXPECT_EQ(source.interval(), SensorSource::kLongestInterval);
}

TEST(SensorSourceTest, IntervalsAreCappedAtOneDayAndTheListGrowsByItsRule) {
  RecordingManager manager;
  RecordingSource source(&manager);
  SensorListener slow{100000000};
  source.addListener(&slow, "update");
  EXPECT_EQ(source.applied.back(), 86400000);
  std::vector<SensorListener> many(129, SensorListener{500});
  for (auto& l : many) source.addListener(&l, "update");
  EXPECT_EQ(source.capacity(), 192u);  // 128 from empty, then 1.5 times
  EXPECT_EQ(source.listenerCount(), 130u);
  EXPECT_EQ(source.starts, 1);
}

TEST(SensorSourceTest, AvailabilityAsksThePlatformThenTheManager) {
  RecordingManager manager;
  RecordingSource source(&manager);
  EXPECT_FALSE(source.unavailable());  // the manager answers yes
  manager.answer = false;
  EXPECT_TRUE(source.unavailable());
}

TEST(SensorSourceTest, ADeviceRotationReadingNeverFilledReadsNaNAndCopiesWhole) {
  DeviceRotationReading a;
  for (double v : {a.timestamp, a.pitch, a.yaw, a.roll, a.w, a.x, a.y, a.z}) EXPECT_TRUE(std::isnan(v));
  DeviceRotationReading b;
  b.timestamp = 5;
  b.pitch = 1;
  b.z = -1;
  RecordingManager manager;
  RecordingSource source(&manager);
  source.storeReading(b);
  EXPECT_EQ(source.reading.timestamp, 5);
  EXPECT_EQ(source.reading.pitch, 1);
  EXPECT_EQ(source.reading.z, -1);
  EXPECT_TRUE(std::isnan(source.reading.yaw));
}

}  // namespace
}  // namespace coreplayer
