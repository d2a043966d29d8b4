// A replay of recorded motion and location: a text file of one sample a line, each at its time on the host
// clock counted from the moment the replay starts. It serves as the process's motion and location feed, so
// a headless run (which names the file with its input script's `sensors` verb) sees the same samples at
// the same times on every run. Lines:
//   <ms> accel <x> <y> <z>                          acceleration in g
//   <ms> motion <qx> <qy> <qz> <qw>                 the attitude quaternion
//   <ms> location <lat> <lon> <alt> <hacc> <vacc> <speed>
//   <ms> heading <degrees>
//   <ms> authorize not-determined|restricted|denied|always|when-in-use
//   <ms> error <code>
// Blank lines and lines starting with '#' are ignored; times never decrease. The file is outside input:
// its size, line length, sample count and numbers are capped, and a bad line fails the whole file with
// "sensors line N: <what>". A sample reaches its source only while that source runs, as the hardware's do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/devices/sensor_feeds.h"

namespace host {

class RunLoop;

struct ReplayLine {
  enum class Kind { kAccel, kMotion, kLocation, kHeading, kAuthorize, kError };
  int64_t timeMs = 0;
  Kind kind = Kind::kAccel;
  double v[6] = {};
  LocationAuthorization authorization = LocationAuthorization::kNotDetermined;
  int32_t code = 0;
};

class SensorReplay final : public MotionFeed, public LocationFeed {
 public:
  static constexpr size_t kMaxBytes = 1 << 20;
  static constexpr size_t kMaxLineLength = 256;
  static constexpr size_t kMaxLines = 100000;
  static constexpr int64_t kMaxTimeMs = 86400000;

  // False with `error` set when the text is not a valid replay.
  bool parse(std::string_view text, std::string* error);
  // Reads and parses a file; one that cannot be read or is larger than kMaxBytes fails with "sensors: ...".
  bool load(const std::string& path, std::string* error);
  const std::vector<ReplayLine>& lines() const { return lines_; }

  // Schedules every line on the loop, counted from now. The replay must outlive the loop's timers or stop.
  void start(RunLoop& loop);
  void stop();
  ~SensorReplay() override;

  // ---- MotionFeed
  bool accelerometerAvailable() const override { return true; }
  bool deviceMotionAvailable() const override { return true; }
  void startAccelerometer(std::function<void(const AccelerationSample&)> handler) override {
    accelerometer_ = std::move(handler);
  }
  void stopAccelerometer() override { accelerometer_ = nullptr; }
  void setAccelerometerInterval(double) override {}
  void startDeviceMotion(std::function<void(const DeviceMotionSample&)> handler) override {
    motion_ = std::move(handler);
  }
  void stopDeviceMotion() override { motion_ = nullptr; }
  void setDeviceMotionInterval(double) override {}

  // ---- LocationFeed
  bool servicesEnabled() const override { return true; }
  LocationAuthorization authorization() const override { return status_; }
  void setDelegate(LocationDelegate* delegate) override { delegate_ = delegate; }
  void requestWhenInUseAuthorization() override {}
  void requestAlwaysAuthorization() override {}
  void startUpdating() override { updating_ = true; }
  void stopUpdating() override { updating_ = false; }
  void setPausesAutomatically(bool p) override { pauses_ = p; }
  bool pausesAutomatically() const override { return pauses_; }
  void setDesiredAccuracy(double metres) override { accuracy_ = metres; }
  double desiredAccuracy() const override { return accuracy_; }

  // Delivers one line now (the loop's timers call it).
  void deliver(const ReplayLine& line);

 private:
  std::vector<ReplayLine> lines_;
  std::vector<uint64_t> timers_;
  RunLoop* loop_ = nullptr;
  std::function<void(const AccelerationSample&)> accelerometer_;
  std::function<void(const DeviceMotionSample&)> motion_;
  LocationDelegate* delegate_ = nullptr;
  LocationAuthorization status_ = LocationAuthorization::kNotDetermined;
  bool updating_ = false;
  bool pauses_ = true;
  double accuracy_ = kLocationAccuracyBest;
};

}  // namespace host
