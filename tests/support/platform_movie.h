// A test player's VM core over the real platform library with the event natives' hooks, and a movie's
// compiled script block loaded into the player's root movie, as the shell's player makes them. Shared by
// the platform library's tests and benchmarks and the natives' harness, whose programs link the event
// natives (natives_events) and the test platform player (tests/player/test_player.h). Call both inside the
// player's entry.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "natives/events/event_hooks.h"
#include "player/core/avm/player_avm_core.h"
#include "player/movie/timeline/script_player.h"
#include "scripts/core/builtin_library.h"
#include "tests/player/test_player.h"
#include "tests/support/compiled_stub.h"
#include "vm/exec/compiled_library_record.h"

namespace tarro::support {

// The player's core, of type Core (a PlayerAvmCore), booted with the builtin library; the core loads the
// platform library itself. The event natives' hooks are installed on it.
template <class Core = coreplayer::PlayerAvmCore>
Core* bootPlatformCore(tarro::testing::TestPlayer* player) {
  coreplayer::ScriptLibraries libraries;
  libraries.builtins = &scripts_core::builtinLibrary();
  player->avmCore = std::make_unique<Core>(player, false, libraries);
  auto* core = static_cast<Core*>(player->avmCore.get());
  coreplayer::installEventHooks(core);
  return core;
}

// Makes movie (the player's root movie) a root script movie of version 10 and loads record's block into it
// (the record must be in the compiled library list): the block's classes are then defined in the movie's
// domain, and its bytecode runs with the movie's code context. Keep the movie in a root before the call.
inline void loadMovieBlock(coreplayer::PlayerAvmCore* core, coreplayer::ScriptPlayer* movie,
                           const korvex::CompiledLibraryRecord& record) {
  movie->setRootMovie(movie, false);
  movie->actionScript3 = movie->securityContextAS3 = true;
  movie->swfVersion = 10;
  std::vector<uint8_t> stub = stubOf(record);
  core->loadAbcBlock(stub.data(), int32_t(stub.size()), movie, false);
}

}  // namespace tarro::support
