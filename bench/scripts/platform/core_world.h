// The world of the benchmarks that drive platform library classes from C++: the test platform player, its
// core (the builtin and platform libraries loaded, the real event natives), sixteen root slots for what a
// benchmark keeps across allocations, and ScriptAccess's property, call and construction helpers. Work runs
// inside the player's entry (run).
#pragma once

#include <memory>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "tests/player/test_player.h"
#include "tests/support/platform_movie.h"
#include "tests/support/script_access.h"
#include "vm/gc/gc_root.h"

namespace tarro::bench {

class CoreWorld : public tarro::support::ScriptAccess<CoreWorld> {
 public:
  CoreWorld() {
    player = world.makePlayer();
    player->enter([&] {
      core = tarro::support::bootPlatformCore(player);
      toplevel = core->toplevel();
      root = std::make_unique<QZgc::GCRoot>(player->gc, keep, sizeof keep);
    });
  }
  ~CoreWorld() {
    player->enter([&] { root.reset(); });
    tarro::testing::TestPlayerWorld::destroyPlayer(player);
  }
  template <class Work>
  void run(Work&& work) {
    player->enter(work);
  }
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerToplevel* toplevel = nullptr;
  std::unique_ptr<QZgc::GCRoot> root;
  korvex::Atom thrown = 0;
  void* keep[16] = {};
};

}  // namespace tarro::bench
