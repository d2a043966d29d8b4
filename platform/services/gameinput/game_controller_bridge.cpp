// The controller reports applied to the devices.
#include "platform/services/gameinput/game_controller_bridge.h"

#include <memory>

namespace coreplayer {

void GameControllerBridge::controllerConnected(int32_t controller, const char* vendorName, int32_t profile) {
  if (devices_.count(controller)) return;
  auto device = std::make_unique<CTGameInputDevice>(gc_, GameControllerInfo{vendorName, profile});
  devices_[controller] = device.get();
  service_->deviceArrived(std::move(device));
}

void GameControllerBridge::controllerDisconnected(int32_t controller) {
  auto found = devices_.find(controller);
  if (found == devices_.end()) return;
  CTGameInputDevice* device = found->second;
  devices_.erase(found);
  // An unpublished device is destroyed here; a published one waits for the next update.
  service_->deviceLeft(device);
}

void GameControllerBridge::controlChanged(int32_t controller, int32_t control, double value) {
  auto found = devices_.find(controller);
  if (found != devices_.end()) found->second->platformValueChanged(control, value);
}

void GameControllerBridge::pausePressed(int32_t controller) {
  auto found = devices_.find(controller);
  if (found != devices_.end()) found->second->pausePressed();
}

}  // namespace coreplayer
