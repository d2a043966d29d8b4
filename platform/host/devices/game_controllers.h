// The machine's game controllers over SDL2's game-controller API, on the main thread. Each poll takes the
// controller arrivals and departures out of SDL's queue and compares every open controller's state with the
// state of the previous poll; what changed is reported by control index, in the platform's sense: buttons
// and triggers 0 to 1, sticks -1 to 1 with y growing upward, the direction pad's four directions as
// buttons. SDL's standard mapping is the extended profile; its START button is the pause button.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

// The control indices the service reports: 1-4 the direction pad (up, down, left, right), 5-8 the face
// buttons A, X, B, Y, 9-10 the shoulders, 11-14 the sticks' x and y, 15-16 the triggers.
class ControllerEvents {
 public:
  // `vendorName` may be null; `profile` 2 for SDL's standard mapping.
  virtual void controllerConnected(int32_t controller, const char* vendorName, int32_t profile) = 0;
  virtual void controllerDisconnected(int32_t controller) = 0;
  virtual void controlChanged(int32_t controller, int32_t control, double value) = 0;
  virtual void pausePressed(int32_t controller) = 0;

 protected:
  ~ControllerEvents() = default;
};

// Whether the process reads the machine's controllers: the windowed program does, a headless run (whose
// input is its script alone) and the tests do not. Off until switched on.
void useGameControllers(bool used);
bool gameControllersUsed();

class GameControllerService {
 public:
  // Null when SDL's game-controller subsystem cannot start.
  static std::unique_ptr<GameControllerService> create();
  ~GameControllerService();
  GameControllerService(const GameControllerService&) = delete;
  GameControllerService& operator=(const GameControllerService&) = delete;

  // Once per frame.
  void poll(ControllerEvents& events);
  uint32_t openCount() const { return uint32_t(open_.size()); }

 private:
  GameControllerService() = default;
  struct Open;
  void openDevice(int32_t deviceIndex, ControllerEvents& events);
  void closeController(int32_t controller, ControllerEvents& events);
  std::vector<std::unique_ptr<Open>> open_;
};

}  // namespace host
