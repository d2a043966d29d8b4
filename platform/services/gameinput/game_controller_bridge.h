// From the controller source's reports to the device service: a device per connected controller (built on
// the connection), its value handlers, and its departure.
#pragma once

#include <cstdint>
#include <map>

#include "platform/host/devices/game_controllers.h"
#include "platform/services/gameinput/game_input_device.h"

namespace coreplayer {

class GameControllerBridge final : public host::ControllerEvents {
 public:
  GameControllerBridge(QZgc::GC* gc, GameInputDeviceService* service) : gc_(gc), service_(service) {}

  void controllerConnected(int32_t controller, const char* vendorName, int32_t profile) override;
  void controllerDisconnected(int32_t controller) override;
  void controlChanged(int32_t controller, int32_t control, double value) override;
  void pausePressed(int32_t controller) override;

 private:
  QZgc::GC* gc_;
  GameInputDeviceService* service_;
  // The device of each connected controller; it belongs to the service.
  std::map<int32_t, CTGameInputDevice*> devices_;
};

}  // namespace coreplayer
