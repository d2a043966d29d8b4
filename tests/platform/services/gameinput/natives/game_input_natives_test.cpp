// GameInput as a movie's code uses it, on the real player ticked on the virtual clock: controllers reported
// to the player's manager appear at the next frame as "deviceAdded" with their device, whose controls are
// one script object each; the checks and errors of the device and control members; values and "change"
// events after each frame's update; the sample cache read into a byte array.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services/api_version.h"
#include "platform/services/gameinput/game_input_manager.h"
#include "platform/services/gameinput/game_input_objects.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/display/probe_movie.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using coreplayer::GameInputManager;

class GameInputNatives : public ProbeMovie {
 protected:
  void SetUp() override {
    ProbeMovie::SetUp();
    movie.p->enter([&] { keep = static_cast<void**>(movie.p->gc->allocRootMemory(kKeep * sizeof(void*))); });
    describe = [this](korvex::ScriptObject* e) {
      std::string line = text(get(e->toAtom(), "type"));
      // An arrival names its device; a departure tells whether it carries the arrival's object (whose
      // platform device is gone by then).
      if (line == "deviceAdded") {
        line += " " + text(get(get(e->toAtom(), "device"), "name"));
        keep[3] = object(get(e->toAtom(), "device"));
      }
      if (line == "deviceRemoved") line += object(get(e->toAtom(), "device")) == keep[3] ? " same" : " other";
      return line;
    };
  }
  void TearDown() override {
    movie.p->enter([&] { movie.p->gc->freeRootMemory(keep); });
    keep = nullptr;
    ProbeMovie::TearDown();
  }
  GameInputManager* manager() { return GameInputManager::of(movie.p); }
  Atom gameInput() { return toplevel->platformClass(ids::kClass_GameInput)->toAtom(); }
  // Plays the movie whose frame script makes a GameInput that listens for devices (slot 0).
  void start() {
    ASSERT_TRUE(playThrough(probeMovie(), [&] {
      Atom instance = construct(toplevel->platformClass(ids::kClass_GameInput));
      keep[0] = object(instance);
      call(instance, "addEventListener", {str("deviceAdded"), handler()});
      call(instance, "addEventListener", {str("deviceRemoved"), handler()});
    }));
  }
  // Later work inside an entry of the player, as the root movie's code; the id of the error it raised, -1
  // for none.
  int32_t later(const std::function<void()>& work) {
    int32_t id = -1;
    movie.p->enter([&] {
      coreplayer::ScriptPlayer* root = movie.root();
      auto* code = coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(root), root,
                                                         root->securityContext.get());
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
      id = errorOf(work);
    });
    return id;
  }
  Atom device() {
    return keep[3] ? static_cast<korvex::ScriptObject*>(keep[3])->toAtom() : korvex::kNullObjectAtom;
  }
  Atom strings(std::initializer_list<const char*> items) {
    korvex::VectorObject* v = korvex::VectorClass::newVector(
        toplevel, toplevel->builtinClass(korvex::kStringClassIndex), uint32_t(items.size()));
    uint32_t i = 0;
    for (const char* s : items) v->setUintProperty(i++, str(s));
    return v->toAtom();
  }
  // The controller reports of one frame, then the frame.
  void frame(const std::function<void(host::ControllerEvents&)>& reports = {}) {
    if (reports) reports(manager()->controllerEvents());
    movie.tick(34);
  }

  static constexpr size_t kKeep = 6;
};

TEST_F(GameInputNatives, AReportedControllerArrivesAtTheNextFrame) {
  start();
  ASSERT_NE(manager(), nullptr) << "the player's game input is the manager";
  later([&] { EXPECT_EQ(get(gameInput(), "numDevices"), integer(0)) << "no controller yet"; });
  manager()->controllerEvents().controllerConnected(7, "A/B", 2);
  EXPECT_TRUE(events.empty()) << "nothing before the frame";
  frame();
  EXPECT_EQ(events, std::vector<std::string>{"deviceAdded A-B"});
  EXPECT_EQ(later([&] {
              EXPECT_EQ(get(gameInput(), "numDevices"), integer(1));
              EXPECT_EQ(call(gameInput(), "getDeviceAt", {integer(0)}), device());
              EXPECT_EQ(get(gameInput(), "isSupported"), korvex::kTrueAtom);
              // Applications of API 55 and below have no game input.
              coreplayer::setRunningApiVersionSource([] { return 55; });
              EXPECT_EQ(get(gameInput(), "isSupported"), korvex::kFalseAtom);
              coreplayer::setRunningApiVersionSource([] { return 56; });
              EXPECT_EQ(get(gameInput(), "isSupported"), korvex::kTrueAtom);
              coreplayer::setRunningApiVersionSource(nullptr);
              EXPECT_EQ(get(device(), "numControls"), integer(17));
              Atom last = call(device(), "getControlAt", {integer(16)});
              EXPECT_EQ(text(get(last, "id")), "Right Trigger");
              EXPECT_EQ(get(last, "device"), device());
              EXPECT_EQ(call(device(), "getControlAt", {integer(16)}), last) << "one object per control";
              const std::string id = text(get(device(), "id"));
              EXPECT_EQ(id.rfind("A-B_", 0), 0u) << id;
            }),
            -1);
  struct Case {
    const char* what;
    std::function<void()> call;
    int32_t error;
  };
  const Case refusals[] = {
      {"a device index past the count", [&] { call(gameInput(), "getDeviceAt", {integer(1)}); }, 1506},
      {"a negative device index", [&] { call(gameInput(), "getDeviceAt", {integer(-1)}); }, 1506},
      {"a control index past the table", [&] { call(device(), "getControlAt", {integer(17)}); }, 1506},
      {"the cache of a disabled device",
       [&] {
         call(device(), "startCachingSamples", {integer(1), strings({"Button A"})});
       },
       2037},
      {"a null byte array before the device state",
       [&] { call(device(), "getCachedSamples", {korvex::kNullObjectAtom}); }, 1508},
      {"reading a cache of a disabled device",
       [&] {
         call(device(), "getCachedSamples",
              {construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray))});
       },
       2037},
      {"the interval of a disabled device", [&] { set(device(), "sampleInterval", integer(5)); }, 2037},
      {"a value on a disabled device", [&] { get(call(device(), "getControlAt", {integer(5)}), "value"); },
       2037},
  };
  for (const Case& c : refusals) EXPECT_EQ(later(c.call), c.error) << c.what;
  frame([](host::ControllerEvents& e) { e.controllerDisconnected(7); });
  EXPECT_EQ(events.back(), "deviceRemoved same");
  later([&] { EXPECT_EQ(get(gameInput(), "numDevices"), integer(0)); });
}

TEST_F(GameInputNatives, CachingChecksItsArgumentsInOrder) {
  start();
  frame([](host::ControllerEvents& e) { e.controllerConnected(1, "pad", 2); });
  later([&] { set(device(), "enabled", korvex::kTrueAtom); });
  struct Case {
    const char* what;
    int32_t samples;
    std::function<Atom()> controls;
    int32_t error;
  };
  const Case cases[] = {
      {"null controls", 1, [] { return korvex::kNullObjectAtom; }, 1508},
      {"no controls", 0, [&] { return strings({}); }, 1508},
      {"no samples", 0, [&] { return strings({"Button A"}); }, 1125},
      {"1000 rows of four", 1000,
       [&] {
         return strings({"Button A", "Button B", "Button X", "Button Y"});
       },
       -1},
      {"1001 rows of four", 1001,
       [&] {
         return strings({"Button A", "Button B", "Button X", "Button Y"});
       },
       2006},
      {"an unknown control", 2,
       [&] {
         return strings({"Button A", "Button Z"});
       },
       1508},
  };
  for (const Case& c : cases)
    EXPECT_EQ(later([&] {
                call(device(), "startCachingSamples", {integer(c.samples), c.controls()});
              }),
              c.error)
        << c.what;
  EXPECT_EQ(later([&] { set(device(), "sampleInterval", integer(-5)); }), 1125);
}

// Values and "change" events follow each frame's update; the cache keeps the latest three rows.
TEST_F(GameInputNatives, ValuesChangeAtTheFrameAndTheCacheKeepsTheLatestRows) {
  start();
  frame([](host::ControllerEvents& e) { e.controllerConnected(2, nullptr, 2); });
  ASSERT_EQ(later([&] {
              EXPECT_EQ(text(get(device(), "name")), "MFi Device");
              set(device(), "enabled", korvex::kTrueAtom);
              Atom left = call(device(), "getControlAt", {integer(3)});
              keep[4] = object(left);
              call(left, "addEventListener", {str("change"), handler()});
              call(device(), "startCachingSamples",
                   {integer(3), strings({"DirectionPad Left", "Left Thumbstick Y Axis"})});
            }),
            -1);
  events.clear();
  auto& reports = manager()->controllerEvents();
  reports.controlChanged(2, 3, 1);  // the pad fully left
  later([&] { EXPECT_EQ(get(static_cast<korvex::ScriptObject*>(keep[4])->toAtom(), "value"), integer(0)); });
  frame();
  EXPECT_EQ(events, std::vector<std::string>{"change"});
  later([&] { EXPECT_EQ(number(get(static_cast<korvex::ScriptObject*>(keep[4])->toAtom(), "value")), -1); });
  for (int i = 1; i <= 4; i++) frame([&](host::ControllerEvents& e) { e.controlChanged(2, 12, 0.25 * i); });
  later([&] {
    Atom bytes = construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray));
    EXPECT_EQ(call(device(), "getCachedSamples", {bytes, korvex::kFalseAtom}), integer(3));
    auto* b = static_cast<korvex::ByteArrayObject*>(object(bytes));
    ASSERT_EQ(b->array().length(), 3u * 2 * 8);
    std::vector<double> read;
    for (int i = 0; i < 6; i++) read.push_back(number(call(bytes, "readDouble")));
    EXPECT_EQ(read, (std::vector<double>{-1, -0.5, -1, -0.75, -1, -1}));
    EXPECT_EQ(call(device(), "getCachedSamples", {bytes, korvex::kFalseAtom}), integer(0))
        << "nothing changed";
  });
}

}  // namespace
}  // namespace natives_testing
