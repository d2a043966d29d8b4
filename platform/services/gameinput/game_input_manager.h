// The player's game-input manager (its `GameInput` part): the device service with its devices, the bridge
// that turns a controller source's reports into devices, the machine's controllers over SDL2 when the
// process uses them, and the GameInput class object of the player's scripts while it lives. Its frame
// update takes the controllers' reports and then publishes, retires and updates the devices.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host/devices/game_controllers.h"
#include "platform/services/gameinput/game_controller_bridge.h"
#include "platform/services/gameinput/game_input_device.h"
#include "player/core/player/player_parts.h"

namespace coreplayer {

class CorePlayer;
class GameInputClass;

class GameInputManager final : public GameInput {
 public:
  // API versions above this one support game input.
  static constexpr int32_t kFirstUnsupportedApi = 55;

  explicit GameInputManager(CorePlayer* player);
  ~GameInputManager() override;

  // The manager of the player when it is the game-input services' (null for a stand-in or none).
  static GameInputManager* of(CorePlayer* player);

  void poll() override;

  uint32_t deviceCount() const { return devices_.deviceCount(); }
  CTGameInputDevice* deviceAt(uint32_t index) const { return devices_.deviceAt(index); }
  // True when the running application's API version is above 55.
  bool supported() const;

  // The controllers' reports: SDL's, or a test's source.
  host::ControllerEvents& controllerEvents() { return bridge_; }
  GameInputDeviceService& devices() { return devices_; }

  void setScriptClass(GameInputClass* cls) { class_ = cls; }
  GameInputClass* scriptClass() const { return class_; }

 private:
  GameInputDeviceService devices_;
  GameControllerBridge bridge_;
  std::unique_ptr<host::GameControllerService> controllers_;
  GameInputClass* class_ = nullptr;
};

}  // namespace coreplayer
