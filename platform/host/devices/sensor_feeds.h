// The machine's motion and location hardware as the sensor sources see it. A Linux desktop has neither, so
// there is no feed by default and the sources answer "not supported"; tests install a programmatic feed
// (TestMotionFeed, TestLocationFeed). Feeds deliver on the main thread: one whose samples arrive elsewhere
// posts them to the main run loop first.
#pragma once

#include <cstdint>
#include <functional>

namespace host {

// Acceleration in g along the platform's axes; the time stamp in seconds of the device's uptime clock.
struct AccelerationSample {
  double timestamp = 0;
  double x = 0, y = 0, z = 0;
};

// The attitude quaternion, the rotation rate (radians per second) and the uptime time stamp in seconds.
struct DeviceMotionSample {
  double timestamp = 0;
  double qx = 0, qy = 0, qz = 0, qw = 1;
  double rateX = 0, rateY = 0, rateZ = 0;
};

class MotionFeed {
 public:
  virtual ~MotionFeed() = default;
  virtual bool accelerometerAvailable() const = 0;
  virtual bool deviceMotionAvailable() const = 0;
  // The handler receives every sample until the matching stop.
  virtual void startAccelerometer(std::function<void(const AccelerationSample&)> handler) = 0;
  virtual void stopAccelerometer() = 0;
  virtual void setAccelerometerInterval(double seconds) = 0;
  virtual void startDeviceMotion(std::function<void(const DeviceMotionSample&)> handler) = 0;
  virtual void stopDeviceMotion() = 0;
  virtual void setDeviceMotionInterval(double seconds) = 0;
};

// A location: the time stamp in milliseconds since 2001-01-01 UTC, degrees, metres, metres per second.
struct LocationSample {
  double timestamp = 0;
  double latitude = 0, longitude = 0, altitude = 0;
  double horizontalAccuracy = 0, verticalAccuracy = 0, speed = 0;
};

struct HeadingSample {
  double timestamp = 0;  // milliseconds since 2001-01-01 UTC
  double trueHeading = 0;
};

// The platform's authorisation states, by their platform values.
enum class LocationAuthorization : int32_t {
  kNotDetermined = 0,
  kRestricted = 1,
  kDenied = 2,
  kAlways = 3,
  kWhenInUse = 4,
};

// What the feed reports while it has a delegate.
class LocationDelegate {
 public:
  virtual void locationUpdated(const LocationSample& sample) = 0;
  virtual void headingUpdated(const HeadingSample& sample) = 0;
  // The platform's error code (1: access denied).
  virtual void locationFailed(int32_t code) = 0;
  virtual void authorizationChanged(LocationAuthorization status) = 0;

 protected:
  ~LocationDelegate() = default;
};

class LocationFeed {
 public:
  virtual ~LocationFeed() = default;
  virtual bool servicesEnabled() const = 0;
  virtual LocationAuthorization authorization() const = 0;
  virtual void setDelegate(LocationDelegate* delegate) = 0;
  virtual void requestWhenInUseAuthorization() = 0;
  virtual void requestAlwaysAuthorization() = 0;
  virtual void startUpdating() = 0;
  virtual void stopUpdating() = 0;
  virtual void setPausesAutomatically(bool pauses) = 0;
  virtual bool pausesAutomatically() const = 0;
  // Metres; the platform's accuracy constants (see kLocationAccuracy*).
  virtual void setDesiredAccuracy(double metres) = 0;
  virtual double desiredAccuracy() const = 0;
};

// The platform's accuracy constants, in metres (the best two are negative markers).
inline constexpr double kLocationAccuracyBestForNavigation = -2;
inline constexpr double kLocationAccuracyBest = -1;
inline constexpr double kLocationAccuracyNearestTenMeters = 10;
inline constexpr double kLocationAccuracyHundredMeters = 100;
inline constexpr double kLocationAccuracyKilometer = 1000;
inline constexpr double kLocationAccuracyThreeKilometers = 3000;

// The process's feeds: none unless installed. Whoever installs one removes it (null) before it goes.
MotionFeed* motionFeed();
void setMotionFeed(MotionFeed* feed);
LocationFeed* locationFeed();
void setLocationFeed(LocationFeed* feed);

// A feed driven by its owner: samples are delivered when the owner calls deliver, on the calling thread.
class TestMotionFeed final : public MotionFeed {
 public:
  bool accelerometerAvailable() const override { return true; }
  bool deviceMotionAvailable() const override { return true; }
  void startAccelerometer(std::function<void(const AccelerationSample&)> handler) override {
    accelerometer_ = std::move(handler);
  }
  void stopAccelerometer() override { accelerometer_ = nullptr; }
  void setAccelerometerInterval(double seconds) override { accelerometerInterval = seconds; }
  void startDeviceMotion(std::function<void(const DeviceMotionSample&)> handler) override {
    motion_ = std::move(handler);
  }
  void stopDeviceMotion() override { motion_ = nullptr; }
  void setDeviceMotionInterval(double seconds) override { deviceMotionInterval = seconds; }

  bool accelerometerRunning() const { return bool(accelerometer_); }
  bool deviceMotionRunning() const { return bool(motion_); }
  void deliver(const AccelerationSample& s) {
    if (accelerometer_) accelerometer_(s);
  }
  void deliver(const DeviceMotionSample& s) {
    if (motion_) motion_(s);
  }

  double accelerometerInterval = -1;
  double deviceMotionInterval = -1;

 private:
  std::function<void(const AccelerationSample&)> accelerometer_;
  std::function<void(const DeviceMotionSample&)> motion_;
};

class TestLocationFeed final : public LocationFeed {
 public:
  bool servicesEnabled() const override { return enabled; }
  LocationAuthorization authorization() const override { return status; }
  void setDelegate(LocationDelegate* delegate) override { delegate_ = delegate; }
  void requestWhenInUseAuthorization() override { whenInUseRequests++; }
  void requestAlwaysAuthorization() override { alwaysRequests++; }
  void startUpdating() override { updating = true; }
  void stopUpdating() override { updating = false; }
  void setPausesAutomatically(bool p) override { pauses = p; }
  bool pausesAutomatically() const override { return pauses; }
  void setDesiredAccuracy(double metres) override { accuracy = metres; }
  double desiredAccuracy() const override { return accuracy; }

  LocationDelegate* delegate() const { return delegate_; }
  // The user's answer: the state changes and the delegate hears of it.
  void authorize(LocationAuthorization s) {
    status = s;
    if (delegate_) delegate_->authorizationChanged(s);
  }

  bool enabled = true;
  LocationAuthorization status = LocationAuthorization::kNotDetermined;
  bool updating = false;
  bool pauses = true;
  double accuracy = kLocationAccuracyBest;
  int32_t whenInUseRequests = 0;
  int32_t alwaysRequests = 0;

 private:
  LocationDelegate* delegate_ = nullptr;
};

}  // namespace host
