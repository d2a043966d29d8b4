// The platform event sources of the three sensor kinds over the host's motion and location feeds, and the
// factory of the player's platform globals that keeps one source per kind. A source keeps the sensor
// objects that listen to it (SensorSource's list and interval rule), runs its feed while the list holds a
// data listener, and turns every feed sample into its newest reading: units, axes and time base of the
// stage. No source dispatches "update" events: the sensor objects' timers read the newest reading.
//
// Without a feed the factory makes no source, so the sensors answer unsupported and muted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/devices/sensor_feeds.h"
#include "player/movie/sensor/sensor_source.h"

namespace host {
class UserDefaults;
}

namespace coreplayer {

// What the sources read of the player's settings and globals.
struct SensorConfiguration {
  // The user defaults with "KPIsAccelerometerMuted" and "KPIsDeviceRotationMuted" (null: neither set).
  const host::UserDefaults* defaults = nullptr;
  // The globals' accelerometer mute: 255 for none, else non-zero mutes.
  uint8_t accelerometerMuteOverride = 255;
  // The stage's orientation name ("default", "upsideDown", "rotatedRight", "rotatedLeft"); null: "default".
  std::function<std::string()> stageOrientation;
  // The application's location usage descriptions (Info.plist), which the permission request needs.
  bool hasWhenInUseDescription = false;
  bool hasAlwaysAndWhenInUseDescription = false;
  // Runs a feed's callback inside the player's entry guard; false when the player refused (closing, or
  // already entered on this thread): the sample is dropped. Null runs it directly.
  std::function<bool(const std::function<void()>&)> enter;
};

// The orientation code of a stage orientation name: "default" 1, "upsideDown" 2, "rotatedRight" 3,
// "rotatedLeft" 4, anything else 0.
uint32_t sensorOrientationCode(std::string_view orientation);

// Sources that more than their listeners refer to (a sensor object that only read `muted`) are counted,
// so that the factory never destroys one that is still held.
class HeldSensorSource : public SensorSource {
 public:
  using SensorSource::SensorSource;
  void hold() { holders_++; }
  // The factory destroys an idle, unheld accelerometer source.
  void unhold();
  uint32_t holders() const { return holders_; }
  virtual bool muted() = 0;
  // The factory's answer for the kind, negated.
  bool platformUnavailable() override = 0;

 protected:
  friend class SensorSourceFactory;
  class SensorSourceFactory* factory_ = nullptr;
  const SensorConfiguration* config_ = nullptr;
  // Runs a feed callback through the entry rule: only while there are listeners.
  void enter(const std::function<void()>& work);

 private:
  uint32_t holders_ = 0;
};

class CTAccelerometerEventSource final : public HeldSensorSource {
 public:
  CTAccelerometerEventSource(SensorManager* owner, host::MotionFeed* feed);
  ~CTAccelerometerEventSource() override;
  bool muted() override;
  bool platformUnavailable() override { return !feed_->accelerometerAvailable(); }
  const AccelerometerReading& reading() const { return reading_; }
  uint32_t orientationCode() const { return orientation_; }
  // A raw platform sample: negated into the stage's sense, then turned by the orientation.
  void storeSample(const host::AccelerationSample& sample);

 protected:
  void start() override;
  void stop() override;
  void applyInterval(double milliseconds) override;

 private:
  void readOrientation();
  host::MotionFeed* feed_;
  AccelerometerReading reading_;
  uint32_t orientation_ = 1;
  bool running_ = false;
};

class CTDeviceRotationEventSource final : public HeldSensorSource {
 public:
  CTDeviceRotationEventSource(SensorManager* owner, host::MotionFeed* feed);
  ~CTDeviceRotationEventSource() override;
  bool muted() override;
  bool platformUnavailable() override { return !feed_->deviceMotionAvailable(); }
  const DeviceRotationReading& reading() const { return reading_; }
  // The attitude turned by the device's orientation, with roll, pitch and yaw in degrees.
  void storeSample(const host::DeviceMotionSample& sample);

 protected:
  void start() override;
  void stop() override;
  void applyInterval(double milliseconds) override;

 private:
  host::MotionFeed* feed_;
  DeviceRotationReading reading_;
  bool running_ = false;
};

class CTGeolocationEventSource final : public HeldSensorSource, public host::LocationDelegate {
 public:
  // The accuracy names, by code (0 .. 5) and their platform constants.
  static const char* accuracyName(int32_t code);
  // -1 for a name that is none of the six.
  static int32_t accuracyCode(std::string_view name);

  CTGeolocationEventSource(SensorManager* owner, host::LocationFeed* feed);
  ~CTGeolocationEventSource() override;
  bool muted() override;
  bool platformUnavailable() override { return false; }
  const GeolocationReading& reading() const { return reading_; }

  void requestPermission();
  void setAlwaysUse(bool always) { alwaysUse_ = always; }
  bool alwaysUse() const { return alwaysUse_; }
  void setPausesAutomatically(bool pauses) { feed_->setPausesAutomatically(pauses); }
  bool pausesAutomatically() const { return feed_->pausesAutomatically(); }
  // Codes outside the six are ignored; the platform value that matches none reads as "locationAccuracyBest".
  void setAccuracyCode(int32_t code);
  int32_t accuracyCode() const;
  host::LocationAuthorization authorization() const { return status_; }

  void locationUpdated(const host::LocationSample& sample) override;
  void headingUpdated(const host::HeadingSample& sample) override;
  void locationFailed(int32_t code) override;
  void authorizationChanged(host::LocationAuthorization status) override;

 protected:
  void start() override;
  void stop() override;

 private:
  void createPlatformObject();
  void reportMuted(bool state, bool forced);
  host::LocationFeed* feed_;
  GeolocationReading reading_;
  host::LocationAuthorization status_;
  bool platformObject_ = false;
  bool muted_ = true;
  bool alwaysUse_ = false;
};

// The sensor slots of the platform service factory: one source per kind, made on the first request while
// a feed exists. An idle accelerometer source is destroyed once nothing holds it (the next request makes a
// new one, with a reset reading); the other two stay, stopped, until the factory goes.
class SensorSourceFactory final : public SensorManager {
 public:
  explicit SensorSourceFactory(SensorConfiguration config) : config_(std::move(config)) {}
  ~SensorSourceFactory() override;

  bool accelerometerSupported() const;
  bool deviceRotationSupported() const;
  bool geolocationSupported() const;

  // The cached source, made now when there is none; null without a feed.
  CTAccelerometerEventSource* accelerometer();
  CTDeviceRotationEventSource* deviceRotation();
  CTGeolocationEventSource* geolocation();
  // The location source if one was made (none is made here).
  CTGeolocationEventSource* geolocationIfMade() const { return geolocation_.get(); }

  const SensorConfiguration& config() const { return config_; }
  void sourceIdle(SensorSource* source) override;
  bool query(SensorSource* source) override;

 private:
  friend class HeldSensorSource;
  void releaseIfUnused(HeldSensorSource* source);
  // The source in `slot`, made over `feed` when there is none (none without a feed).
  template <class Source, class Feed>
  Source* cached(std::unique_ptr<Source>& slot, Feed* feed);
  SensorConfiguration config_;
  std::unique_ptr<CTAccelerometerEventSource> accelerometer_;
  std::unique_ptr<CTDeviceRotationEventSource> deviceRotation_;
  std::unique_ptr<CTGeolocationEventSource> geolocation_;
};

}  // namespace coreplayer
