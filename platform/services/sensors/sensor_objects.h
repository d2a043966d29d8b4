// The native halves of vexil.sensors::Accelerometer, DeviceRotation and Geolocation. Each instance is a
// sensor object (sensor_object.h) of the player's update timer and a listener of its kind's event source:
// its listener hooks register it with the source, count its "status" and "update" listeners and run the
// update timer while an "update" listener exists. Header only, with every operation behind the natives'
// weak definitions (sensor_natives.cpp), so that the platform library's generated tables size the types in
// every executable, whether it links the natives or not.
#pragma once

#include <cstdint>

#include "natives/events/event_dispatcher_object.h"
#include "natives/instance_glue.h"
#include "platform/services/sensor_object.h"
#include "vm/core/class_closure.h"
#include "vm/exec/class_glue.h"

namespace coreplayer {

class SensorNativeObject;

// Defined by the sensor natives when they are linked.
[[gnu::weak]] void sensorListenerAdded(SensorNativeObject* sensor, korvex::String* type);
[[gnu::weak]] void sensorListenerRemoved(SensorNativeObject* sensor, korvex::String* type);
[[gnu::weak]] void sensorObjectGone(SensorNativeObject* sensor);
[[gnu::weak]] bool sensorSourceMuted(const SensorNativeObject* sensor);
[[gnu::weak]] bool dispatchSensorSample(SensorNativeObject* sensor, const SensorReading& reading);
[[gnu::weak]] double sensorScriptTime(const SensorNativeObject* sensor);
[[gnu::weak]] void dispatchSensorMuted(SensorNativeObject* sensor, bool muted);
[[gnu::weak]] void dispatchSensorPermission(SensorNativeObject* sensor, const char* status);
// Raises SecurityError 3205 unless the running code is of the application or runtime sandbox.
[[gnu::weak]] void requireSensorSandbox(korvex::ScriptObject* classObject);

class SensorNativeObject : public EventDispatcherObject,
                           public SensorObject,
                           public SensorProvider,
                           public SensorHolder {
 public:
  enum Kind : int32_t { kAccelerometer = 0, kDeviceRotation = 1, kGeolocation = 2 };
  static constexpr double kDefaultInterval = 100;

  SensorNativeObject(korvex::VTable* vtable, korvex::ScriptObject* delegate, Kind kind)
      : EventDispatcherObject(vtable, delegate), kind(kind) {
    provider = this;
    requestedInterval = kDefaultInterval;
  }
  ~SensorNativeObject() override {
    if (sensorObjectGone) sensorObjectGone(this);
  }

  void onListenerAdded(korvex::String* type) override {
    if (sensorListenerAdded) sensorListenerAdded(this, type);
  }
  void onListenerRemoved(korvex::String* type) override {
    if (sensorListenerRemoved) sensorListenerRemoved(this, type);
  }

  // ---- the update timer's provider and sensor
  SensorReading* latestReading(int32_t) override;
  bool muted() const override { return !sensorSourceMuted || sensorSourceMuted(this); }
  bool dispatchSample(const SensorReading& reading) override {
    return dispatchSensorSample && dispatchSensorSample(this, reading);
  }
  double scriptTime() const override { return sensorScriptTime ? sensorScriptTime(this) : 0; }

  // ---- what the source tells its listeners
  void mutedChanged(bool state) override {
    if (dispatchSensorMuted) dispatchSensorMuted(this, state);
  }
  bool permissionRequestPending() const override { return permissionPending; }
  void permissionChanged(const char* status) override {
    if (dispatchSensorPermission) dispatchSensorPermission(this, status);
  }

  const Kind kind;
  // The holder's source is the kind's (the platform factory's), held from its first use and registered
  // while the object has a listener.
  bool permissionPending = false;
};

inline SensorReading* SensorNativeObject::latestReading(int32_t) {
  return source ? source->currentReading() : nullptr;
}

class AccelerometerObject : public SensorNativeObject {
 public:
  AccelerometerObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : SensorNativeObject(vtable, delegate, kAccelerometer) {}
};

class DeviceRotationObject : public SensorNativeObject {
 public:
  DeviceRotationObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : SensorNativeObject(vtable, delegate, kDeviceRotation) {}
};

class GeolocationObject : public SensorNativeObject {
 public:
  GeolocationObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : SensorNativeObject(vtable, delegate, kGeolocation) {}
};

using AccelerometerClass = korvex::ClassClosure;
using DeviceRotationClass = korvex::ClassClosure;
using GeolocationClass = korvex::ClassClosure;

}  // namespace coreplayer

namespace korvex {
// Construction is refused outside the application sandboxes before the instance (and so the script
// constructor) exists.
template <class Sensor>
inline ScriptObject* createSensorInstance(ScriptObject* classObject) {
  if (coreplayer::requireSensorSandbox) coreplayer::requireSensorSandbox(classObject);
  return createInstanceOf<Sensor>(classObject);
}
template <>
inline ScriptObject* createNativeInstance<coreplayer::AccelerometerObject>(ScriptObject* classObject) {
  return createSensorInstance<coreplayer::AccelerometerObject>(classObject);
}
template <>
inline ScriptObject* createNativeInstance<coreplayer::DeviceRotationObject>(ScriptObject* classObject) {
  return createSensorInstance<coreplayer::DeviceRotationObject>(classObject);
}
template <>
inline ScriptObject* createNativeInstance<coreplayer::GeolocationObject>(ScriptObject* classObject) {
  return createSensorInstance<coreplayer::GeolocationObject>(classObject);
}
}  // namespace korvex
