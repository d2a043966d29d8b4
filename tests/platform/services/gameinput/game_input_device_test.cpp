// A controller's device: its name and id, its control table, values that scripts see only after the frame's
// update while device and control are enabled, the pause button, and the sample cache.
#include "platform/services/gameinput/game_input_device.h"
#include "platform/services/gameinput/game_controller_bridge.h"
#include "platform/services/gameinput/game_input_sample_cache.h"
#include "platform/services/gameinput/game_input_sample_timer.h"
#include "player/core/player/core_player.h"
#include "player/core/player/interval_timers.h"
#include "player/core/player/player_parts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/natives/support/natives_world.h"

namespace natives_testing {
namespace {

using coreplayer::CTGameInputDevice;
using coreplayer::GameControllerInfo;

class GameInputDevices : public NativesWorld {
 public:
  GameInputDevices() = default;
  // A world over other parts (not owned).
  explicit GameInputDevices(coreplayer::PlayerParts& parts) : NativesWorld(parts) {}

 protected:
  // A published, enabled device of the extended profile.
  CTGameInputDevice* connect(const char* vendor = "Pad") {
    auto device = std::make_unique<CTGameInputDevice>(player->gc, GameControllerInfo{vendor, 2});
    CTGameInputDevice* d = device.get();
    service.deviceArrived(std::move(device));
    service.poll(nullptr);
    d->setEnabled(true);
    return d;
  }
  coreplayer::GameInputDeviceService service;
};

TEST_F(GameInputDevices, NamesIdsAndTheControlTable) {
  coreplayer::resetGameInputDeviceCounterForTesting();
  CTGameInputDevice first(player->gc, GameControllerInfo{"A/B", 2});
  EXPECT_EQ(first.name(), "A-B");
  EXPECT_EQ(first.id(), "A-B_0");
  ASSERT_EQ(first.controlCount(), 17u);
  EXPECT_EQ(first.controlAt(16)->id(), "Right Trigger");
  EXPECT_EQ(first.controlAt(12)->id(), "Left Thumbstick Y Axis");
  EXPECT_EQ(first.controlAt(1)->minimum(), -1);
  EXPECT_EQ(first.controlAt(17), nullptr);
  CTGameInputDevice second(player->gc, GameControllerInfo{nullptr, 1});
  EXPECT_EQ(second.id(), "MFi Device_1");
  EXPECT_EQ(second.controlCount(), 11u);
  EXPECT_EQ(CTGameInputDevice(player->gc, GameControllerInfo{"x", 0}).controlCount(), 7u);

  const struct {
    const char* vendor;
    const char* name;
  } names[] = {{"caf\xC3\xA9", "caf?"}, {"a\x07z", "a z"}, {"\x7F", "?"}, {"bad\xC3", "bad?"}, {"", ""}};
  for (const auto& n : names) EXPECT_EQ(coreplayer::gameInputDeviceName(n.vendor), n.name) << n.vendor;
}

TEST_F(GameInputDevices, ValuesShowAfterTheUpdateWhileEnabled) {
  CTGameInputDevice* d = connect();
  d->platformValueChanged(3, 1);     // the direction pad fully left
  d->platformValueChanged(12, 0.5);  // the left stick pushed up
  EXPECT_EQ(d->controlAt(3)->value(), 0) << "not before the frame's update";
  service.poll(nullptr);
  EXPECT_EQ(d->controlAt(3)->value(), -1);
  EXPECT_EQ(d->controlAt(12)->value(), -0.5);

  d->setEnabled(false);
  d->platformValueChanged(5, 1);
  service.poll(nullptr);
  EXPECT_EQ(d->controlAt(5)->value(), 0) << "a disabled device changes nothing";
  d->setEnabled(true);
  service.poll(nullptr);
  EXPECT_EQ(d->controlAt(5)->value(), 1) << "the change waited";

  d->pausePressed();
  service.poll(nullptr);
  d->platformValueChanged(0, 0);
  service.poll(nullptr);
  EXPECT_EQ(d->controlAt(0)->value(), 1) << "the pause button stays pressed";
}

TEST_F(GameInputDevices, TheCacheKeepsTheLatestRowsAndEmptiesOnRead) {
  CTGameInputDevice* d = connect();
  ASSERT_TRUE(d->startCachingSamples(3, {"Button A", "Left Trigger"}));
  for (int32_t frame = 1; frame <= 5; frame++) {
    d->platformValueChanged(5, frame);
    d->platformValueChanged(15, frame * 10);
    service.poll(nullptr);
  }
  std::vector<double> rows;
  EXPECT_EQ(d->takeCachedSamples(rows, false), 3);
  EXPECT_EQ(rows, (std::vector<double>{3, 30, 4, 40, 5, 50}));
  service.poll(nullptr);
  EXPECT_EQ(d->takeCachedSamples(rows, true), 0) << "nothing changed since the read";
  EXPECT_FALSE(d->startCachingSamples(3, {"Button A", "No Such Control"}));
  EXPECT_FALSE(d->startCachingSamples(16001, {"Button A", "Button B"})) << "above 32,000 values";
  EXPECT_TRUE(d->startCachingSamples(16000, {"Button A", "Button B"}));
  d->setSampleInterval(-5);
  EXPECT_EQ(d->sampleInterval(), 0);
}

// With an interval of 0 no timer runs: each update of the enabled device is a sample pass.
TEST_F(GameInputDevices, WithoutAnIntervalEachUpdateIsAPass) {
  CTGameInputDevice* d = connect();
  ASSERT_TRUE(d->startCachingSamples(4, {"Button A"}, player, nullptr, nullptr));
  EXPECT_EQ(d->sampleTimer(), nullptr);
  for (int32_t frame = 1; frame <= 3; frame++) service.poll(nullptr);
  EXPECT_EQ(d->samplePasses(), 3u);
  d->setEnabled(false);
  service.poll(nullptr);
  EXPECT_EQ(d->samplePasses(), 3u) << "a disabled device is not updated";
}

// The timer tests run on the real parts, whose timer list is the player's own.
class GameInputSampleTimer : public GameInputDevices {
 public:
  GameInputSampleTimer() : GameInputDevices(realParts()) {}
  static coreplayer::PlayerParts& realParts() {
    static coreplayer::PlayerParts parts;
    return parts;
  }
};

// A sampling interval runs a timer in the player's timer list: its passes fill a history of three rows
// that keeps the newest three (passes 3, 4 and 5 of five, each row both controls of one pass); a pass of a
// disabled device adds no row and is not counted; stopping the caching lets the timer go.
TEST_F(GameInputSampleTimer, TheSampleTimerKeepsTheNewestPassesOfAnEnabledDevice) {
  CTGameInputDevice* d = connect();
  d->setSampleInterval(50);
  ASSERT_TRUE(d->startCachingSamples(3, {"Button A", "Left Trigger"}, player, nullptr, nullptr));
  coreplayer::CTTimerMgr* timer = d->sampleTimer();
  ASSERT_NE(timer, nullptr);
  auto* intervals = dynamic_cast<coreplayer::IntervalMgr*>(player->intervals.get());
  ASSERT_NE(intervals, nullptr);
  EXPECT_EQ(intervals->findTimer(timer->id), timer);
  EXPECT_TRUE(timer->repeating);
  EXPECT_EQ(timer->period, 50);
  for (int32_t pass = 1; pass <= 5; pass++) {
    d->platformValueChanged(5, pass);
    d->platformValueChanged(15, pass * 10);
    timer->fire();
  }
  EXPECT_EQ(d->samplePasses(), 5u);
  d->setEnabled(false);
  timer->fire();
  EXPECT_EQ(d->samplePasses(), 5u) << "a disabled device's pass is not taken";
  d->setEnabled(true);
  std::vector<double> rows;
  EXPECT_EQ(d->takeCachedSamples(rows, false), 3);
  EXPECT_EQ(rows, (std::vector<double>{3, 30, 4, 40, 5, 50}));

  d->stopCachingSamples();
  EXPECT_EQ(d->sampleTimer(), nullptr);
  EXPECT_TRUE(timer->dead);
  EXPECT_EQ(timer->device(), nullptr);
  timer->fire();  // a last fire before the purge reaches no device
  EXPECT_EQ(d->samplePasses(), 5u);
}

// A pass of a device without a sample buffer (not caching) still counts; a device that goes first leaves
// its timer without a device.
TEST_F(GameInputSampleTimer, APassWithoutABufferCountsAndADeviceGoneLeavesItsTimer) {
  CTGameInputDevice* d = connect();
  d->cacheSample();
  EXPECT_EQ(d->samplePasses(), 1u);
  auto device = std::make_unique<CTGameInputDevice>(player->gc, GameControllerInfo{"Pad", 2});
  device->setSampleInterval(20);
  // An unpublished device is not enabled and caches nothing: publish it first.
  CTGameInputDevice* raw = device.get();
  service.deviceArrived(std::move(device));
  service.poll(nullptr);
  raw->setEnabled(true);
  ASSERT_TRUE(raw->startCachingSamples(2, {"Button B"}, player, nullptr, nullptr));
  coreplayer::CTTimerMgr* timer = raw->sampleTimer();
  ASSERT_NE(timer, nullptr);
  service.deviceLeft(raw);
  service.poll(nullptr);
  EXPECT_EQ(timer->device(), nullptr);
  EXPECT_TRUE(timer->dead);
}

// The cached controls' list as a stray write finds it.
struct ExposedControls : korvex::UnmanagedPointerList<coreplayer::CTGameInputControl> {
  using UnmanagedPointerList::header;
};

// A stray write over the cached controls' length is caught at the next sample pass: the process ends.
TEST_F(GameInputDevices, ATamperedCachedControlsListEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CTGameInputDevice* d = connect();
  ASSERT_TRUE(d->startCachingSamples(2, {"Button A", "Button B"}));
  d->cacheSample();
  auto& list = const_cast<korvex::UnmanagedPointerList<coreplayer::CTGameInputControl>&>(d->cachedControls());
  static_cast<ExposedControls&>(list).header().length = 1;
  EXPECT_DEATH(d->cacheSample(), "");
  static_cast<ExposedControls&>(list).header().length = 2;
  d->cacheSample();
  EXPECT_EQ(d->samplePasses(), 2u);
}

TEST_F(GameInputDevices, ADisconnectedDeviceIsRetiredAtTheNextUpdate) {
  CTGameInputDevice* d = connect();
  service.deviceLeft(d);
  EXPECT_FALSE(d->connected());
  EXPECT_FALSE(d->enabled());
  d->setEnabled(true);
  EXPECT_FALSE(d->enabled()) << "only a connected device is enabled";
  service.poll(nullptr);
  EXPECT_EQ(service.deviceCount(), 0u);
}

// The controller source's reports through the bridge: a controller that comes and goes within one frame
// leaves nothing; a published one gets its values and leaves at the next update.
TEST_F(GameInputDevices, ControllerReportsReachTheirDevices) {
  coreplayer::GameControllerBridge bridge(player->gc, &service);
  bridge.controllerConnected(7, "Ghost", 2);
  bridge.controllerDisconnected(7);
  service.poll(nullptr);
  EXPECT_EQ(service.deviceCount(), 0u) << "gone before its first frame";

  bridge.controllerConnected(8, "Pad", 2);
  service.poll(nullptr);
  ASSERT_EQ(service.deviceCount(), 1u);
  CTGameInputDevice* d = service.deviceAt(0);
  d->setEnabled(true);
  bridge.controlChanged(8, 12, 0.25);
  bridge.controlChanged(9, 5, 1);  // no such controller
  service.poll(nullptr);
  EXPECT_EQ(d->controlAt(12)->value(), -0.25);
  EXPECT_EQ(d->controlAt(5)->value(), 0);
  bridge.controllerDisconnected(8);
  service.poll(nullptr);
  EXPECT_EQ(service.deviceCount(), 0u);
}

// The ring reads back what a buffer shifting up by one row per record would hold: the latest rows, oldest
// first, for every number of records below, at and past its size.
TEST(GameInputSampleCache, TheRingKeepsTheLatestRowsOldestFirst) {
  coreplayer::GameInputSampleCache cache;
  for (uint32_t records = 0; records <= 8; records++) {
    cache.reset(3, 2);
    for (uint32_t r = 0; r < records; r++) {
      const double row[2] = {double(r), double(r) + 0.5};
      cache.record(row);
    }
    std::vector<double> expected;
    for (uint32_t r = records > 3 ? records - 3 : 0; r < records; r++) {
      expected.push_back(r);
      expected.push_back(r + 0.5);
    }
    std::vector<double> out = {-1};
    EXPECT_EQ(cache.take(out), std::min(records, 3u)) << records;
    expected.insert(expected.begin(), -1);
    EXPECT_EQ(out, expected) << records;
    EXPECT_EQ(cache.kept(), 0u);
  }
}

}  // namespace
}  // namespace natives_testing
