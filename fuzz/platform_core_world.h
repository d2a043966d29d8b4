// The world of the fuzz targets that drive one platform library class on a booted platform core: the test
// platform player, its core (the builtin and platform libraries loaded), four root slots (slot 0 holds the
// class) and the class of a platform class index. Made once per process and never destroyed, as the
// fuzzer's process ends without a teardown.
#pragma once

#include <cstdint>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "tests/player/test_player.h"
#include "tests/support/platform_movie.h"
#include "vm/core/class_closure.h"

namespace tarro::fuzzing {

struct PlatformCoreWorld {
  explicit PlatformCoreWorld(int32_t classIndex) {
    player = world.makePlayer();
    player->enter([&] {
      core = tarro::support::bootPlatformCore(player);
      keep = static_cast<void**>(player->gc->allocRootMemory(4 * sizeof(void*)));
      cls = core->toplevel()->platformClass(classIndex);
      keep[0] = cls;
    });
  }
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  void** keep = nullptr;
  korvex::ClassClosure* cls = nullptr;
};

}  // namespace tarro::fuzzing
