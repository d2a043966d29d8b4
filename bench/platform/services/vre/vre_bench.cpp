// 10^6 VREGetObjectProperty calls on an object with one property, and 10^6 VRENewObjectFromUTF8 calls of
// 16 bytes, each batch inside one extension call, against lua_getfield and lua_pushlstring on a Lua table
// of the same shape; reported as ratios (project time / Lua time).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "bench/compare.h"
#include "platform/services/extensions/extension_context.h"
#include "platform/services/extensions/extensions_glue.h"
#include "platform/services/extensions/vre.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/player/test_player.h"
#include "tests/support/platform_movie.h"

namespace {

using coreplayer::ExtensionContextObject;

constexpr int kCalls = 1000000;
const uint8_t* const kName = reinterpret_cast<const uint8_t*>("x");
const uint8_t* const kText = reinterpret_cast<const uint8_t*>("sixteen bytes!!!");

struct World {
  World() {
    player = world.makePlayer();
    player->enter([&] {
      core = tarro::support::bootPlatformCore(player);
      keep = static_cast<void**>(player->gc->allocRootMemory(2 * sizeof(void*)));
      korvex::ClassClosure* cls =
          core->toplevel()->platformClass(scripts_platform_ids::kClass_ExtensionContext);
      context =
          static_cast<ExtensionContextObject*>(korvex::createNativeInstance<ExtensionContextObject>(cls));
      keep[0] = context;
    });
  }
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  void** keep = nullptr;
  ExtensionContextObject* context = nullptr;
};

World& world() {
  static World* w = new World();
  return *w;
}

// Runs body inside one outermost extension call.
template <class Body>
void inCall(Body&& body) {
  World& w = world();
  w.player->enter([&] {
    w.context->enterCall();
    body();
    w.context->leaveCall(false);
  });
}

void BM_GetObjectProperty(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  lua_newtable(L);
  lua_pushinteger(L, 1);
  lua_setfield(L, -2, "x");
  tarro::bench::compareWithPeer(
      state,
      [&] {
        inCall([&] {
          VREObject object = 0, one = 0, value = 0;
          VRENewObject(reinterpret_cast<const uint8_t*>("Object"), 0, nullptr, &object, nullptr);
          VRENewObjectFromInt32(1, &one);
          VRESetObjectProperty(object, kName, one, nullptr);
          for (int i = 0; i < kCalls; i++) {
            VREGetObjectProperty(object, kName, &value, nullptr);
            benchmark::DoNotOptimize(value);
          }
        });
      },
      [&] {
        for (int i = 0; i < kCalls; i++) {
          lua_getfield(L, -1, "x");
          benchmark::DoNotOptimize(lua_tointeger(L, -1));
          lua_pop(L, 1);
        }
      });
  lua_close(L);
}
BENCHMARK(BM_GetObjectProperty)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NewObjectFromUTF8(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  tarro::bench::compareWithPeer(
      state,
      [&] {
        inCall([&] {
          VREObject value = 0;
          for (int i = 0; i < kCalls; i++) {
            VRENewObjectFromUTF8(16, kText, &value);
            benchmark::DoNotOptimize(value);
          }
        });
      },
      [&] {
        for (int i = 0; i < kCalls; i++) {
          lua_pushlstring(L, reinterpret_cast<const char*>(kText), 16);
          lua_pop(L, 1);
        }
      });
  lua_close(L);
}
BENCHMARK(BM_NewObjectFromUTF8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
