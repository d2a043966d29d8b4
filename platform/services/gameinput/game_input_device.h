// The platform's game controllers as the script side sees them: a device (`CTGameInputDevice`) with the
// script object that announced it, and the device service's queues of devices that arrived and left since
// the last frame. The poll, once per frame inside the entry guard, announces the arrivals to the GameInput
// class and retires the departures. Controllers reach the queues from the controller source (SDL's, or a
// test's).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vm/gc/gc_root.h"

namespace coreplayer {

class GameInputClass;
class GameInputDeviceObject;

class CTGameInputDevice {
 public:
  explicit CTGameInputDevice(QZgc::GC* gc) : root_(gc, rooted_, sizeof rooted_) {}
  // The script object loses its device.
  ~CTGameInputDevice();
  CTGameInputDevice(const CTGameInputDevice&) = delete;
  CTGameInputDevice& operator=(const CTGameInputDevice&) = delete;

  // Null until the device is announced. The device keeps its object alive.
  GameInputDeviceObject* scriptObject() const { return static_cast<GameInputDeviceObject*>(rooted_[0]); }
  void setScriptObject(GameInputDeviceObject* object);

  bool announced = false;

 private:
  void* rooted_[1] = {};
  QZgc::GCRoot root_;
};

class GameInputDeviceService {
 public:
  // From the controller source, on the main thread.
  void deviceArrived(std::unique_ptr<CTGameInputDevice> device);
  // A device that leaves before it was announced is dropped at once: it never appears.
  void deviceLeft(CTGameInputDevice* device);

  // Inside the entry guard: each arrival is announced and listed, then each departure of a listed device
  // is unlisted, told to scripts and destroyed. `cls` is the live GameInput class the service found (null
  // for none: arrivals are listed without a script object).
  void poll(GameInputClass* cls);

  uint32_t deviceCount() const { return uint32_t(devices_.size()); }
  CTGameInputDevice* deviceAt(uint32_t index) const {
    return index < devices_.size() ? devices_[index].get() : nullptr;
  }

 private:
  std::vector<std::unique_ptr<CTGameInputDevice>> arrived_;
  std::vector<CTGameInputDevice*> left_;
  std::vector<std::unique_ptr<CTGameInputDevice>> devices_;
};

}  // namespace coreplayer
