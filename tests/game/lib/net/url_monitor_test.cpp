// The URL monitor's construction: a null request is refused, a real one is copied into the monitor's own
// probe request. Probes need the application object and the URL stream's natives, not there yet.
#include "tests/game/game_world.h"

namespace tarro::testing {
namespace {

class URLMonitor : public GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    loadGame();
  }
};

TEST_F(URLMonitor, ANullRequestIsAnArgumentError) {
  run([&] {
    EXPECT_EQ(errorOf([&] { construct(gameClass("tarro.net.URLMonitor"), {korvex::kNullObjectAtom}); }),
              2007);
  });
}

TEST_F(URLMonitor, TheProbeIsACopyOfTheRequest) {
  run([&] {
    Atom request = construct(gameClass("vexil.net.URLRequest"), {str("http://127.0.0.1:9/probe")});
    keep[10] = object(request);
    set(request, "method", str("POST"));
    Atom monitor = korvex::kNullObjectAtom;
    ASSERT_EQ(errorOf([&] { monitor = construct(gameClass("tarro.net.URLMonitor"), {request}); }), -1)
        << text(thrown);
    keep[11] = object(monitor);
    EXPECT_EQ(get(monitor, "urlRequest"), request);
    const std::string shown = text(call(monitor, "toString"));
    EXPECT_NE(shown.find("POST"), std::string::npos) << shown;
    EXPECT_NE(shown.find("http://127.0.0.1:9/probe"), std::string::npos) << shown;
  });
}

}  // namespace
}  // namespace tarro::testing
