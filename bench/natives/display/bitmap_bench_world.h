// A booted platform core on a test player for the natives' benchmarks: bitmaps of kSide x kSide made by the
// script constructor, random pixels (premultiplied when transparent), objects kept alive in root slots;
// `run` enters the player around the work.
#pragma once

#include <cstdint>
#include <memory>
#include <random>

#include "natives/display/bitmap_objects.h"
#include "natives/events/event_hooks.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_parts.h"
#include "render/soft/bitmap_core.h"
#include "render/soft/colour_math.h"
#include "scripts/core/builtin_library.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/player/test_player.h"

namespace tarro::bench {

class BitmapBenchWorld {
 public:
  static constexpr int kSide = 1024;

  BitmapBenchWorld() : world(parts) {
    player = world.makePlayer();
    player->enter([&] {
      coreplayer::ScriptLibraries libraries;
      libraries.builtins = &scripts_core::builtinLibrary();
      player->avmCore = std::make_unique<coreplayer::PlayerAvmCore>(player, false, libraries);
      core = static_cast<coreplayer::PlayerAvmCore*>(player->avmCore.get());
      coreplayer::installEventHooks(core);
      auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
      if (list && !list->rootNode()) list->createRootNode();
      keep = static_cast<void**>(player->gc->allocRootMemory(kKeepSlots * sizeof(void*)));
      auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(core->toplevel());
      bitmapClass = toplevel->platformClass(scripts_platform_ids::kClass_BitmapData);
      keep[0] = bitmapClass;
      korvex::ClassClosure* rectClass = toplevel->platformClass(scripts_platform_ids::kClass_Rectangle);
      korvex::ClassClosure* pointClass = toplevel->platformClass(scripts_platform_ids::kClass_Point);
      whole = scripts_platform::geom::newInstanceOf(rectClass, {0, 0, kSide, kSide});
      origin = scripts_platform::geom::newInstanceOf(pointClass, {0, 0});
      keep[1] = whole;
      keep[2] = origin;
    });
  }
  ~BitmapBenchWorld() {
    player->enter([&] { player->gc->freeRootMemory(keep); });
    tarro::testing::TestPlayerWorld::destroyPlayer(player);
  }
  // A new kSide x kSide bitmap kept in slot `slot`, its pixels random (premultiplied when transparent).
  coreplayer::BitmapDataObject* bitmap(int slot, bool transparent) {
    coreplayer::BitmapDataObject* made = nullptr;
    player->enter([&] {
      korvex::Atom args[5] = {bitmapClass->toAtom(), korvex::intToAtom(kSide), korvex::intToAtom(kSide),
                              transparent ? korvex::kTrueAtom : korvex::kFalseAtom, core->uintToAtom(0)};
      made = reinterpret_cast<coreplayer::BitmapDataObject*>(
          korvex::atomPointer(bitmapClass->construct(4, args)));
      keep[3 + slot] = made;
      std::mt19937 rng(uint32_t(slot) + 3);
      coreplayer::SBitmapCore* c = made->bitmapCore();
      for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
          const uint32_t argb = rng();
          c->row(y)[x] = transparent ? coreplayer::multiplyArgbByAlpha(argb | 0xFF000000u, argb >> 24)
                                     : argb | 0xFF000000u;
        }
    });
    return made;
  }
  template <class Work>
  void run(Work&& work) {
    player->enter(work);
  }

  coreplayer::PlayerParts parts;
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  korvex::ClassClosure* bitmapClass = nullptr;
  korvex::ScriptObject* whole = nullptr;
  korvex::ScriptObject* origin = nullptr;
  static constexpr int kKeepSlots = 12;
  void** keep = nullptr;
};

inline BitmapBenchWorld& benchWorld() {
  static BitmapBenchWorld* w = new BitmapBenchWorld();
  return *w;
}

}  // namespace tarro::bench
