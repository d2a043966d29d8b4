// The SDL controller service over SDL's virtual joysticks: arrival with the vendor name, values by control
// index in the platform's sense (y up positive), the pause button once per press, and departure.
#include "platform/host/devices/game_controllers.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

struct Recording : ControllerEvents {
  void controllerConnected(int32_t c, const char* vendor, int32_t profile) override {
    log.push_back("connected " + std::string(vendor ? vendor : "(none)") + " " + std::to_string(profile));
    id = c;
  }
  void controllerDisconnected(int32_t c) override { log.push_back(c == id ? "disconnected" : "other"); }
  void controlChanged(int32_t c, int32_t control, double value) override {
    if (c == id) values.push_back({control, value});
  }
  void pausePressed(int32_t c) override {
    if (c == id) log.push_back("pause");
  }
  std::vector<std::string> log;
  std::vector<std::pair<int32_t, double>> values;
  int32_t id = -1;
};

TEST(GameControllers, AVirtualControllerComesChangesAndGoes) {
  std::unique_ptr<GameControllerService> service = GameControllerService::create();
  if (!service) GTEST_SKIP() << "no game-controller subsystem";
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "A/B";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  ASSERT_NE(joystick, nullptr);

  Recording events;
  service->poll(events);
  ASSERT_EQ(events.log, std::vector<std::string>{"connected A/B 2"});
  EXPECT_TRUE(events.values.empty()) << "a controller at rest reports nothing";

  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32767);  // pushed up
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, 1);
  service->poll(events);
  EXPECT_EQ(events.values, (std::vector<std::pair<int32_t, double>>{{3, 1}, {12, 1}, {16, 1}}));
  service->poll(events);
  EXPECT_EQ(events.values.size(), 3u) << "no change, no report";

  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, 0);
  service->poll(events);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, 1);
  service->poll(events);
  SDL_JoystickClose(joystick);
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
  service->poll(events);
  EXPECT_EQ(events.log, (std::vector<std::string>{"connected A/B 2", "pause", "pause", "disconnected"}));
  EXPECT_EQ(service->openCount(), 0u);
}

}  // namespace
}  // namespace host
