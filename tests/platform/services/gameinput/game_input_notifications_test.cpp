// Devices arriving and leaving through the device service's poll: the GameInput class object gives each
// announced device its script object and tells every live GameInput instance, in the order they were made.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/services/gameinput/game_input_device.h"
#include "platform/services/gameinput/game_input_objects.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/support/natives_world.h"

namespace natives_testing {
namespace {

using coreplayer::CTGameInputDevice;
using coreplayer::GameInputClass;

class GameInputNotifications : public NativesWorld {
 protected:
  GameInputClass* gameInputClass() {
    return static_cast<GameInputClass*>(platformClass(scripts_platform_ids::kClass_GameInput));
  }
  // A GameInput instance (slot `slot`) whose listener `name` hears both device events and records the
  // event's device.
  Atom newInstance(const char* name, size_t slot) {
    Atom instance = construct(gameInputClass());
    keep[slot] = object(instance);
    Atom listener = newListener(name);
    keep[slot + 1] = object(listener);
    add(instance, "deviceAdded", handlerOf(listener));
    add(instance, "deviceRemoved", handlerOf(listener));
    actions[name] = [this](coreplayer::EventObject* event) {
      devices.push_back(object(get(event->toAtom(), "device")));
    };
    return instance;
  }
  std::unique_ptr<CTGameInputDevice> newDevice() {
    return std::make_unique<CTGameInputDevice>(player->gc, coreplayer::GameControllerInfo{});
  }
  std::vector<std::string> heard() const {
    std::vector<std::string> out;
    for (const Delivery& d : log) out.push_back(d.listener + " " + d.type);
    return out;
  }

  coreplayer::GameInputDeviceService service;
  std::vector<korvex::ScriptObject*> devices;
};

TEST_F(GameInputNotifications, WithoutAnInstanceNothingIsMadeOrSent) {
  run([&] {
    auto device = newDevice();
    CTGameInputDevice* d = device.get();
    service.deviceArrived(std::move(device));
    countAllocations();
    service.poll(gameInputClass());
    EXPECT_EQ(service.deviceCount(), 1u);
    EXPECT_TRUE(d->announced);
    EXPECT_EQ(d->scriptObject(), nullptr);
    EXPECT_EQ(constructed(platformClass(scripts_platform_ids::kClass_GameInputDevice)), 0);
    EXPECT_TRUE(log.empty());
  });
}

TEST_F(GameInputNotifications, EveryLiveInstanceHearsInOrderWithTheSameDevice) {
  run([&] {
    newInstance("first", 2);
    newInstance("second", 4);
    auto device = newDevice();
    CTGameInputDevice* d = device.get();
    service.deviceArrived(std::move(device));
    service.poll(gameInputClass());
    ASSERT_NE(d->scriptObject(), nullptr);
    EXPECT_EQ(d->scriptObject()->device, d);
    service.deviceLeft(d);
    service.poll(gameInputClass());
  });
  EXPECT_EQ(heard(), (std::vector<std::string>{"first deviceAdded", "second deviceAdded",
                                               "first deviceRemoved", "second deviceRemoved"}));
  ASSERT_EQ(devices.size(), 4u);
  for (korvex::ScriptObject* device : devices) EXPECT_EQ(device, devices[0]);
  EXPECT_EQ(service.deviceCount(), 0u);
}

TEST_F(GameInputNotifications, ACollectedInstanceHearsNothingAndStopsNoOther) {
  run([&] {
    newInstance("gone", 2);
    newInstance("kept", 4);
  });
  run([&] { keep[2] = keep[3] = nullptr; });
  collect();
  run([&] {
    ASSERT_EQ(gameInputClass()->instances().get(0), nullptr) << "the first instance was collected";
    service.deviceArrived(newDevice());
    service.poll(gameInputClass());
  });
  EXPECT_EQ(heard(), std::vector<std::string>{"kept deviceAdded"});
}

// When every instance was collected the class has no live listener: nobody is told and no device object
// is made.
TEST_F(GameInputNotifications, WhenEveryInstanceWasCollectedNoListenerIsFound) {
  run([&] { newInstance("gone", 2); });
  run([&] { keep[2] = keep[3] = nullptr; });
  collect();
  run([&] {
    ASSERT_EQ(gameInputClass()->instances().length(), 1u);
    EXPECT_EQ(gameInputClass()->firstLiveInstance(), nullptr);
    auto device = newDevice();
    coreplayer::CTGameInputDevice* raw = device.get();
    service.deviceArrived(std::move(device));
    service.poll(gameInputClass());
    EXPECT_EQ(raw->scriptObject(), nullptr);
  });
  EXPECT_TRUE(heard().empty());
}

// A device that comes and goes between two polls is never seen; a departure of a device the service does
// not list changes nothing.
TEST_F(GameInputNotifications, ADeviceGoneBeforeItsFirstPollNeverAppears) {
  run([&] {
    newInstance("listener", 2);
    auto device = newDevice();
    CTGameInputDevice* d = device.get();
    service.deviceArrived(std::move(device));
    service.deviceLeft(d);
    CTGameInputDevice stranger(player->gc, {});
    service.deviceLeft(&stranger);
    service.poll(gameInputClass());
    EXPECT_EQ(service.deviceCount(), 0u);
  });
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace natives_testing
