// The service monitor's own state: the poll interval and its range check, the available value and its status
// events (only changes announced while not started), the status time and the monitor's text. start needs the
// application object (NativeApplication.nativeApplication), not implemented on main yet.
#include <cmath>

#include "tests/game/support/game_world.h"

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

}  // namespace
}  // namespace tarro::testing
