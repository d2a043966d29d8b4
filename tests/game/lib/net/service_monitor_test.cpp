// The service monitor's own state: the poll interval and its range check, the available value and its status
// events (only changes announced while not started), the status time and the monitor's text. start needs the
// application object (NativeApplication.nativeApplication), not implemented on main yet.
#include <cmath>

#include "game_block/game_block_ids.h"
#include "tests/game/support/game_world.h"
#include "vm/core/pool_object.h"

namespace tarro::testing {
namespace {

class ServiceMonitor : public GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    loadGame();
    run([&] {
      log = construct(gameClass("Array"));
      keep[3] = object(log);
      EXPECT_EQ(errorOf([&] { monitor = construct(gameClass("tarro.net.ServiceMonitor")); }), -1)
          << text(thrown);
      keep[4] = object(monitor);
      call(monitor, "addEventListener",
           {str("status"), get(log, "push", packageNs("http://tarro.org/AS3/2006/builtin"))});
    });
  }
  bool flag(const char* name) { return get(monitor, name) == korvex::kTrueAtom; }
  // The codes of the status events received so far, joined by "|".
  std::string codes() {
    std::string out;
    const int n = static_cast<int>(number(get(log, "length")));
    for (int i = 0; i < n; i++) {
      korvex::Atom event = call(log, "pop");
      out = text(get(event, "code")) + "/" + text(get(event, "level")) + (out.empty() ? "" : "|") + out;
    }
    return out;
  }
  korvex::Atom monitor = 0;
  korvex::Atom log = 0;
};

TEST_F(ServiceMonitor, ANewMonitorIsStoppedAndUnavailable) {
  run([&] {
    EXPECT_FALSE(flag("running"));
    EXPECT_FALSE(flag("available"));
    EXPECT_EQ(number(get(monitor, "pollInterval")), 0);
    EXPECT_EQ(text(call(monitor, "toString")), "[ServiceMonitor available=\"false\"]");
  });
}

TEST_F(ServiceMonitor, WithoutAStartOnlyChangesOfAvailableAreAnnounced) {
  run([&] {
    set(monitor, "available", korvex::kFalseAtom);
    EXPECT_EQ(codes(), "");
    set(monitor, "available", korvex::kTrueAtom);
    EXPECT_EQ(codes(), "Service.available/status");
    EXPECT_TRUE(flag("available"));
    EXPECT_EQ(text(call(monitor, "toString")), "[ServiceMonitor available=\"true\"]");
    set(monitor, "available", korvex::kTrueAtom);
    EXPECT_EQ(codes(), "");
    set(monitor, "available", korvex::kFalseAtom);
    EXPECT_EQ(codes(), "Service.unavailable/status");
    call(monitor, "stop");
    EXPECT_FALSE(flag("running"));
  });
}

TEST_F(ServiceMonitor, APollIntervalOutOfRangeIsARangeErrorAndKeepsTheOldOne) {
  run([&] {
    EXPECT_EQ(errorOf([&] { set(monitor, "pollInterval", num(500)); }), -1) << text(thrown);
    EXPECT_EQ(number(get(monitor, "pollInterval")), 500);
    EXPECT_EQ(errorOf([&] { set(monitor, "pollInterval", num(-1)); }), 2066);
    EXPECT_EQ(errorOf([&] { set(monitor, "pollInterval", num(std::nan(""))); }), 2066);
    EXPECT_EQ(errorOf([&] { set(monitor, "pollInterval", num(INFINITY)); }), 2066);
    EXPECT_EQ(number(get(monitor, "pollInterval")), 500);
    EXPECT_EQ(errorOf([&] { set(monitor, "pollInterval", num(0)); }), -1) << text(thrown);
    EXPECT_EQ(number(get(monitor, "pollInterval")), 0);
  });
}

TEST_F(ServiceMonitor, TheLastStatusUpdateIsACopyRenewedByEveryResult) {
  run([&] {
    korvex::Atom first = get(monitor, "lastStatusUpdate");
    EXPECT_NE(first, get(monitor, "lastStatusUpdate"));
    EXPECT_EQ(number(get(first, "time")), number(get(get(monitor, "lastStatusUpdate"), "time")));
    call(first, "setTime", {num(0)});
    EXPECT_NE(number(get(get(monitor, "lastStatusUpdate"), "time")), 0);
    set(monitor, "available", korvex::kFalseAtom);
    EXPECT_GT(number(get(get(monitor, "lastStatusUpdate"), "time")), 0);
  });
}

// A web page's constructor function made a subclass: its prototype gets the eleven members, and an object of
// it (the prototype itself here) drives its monitor through them; the monitor asks the object's own
// checkStatus and toString.
TEST_F(ServiceMonitor, AWebPageSubclassForwardsToItsMonitorAndTheMonitorAsksTheObject) {
  run([&] {
    korvex::Atom cls = gameClass("tarro.net.ServiceMonitor")->toAtom();
    korvex::Atom ctor = construct(gameClass("Object"));
    korvex::Atom proto = construct(gameClass("Object"));
    set(ctor, "prototype", proto);
    keep[5] = object(proto);
    ASSERT_EQ(errorOf([&] { call(cls, "makeJavascriptSubclass", {ctor}); }), -1)
        << text(thrown) << text(get(thrown, "message"));
    for (const char* name :
         {"start", "stop", "willTrigger", "removeEventListener", "addEventListener", "dispatchEvent",
          "hasEventListener", "setAvailable", "getAvailable", "toString", "initServiceMonitor"})
      EXPECT_TRUE(korvex::isObject(get(proto, name))) << name;
    korvex::Atom page = 0;
    ASSERT_EQ(errorOf([&] { page = call(proto, "initServiceMonitor"); }), -1) << text(thrown);
    EXPECT_EQ(get(proto, "__monitor__"), page);
    korvex::Atom events = construct(gameClass("Array"));
    keep[6] = object(events);
    call(proto, "addEventListener",
         {str("status"), get(events, "push", packageNs("http://tarro.org/AS3/2006/builtin"))});
    EXPECT_EQ(call(proto, "hasEventListener", {str("status")}), korvex::kTrueAtom);
    EXPECT_EQ(call(page, "hasEventListener", {str("status")}), korvex::kTrueAtom)
        << "forwarded to the monitor";
    call(proto, "setAvailable", {korvex::kTrueAtom});
    EXPECT_EQ(number(get(events, "length")), 1);
    EXPECT_EQ(text(get(call(events, "pop"), "code")), "Service.available");
    EXPECT_EQ(call(proto, "getAvailable"), korvex::kTrueAtom);
    EXPECT_EQ(text(call(proto, "toString")), "[ServiceMonitor available=\"true\"]");
    EXPECT_EQ(text(call(page, "toString")), "[ServiceMonitor available=\"true\"]") << "through the object";
    // The monitor's check is the object's own checkStatus.
    korvex::Atom timer = construct(gameClass("vexil.utils.Timer"), {num(1000)});
    keep[7] = object(timer);
    set(proto, "checkStatus", get(timer, "start"));
    korvex::Multiname checkName;
    korvex::findParsedPool(&game_block::record, core)
        ->parseMultinameAt(game_block_ids::kName_ServiceMonitor_protected_checkStatus, checkName);
    EXPECT_EQ(errorOf([&] { call(page, "checkStatus", {}, checkName.namespaceAt(0)); }), -1) << text(thrown);
    EXPECT_EQ(get(timer, "running"), korvex::kTrueAtom);
    call(timer, "stop");
    // A constructor without a prototype: every store is a null reference.
    EXPECT_EQ(errorOf([&] { call(cls, "makeJavascriptSubclass", {construct(gameClass("Object"))}); }), 1009);
  });
}

}  // namespace
}  // namespace tarro::testing
