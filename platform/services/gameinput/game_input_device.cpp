// The platform device and the device service's queues.
#include "platform/services/gameinput/game_input_device.h"

#include <algorithm>

#include "platform/services/gameinput/game_input_objects.h"

namespace coreplayer {

CTGameInputDevice::~CTGameInputDevice() {
  setScriptObject(nullptr);
}

void CTGameInputDevice::setScriptObject(GameInputDeviceObject* object) {
  if (GameInputDeviceObject* old = scriptObject(); old && old != object) old->device = nullptr;
  rooted_[0] = object;
}

void GameInputDeviceService::deviceArrived(std::unique_ptr<CTGameInputDevice> device) {
  if (device) arrived_.push_back(std::move(device));
}

void GameInputDeviceService::deviceLeft(CTGameInputDevice* device) {
  // Not announced yet: it goes before anyone could see it.
  auto pending =
      std::find_if(arrived_.begin(), arrived_.end(), [&](const auto& d) { return d.get() == device; });
  if (pending != arrived_.end()) {
    arrived_.erase(pending);
    return;
  }
  left_.push_back(device);
}

void GameInputDeviceService::poll(GameInputClass* cls) {
  // A listener may connect or disconnect devices: each queue is taken whole before its notifications.
  std::vector<std::unique_ptr<CTGameInputDevice>> arrived;
  arrived.swap(arrived_);
  for (auto& device : arrived) {
    device->announced = true;
    CTGameInputDevice* d = device.get();
    devices_.push_back(std::move(device));
    if (cls) cls->notifyDeviceAdded(d);
  }
  std::vector<CTGameInputDevice*> left;
  left.swap(left_);
  for (CTGameInputDevice* device : left) {
    auto listed =
        std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d.get() == device; });
    if (listed == devices_.end()) continue;
    std::unique_ptr<CTGameInputDevice> leaving = std::move(*listed);
    devices_.erase(listed);
    if (cls) cls->notifyDeviceRemoved(leaving.get());
  }
}

}  // namespace coreplayer
