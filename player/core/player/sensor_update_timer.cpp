#include "player/core/player/sensor_update_timer.h"

#include "platform/host/time_base.h"

namespace coreplayer {

SensorUpdateTimer::SensorUpdateTimer(SensorObject* sensor, CorePlayer* player, ScriptPlayer* movie,
                                     QZgc::GCObject* context, double interval)
    : PlayerTimer(true, player, movie, context, interval), sensor_(sensor) {
  sensor_->timer = this;
}

void SensorUpdateTimer::detach() {
  if (sensor_ && sensor_->timer == this) sensor_->timer = nullptr;
  sensor_ = nullptr;
  dead = true;
}

SensorUpdateTimer::~SensorUpdateTimer() {
  if (sensor_ && sensor_->timer == this) sensor_->timer = nullptr;
}

void SensorUpdateTimer::fire() {
  if (!sensor_) return;
  int32_t now = host::getElapsedMilliseconds();
  lastTickTime_ = now;
  deliverSensorReading(sensor_, now);
}

bool deliverSensorReading(SensorObject* sensor, int32_t now) {
  SensorProvider* provider = sensor->provider;
  if (!provider) return false;
  SensorReading* reading = provider->latestReading(now);
  if (!reading) return false;
  double t = reading->timestamp;
  if (!(t > sensor->lastTimestamp)) return false;
  if (provider->muted() || sensor->updateListeners <= 0) return false;
  sensor->lastTimestamp = t;
  double eventTime;
  if (sensor->firstReading) {
    sensor->firstReading = false;
    sensor->baseScriptTime = sensor->scriptTime();
    sensor->baseSensorTime = t;
    eventTime = sensor->baseScriptTime;
  } else {
    eventTime = sensor->baseScriptTime + (t - sensor->baseSensorTime);
  }
  // The reading carries the script clock only while it is dispatched: whatever the dispatch did, the next
  // tick compares the platform's time again.
  reading->timestamp = eventTime;
  bool delivered = sensor->dispatchSample(*reading);
  reading->timestamp = sensor->lastTimestamp;
  return delivered;
}

}  // namespace coreplayer
