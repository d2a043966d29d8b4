// A movie world whose player has its interval timers, ticked by moving the player's clock: for the tests
// of the classes that run on vexil.utils::Timer. Work done as the movie's code registers listeners (they
// are registered for such code only).
#pragma once

#include <cstdint>

#include "player/core/avm/player_toplevel.h"
#include "player/core/player/interval_timers.h"
#include "tests/scripts/platform/platform_world.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_platform::testing {

class ClockWorld : public MovieWorld {
 protected:
  template <class Work>
  void asMovie(Work&& work) {
    run([&] {
      auto* context =
          coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie, movie);
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
      if (errorOf(work) != -1) ADD_FAILURE() << "uncaught: " << text(thrown);
    });
  }
  void SetUp() override {
    MovieWorld::SetUp();
    player->now = 1000;
    player->limitFrameRate = false;
    player->rootMovie()->frameInterval = 1000;  // no timer is a fast one
    mgr = new coreplayer::IntervalMgr(player);
    player->intervals.reset(mgr);
  }
  void TearDown() override {
    run([&] { mgr->removeAll(); });
    MovieWorld::TearDown();
  }
  // The player's clock moves to `now` and the due timers fire.
  void at(int32_t now) {
    player->now = now;
    mgr->fireDueTimers();
  }
  coreplayer::IntervalMgr* mgr = nullptr;
};

}  // namespace scripts_platform::testing
