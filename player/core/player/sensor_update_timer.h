// The player timer that delivers a sensor's "update" events: while the sensor object has update listeners it
// fires at the sensor's requested interval, asks the provider for its newest reading and, when the reading
// is newer than the last one delivered, has the sensor dispatch an update event stamped on the script clock.
#pragma once

#include "platform/services/sensor_object.h"
#include "player/core/player/interval_timers.h"

namespace coreplayer {

class SensorUpdateTimer final : public PlayerTimer {
 public:
  // The sensor natives keep the sensor object alive while its timer exists: they drop the timer with the
  // sensor's last update listener, and the timer clears the sensor's pointer to it when it goes.
  SensorUpdateTimer(SensorObject* sensor, CorePlayer* player, ScriptPlayer* movie, QZgc::GCObject* context,
                    double interval);
  ~SensorUpdateTimer() override;

  void fire() override;
  // The sensor stops its updates (or goes): the timer forgets it, fires no more and waits for the purge.
  void detach();
  double lastTickTime() const { return lastTickTime_; }

 private:
  SensorObject* sensor_;
  double lastTickTime_ = 0;
};

// One delivery step at the monotonic time now: true when an update event was dispatched.
bool deliverSensorReading(SensorObject* sensor, int32_t now);

}  // namespace coreplayer
