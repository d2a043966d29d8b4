// The URL monitor's construction over the real URLRequest natives: a null request is refused, and outside
// application content the request's switches cannot be copied. Probes need the application object and the
// URL stream's natives, not there yet.
#include "tests/game/support/game_world.h"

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

// The test world's game movie is not application content, so its monitor cannot copy the request's
// transport switches into its probe (application content only).
TEST_F(URLMonitor, OutsideTheApplicationSandboxTheSwitchesCannotBeCopied) {
  run([&] {
    Atom request = construct(gameClass("vexil.net.URLRequest"), {str("http://127.0.0.1:9/probe")});
    keep[10] = object(request);
    EXPECT_EQ(text(get(request, "url")), "http://127.0.0.1:9/probe");
    EXPECT_EQ(errorOf([&] { construct(gameClass("tarro.net.URLMonitor"), {request}); }), 3205);
  });
}

}  // namespace
}  // namespace tarro::testing
