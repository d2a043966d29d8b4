// The device sensors (accelerometer, device rotation, geolocation) are shared by every script sensor object
// that listens to them. A source keeps the list of its listeners, runs only while one of them listens for
// data, and samples at the shortest interval any of them asked for, never slower than once a day. The
// platform side (start, stop, apply interval, its own availability test) belongs to the concrete sources.
#pragma once

#include <cstdint>
#include <string_view>

namespace coreplayer {

class SensorSource;

// A script sensor object as the source sees it: its requested update interval in milliseconds.
// What a source tells its listeners besides samples: mute changes (the location source), and the
// permission answer to listeners that asked for it.
struct SensorListener {
  SensorListener(double interval = 0) : requestedInterval(interval) {}
  // noexcept(false): collected objects, whose destructors may throw, are listeners too.
  virtual ~SensorListener() noexcept(false) {}
  virtual void mutedChanged(bool muted) {}
  virtual bool permissionRequestPending() const { return false; }
  // "denied", "granted" or "onlyWhenInUse".
  virtual void permissionChanged(const char* status) {}
  double requestedInterval = 0;
};

// The sensor manager: told when a source falls idle, and asked the source's queries.
class SensorManager {
 public:
  virtual ~SensorManager() = default;
  virtual void sourceIdle(SensorSource* source) {}
  virtual bool query(SensorSource* source) { return false; }
};

// A source's current reading. Every reading starts with its time stamp in milliseconds.
struct SensorReading {
  virtual ~SensorReading() = default;
  virtual void init() { timestamp = kUnset; }
  virtual void copyFrom(const SensorReading& from) { timestamp = from.timestamp; }
  static constexpr double kUnset = __builtin_nan("");
  double timestamp = kUnset;
};

// Device rotation: pitch, yaw and roll in degrees and the attitude quaternion; never filled reads as NaN.
struct DeviceRotationReading final : SensorReading {
  DeviceRotationReading() { init(); }
  void init() override;
  void copyFrom(const SensorReading& from) override;
  double pitch, yaw, roll;
  double w, x, y, z;
};

// Acceleration in g along the stage's axes.
struct AccelerometerReading final : SensorReading {
  AccelerometerReading() { init(); }
  void init() override;
  void copyFrom(const SensorReading& from) override;
  double x, y, z;
};

// A location in degrees, metres and metres per second, with the true heading in degrees.
struct GeolocationReading final : SensorReading {
  GeolocationReading() { init(); }
  void init() override;
  void copyFrom(const SensorReading& from) override;
  double latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy, speed, heading;
};

class SensorSource {
 public:
  // One day: no source samples more rarely.
  static constexpr double kLongestInterval = 86400000.0;
  // The event type of listeners that only watch the permission status: they do not start the source.
  static constexpr std::string_view kPermissionStatus = "permissionStatus";

  SensorSource(SensorManager* owner, SensorReading* reading) : owner_(owner), reading_(reading) {}
  virtual ~SensorSource();
  SensorSource(const SensorSource&) = delete;
  SensorSource& operator=(const SensorSource&) = delete;

  // Appends the listener. A data listener (any event type but "permissionStatus") recomputes the interval;
  // the first one starts the source.
  void addListener(SensorListener* listener, std::string_view eventType);
  // Removes the first entry for the listener; when none are left the source stops and reports itself idle.
  // A listener not in the list changes nothing.
  void removeListener(SensorListener* listener);
  // The smallest requested interval, capped at one day, handed to the platform.
  void updateInterval();
  // True when the platform answers unavailable, otherwise the negation of the manager's query.
  virtual bool unavailable() { return platformUnavailable() || query(); }
  bool query() { return !(owner_ && owner_->query(this)); }

  SensorReading* currentReading() const { return reading_; }
  void storeReading(const SensorReading& reading) { reading_->copyFrom(reading); }

  double interval() const { return interval_; }
  uint32_t listenerCount() const { return count_; }
  SensorListener* listenerAt(uint32_t index) const {
    return index < count_ ? items_[index].listener : nullptr;
  }
  uint32_t capacity() const { return capacity_; }

 protected:
  virtual void start() {}
  virtual void applyInterval(double milliseconds) {}
  virtual bool platformUnavailable() { return false; }
  virtual void stop() {}

 private:
  struct Entry {
    SensorListener* listener;
    bool wantsData;
  };
  void grow();

  SensorManager* owner_;
  Entry* items_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  double interval_ = kLongestInterval;
  SensorReading* reading_;
};

}  // namespace coreplayer
