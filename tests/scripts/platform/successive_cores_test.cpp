// Cores made one after another in one player world: each parses the libraries for itself, also when it
// is made at the address of a core that went away (whose pools the collector has not reclaimed yet).
#include <gtest/gtest.h>

#include <memory>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts/core/builtin_library.h"
#include "tests/player/test_player.h"
#include "vm/core/pool_object.h"

namespace {

TEST(SuccessiveCores, EachCoreLoadsTheLibrariesForItself) {
  tarro::testing::TestPlayerWorld world;
  for (int i = 0; i < 8; i++) {
    tarro::testing::TestPlayer* p = world.makePlayer();
    p->enter([&] {
      coreplayer::ScriptLibraries libraries;
      libraries.builtins = &scripts_core::builtinLibrary();
      p->avmCore = std::make_unique<coreplayer::PlayerAvmCore>(p, false, libraries);
      auto* core = static_cast<coreplayer::PlayerAvmCore*>(p->avmCore.get());
      ASSERT_NE(core->platformPool(), nullptr) << i;
      EXPECT_EQ(core->platformPool()->core(), core) << i;
      EXPECT_NE(core->toplevel()->platformClass(coreplayer::kStageClass), nullptr) << i;
    });
    tarro::testing::TestPlayerWorld::destroyPlayer(p);
  }
}

}  // namespace
