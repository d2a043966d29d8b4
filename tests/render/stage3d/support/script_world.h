// A player whose core has booted the builtin library, for the checks that raise script errors: `raising`
// runs a check with a report over the core's toplevel and answers the errorID of what it threw (-1 nothing).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "render/stage3d/agal_error_report.h"
#include "scripts/core/builtin_library.h"
#include "tests/player/test_player.h"
#include "tests/support/script_access.h"

namespace stage3d_testing {

class ScriptWorld : public ::testing::Test, public tarro::support::ScriptAccess<ScriptWorld> {
  friend class tarro::support::ScriptAccess<ScriptWorld>;

 protected:
  static void SetUpTestSuite() {
    world = new tarro::testing::TestPlayerWorld;
    player = world->makePlayer(nullptr);
    player->enter([] {
      coreplayer::ScriptLibraries libraries;
      libraries.builtins = &scripts_core::builtinLibrary();
      player->avmCore = std::make_unique<coreplayer::PlayerAvmCore>(player, false, libraries);
    });
    core = static_cast<coreplayer::PlayerAvmCore*>(player->avmCore.get());
    toplevel = core->toplevel();
  }
  static void TearDownTestSuite() {
    tarro::testing::TestPlayerWorld::destroyPlayer(player);
    delete world;
    world = nullptr;
  }

  // The errorID that `check` raises through a report over the toplevel (-1 when it raises nothing).
  int32_t raising(const std::function<void(coreplayer::AgalErrorReport&)>& check) {
    int32_t id = -1;
    player->enter([&] {
      coreplayer::AgalErrorReport report;
      report.context = toplevel;
      id = errorOf([&] { check(report); });
    });
    return id;
  }

  static inline tarro::testing::TestPlayerWorld* world = nullptr;
  static inline tarro::testing::TestPlayer* player = nullptr;
  static inline coreplayer::PlayerAvmCore* core = nullptr;
  static inline korvex::Toplevel* toplevel = nullptr;
  korvex::Atom thrown = 0;
  void* keep[2] = {};
};

}  // namespace stage3d_testing
