// The native object behind the script sensor classes (accelerometer, device rotation, geolocation) and the
// platform sensor provider it reads from, as far as the player's sensor timer needs them. The script natives
// that create and own these objects are built with the device services.
#pragma once

#include <cstdint>

#include "player/movie/sensor/sensor_source.h"

namespace coreplayer {

class SensorUpdateTimer;

// The platform sensor provider.
class SensorProvider {
 public:
  virtual ~SensorProvider() noexcept(false) {}
  // The newest reading at the monotonic time now (milliseconds), or null.
  virtual SensorReading* latestReading(int32_t now) = 0;
  virtual bool muted() const { return false; }
  virtual void intervalChanged(double milliseconds) {}
};

class SensorServices;

// What a script sensor keeps of its kind's source: the source it holds (not owned), the services that made
// it, and whether it is registered as a listener. The services clear it if they go first.
struct SensorHolder {
  SensorSource* source = nullptr;
  SensorServices* services = nullptr;
  bool registered = false;
};

class SensorObject : public SensorListener {
 public:
  virtual ~SensorObject() noexcept(false) {}
  // Dispatches the update event of a reading whose time stamp is already on the script clock; false when
  // nothing was dispatched (a reading the kind gives no event for).
  virtual bool dispatchSample(const SensorReading& reading) = 0;
  // The script clock: milliseconds since the VM core started (what getTimer answers).
  virtual double scriptTime() const = 0;

  SensorProvider* provider = nullptr;
  SensorUpdateTimer* timer = nullptr;
  int32_t updateListeners = 0;
  int32_t statusListeners = 0;
  bool firstReading = true;
  double baseScriptTime = 0;
  double baseSensorTime = 0;
  double lastTimestamp = -__builtin_inf();
};

}  // namespace coreplayer
