// The sensor classes as a movie's code uses them, on the real player ticked on the virtual clock, over the
// host's test feeds: the requested interval, the update timer that runs while an "update" listener exists
// and delivers each newer sample once on the script clock, the sources' mutes and the location permission
// with its settings; without feeds nothing is supported and nothing is delivered.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/devices/sensor_feeds.h"
#include "platform/host/settings/user_defaults.h"
#include "platform/services/sensors/sensor_objects.h"
#include "platform/services/sensors/sensor_services.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/movie/stream/sandbox_type.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/display/probe_movie.h"
#include "tests/platform/ios/runtime/sandbox_seam.h"
#include "vm/exec/aot_method_frame.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;
using coreplayer::SensorNativeObject;

class SensorNatives : public ProbeMovie {
 protected:
  void SetUp() override {
    // The core's clock, the timers' and the samples' follow the virtual clock alone.
    clock_.emplace();
    ProbeMovie::SetUp();
    // Roots for the sensors a test keeps across ticks.
    movie.p->enter([&] { keep = static_cast<void**>(movie.p->gc->allocRootMemory(kKeep * sizeof(void*))); });
    host::setMotionFeed(&motion);
    host::setLocationFeed(&location);
    describe = [this](korvex::ScriptObject* e) {
      std::string line = text(get(e->toAtom(), "type"));
      const std::string type = line;
      if (type == "update") {
        stamps.push_back(number(get(e->toAtom(), "timestamp")));
        elapsed.push_back(double(toplevel->elapsedMs()));
        if (updates == "acceleration")
          line +=
              " " + text(get(e->toAtom(), "accelerationX")) + "," + text(get(e->toAtom(), "accelerationY"));
        if (updates == "rotation") {
          Atom q = get(e->toAtom(), "quaternion");
          for (int i = 0; i < 4; i++) line += " " + text(get(q, std::to_string(i).c_str()));
        }
      }
      if (type == "status") line += " " + text(get(e->toAtom(), "code"));
      if (type == "permissionStatus") line += " " + text(get(e->toAtom(), "status"));
      return line;
    };
  }
  void TearDown() override {
    // The sources stop their feeds as they go: before the feeds do.
    movie.world.globals->sensorServices.reset();
    host::UserDefaults::standard().remove("KPIsAccelerometerMuted");
    movie.p->enter([&] { movie.p->gc->freeRootMemory(keep); });
    keep = nullptr;
    ProbeMovie::TearDown();
    host::setMotionFeed(nullptr);
    host::setLocationFeed(nullptr);
    describe = nullptr;
    clock_.reset();
  }
  // The virtual clock and the player's frame clock move by `ms`, and the player plays its tick.
  void tick(int32_t ms) {
    host::VirtualClock::advanceBy(int64_t(ms) * 1000000);
    movie.tick(ms);
  }
  // Runs `script` as the movie's application code.
  void run(const std::function<void()>& script) {
    ASSERT_TRUE(playThrough(probeMovie(), [&] {
      ios::testing::SandboxScope application(core, coreplayer::kSandboxApplication);
      script();
    })) << text(thrown);
  }
  // Later work inside an entry of the player (not as the movie's code).
  // Later work inside an entry of the player, as the root movie's code (outside its frame script).
  void later(const std::function<void()>& work) {
    movie.p->enter([&] {
      coreplayer::ScriptPlayer* root = movie.root();
      auto* code = coreplayer::PlayerCodeContext::create(core->gc(), core->domainEnvOfMovie(root), root,
                                                         root->securityContext.get());
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(code));
      EXPECT_EQ(errorOf(work), -1) << text(thrown);
    });
  }
  SensorNativeObject* make(int32_t classIndex, size_t slot = 0) {
    Atom made = construct(toplevel->platformClass(classIndex));
    keep[slot] = object(made);
    return static_cast<SensorNativeObject*>(object(made));
  }
  static SensorNativeObject* sensor(void* kept) { return static_cast<SensorNativeObject*>(kept); }
  void listen(void* kept, const char* type) {
    call(sensor(kept)->toAtom(), "addEventListener", {str(type), handler()});
  }
  void unlisten(void* kept, const char* type) {
    call(sensor(kept)->toAtom(), "removeEventListener", {str(type), handler()});
  }
  void accelerate(double seconds, double x, double y, double z) {
    motion.deliver(host::AccelerationSample{seconds, x, y, z});
  }

  static constexpr size_t kKeep = 4;
  std::optional<host::ScopedVirtualClock> clock_;
  host::TestMotionFeed motion;
  host::TestLocationFeed location;
  // What the update events of the test carry: "acceleration", "rotation" or nothing.
  std::string updates;
  std::vector<double> stamps;
  std::vector<double> elapsed;
};

// The requested interval: whole milliseconds, never below 15; a negative one is refused and kept out.
TEST_F(SensorNatives, TheRequestedIntervalIsWholeMillisecondsAndNeverBelowFifteen) {
  struct Case {
    double requested;
    double stored;
  };
  const Case cases[] = {{0, 15}, {10, 15}, {33.9, 33}, {NAN, 15}, {15, 15}, {1e12, 4294967295.0}};
  run([&] {
    SensorNativeObject* a = make(ids::kClass_Accelerometer);
    EXPECT_EQ(a->requestedInterval, 100) << "a new object";
    for (const Case& c : cases) {
      call(a->toAtom(), "setRequestedUpdateInterval", {num(c.requested)});
      EXPECT_EQ(a->requestedInterval, c.stored) << c.requested;
    }
    call(a->toAtom(), "setRequestedUpdateInterval", {num(40)});
    EXPECT_EQ(errorOf([&] { call(a->toAtom(), "setRequestedUpdateInterval", {num(-1)}); }), 1508);
    EXPECT_EQ(a->requestedInterval, 40) << "the previous interval stays";
  });
}

// Outside the application and runtime sandboxes none of the three is made.
TEST_F(SensorNatives, OnlyApplicationCodeMakesSensors) {
  ASSERT_TRUE(playThrough(probeMovie(), [&] {
    for (int32_t index : {ids::kClass_Accelerometer, ids::kClass_DeviceRotation, ids::kClass_Geolocation}) {
      {
        ios::testing::SandboxScope remote(core, coreplayer::kSandboxRemote);
        EXPECT_EQ(errorOf([&] { construct(toplevel->platformClass(index)); }), 3205) << index;
      }
      ios::testing::SandboxScope runtime(core, coreplayer::kSandboxRuntime);
      EXPECT_EQ(errorOf([&] { construct(toplevel->platformClass(index)); }), -1) << index;
    }
  }));
}

// The timer exists exactly while an "update" listener does; a tick delivers a sample once, the first on
// the core's elapsed time of its tick, later ones spaced as the feed spaced them.
TEST_F(SensorNatives, UpdatesFollowTheUpdateListenersAndEachSampleComesOnce) {
  updates = "acceleration";
  run([&] {
    SensorNativeObject* a = make(ids::kClass_Accelerometer);
    listen(a, "status");
    EXPECT_EQ(a->timer, nullptr);
    EXPECT_TRUE(a->registered) << "the first listener of any type registers";
    EXPECT_TRUE(motion.accelerometerRunning());
  });
  accelerate(1.0, 0, 0, 1);
  tick(200);
  EXPECT_TRUE(events.empty()) << "no update listener, no event";
  later([&] {
    listen(keep[0], "update");
    EXPECT_NE(sensor(keep[0])->timer, nullptr);
    EXPECT_EQ(sensor(keep[0])->updateListeners, 1);
    call(sensor(keep[0])->toAtom(), "setRequestedUpdateInterval", {num(20)});
    EXPECT_EQ(motion.accelerometerInterval, 0.02) << "the feed follows the listeners' interval";
    unlisten(keep[0], "activate");
    EXPECT_EQ(sensor(keep[0])->updateListeners, 1);
    EXPECT_EQ(sensor(keep[0])->statusListeners, 1);
  });
  accelerate(2.0, 0, -1, 0);
  for (int i = 0; i < 3; i++) tick(25);
  accelerate(2.05, 0.5, 0, 0);
  for (int i = 0; i < 3; i++) tick(25);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(stamps[0], elapsed[0]) << "the first event is on the core's clock at its tick";
  EXPECT_EQ(stamps[1] - stamps[0], 50) << "later ones advance by the feed's spacing";
  later([&] {
    unlisten(keep[0], "update");
    EXPECT_EQ(sensor(keep[0])->timer, nullptr);
    EXPECT_TRUE(sensor(keep[0])->registered) << "the status listener remains";
    unlisten(keep[0], "status");
    EXPECT_FALSE(sensor(keep[0])->registered);
    EXPECT_EQ(sensor(keep[0])->source, nullptr);
  });
  EXPECT_FALSE(motion.accelerometerRunning());
  accelerate(3.0, 1, 0, 0);
  tick(200);
  EXPECT_EQ(events.size(), 2u);
}

// A sensor object that only read `muted` holds its source: adding and removing a listener leaves the
// source alive for it (the object would read a freed source otherwise).
TEST_F(SensorNatives, ASourceLivesWhileAnObjectHoldsIt) {
  run([&] {
    SensorNativeObject* a = make(ids::kClass_Accelerometer);
    EXPECT_EQ(get(a->toAtom(), "muted"), korvex::kFalseAtom);
    ASSERT_NE(a->source, nullptr);
    listen(a, "update");
    unlisten(a, "update");
    EXPECT_EQ(get(a->toAtom(), "muted"), korvex::kFalseAtom);
  });
}

// The user default mutes the accelerometer: `muted` reads true and no update comes.
TEST_F(SensorNatives, TheUserDefaultMutesTheAccelerometer) {
  host::UserDefaults::standard().setBool("KPIsAccelerometerMuted", true);
  run([&] {
    SensorNativeObject* a = make(ids::kClass_Accelerometer);
    EXPECT_EQ(get(a->toAtom(), "muted"), korvex::kTrueAtom);
    listen(a, "update");
  });
  accelerate(1.0, 0, 0, 1);
  tick(200);
  EXPECT_TRUE(events.empty());
}

// Rotation samples whose attitude has a component of exactly 1 (the identity) or is all 0 give no event;
// others give the quaternion as w, x, y, z.
TEST_F(SensorNatives, RotationSamplesWithoutAnAttitudeGiveNoEvent) {
  updates = "rotation";
  run([&] { listen(make(ids::kClass_DeviceRotation), "update"); });
  const host::DeviceMotionSample samples[] = {
      {1.0, 0, 0, 0, 1},  // the identity
      {1.1, 0, 0, 0, 0},  // all four 0
      {1.2, 0, 0, 0.6, 0.8},
  };
  for (const auto& s : samples) {
    motion.deliver(s);
    tick(120);
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], "update 0.8 0 0 0.6");
}

// Geolocation: a pending requester hears the authorisation, and the settings need the permission.
TEST_F(SensorNatives, AGeolocationRequesterHearsTheUsersAnswer) {
  run([&] {
    SensorNativeObject* g = make(ids::kClass_Geolocation);
    listen(g, "status");
    listen(g, "permissionStatus");
    EXPECT_EQ(text(get(toplevel->platformClass(ids::kClass_Geolocation)->toAtom(), "permissionStatus")),
              "unknown");
    EXPECT_EQ(errorOf([&] { set(g->toAtom(), "desiredAccuracy", str("xyz")); }), 3800);
    call(g->toAtom(), "requestPermission");
    EXPECT_TRUE(g->permissionPending);
  });
  events.clear();
  location.authorize(host::LocationAuthorization::kWhenInUse);
  EXPECT_EQ(events,
            (std::vector<std::string>{"status Geolocation.Unmuted", "permissionStatus onlyWhenInUse"}));
  later([&] {
    Atom g = sensor(keep[0])->toAtom();
    EXPECT_FALSE(sensor(keep[0])->permissionPending);
    set(g, "desiredAccuracy", str("xyz"));
    EXPECT_EQ(text(get(g, "desiredAccuracy")), "locationAccuracyBest");
    set(g, "desiredAccuracy", str("locationAccuracyKilometer"));
    EXPECT_EQ(text(get(g, "desiredAccuracy")), "locationAccuracyKilometer");
    EXPECT_EQ(location.accuracy, host::kLocationAccuracyKilometer);
    EXPECT_EQ(text(get(toplevel->platformClass(ids::kClass_Geolocation)->toAtom(), "LOCATION_ACCURACY_BEST")),
              "locationAccuracyBest");
    call(g, "requestPermission");
  });
  events.clear();
  location.authorize(host::LocationAuthorization::kDenied);
  EXPECT_EQ(events, (std::vector<std::string>{"status Geolocation.Muted", "permissionStatus denied"}));
}

// Older applications: below API 69 the always-use permission reads true, below 21 the status "granted".
TEST_F(SensorNatives, OlderApplicationsHaveTheirPermissionsGiven) {
  struct Case {
    int32_t api;
    const char* alwaysUse;
    const char* status;
  };
  const Case cases[] = {{20, "true", "granted"}, {21, "true", "unknown"}, {69, "false", "unknown"}};
  run([] {});
  for (const Case& c : cases) {
    coreplayer::SensorServices::install(*movie.world.globals,
                                        coreplayer::SensorServices::configurationOf(movie.p),
                                        [api = c.api] { return api; });
    later([&] {
      ios::testing::SandboxScope application(core, coreplayer::kSandboxApplication);
      Atom g = construct(toplevel->platformClass(ids::kClass_Geolocation));
      set(g, "locationAlwaysUsePermission", korvex::kFalseAtom);
      EXPECT_EQ(text(get(g, "locationAlwaysUsePermission")), c.alwaysUse) << c.api;
      EXPECT_EQ(text(get(toplevel->platformClass(ids::kClass_Geolocation)->toAtom(), "permissionStatus")),
                c.status)
          << c.api;
    });
  }
}

// Without feeds (the desktop) no sensor is supported, all read muted and listeners start nothing.
TEST_F(SensorNatives, WithoutFeedsNothingIsSupported) {
  host::setMotionFeed(nullptr);
  host::setLocationFeed(nullptr);
  run([&] {
    for (int32_t index : {ids::kClass_Accelerometer, ids::kClass_DeviceRotation, ids::kClass_Geolocation}) {
      EXPECT_EQ(get(toplevel->platformClass(index)->toAtom(), "isSupported"), korvex::kFalseAtom) << index;
      SensorNativeObject* s = make(index, size_t(index % 2));
      EXPECT_EQ(get(s->toAtom(), "muted"), korvex::kTrueAtom) << index;
      listen(s, "update");
      EXPECT_EQ(s->source, nullptr);
    }
  });
  motion.deliver(host::AccelerationSample{1.0, 0, 0, 1});
  tick(300);
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace natives_testing
