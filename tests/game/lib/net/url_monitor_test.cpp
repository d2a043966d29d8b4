// The URL monitor's construction with a null request. Everything past it needs a URLRequest, whose
// constructor is not implemented on main yet (Error 1001); probes also need the application object and the
// stream listeners, not there yet.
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

}  // namespace
}  // namespace tarro::testing
