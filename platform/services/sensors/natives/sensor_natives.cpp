// The natives of vexil.sensors::Accelerometer, DeviceRotation and Geolocation: the sandbox check of their
// construction, the listener hooks that register a sensor object with its kind's source and run its update
// timer, the requested interval, `muted`, the location permission and settings, and the events a sample, a
// mute change or a permission answer becomes. The sources are the platform factory's (sensor_sources.h),
// kept in the player's platform globals; without a feed there is none, so nothing is supported.
#include "platform/services/sensors/sensor_services.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "natives/events/event_dispatch.h"
#include "natives/events/event_hooks.h"
#include "platform/host/devices/sensor_feeds.h"
#include "platform/host/settings/user_defaults.h"
#include "platform/services/api_version.h"
#include "platform/services/sensors/sensor_objects.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "player/core/player/core_player.h"
#include "player/core/player/interval_timers.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/sensor_update_timer.h"
#include "player/movie/stream/sandbox_type.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_class.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kApplicationSandboxOnly = 3205;  // SecurityError
constexpr int32_t kInvalidArgument = 1508;         // ArgumentError
constexpr int32_t kPermissionRefused = 3800;       // PermissionError
// The player's shortest sensor interval on this platform, in milliseconds.
constexpr uint32_t kMinimumInterval = 15;
// API versions below which the location permission reads as given.
constexpr int32_t kApiPermissionStatus = 21;
constexpr int32_t kApiAlwaysUse = 69;

HeldSensorSource* heldSource(SensorNativeObject* sensor) {
  return static_cast<HeldSensorSource*>(sensor->source);
}

// The kind's cached source of the factory, held for the object; null without a feed.
HeldSensorSource* ensureSource(SensorNativeObject* sensor) {
  if (sensor->source) return heldSource(sensor);
  SensorServices* services = SensorServices::of(playerCoreOf(sensor)->player());
  if (!services) return nullptr;
  SensorSourceFactory& factory = services->factory();
  HeldSensorSource* source = nullptr;
  switch (sensor->kind) {
    case SensorNativeObject::kAccelerometer:
      source = factory.accelerometer();
      break;
    case SensorNativeObject::kDeviceRotation:
      source = factory.deviceRotation();
      break;
    case SensorNativeObject::kGeolocation:
      source = factory.geolocation();
      break;
  }
  if (!source) return nullptr;
  source->hold();
  sensor->source = source;
  sensor->services = services;
  services->addHolder(sensor);
  return source;
}

// The object leaves its source: unregistered, and no longer holding it (an idle accelerometer source
// then goes).
void releaseSource(SensorNativeObject* sensor) {
  HeldSensorSource* source = heldSource(sensor);
  if (!source) return;
  if (sensor->registered) source->removeListener(sensor);
  sensor->registered = false;
  sensor->source = nullptr;
  if (sensor->services) sensor->services->removeHolder(sensor);
  sensor->services = nullptr;
  source->unhold();
}

void stopTimer(SensorNativeObject* sensor) {
  if (sensor->timer) sensor->timer->detach();
}

void startTimer(SensorNativeObject* sensor) {
  PlayerAvmCore* core = playerCoreOf(sensor);
  CorePlayer* player = core->player();
  auto* intervals = player ? dynamic_cast<IntervalMgr*>(player->intervals.get()) : nullptr;
  if (!intervals) return;
  PlayerCodeContext* code = currentCodeContext(core);
  if (!code) code = static_cast<PlayerCodeContext*>(sensor->getCreatorCodeContext());
  ScriptPlayer* movie = code ? code->movie() : nullptr;
  auto timer = std::make_unique<SensorUpdateTimer>(
      sensor, player, movie, code ? code->securityContext() : nullptr, sensor->requestedInterval);
  SensorUpdateTimer* made = timer.get();
  if (intervals->addTimer(std::move(timer)) == 0 && sensor->timer == made) sensor->timer = nullptr;
}

bool isType(korvex::String* type, const char* name) {
  return type && type->equalsLatin1(name);
}

// The API version of the running application.
int32_t apiVersionOf(SensorNativeObject* sensor) {
  SensorServices* services = SensorServices::of(playerCoreOf(sensor)->player());
  return services ? services->apiVersion() : runningApiVersion();
}

// The platform's authorisation state: the feed's, "denied" without one.
host::LocationAuthorization locationAuthorization() {
  host::LocationFeed* feed = host::locationFeed();
  return feed ? feed->authorization() : host::LocationAuthorization::kDenied;
}

const char* permissionStatusName(int32_t apiVersion) {
  if (apiVersion < kApiPermissionStatus) return "granted";
  switch (locationAuthorization()) {
    case host::LocationAuthorization::kNotDetermined:
      return "unknown";
    case host::LocationAuthorization::kAlways:
      return "granted";
    case host::LocationAuthorization::kWhenInUse:
      return "onlyWhenInUse";
    default:
      return "denied";
  }
}

void requireLocationPermission(GeolocationObject* self) {
  std::string_view status = permissionStatusName(apiVersionOf(self));
  if (status == "granted" || status == "onlyWhenInUse") return;
  auto* core = playerCoreOf(self);
  core->throwErrorWithArgs(toplevelOf(self)->platformClass(scripts_platform_ids::kClass_PermissionError),
                           kPermissionRefused, {core->internStringLatin1("Geolocation")});
}

// Dispatches with the creator's code context pushed, so that listeners run in its security context.
template <typename Dispatch>
bool asCreator(SensorNativeObject* sensor, Dispatch&& dispatch) {
  std::optional<korvex::MethodFrame> frame;
  if (korvex::CodeContext* code = sensor->getCreatorCodeContext()) frame.emplace(sensor->core(), code);
  return dispatch();
}

const char* statusCode(SensorNativeObject::Kind kind, bool muted) {
  switch (kind) {
    case SensorNativeObject::kAccelerometer:
      return muted ? "Accelerometer.Muted" : "Accelerometer.Unmuted";
    case SensorNativeObject::kDeviceRotation:
      return muted ? "DeviceRotation.Muted" : "DeviceRotation.Unmuted";
    default:
      return muted ? "Geolocation.Muted" : "Geolocation.Unmuted";
  }
}

void setRequestedInterval(SensorNativeObject* self, double interval) {
  if (interval < 0) self->toplevel()->throwArgumentErrorName(kInvalidArgument, "interval");
  // Truncated toward zero and saturated; NaN gives 0.
  const uint32_t whole = std::isnan(interval) ? 0 : uint32_t(std::fmin(std::trunc(interval), 4294967295.0));
  self->requestedInterval = std::max(whole, kMinimumInterval);
  stopTimer(self);
  if (self->updateListeners > 0) startTimer(self);
  if (self->registered) heldSource(self)->updateInterval();
}

}  // namespace

void requireSensorSandbox(korvex::ScriptObject* classObject) {
  PlayerAvmCore* core = playerCoreOf(classObject);
  PlayerCodeContext* running = currentCodeContext(core);
  const int32_t sandbox =
      eventHooksOf(core).security->getSandboxType(running ? running->securityContext() : nullptr);
  if (sandbox != kSandboxRuntime && sandbox != kSandboxApplication)
    core->throwErrorWithArgs(toplevelOf(classObject)->builtinClass(korvex::kSecurityErrorClassIndex),
                             kApplicationSandboxOnly);
}

void sensorListenerAdded(SensorNativeObject* sensor, korvex::String* type) {
  const bool update = isType(type, "update");
  const bool firstUpdate = update && sensor->updateListeners == 0;
  HeldSensorSource* source = ensureSource(sensor);
  if (source && !sensor->registered) {
    korvex::StringUtf8Buffer name(type);
    sensor->registered = true;
    source->addListener(sensor, std::string_view(name.c_str()));
  }
  if (isType(type, "status")) sensor->statusListeners++;
  if (update) sensor->updateListeners++;
  if (firstUpdate) startTimer(sensor);
}

void sensorListenerRemoved(SensorNativeObject* sensor, korvex::String* type) {
  if (!sensor->source) return;
  if (isType(type, "status") && sensor->statusListeners > 0) sensor->statusListeners--;
  if (isType(type, "update") && sensor->updateListeners > 0) {
    sensor->updateListeners--;
    if (sensor->updateListeners == 0) stopTimer(sensor);
  }
  if (sensor->statusListeners == 0 && sensor->updateListeners == 0) releaseSource(sensor);
}

void sensorObjectGone(SensorNativeObject* sensor) {
  stopTimer(sensor);
  releaseSource(sensor);
}

bool sensorSourceMuted(const SensorNativeObject* sensor) {
  auto* source = static_cast<HeldSensorSource*>(sensor->source);
  return !source || source->muted();
}

double sensorScriptTime(const SensorNativeObject* sensor) {
  return toplevelOf(const_cast<SensorNativeObject*>(sensor))->elapsedMs();
}

bool dispatchSensorSample(SensorNativeObject* sensor, const SensorReading& reading) {
  PlayerAvmCore* core = playerCoreOf(sensor);
  korvex::String* type = core->internStringLatin1("update");
  switch (sensor->kind) {
    case SensorNativeObject::kAccelerometer: {
      const auto& r = static_cast<const AccelerometerReading&>(reading);
      return asCreator(sensor, [&] {
        return sensor->dispatchAccelerometerEvent(type, false, false, r.x, r.y, r.z, r.timestamp);
      });
    }
    case SensorNativeObject::kDeviceRotation: {
      const auto& r = static_cast<const DeviceRotationReading&>(reading);
      const double q[4] = {r.w, r.x, r.y, r.z};
      bool allZero = true;
      for (double c : q) {
        if (c == 1 || c == -1) return false;
        if (c != 0) allZero = false;
      }
      if (allZero) return false;
      return asCreator(sensor, [&] {
        korvex::ArrayObject* quaternion = korvex::ArrayClass::of(sensor->toplevel())->newArray(4);
        for (uint32_t i = 0; i < 4; i++) quaternion->setUintProperty(i, core->doubleToAtom(q[i]));
        return sensor->dispatchDeviceRotationEvent(type, false, false, quaternion, r.roll, r.pitch, r.yaw,
                                                   r.timestamp);
      });
    }
    case SensorNativeObject::kGeolocation: {
      const auto& r = static_cast<const GeolocationReading&>(reading);
      return asCreator(sensor, [&] {
        return sensor->dispatchGeolocationEvent(type, false, false, r.latitude, r.longitude, r.altitude,
                                                r.horizontalAccuracy, r.verticalAccuracy, r.speed, r.heading,
                                                r.timestamp);
      });
    }
  }
  return false;
}

void dispatchSensorMuted(SensorNativeObject* sensor, bool muted) {
  PlayerAvmCore* core = playerCoreOf(sensor);
  asCreator(sensor, [&] {
    return sensor->dispatchStatusEvent(core->internStringLatin1("status"), false, false,
                                       core->internStringLatin1(statusCode(sensor->kind, muted)),
                                       core->internStringLatin1("status"));
  });
}

void dispatchSensorPermission(SensorNativeObject* sensor, const char* status) {
  PlayerAvmCore* core = playerCoreOf(sensor);
  asCreator(sensor, [&] {
    return sensor->dispatchPermissionEvent(core->internStringLatin1("permissionStatus"), false, false,
                                           core->internStringLatin1(status));
  });
  sensor->permissionPending = false;
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::AccelerometerObject;
using coreplayer::CTGeolocationEventSource;
using coreplayer::DeviceRotationObject;
using coreplayer::GeolocationObject;
using coreplayer::SensorNativeObject;
using coreplayer::SensorServices;

namespace {

bool supported(korvex::ScriptObject* self, SensorNativeObject::Kind kind) {
  SensorServices* services = SensorServices::of(coreplayer::playerCoreOf(self)->player());
  if (!services) return false;
  switch (kind) {
    case SensorNativeObject::kAccelerometer:
      return services->factory().accelerometerSupported();
    case SensorNativeObject::kDeviceRotation:
      return services->factory().deviceRotationSupported();
    default:
      return services->factory().geolocationSupported();
  }
}

bool muted(SensorNativeObject* self) {
  coreplayer::HeldSensorSource* source = coreplayer::ensureSource(self);
  return !source || source->muted();
}

CTGeolocationEventSource* geolocationSource(GeolocationObject* self) {
  return static_cast<CTGeolocationEventSource*>(coreplayer::ensureSource(self));
}

}  // namespace

bool Accelerometer_static_get_isSupported(coreplayer::AccelerometerClass* self) {
  return supported(self, SensorNativeObject::kAccelerometer);
}
void Accelerometer_setRequestedUpdateInterval(AccelerometerObject* self, double interval) {
  coreplayer::setRequestedInterval(self, interval);
}
bool Accelerometer_get_muted(AccelerometerObject* self) {
  return muted(self);
}

bool DeviceRotation_static_get_isSupported(coreplayer::DeviceRotationClass* self) {
  return supported(self, SensorNativeObject::kDeviceRotation);
}
void DeviceRotation_setRequestedUpdateInterval(DeviceRotationObject* self, double interval) {
  coreplayer::setRequestedInterval(self, interval);
}
bool DeviceRotation_get_muted(DeviceRotationObject* self) {
  return muted(self);
}

bool Geolocation_static_get_isSupported(coreplayer::GeolocationClass* self) {
  return supported(self, SensorNativeObject::kGeolocation);
}

korvex::String* Geolocation_static_get_permissionStatus(coreplayer::GeolocationClass* self) {
  SensorServices* services = SensorServices::of(coreplayer::playerCoreOf(self)->player());
  const int32_t api = services ? services->apiVersion() : coreplayer::runningApiVersion();
  return self->core()->internStringLatin1(coreplayer::permissionStatusName(api));
}

void Geolocation_setRequestedUpdateInterval(GeolocationObject* self, double interval) {
  coreplayer::requireLocationPermission(self);
  coreplayer::setRequestedInterval(self, interval);
}

bool Geolocation_get_muted(GeolocationObject* self) {
  return muted(self);
}

void Geolocation_requestPermission(GeolocationObject* self) {
  self->permissionPending = true;
  CTGeolocationEventSource* source = geolocationSource(self);
  if (!source) return;
  if (coreplayer::apiVersionOf(self) < coreplayer::kApiAlwaysUse) source->setAlwaysUse(true);
  source->requestPermission();
}

bool Geolocation_get_locationAlwaysUsePermission(GeolocationObject* self) {
  if (coreplayer::apiVersionOf(self) < coreplayer::kApiAlwaysUse) return true;
  CTGeolocationEventSource* source = geolocationSource(self);
  return source && source->alwaysUse();
}

void Geolocation_set_locationAlwaysUsePermission(GeolocationObject* self, bool value) {
  CTGeolocationEventSource* source = geolocationSource(self);
  if (source) source->setAlwaysUse(value || coreplayer::apiVersionOf(self) < coreplayer::kApiAlwaysUse);
}

korvex::String* Geolocation_get_desiredAccuracy(GeolocationObject* self) {
  coreplayer::requireLocationPermission(self);
  CTGeolocationEventSource* source = geolocationSource(self);
  const char* name = CTGeolocationEventSource::accuracyName(source ? source->accuracyCode() : 1);
  return self->core()->internStringLatin1(name ? name : "locationAccuracyBest");
}

void Geolocation_set_desiredAccuracy(GeolocationObject* self, korvex::String* value) {
  coreplayer::requireLocationPermission(self);
  int32_t code = -1;
  if (value) {
    korvex::StringUtf8Buffer text(value);
    code = CTGeolocationEventSource::accuracyCode(text.c_str());
  }
  if (code < 0) code = CTGeolocationEventSource::accuracyCode("locationAccuracyBest");
  if (CTGeolocationEventSource* source = geolocationSource(self)) source->setAccuracyCode(code);
}

bool Geolocation_get_pausesLocationUpdatesAutomatically(GeolocationObject* self) {
  coreplayer::requireLocationPermission(self);
  CTGeolocationEventSource* source = geolocationSource(self);
  return source && source->pausesAutomatically();
}

void Geolocation_set_pausesLocationUpdatesAutomatically(GeolocationObject* self, bool value) {
  coreplayer::requireLocationPermission(self);
  if (CTGeolocationEventSource* source = geolocationSource(self)) source->setPausesAutomatically(value);
}

}  // namespace scripts_platform::natives
