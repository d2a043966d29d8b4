// The three event sources and the factory's sensor slots.
#include "platform/services/sensors/sensor_sources.h"

#include <cmath>

#include "platform/host/settings/user_defaults.h"

namespace coreplayer {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

bool userDefault(const SensorConfiguration* config, const char* key) {
  return config && config->defaults && config->defaults->boolForKey(key);
}

// The interval the motion feeds take: whole milliseconds, in seconds.
double feedSeconds(double milliseconds) {
  if (!(milliseconds > 0)) return 0;
  return std::trunc(std::fmin(milliseconds, 4294967295.0)) / 1000;
}

// Turns a vector of the stage's plane by the orientation code.
void turn(uint32_t code, double& x, double& y) {
  const double ox = x, oy = y;
  switch (code) {
    case 2:
      x = -ox;
      y = -oy;
      break;
    case 3:
      x = -oy;
      y = ox;
      break;
    case 4:
      x = oy;
      y = -ox;
      break;
    default:
      break;
  }
}

struct AccuracyRow {
  const char* name;
  double platform;
};
constexpr AccuracyRow kAccuracies[] = {
    {"locationAccuracyBestForNavigation", host::kLocationAccuracyBestForNavigation},
    {"locationAccuracyBest", host::kLocationAccuracyBest},
    {"locationAccuracyNearestTenMeters", host::kLocationAccuracyNearestTenMeters},
    {"locationAccuracyHundredMeters", host::kLocationAccuracyHundredMeters},
    {"locationAccuracyKilometer", host::kLocationAccuracyKilometer},
    {"locationAccuracyThreeKilometers", host::kLocationAccuracyThreeKilometers},
};
constexpr int32_t kAccuracyBest = 1;

}  // namespace

uint32_t sensorOrientationCode(std::string_view orientation) {
  if (orientation == "default") return 1;
  if (orientation == "upsideDown") return 2;
  if (orientation == "rotatedRight") return 3;
  if (orientation == "rotatedLeft") return 4;
  return 0;
}

void HeldSensorSource::unhold() {
  if (holders_ > 0) holders_--;
  if (factory_) factory_->releaseIfUnused(this);
}

void HeldSensorSource::enter(const std::function<void()>& work) {
  if (listenerCount() == 0) return;
  if (config_ && config_->enter) {
    config_->enter(work);
    return;
  }
  work();
}

// ---- accelerometer

CTAccelerometerEventSource::CTAccelerometerEventSource(SensorManager* owner, host::MotionFeed* feed)
    : HeldSensorSource(owner, &reading_), feed_(feed) {}

CTAccelerometerEventSource::~CTAccelerometerEventSource() {
  stop();
}

void CTAccelerometerEventSource::readOrientation() {
  orientation_ =
      config_ && config_->stageOrientation ? sensorOrientationCode(config_->stageOrientation()) : 1;
}

bool CTAccelerometerEventSource::muted() {
  if (userDefault(config_, "KPIsAccelerometerMuted")) return true;
  if (config_ && config_->accelerometerMuteOverride != 255) return config_->accelerometerMuteOverride != 0;
  return unavailable();
}

void CTAccelerometerEventSource::storeSample(const host::AccelerationSample& sample) {
  reading_.timestamp = sample.timestamp * 1000;
  reading_.x = -sample.x;
  reading_.y = -sample.y;
  reading_.z = -sample.z;
  turn(orientation_, reading_.x, reading_.y);
}

void CTAccelerometerEventSource::start() {
  if (running_) return;
  running_ = true;
  readOrientation();
  feed_->setAccelerometerInterval(feedSeconds(interval()));
  feed_->startAccelerometer([this](const host::AccelerationSample& s) { enter([&] { storeSample(s); }); });
}

void CTAccelerometerEventSource::stop() {
  if (!running_) return;
  running_ = false;
  feed_->stopAccelerometer();
}

void CTAccelerometerEventSource::applyInterval(double milliseconds) {
  if (running_) feed_->setAccelerometerInterval(feedSeconds(milliseconds));
}

// ---- device rotation

CTDeviceRotationEventSource::CTDeviceRotationEventSource(SensorManager* owner, host::MotionFeed* feed)
    : HeldSensorSource(owner, &reading_), feed_(feed) {}

CTDeviceRotationEventSource::~CTDeviceRotationEventSource() {
  stop();
}

bool CTDeviceRotationEventSource::muted() {
  return userDefault(config_, "KPIsDeviceRotationMuted") || unavailable();
}

void CTDeviceRotationEventSource::storeSample(const host::DeviceMotionSample& sample) {
  double x = sample.qx, y = sample.qy;
  const double z = sample.qz, w = sample.qw;
  const uint32_t code =
      config_ && config_->stageOrientation ? sensorOrientationCode(config_->stageOrientation()) : 1;
  turn(code, x, y);
  reading_.timestamp = sample.timestamp * 1000;
  reading_.w = w;
  reading_.x = x;
  reading_.y = y;
  reading_.z = z;
  reading_.roll = std::asin(2 * (w * y - x * z)) * kDegreesPerRadian;
  reading_.pitch = std::atan2(2 * (w * x + y * z), 1 - 2 * (x * x + y * y)) * kDegreesPerRadian;
  reading_.yaw = std::atan2(2 * (x * y + w * z), 1 - 2 * (y * y + z * z)) * kDegreesPerRadian;
}

void CTDeviceRotationEventSource::start() {
  if (running_) return;
  running_ = true;
  feed_->setDeviceMotionInterval(feedSeconds(interval()));
  feed_->startDeviceMotion([this](const host::DeviceMotionSample& s) { enter([&] { storeSample(s); }); });
}

void CTDeviceRotationEventSource::stop() {
  if (!running_) return;
  running_ = false;
  feed_->stopDeviceMotion();
}

void CTDeviceRotationEventSource::applyInterval(double milliseconds) {
  if (running_) feed_->setDeviceMotionInterval(feedSeconds(milliseconds));
}

// ---- geolocation

const char* CTGeolocationEventSource::accuracyName(int32_t code) {
  return code >= 0 && code < 6 ? kAccuracies[code].name : kAccuracies[kAccuracyBest].name;
}

int32_t CTGeolocationEventSource::accuracyCode(std::string_view name) {
  for (int32_t i = 0; i < 6; i++)
    if (name == kAccuracies[i].name) return i;
  return -1;
}

CTGeolocationEventSource::CTGeolocationEventSource(SensorManager* owner, host::LocationFeed* feed)
    : HeldSensorSource(owner, &reading_), feed_(feed), status_(feed->authorization()) {
  muted();
}

CTGeolocationEventSource::~CTGeolocationEventSource() {
  if (platformObject_) {
    feed_->stopUpdating();
    feed_->setDelegate(nullptr);
  }
}

bool CTGeolocationEventSource::muted() {
  if (listenerCount() > 0) return muted_;
  const bool allowed =
      status_ == host::LocationAuthorization::kAlways || status_ == host::LocationAuthorization::kWhenInUse;
  muted_ = !(feed_->servicesEnabled() && allowed);
  return muted_;
}

void CTGeolocationEventSource::createPlatformObject() {
  if (platformObject_) return;
  platformObject_ = true;
  feed_->setDelegate(this);
  status_ = feed_->authorization();
  if (status_ != host::LocationAuthorization::kNotDetermined) return;
  // Without both usage descriptions the platform would refuse the prompt: updates start unprompted.
  if (!config_ || !config_->hasWhenInUseDescription || !config_->hasAlwaysAndWhenInUseDescription) return;
  if (alwaysUse_)
    feed_->requestAlwaysAuthorization();
  else
    feed_->requestWhenInUseAuthorization();
}

void CTGeolocationEventSource::start() {
  createPlatformObject();
  feed_->startUpdating();
}

void CTGeolocationEventSource::stop() {
  if (platformObject_) feed_->stopUpdating();
}

void CTGeolocationEventSource::requestPermission() {
  if (platformObject_ && alwaysUse_ && config_ && config_->hasWhenInUseDescription &&
      config_->hasAlwaysAndWhenInUseDescription)
    feed_->requestAlwaysAuthorization();
  start();
}

void CTGeolocationEventSource::setAccuracyCode(int32_t code) {
  if (code >= 0 && code < 6) feed_->setDesiredAccuracy(kAccuracies[code].platform);
}

int32_t CTGeolocationEventSource::accuracyCode() const {
  const double value = feed_->desiredAccuracy();
  for (int32_t i = 0; i < 6; i++)
    if (value == kAccuracies[i].platform) return i;
  return kAccuracyBest;
}

void CTGeolocationEventSource::reportMuted(bool state, bool forced) {
  if (!forced && state == muted_) return;
  muted_ = state;
  for (uint32_t i = 0; i < listenerCount(); i++) listenerAt(i)->mutedChanged(state);
}

void CTGeolocationEventSource::locationUpdated(const host::LocationSample& sample) {
  enter([&] {
    reading_.timestamp = sample.timestamp;
    reading_.latitude = sample.latitude;
    reading_.longitude = sample.longitude;
    reading_.altitude = sample.altitude;
    reading_.horizontalAccuracy = sample.horizontalAccuracy;
    reading_.verticalAccuracy = sample.verticalAccuracy;
    reading_.speed = sample.speed;
    reportMuted(false, false);
  });
}

void CTGeolocationEventSource::headingUpdated(const host::HeadingSample& sample) {
  enter([&] {
    reading_.timestamp = sample.timestamp;
    reading_.heading = sample.trueHeading;
  });
}

void CTGeolocationEventSource::locationFailed(int32_t code) {
  enter([&] {
    if (code == 1) reportMuted(true, false);
    reading_.init();
  });
}

void CTGeolocationEventSource::authorizationChanged(host::LocationAuthorization status) {
  enter([&] {
    const host::LocationAuthorization previous = status_;
    status_ = status;
    const bool allowed =
        status == host::LocationAuthorization::kAlways || status == host::LocationAuthorization::kWhenInUse;
    reportMuted(!allowed, previous == host::LocationAuthorization::kNotDetermined &&
                              status != host::LocationAuthorization::kNotDetermined);
    if (status == previous) return;
    const int32_t code = status == host::LocationAuthorization::kWhenInUse ? 2
                         : status == host::LocationAuthorization::kAlways  ? 1
                                                                           : 0;
    if (code) start();
    static const char* const kAnswers[] = {"denied", "granted", "onlyWhenInUse"};
    for (uint32_t i = 0; i < listenerCount(); i++)
      if (SensorListener* l = listenerAt(i); l->permissionRequestPending())
        l->permissionChanged(kAnswers[code]);
  });
}

// ---- the factory

SensorSourceFactory::~SensorSourceFactory() = default;

bool SensorSourceFactory::accelerometerSupported() const {
  host::MotionFeed* feed = host::motionFeed();
  return feed && feed->accelerometerAvailable();
}

bool SensorSourceFactory::deviceRotationSupported() const {
  host::MotionFeed* feed = host::motionFeed();
  return feed && feed->deviceMotionAvailable();
}

bool SensorSourceFactory::geolocationSupported() const {
  return host::locationFeed() != nullptr;
}

template <class Source, class Feed>
Source* SensorSourceFactory::cached(std::unique_ptr<Source>& slot, Feed* feed) {
  if (!slot && feed) {
    slot = std::make_unique<Source>(this, feed);
    slot->factory_ = this;
    slot->config_ = &config_;
  }
  return slot.get();
}

CTAccelerometerEventSource* SensorSourceFactory::accelerometer() {
  return cached(accelerometer_, host::motionFeed());
}

CTDeviceRotationEventSource* SensorSourceFactory::deviceRotation() {
  return cached(deviceRotation_, host::motionFeed());
}

CTGeolocationEventSource* SensorSourceFactory::geolocation() {
  return cached(geolocation_, host::locationFeed());
}

void SensorSourceFactory::sourceIdle(SensorSource* source) {
  if (source == accelerometer_.get()) releaseIfUnused(accelerometer_.get());
}

bool SensorSourceFactory::query(SensorSource* source) {
  if (source == accelerometer_.get()) return accelerometerSupported();
  if (source == deviceRotation_.get()) return deviceRotationSupported();
  return geolocationSupported();
}

void SensorSourceFactory::releaseIfUnused(HeldSensorSource* source) {
  // Only the accelerometer source is given up when idle; a holder keeps it, and its last unhold ends it.
  if (source != accelerometer_.get() || source->listenerCount() > 0 || source->holders() > 0) return;
  accelerometer_.reset();
}

}  // namespace coreplayer
