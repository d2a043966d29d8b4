// The geometry members of the platform library on a player's VM core, driven by a movie's bytecode
// (bench/scripts/platform/movie/geometry_workload.asd): per round Point.add and Point.distance,
// Rectangle.intersection, union and contains, Matrix.concat, invert and transformPoint,
// ColorTransform.concat and Vector3D.crossProduct, summed into one Number.
//
// GeometryAgainstLua: the workload against the same workload in Lua 5.4 with table points and functions
// (the peer of bench/vm/exec); `floor_ns` is the same rounds over plain C++ structs of doubles, the cost
// of the arithmetic alone. `same` is 1 when all three sums agree.
// GeometryToOutputAgainstAllocating: the ToOutput forms writing into outputs made once, against the
// allocating forms (the ratio below 1 is what the allocations cost).
#include <benchmark/benchmark.h>
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "benchplatform_movie/benchplatform_movie_natives.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/test_player.h"
#include "tests/support/platform_movie.h"
#include "tests/support/script_access.h"
#include "vm/core/class_closure.h"
#include "vm/gc/gc_root.h"

namespace {

using korvex::Atom;

constexpr int kRounds = 1000;

// A player with its VM core and the workload's movie block loaded over the platform library.
class MovieCore : public tarro::support::ScriptAccess<MovieCore> {
 public:
  MovieCore() {
    static korvex::CompiledLibraryRecord* const records[] = {&benchplatform_movie::record};
    korvex::setCompiledLibraryList(records, 1);
    player = world.makePlayer();
    player->enter([&] {
      core = tarro::support::bootPlatformCore(player);
      toplevel = core->toplevel();
      root = std::make_unique<QZgc::GCRoot>(player->gc, keep, sizeof keep);
      movie = player->rootMovie();
      keep[2] = movie;
      tarro::support::loadMovieBlock(core, movie, benchplatform_movie::record);
      workload = toplevel->resolveClassByName(core->domainEnvOfMovie(movie), "bench.GeometryWorkload");
      keep[3] = workload;
    });
  }
  ~MovieCore() {
    player->enter([&] { root.reset(); });
    tarro::testing::TestPlayerWorld::destroyPlayer(player);
    korvex::setCompiledLibraryList(nullptr, 0);
  }
  template <class Work>
  void run(Work&& work) {
    player->enter(work);
  }
  double rounds(const char* member, int n) { return number(call(workload->toAtom(), member, {integer(n)})); }

  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
  coreplayer::PlayerToplevel* toplevel = nullptr;
  coreplayer::ScriptPlayer* movie = nullptr;
  korvex::ClassClosure* workload = nullptr;
  std::unique_ptr<QZgc::GCRoot> root;
  Atom thrown = 0;
  void* keep[16] = {};
};

// The same rounds in Lua: tables with named fields, one function per member, the same order of operations.
const char* const kLuaWorkload = R"(
local sqrt, min, max = math.sqrt, math.min, math.max
local function P(x, y) return {x = x, y = y} end
local function add(p, q) return P(p.x + q.x, p.y + q.y) end
local function subtract(p, q) return P(p.x - q.x, p.y - q.y) end
local function length(p) return sqrt((p.x * p.x) + (p.y * p.y)) end
local function distance(p, q) return length(subtract(p, q)) end
local function R(x, y, w, h) return {x = x, y = y, width = w, height = h} end
local function isEmpty(r) return r.width <= 0 or r.height <= 0 end
local function intersection(r, s)
  local o = R(0, 0, 0, 0)
  if isEmpty(r) or isEmpty(s) then return o end
  o.x = max(r.x, s.x); o.y = max(r.y, s.y)
  o.width = min(r.x + r.width, s.x + s.width) - o.x
  o.height = min(r.y + r.height, s.y + s.height) - o.y
  if o.height <= 0 or o.width <= 0 then o.x, o.y, o.width, o.height = 0, 0, 0, 0 end
  return o
end
local function union(r, s)
  local o = R(0, 0, 0, 0)
  if isEmpty(r) then o.x, o.y, o.width, o.height = s.x, s.y, s.width, s.height return o end
  if isEmpty(s) then o.x, o.y, o.width, o.height = r.x, r.y, r.width, r.height return o end
  o.x = min(r.x, s.x); o.y = min(r.y, s.y)
  o.width = max(r.x + r.width, s.x + s.width) - o.x
  o.height = max(r.y + r.height, s.y + s.height) - o.y
  return o
end
local function contains(r, x, y) return x >= r.x and x < r.x + r.width and y >= r.y and y < r.y + r.height end
local function M(a, b, c, d, tx, ty) return {a = a, b = b, c = c, d = d, tx = tx, ty = ty} end
local function concat(m, n)
  local a, b, c, d, tx, ty = m.a, m.b, m.c, m.d, m.tx, m.ty
  if b == 0 and c == 0 and n.b == 0 and n.c == 0 then
    m.a = a * n.a; m.b = 0; m.c = 0; m.d = d * n.d
    m.tx = (tx * n.a) + n.tx; m.ty = (ty * n.d) + n.ty
    return
  end
  m.a = (a * n.a) + (b * n.c); m.b = ((a * n.b) + (b * n.d)) + 0
  m.c = ((c * n.a) + (d * n.c)) + 0; m.d = (d * n.d) + (c * n.b)
  m.tx = ((tx * n.a) + n.tx) + (ty * n.c); m.ty = ((ty * n.d) + n.ty) + (tx * n.b)
end
local function invert(m)
  local a, b, c, d, tx, ty = m.a, m.b, m.c, m.d, m.tx, m.ty
  if b == 0 and c == 0 then
    m.a = 1 / a; m.d = 1 / d; m.b = 0; m.c = 0; m.tx = -(m.a * tx); m.ty = -(m.d * ty)
    return
  end
  local det = (a * d) - (b * c)
  if det == 0 then m.a, m.b, m.c, m.d, m.tx, m.ty = 1, 0, 0, 1, 0, 0 return end
  local inv = 1 / det
  m.a = d * inv; m.b = -(b * inv); m.c = -(c * inv); m.d = a * inv
  m.tx = -((tx * m.a) + (ty * m.c)); m.ty = -((ty * m.d) + (tx * m.b))
end
local function transformPoint(m, p)
  return P(((m.a * p.x) + (m.c * p.y)) + m.tx, ((m.d * p.y) + (m.b * p.x)) + m.ty)
end
local function C()
  return {rm = 1, gm = 1, bm = 1, am = 1, ro = 0, go = 0, bo = 0, ao = 0}
end
local function cconcat(t, s)
  t.ao = t.ao + (t.am * s.ao); t.am = t.am * s.am
  t.ro = t.ro + (t.rm * s.ro); t.rm = t.rm * s.rm
  t.go = t.go + (t.gm * s.go); t.gm = t.gm * s.gm
  t.bo = t.bo + (t.bm * s.bo); t.bm = t.bm * s.bm
end
local function V(x, y, z, w) return {x = x, y = y, z = z, w = w} end
local function crossProduct(a, b)
  return V((a.y * b.z) - (a.z * b.y), (a.z * b.x) - (a.x * b.z), (a.x * b.y) - (a.y * b.x), 1)
end
return function(n)
  local acc = 0
  local p, q = P(1, 2), P(3, 5)
  local r, s = R(0, 0, 10, 10), R(5, 5, 10, 10)
  local m, rot = M(1, 0.5, -0.5, 1, 3, 4), M(0.8, 0.6, -0.6, 0.8, 0, 0)
  local c, c2 = C(), C()
  local v, w = V(1, 2, 3, 0), V(4, 5, 6, 0)
  for i = 1, n do
    acc = acc + add(p, q).x
    acc = acc + distance(p, q)
    acc = acc + intersection(r, s).width
    acc = acc + union(r, s).width
    acc = acc + (contains(r, 3, 4) and 1 or 0)
    concat(m, rot)
    invert(m)
    acc = acc + transformPoint(m, p).x
    cconcat(c, c2)
    acc = acc + crossProduct(v, w).z
  end
  return acc
end
)";

// The floor: the same rounds over plain structs, nothing allocated.
struct Pt {
  double x, y;
};
struct Rc {
  double x, y, width, height;
};
struct Mx {
  double a, b, c, d, tx, ty;
};
struct Ct {
  double m[4], o[4];
};
struct V3 {
  double x, y, z, w;
};

[[gnu::noinline]] double structRounds(int n) {
  double acc = 0;
  Pt p{1, 2}, q{3, 5};
  Rc r{0, 0, 10, 10}, s{5, 5, 10, 10};
  Mx m{1, 0.5, -0.5, 1, 3, 4}, rot{0.8, 0.6, -0.6, 0.8, 0, 0};
  Ct c{{1, 1, 1, 1}, {0, 0, 0, 0}}, c2 = c;
  V3 v{1, 2, 3, 0}, w{4, 5, 6, 0};
  auto empty = [](const Rc& x) { return x.width <= 0 || x.height <= 0; };
  for (int i = 0; i < n; i++) {
    acc = acc + (p.x + q.x);
    Pt d{p.x - q.x, p.y - q.y};
    acc = acc + std::sqrt((d.x * d.x) + (d.y * d.y));
    Rc o{0, 0, 0, 0};
    if (!empty(r) && !empty(s)) {
      o.x = std::max(r.x, s.x);
      o.y = std::max(r.y, s.y);
      o.width = std::min(r.x + r.width, s.x + s.width) - o.x;
      o.height = std::min(r.y + r.height, s.y + s.height) - o.y;
      if (o.height <= 0 || o.width <= 0) o = {0, 0, 0, 0};
    }
    acc = acc + o.width;
    Rc u{std::min(r.x, s.x), std::min(r.y, s.y), 0, 0};
    u.width = std::max(r.x + r.width, s.x + s.width) - u.x;
    acc = acc + u.width;
    acc = acc + ((3 >= r.x && 3 < r.x + r.width && 4 >= r.y && 4 < r.y + r.height) ? 1 : 0);
    Mx k = m;
    m.a = (k.a * rot.a) + (k.b * rot.c);
    m.b = ((k.a * rot.b) + (k.b * rot.d)) + 0.0;
    m.c = ((k.c * rot.a) + (k.d * rot.c)) + 0.0;
    m.d = (k.d * rot.d) + (k.c * rot.b);
    m.tx = ((k.tx * rot.a) + rot.tx) + (k.ty * rot.c);
    m.ty = ((k.ty * rot.d) + rot.ty) + (k.tx * rot.b);
    k = m;
    double inv = 1 / ((k.a * k.d) - (k.b * k.c));
    m.a = k.d * inv;
    m.b = -(k.b * inv);
    m.c = -(k.c * inv);
    m.d = k.a * inv;
    m.tx = -((k.tx * m.a) + (k.ty * m.c));
    m.ty = -((k.ty * m.d) + (k.tx * m.b));
    acc = acc + (((m.a * p.x) + (m.c * p.y)) + m.tx);
    for (int ch : {3, 0, 1, 2}) {
      c.o[ch] = c.o[ch] + (c.m[ch] * c2.o[ch]);
      c.m[ch] = c.m[ch] * c2.m[ch];
    }
    acc = acc + ((v.x * w.y) - (v.y * w.x));
    benchmark::DoNotOptimize(c);
  }
  return acc;
}

struct Lua {
  Lua() {
    state = luaL_newstate();
    luaL_openlibs(state);
    if (luaL_loadstring(state, kLuaWorkload) != LUA_OK || lua_pcall(state, 0, 1, 0) != LUA_OK)
      std::fprintf(stderr, "lua: %s\n", lua_tostring(state, -1));
    rounds = luaL_ref(state, LUA_REGISTRYINDEX);
  }
  ~Lua() { lua_close(state); }
  double run(int n) {
    lua_rawgeti(state, LUA_REGISTRYINDEX, rounds);
    lua_pushinteger(state, n);
    lua_call(state, 1, 1);
    double r = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return r;
  }
  lua_State* state = nullptr;
  int rounds = LUA_NOREF;
};

void GeometryAgainstLua(benchmark::State& state) {
  MovieCore w;
  Lua lua;
  w.run([&] {
    double ours = w.rounds("run", kRounds);
    double peer = lua.run(kRounds);
    double floor = structRounds(kRounds);
    state.counters["same"] = ours == peer && ours == floor ? 1 : 0;
    if (ours != peer || ours != floor)
      std::fprintf(stderr, "sums differ: %.17g %.17g %.17g\n", ours, peer, floor);
    tarro::bench::compareWithPeer(
        state, [&] { benchmark::DoNotOptimize(w.rounds("run", kRounds)); },
        [&] { benchmark::DoNotOptimize(lua.run(kRounds)); });
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; i++) benchmark::DoNotOptimize(structRounds(kRounds));
    double floorSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 100;
    state.counters["floor_ns"] = floorSeconds * 1e9;
  });
  state.SetItemsProcessed(state.iterations() * kRounds);
}
BENCHMARK(GeometryAgainstLua)->UseManualTime()->Unit(benchmark::kMicrosecond);

void GeometryToOutputAgainstAllocating(benchmark::State& state) {
  MovieCore w;
  w.run([&] {
    double toOutput = w.rounds("runToOutput", kRounds);
    double allocating = w.rounds("run", kRounds);
    state.counters["same"] = toOutput == allocating ? 1 : 0;
    tarro::bench::compareWithPeer(
        state, [&] { benchmark::DoNotOptimize(w.rounds("runToOutput", kRounds)); },
        [&] { benchmark::DoNotOptimize(w.rounds("run", kRounds)); });
  });
  state.SetItemsProcessed(state.iterations() * kRounds);
}
BENCHMARK(GeometryToOutputAgainstAllocating)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
