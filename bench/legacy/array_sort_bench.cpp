// Array.sort and sortOn of the legacy natives, each sort one native call on the real player of the legacy
// test world, against std::sort with the same comparison over the same values in the same run: 100,000
// numbers (NUMERIC) and 100,000 short texts (code-unit order), as elements and as a field of objects. A sort
// with a compare function (a native one answering the difference) is compared with Lua 5.4's table.sort
// with a Lua compare function. Each side refills its data before every sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "tests/legacy/legacy_player.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

using namespace coreplayer;
using tarro::testing::LegacyPlayer;
using tarro::testing::TestHome;

constexpr int32_t kCount = 100000;
constexpr int32_t kNumeric = 16;

struct World {
  static World& get() {
    static World w;
    return w;
  }
  World() : home("legacy-bench"), player(home.path, 8) {
    player.installCoreClass("Object");
    player.installCoreClass("Array");
    std::mt19937 random(12345);
    for (int32_t i = 0; i < kCount; i++) {
      numbers.push_back(double(random() % 1000000) / 7);
      std::string t;
      for (int k = 0; k < 6; k++) t += char('a' + random() % 26);
      texts.push_back(t);
      texts16.emplace_back(t.begin(), t.end());
    }
    player.run([&] {
      LegacyBridge& b = player.bridge();
      array = player.keep(b.newArray(kCount));
      numberAtoms = player.keep(b.newArray(kCount));
      textAtoms = player.keep(b.newArray(kCount));
      numberRecords = player.keep(b.newArray(kCount));
      textRecords = player.keep(b.newArray(kCount));
      const ScriptAtom field = player.name16("f");
      for (int32_t i = 0; i < kCount; i++) {
        const ScriptAtom n = b.numberToAtom(numbers[size_t(i)]);
        const ScriptAtom t = player.text16(texts[size_t(i)]);
        numberAtoms->setElement(i, n);
        textAtoms->setElement(i, t);
        ScriptObject* a = player.keep(b.createScriptObject());
        a->setSlot(field, n, 0);
        numberRecords->setElement(i, objectAtom(a));
        ScriptObject* c = player.keep(b.createScriptObject());
        c->setSlot(field, t, 0);
        textRecords->setElement(i, objectAtom(c));
      }
      ScriptObject* holder = player.keep(b.createScriptObject());
      b.defineNativeFunction(holder, player.name16("difference"), &difference, 0);
      b.getPropertyByName(holder, "difference", &compare, 0, nullptr);
    });
    lua = luaL_newstate();
    luaL_openlibs(lua);
    lua_createtable(lua, kCount, 0);
    for (int32_t i = 0; i < kCount; i++) {
      lua_pushnumber(lua, numbers[size_t(i)]);
      lua_rawseti(lua, -2, i + 1);
    }
    lua_setglobal(lua, "source");
    luaL_dostring(lua,
                  "function sortCopy() local t = {} for i = 1, #source do t[i] = source[i] end "
                  "table.sort(t, function(a, b) return a - b < 0 end) return t[1] end");
  }
  ~World() { lua_close(lua); }

  // The compare function: a - b.
  static void difference(NativeCallInfo& call) {
    LegacyBridge& b = *call.player->legacyBridge();
    call.result = b.numberToAtom(b.toNumber(call.args[0], false) - b.toNumber(call.args[1], false));
  }

  // Refills the array from source and sorts it with one call of method (252, index).
  void sortFrom(ScriptObject* source, uint64_t index, std::vector<ScriptAtom> args) {
    player.run([&] {
      for (int32_t i = 0; i < kCount; i++) {
        ScriptAtom e = kUndefinedValue;
        source->getElement(i, &e);
        array->setElement(i, e);
      }
      player.callValue(player.native(252, index), objectAtom(array), args, false);
    });
  }

  TestHome home;
  LegacyPlayer player;
  std::vector<double> numbers;
  std::vector<std::string> texts;
  std::vector<std::u16string> texts16;
  ScriptObject* array = nullptr;
  ScriptObject* numberAtoms = nullptr;
  ScriptObject* textAtoms = nullptr;
  ScriptObject* numberRecords = nullptr;
  ScriptObject* textRecords = nullptr;
  ScriptAtom compare = kUndefinedValue;
  lua_State* lua = nullptr;
};

void BM_SortNumbers(benchmark::State& state) {
  World& w = World::get();
  std::vector<double> copy;
  tarro::bench::compareWithPeer(
      state, [&] { w.sortFrom(w.numberAtoms, 10, {intAtom(kNumeric)}); },
      [&] {
        copy = w.numbers;
        std::sort(copy.begin(), copy.end(), [](double a, double b) { return a < b; });
        benchmark::DoNotOptimize(copy.data());
      });
}

void BM_SortTexts(benchmark::State& state) {
  World& w = World::get();
  std::vector<std::u16string> copy;
  tarro::bench::compareWithPeer(
      state, [&] { w.sortFrom(w.textAtoms, 10, {}); },
      [&] {
        copy = w.texts16;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
      });
}

struct NumberRecord {
  double f;
};
struct TextRecord {
  std::u16string f;
};

void BM_SortOnNumbers(benchmark::State& state) {
  World& w = World::get();
  std::vector<NumberRecord> records, copy;
  for (double d : w.numbers) records.push_back({d});
  tarro::bench::compareWithPeer(
      state,
      [&] {
        w.sortFrom(w.numberRecords, 12, {w.player.text16("f"), intAtom(kNumeric)});
      },
      [&] {
        copy = records;
        std::sort(copy.begin(), copy.end(),
                  [](const NumberRecord& a, const NumberRecord& b) { return a.f < b.f; });
        benchmark::DoNotOptimize(copy.data());
      });
}

void BM_SortOnTexts(benchmark::State& state) {
  World& w = World::get();
  std::vector<TextRecord> records, copy;
  for (const std::u16string& t : w.texts16) records.push_back({t});
  tarro::bench::compareWithPeer(
      state, [&] { w.sortFrom(w.textRecords, 12, {w.player.text16("f")}); },
      [&] {
        copy = records;
        std::sort(copy.begin(), copy.end(),
                  [](const TextRecord& a, const TextRecord& b) { return a.f < b.f; });
        benchmark::DoNotOptimize(copy.data());
      });
}

void BM_SortWithCompareFunction(benchmark::State& state) {
  World& w = World::get();
  tarro::bench::compareWithPeer(
      state, [&] { w.sortFrom(w.numberAtoms, 10, {w.compare}); },
      [&] {
        lua_getglobal(w.lua, "sortCopy");
        lua_call(w.lua, 0, 1);
        benchmark::DoNotOptimize(lua_tonumber(w.lua, -1));
        lua_pop(w.lua, 1);
      });
}

BENCHMARK(BM_SortNumbers)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortTexts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortOnNumbers)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortOnTexts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortWithCompareFunction)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
