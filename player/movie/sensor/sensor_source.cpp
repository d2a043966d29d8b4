#include "player/movie/sensor/sensor_source.h"

#include <algorithm>
#include <cstring>

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

void DeviceRotationReading::init() {
  timestamp = pitch = yaw = roll = w = x = y = z = kUnset;
}

void DeviceRotationReading::copyFrom(const SensorReading& from) {
  SensorReading::copyFrom(from);
  if (auto* r = dynamic_cast<const DeviceRotationReading*>(&from)) {
    pitch = r->pitch;
    yaw = r->yaw;
    roll = r->roll;
    w = r->w;
    x = r->x;
    y = r->y;
    z = r->z;
  }
}

void AccelerometerReading::init() {
  timestamp = x = y = z = kUnset;
}

void AccelerometerReading::copyFrom(const SensorReading& from) {
  SensorReading::copyFrom(from);
  if (auto* r = dynamic_cast<const AccelerometerReading*>(&from)) {
    x = r->x;
    y = r->y;
    z = r->z;
  }
}

void GeolocationReading::init() {
  timestamp = latitude = longitude = altitude = horizontalAccuracy = verticalAccuracy = speed = heading =
      kUnset;
}

void GeolocationReading::copyFrom(const SensorReading& from) {
  SensorReading::copyFrom(from);
  if (auto* r = dynamic_cast<const GeolocationReading*>(&from)) {
    latitude = r->latitude;
    longitude = r->longitude;
    altitude = r->altitude;
    horizontalAccuracy = r->horizontalAccuracy;
    verticalAccuracy = r->verticalAccuracy;
    speed = r->speed;
    heading = r->heading;
  }
}

SensorSource::~SensorSource() {
  if (items_) QZgc::systemFree(items_);
  count_ = 0;
}

void SensorSource::grow() {
  uint32_t capacity = capacity_ == 0 ? 128 : capacity_ < 16 ? capacity_ * 2 : capacity_ + capacity_ / 2;
  if (capacity > 0x1fffffff) QZgc::abortTooLargeAllocation();
  auto* items = static_cast<Entry*>(QZgc::systemAlloc(size_t(capacity) * sizeof(Entry)));
  if (count_) std::memcpy(items, items_, size_t(count_) * sizeof(Entry));
  if (items_) QZgc::systemFree(items_);
  items_ = items;
  capacity_ = capacity;
}

void SensorSource::addListener(SensorListener* listener, std::string_view eventType) {
  bool wantsData = eventType != kPermissionStatus;
  // Whether a data listener is already running the source. A permission listener in the list does not
  // count: the first data listener after it must still start the source.
  bool running = std::any_of(items_, items_ + count_, [](const Entry& e) { return e.wantsData; });
  if (count_ == capacity_) grow();
  items_[count_++] = {listener, wantsData};
  if (!wantsData) return;
  // Every data listener takes part in the interval at once, so a faster one is served from the start.
  updateInterval();
  if (!running) start();
}

void SensorSource::removeListener(SensorListener* listener) {
  Entry* end = items_ + count_;
  Entry* found = std::find_if(items_, end, [&](const Entry& e) { return e.listener == listener; });
  if (found == end) return;
  std::memmove(found, found + 1, size_t(end - found - 1) * sizeof(Entry));
  count_--;
  updateInterval();
  if (count_ == 0) {
    stop();
    if (owner_) owner_->sourceIdle(this);
  }
}

void SensorSource::updateInterval() {
  double interval = kLongestInterval;
  for (uint32_t i = 0; i < count_; i++) interval = std::min(interval, items_[i].listener->requestedInterval);
  interval_ = interval;
  applyInterval(interval);
}

}  // namespace coreplayer
