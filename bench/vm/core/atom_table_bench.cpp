// Dynamic-property tables and string interning against the tables and string interning of Lua 5.4, run in
// the same process on the same keys: put and get of integer keys, intern-and-put of string keys, and the
// interning of fresh texts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "tests/support/vm_core_env.h"
#include "vm/core/inline_hashtable.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/vm_string.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

struct World : tarro::support::VmWorld {
  World() : root(gc.get(), slots, sizeof slots) { lua = luaL_newstate(); }
  static World& get() {
    static World world;
    return world;
  }
  uintptr_t slots[4] = {};
  QZgc::GCRoot root;
  lua_State* lua;
};

std::vector<std::string> keyTexts(int n, const char* prefix) {
  std::vector<std::string> keys(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) keys[static_cast<size_t>(i)] = prefix + std::to_string(i);
  return keys;
}

void BM_IntegerKeysPutGetVsLua(benchmark::State& state) {
  World& w = World::get();
  const int n = static_cast<int>(state.range(0));
  tarro::bench::compareWithPeer(
      state,
      [&] {
        korvex::HeapHashtable* t = korvex::HeapHashtable::create(w.gc.get());
        w.slots[0] = reinterpret_cast<uintptr_t>(t);
        for (int i = 0; i < n; i++) t->add(korvex::intToAtom(i), korvex::intToAtom(i));
        korvex::Atom sum = 0;
        for (int i = 0; i < n; i++) sum += t->get(korvex::intToAtom(i));
        benchmark::DoNotOptimize(sum);
        w.slots[0] = 0;
        // The batch's garbage is freed inside its own time, as the peer's full collection below frees
        // its own: the next batch, or the next benchmark, starts on a heap without it.
        w.gc->collect(false, false);
      },
      [&] {
        lua_State* L = w.lua;
        lua_newtable(L);
        for (int i = 0; i < n; i++) {
          lua_pushinteger(L, i);
          lua_rawseti(L, -2, i);
        }
        lua_Integer sum = 0;
        for (int i = 0; i < n; i++) {
          lua_rawgeti(L, -1, i);
          sum += lua_tointeger(L, -1);
          lua_pop(L, 1);
        }
        benchmark::DoNotOptimize(sum);
        lua_pop(L, 1);
        lua_gc(L, LUA_GCCOLLECT);
      });
}

void BM_StringKeysPutGetVsLua(benchmark::State& state) {
  World& w = World::get();
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> keys = keyTexts(n, "key");
  tarro::bench::compareWithPeer(
      state,
      [&] {
        korvex::HeapHashtable* t = korvex::HeapHashtable::create(w.gc.get());
        w.slots[0] = reinterpret_cast<uintptr_t>(t);
        for (int i = 0; i < n; i++) {
          const std::string& k = keys[static_cast<size_t>(i)];
          korvex::Atom name = w.core->internStringLatin1(k.data(), static_cast<int32_t>(k.size()))->toAtom();
          t->add(name, korvex::intToAtom(i));
        }
        korvex::Atom sum = 0;
        for (int i = 0; i < n; i++) {
          const std::string& k = keys[static_cast<size_t>(i)];
          sum += t->get(w.core->internStringLatin1(k.data(), static_cast<int32_t>(k.size()))->toAtom());
        }
        benchmark::DoNotOptimize(sum);
        w.slots[0] = 0;
        // The batch's garbage is freed inside its own time, as the peer's full collection below frees
        // its own: the next batch, or the next benchmark, starts on a heap without it.
        w.gc->collect(false, false);
      },
      [&] {
        lua_State* L = w.lua;
        lua_newtable(L);
        for (int i = 0; i < n; i++) {
          const std::string& k = keys[static_cast<size_t>(i)];
          lua_pushlstring(L, k.data(), k.size());
          lua_pushinteger(L, i);
          lua_rawset(L, -3);
        }
        lua_Integer sum = 0;
        for (int i = 0; i < n; i++) {
          const std::string& k = keys[static_cast<size_t>(i)];
          lua_pushlstring(L, k.data(), k.size());
          lua_rawget(L, -2);
          sum += lua_tointeger(L, -1);
          lua_pop(L, 1);
        }
        benchmark::DoNotOptimize(sum);
        lua_pop(L, 1);
        lua_gc(L, LUA_GCCOLLECT);
      });
}

void BM_InternFreshStringsVsLua(benchmark::State& state) {
  World& w = World::get();
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> keys = keyTexts(n, "fresh");
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (int i = 0; i < n; i++) {
          const std::string& k = keys[static_cast<size_t>(i)];
          benchmark::DoNotOptimize(w.core->internStringLatin1(k.data(), static_cast<int32_t>(k.size())));
        }
        // The texts die with the next collection, so every batch interns fresh strings.
        w.gc->collect(false, false);
      },
      [&] {
        lua_State* L = w.lua;
        for (int i = 0; i < n; i++) {
          const std::string& k = keys[static_cast<size_t>(i)];
          lua_pushlstring(L, k.data(), k.size());
          lua_pop(L, 1);
        }
        lua_gc(L, LUA_GCCOLLECT);
      });
}

BENCHMARK(BM_IntegerKeysPutGetVsLua)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringKeysPutGetVsLua)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InternFreshStringsVsLua)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
