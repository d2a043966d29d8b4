// The SDL2 controller service: arrivals and departures from SDL's queue, values by comparing states.
#include "platform/host/devices/game_controllers.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace host {

namespace {

// The state of one controller in the reported sense, by control index (0 unused: the pause button is an
// event, not a state).
using State = std::array<double, 17>;

double stick(Sint16 raw) {
  return std::max(-1.0, double(raw) / 32767.0);
}

State readState(SDL_GameController* c) {
  State s{};
  auto button = [&](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) ? 1.0 : 0.0; };
  auto axis = [&](SDL_GameControllerAxis a) { return stick(SDL_GameControllerGetAxis(c, a)); };
  s[1] = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
  s[2] = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  s[3] = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  s[4] = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  s[5] = button(SDL_CONTROLLER_BUTTON_A);
  s[6] = button(SDL_CONTROLLER_BUTTON_X);
  s[7] = button(SDL_CONTROLLER_BUTTON_B);
  s[8] = button(SDL_CONTROLLER_BUTTON_Y);
  s[9] = button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  s[10] = button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  s[11] = axis(SDL_CONTROLLER_AXIS_LEFTX);
  // SDL's y axes grow downward; the platform's grow upward.
  s[12] = -axis(SDL_CONTROLLER_AXIS_LEFTY);
  s[13] = axis(SDL_CONTROLLER_AXIS_RIGHTX);
  s[14] = -axis(SDL_CONTROLLER_AXIS_RIGHTY);
  s[15] = std::max(0.0, axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  s[16] = std::max(0.0, axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  return s;
}

}  // namespace

struct GameControllerService::Open {
  SDL_GameController* controller = nullptr;
  int32_t id = -1;
  State last{};
  bool pauseDown = false;
};

namespace {
std::atomic<bool> gControllersUsed{false};
}  // namespace

void useGameControllers(bool used) {
  gControllersUsed = used;
}

bool gameControllersUsed() {
  return gControllersUsed;
}

std::unique_ptr<GameControllerService> GameControllerService::create() {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
  return std::unique_ptr<GameControllerService>(new GameControllerService());
}

GameControllerService::~GameControllerService() {
  for (auto& o : open_) SDL_GameControllerClose(o->controller);
  open_.clear();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void GameControllerService::openDevice(int32_t deviceIndex, ControllerEvents& events) {
  if (!SDL_IsGameController(deviceIndex)) return;
  const int32_t id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (std::any_of(open_.begin(), open_.end(), [&](const auto& o) { return o->id == id; })) return;
  SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
  if (!c) return;
  auto o = std::make_unique<Open>();
  o->controller = c;
  o->id = id;
  // Values held at connection are reported by the first poll's comparison.
  open_.push_back(std::move(o));
  events.controllerConnected(id, SDL_GameControllerName(c), 2);
}

void GameControllerService::closeController(int32_t controller, ControllerEvents& events) {
  auto found = std::find_if(open_.begin(), open_.end(), [&](const auto& o) { return o->id == controller; });
  if (found == open_.end()) return;
  SDL_GameControllerClose((*found)->controller);
  open_.erase(found);
  events.controllerDisconnected(controller);
}

void GameControllerService::poll(ControllerEvents& events) {
  SDL_PumpEvents();
  // Only the controllers' own events are taken: the window's loop keeps the rest of the queue.
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMOVED) > 0) {
    if (e.type == SDL_CONTROLLERDEVICEADDED) openDevice(e.cdevice.which, events);
    if (e.type == SDL_CONTROLLERDEVICEREMOVED) closeController(e.cdevice.which, events);
  }
  // The per-value events are not used: the states are compared below.
  SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_JOYBATTERYUPDATED);
  SDL_FlushEvents(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERBUTTONUP);
  SDL_FlushEvents(SDL_CONTROLLERTOUCHPADDOWN, SDL_CONTROLLERSENSORUPDATE);
  for (auto& o : open_) {
    const State now = readState(o->controller);
    for (int32_t i = 1; i < 17; i++)
      if (now[i] != o->last[i]) events.controlChanged(o->id, i, now[i]);
    o->last = now;
    const bool pause = SDL_GameControllerGetButton(o->controller, SDL_CONTROLLER_BUTTON_START);
    if (pause && !o->pauseDown) events.pausePressed(o->id);
    o->pauseDown = pause;
  }
}

}  // namespace host
