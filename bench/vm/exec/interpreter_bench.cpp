// The bytecode interpreter against Lua 5.4's interpreter, each workload written once as a script of ours
// (assembler text, assembled when the benchmark starts) and once in Lua, run side by side in one process:
// recursive fib(27), an integer loop of 10^7, a sieve to 10^6, string building, a property-heavy object
// loop, sorting 10^5 numbers and 10^6 Array pushes read back by index. Each side's result is checked
// against the other's before timing.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "scripts/core/builtin_library.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/builtin_bootstrap.h"
#include "vm/exec/library_initializer.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"
#include "vm/lib/vm_string.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

struct Workload {
  const char* name;
  const char* script;  // assembler text; the script initialiser returns the result
  const char* lua;     // a chunk returning the same result
};

const Workload kFib = {"fib27", R"(
.method fib
    .param * n
    getlocal1
    pushbyte 2
    iflt Lsmall
    getglobalscope
    getlocal1
    decrement
    callproperty fib, 1
    getglobalscope
    getlocal1
    pushbyte 2
    subtract
    callproperty fib, 1
    add
    returnvalue
Lsmall:
    getlocal1
    returnvalue
.end
.script
    .trait slot fib slot=1
    getlocal0
    pushscope
    getlocal0
    newfunction fib
    setslot 1
    getlocal0
    pushbyte 27
    callproperty fib, 1
    returnvalue
.end
)",
                       "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
                       "return fib(27)"};

const Workload kIntegerLoop = {"integer_loop_1e7", R"(
.script
    pushbyte 0
    setlocal1
    pushbyte 0
    setlocal2
    jump Lcheck
Ltop:
    label
    getlocal1
    getlocal2
    add
    pushint 1073741823
    bitand
    setlocal1
    inclocal_i 2
Lcheck:
    getlocal2
    pushint 10000000
    iflt Ltop
    getlocal1
    returnvalue
.end
)",
                               "local s = 0 for i = 0, 9999999 do s = (s + i) & 0x3fffffff end return s"};

const Workload kSieve = {"sieve_1e6", R"(
.script
    newarray 0
    setlocal1
    pushbyte 0
    setlocal2
    jump Lfillcheck
Lfill:
    label
    getlocal1
    getlocal2
    pushtrue
    setproperty {""}::[]
    inclocal_i 2
Lfillcheck:
    getlocal2
    pushint 1000000
    ifle Lfill
    pushbyte 0
    setlocal3
    pushbyte 2
    setlocal2
    jump Lcheck
Ltop:
    label
    getlocal1
    getlocal2
    getproperty {""}::[]
    iffalse Lnext
    inclocal_i 3
    getlocal2
    getlocal2
    multiply
    setlocal 4
    jump Lmarkcheck
Lmark:
    label
    getlocal1
    getlocal 4
    pushfalse
    setproperty {""}::[]
    getlocal 4
    getlocal2
    add
    setlocal 4
Lmarkcheck:
    getlocal 4
    pushint 1000000
    ifle Lmark
Lnext:
    inclocal_i 2
Lcheck:
    getlocal2
    pushint 1000000
    ifle Ltop
    getlocal3
    returnvalue
.end
)",
                         "local n = 1000000 local a = {} for i = 0, n do a[i] = true end local c = 0 "
                         "for i = 2, n do if a[i] then c = c + 1 local j = i * i "
                         "while j <= n do a[j] = false j = j + i end end end return c"};

const Workload kStrings = {"string_building_2e4", R"(
.script
    pushstring ""
    setlocal1
    pushbyte 0
    setlocal2
    jump Lcheck
Ltop:
    label
    getlocal1
    getlocal2
    add
    setlocal1
    inclocal_i 2
Lcheck:
    getlocal2
    pushshort 20000
    iflt Ltop
    getlocal1
    returnvalue
.end
)",
                           "local s = '' for i = 0, 19999 do s = s .. i end return s"};

const Workload kProperties = {"object_properties_1e6", R"(
.script
    pushstring "x"
    pushbyte 0
    pushstring "y"
    pushbyte 1
    newobject 2
    setlocal1
    pushbyte 0
    setlocal2
    jump Lcheck
Ltop:
    label
    getlocal1
    getlocal1
    getproperty x
    getlocal2
    add
    pushint 1073741823
    bitand
    setproperty x
    getlocal1
    getlocal1
    getproperty x
    getlocal1
    getproperty y
    bitxor
    setproperty y
    inclocal_i 2
Lcheck:
    getlocal2
    pushint 1000000
    iflt Ltop
    getlocal1
    getproperty y
    returnvalue
.end
)",
                              "local o = {x = 0, y = 1} for i = 0, 999999 do o.x = (o.x + i) & 0x3fffffff "
                              "o.y = o.x ~ o.y end return o.y"};

const Workload kSort = {"sort_1e5", R"(
.method qsort
    .param * a
    .param * lo
    .param * hi
    getlocal2
    getlocal3
    ifge Ldone
    getlocal1
    getlocal2
    getlocal3
    add
    pushbyte 1
    rshift
    getproperty {""}::[]
    setlocal 4
    getlocal2
    setlocal 5
    getlocal3
    setlocal 6
Lwhile:
    label
    getlocal 5
    getlocal 6
    ifgt Lrecurse
Liscan:
    label
    getlocal1
    getlocal 5
    getproperty {""}::[]
    getlocal 4
    ifnlt Ljscan
    inclocal_i 5
    jump Liscan
Ljscan:
    label
    getlocal1
    getlocal 6
    getproperty {""}::[]
    getlocal 4
    ifngt Lswap
    declocal_i 6
    jump Ljscan
Lswap:
    getlocal 5
    getlocal 6
    ifgt Lwhile
    getlocal1
    getlocal 5
    getproperty {""}::[]
    setlocal 7
    getlocal1
    getlocal 5
    getlocal1
    getlocal 6
    getproperty {""}::[]
    setproperty {""}::[]
    getlocal1
    getlocal 6
    getlocal 7
    setproperty {""}::[]
    inclocal_i 5
    declocal_i 6
    jump Lwhile
Lrecurse:
    getglobalscope
    getlocal1
    getlocal2
    getlocal 6
    callpropvoid qsort, 3
    getglobalscope
    getlocal1
    getlocal 5
    getlocal3
    callpropvoid qsort, 3
Ldone:
    returnvoid
.end
.script
    .trait slot qsort slot=1
    getlocal0
    pushscope
    getlocal0
    newfunction qsort
    setslot 1
    newarray 0
    setlocal1
    pushbyte 0
    setlocal2
    pushshort 12345
    setlocal3
    jump Lcheck
Lfill:
    label
    getlocal3
    pushint 1103515245
    multiply_i
    pushshort 12345
    add_i
    pushint 2147483647
    bitand
    setlocal3
    getlocal1
    getlocal2
    getlocal3
    setproperty {""}::[]
    inclocal_i 2
Lcheck:
    getlocal2
    pushint 100000
    iflt Lfill
    getlocal0
    getlocal1
    pushbyte 0
    pushint 99999
    callpropvoid qsort, 3
    getlocal1
    pushint 50000
    getproperty {""}::[]
    returnvalue
.end
)",
                        "local a = {} local seed = 12345 for i = 0, 99999 do "
                        "seed = (seed * 1103515245 + 12345) & 0x7fffffff a[i + 1] = seed end "
                        "table.sort(a) return a[50001]"};

const Workload kArrayPushIndex = {"array_push_index_1e6", R"(
.script
    newarray 0
    setlocal1
    pushbyte 0
    setlocal2
    jump Lpushcheck
Lpush:
    label
    getlocal1
    getlocal2
    callpropvoid namespace("http://tarro.org/AS3/2006/builtin")::push, 1
    inclocal_i 2
Lpushcheck:
    getlocal2
    pushint 1000000
    iflt Lpush
    pushbyte 0
    setlocal3
    pushbyte 0
    setlocal2
    jump Lsumcheck
Lsum:
    label
    getlocal3
    getlocal1
    getlocal2
    getproperty {""}::[]
    add
    pushint 1073741823
    bitand
    setlocal3
    inclocal_i 2
Lsumcheck:
    getlocal2
    pushint 1000000
    iflt Lsum
    getlocal3
    returnvalue
.end
)",
                                  "local a = {} for i = 0, 999999 do a[#a + 1] = i end local s = 0 "
                                  "for i = 1, 1000000 do s = (s + a[i]) & 0x3fffffff end return s"};

// Assembles a script with tools/abcgen.
std::vector<uint8_t> assemble(const std::string& text) {
  std::string base = "/tmp/interp_bench_" + std::to_string(::getpid());
  std::ofstream(base + ".abcasm") << text;
  std::string command = std::string("cd ") + TARRO_SOURCE_DIR + " && python3 -m tools.abcgen.asm " + base +
                        ".abcasm -o " + base + ".abc";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "assembling failed\n");
  std::ifstream in(base + ".abc", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove((base + ".abcasm").c_str());
  std::remove((base + ".abc").c_str());
  return bytes;
}

class BenchCore : public korvex::AvmCore {
 public:
  using AvmCore::AvmCore;
  // The builtin library's names are versioned for the library API: its initialisers and the workloads
  // run at that version, as every host runs them.
  int32_t defaultApiVersion() override { return korvex::kBuiltinApiVersion; }
  void interrupt() override {}
  void stackOverflow() override { throwErrorOfClass(korvex::kErrorClass, 1023); }
};

// A core with the builtin library, one toplevel and a domain for the workloads; lives for the process.
struct World {
  World() {
    QZgc::initEntryLock();
    QZgc::GCHeap::create(QZgc::HeapConfig());
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig());
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    core = std::make_unique<BenchCore>(gc.get(), 0);
    core->setStackLimit(korvex::AvmCore::threadStackLimit(64 * 1024));
    root = std::make_unique<QZgc::GCRoot>(gc.get(), held, sizeof held);
    core->setupBuiltins(scripts_core::builtinLibrary(), 0);
    toplevel = core->initToplevel(nullptr);
    held[0] = toplevel;
    korvex::Domain* domain = korvex::Domain::create(core.get(), core->builtinDomain());
    domainEnv = korvex::DomainEnv::create(core.get(), domain, korvex::builtinDomainEnv(toplevel));
    domainEnv->setToplevel(toplevel);
    held[1] = domainEnv;
    lua = luaL_newstate();
    luaL_openlibs(lua);
  }
  static World& get() {
    static World& world = *new World;
    return world;
  }

  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<BenchCore> core;
  void* held[16] = {};
  std::unique_ptr<QZgc::GCRoot> root;
  korvex::Toplevel* toplevel = nullptr;
  korvex::DomainEnv* domainEnv = nullptr;
  lua_State* lua = nullptr;
  int loaded = 2;
};

// One workload loaded on both sides: the script's entry environment and global object, the Lua chunk.
struct Loaded {
  korvex::MethodEnv* entry = nullptr;
  korvex::ScriptObject* global = nullptr;
  std::vector<uint8_t> block;
  korvex::CompiledLibraryRecord record{};
  int luaChunk = LUA_NOREF;
};

Loaded* load(const Workload& w) {
  World& world = World::get();
  auto* l = new Loaded;
  l->block = assemble(w.script);
  l->record.block = l->block.data();
  l->record.blockLength = l->block.size();
  korvex::LibraryInitializer init(world.core.get(), nullptr, &l->record, 0, 0);
  korvex::ScriptBuffer* buffer =
      korvex::ScriptBuffer::create(world.gc.get(), l->block.data(), l->block.size());
  l->entry = korvex::prepareScriptBlock(world.core.get(), buffer, world.toplevel, world.domainEnv, nullptr, 0,
                                        &init);
  korvex::VTable* vtable = l->entry->vtable();
  if (!vtable->isResolved()) vtable->resolveSignatures(l->entry->scope());
  korvex::ClassClosure* objectClass = world.toplevel->objectClass();
  l->global = korvex::ScriptObject::create(vtable, objectClass ? objectClass->prototypePtr() : nullptr);
  l->entry->setExtraObject(l->global);
  world.held[world.loaded++] = l->entry;
  world.held[world.loaded++] = l->global;
  if (luaL_loadstring(world.lua, w.lua) != LUA_OK)
    std::fprintf(stderr, "lua: %s\n", lua_tostring(world.lua, -1));
  l->luaChunk = luaL_ref(world.lua, LUA_REGISTRYINDEX);
  return l;
}

std::string runOurs(Loaded* l) {
  World& world = World::get();
  korvex::Atom argv[1] = {l->global->toAtom()};
  korvex::ExceptionFrame frame(world.core.get(), korvex::ExceptionFrame::kHandle);
  try {
    korvex::Atom r = l->entry->coerceEnter(0, argv);
    frame.endTry();
    korvex::StringUtf8Buffer text(world.core->atomToString(r));
    return std::string(text.c_str(), size_t(text.length()));
  } catch (const korvex::ScriptThrow& t) {
    frame.beginCatch();
    // Only a string is shown: converting an error object would run more script code.
    korvex::Atom v = t.exception->value();
    if (!korvex::isString(v)) return "thrown";
    korvex::StringUtf8Buffer text(reinterpret_cast<korvex::String*>(korvex::atomPointer(v)));
    return "thrown: " + std::string(text.c_str(), size_t(text.length()));
  }
}

std::string runLua(Loaded* l) {
  lua_State* L = World::get().lua;
  lua_rawgeti(L, LUA_REGISTRYINDEX, l->luaChunk);
  lua_call(L, 0, 1);
  size_t n = 0;
  const char* s = luaL_tolstring(L, -1, &n);
  std::string r(s, n);
  lua_pop(L, 2);
  return r;
}

void runWorkload(benchmark::State& state, const Workload& w) {
  static std::vector<std::pair<const Workload*, Loaded*>> cache;
  Loaded* l = nullptr;
  for (auto& [k, v] : cache)
    if (k == &w) l = v;
  if (!l) {
    l = load(w);
    cache.emplace_back(&w, l);
  }
  std::string ours = runOurs(l), theirs = runLua(l);
  if (ours != theirs) {
    state.SkipWithError(("results differ: " + ours.substr(0, 60) + " / " + theirs.substr(0, 60)).c_str());
    return;
  }
  tarro::bench::compareWithPeer(
      state, [&] { benchmark::DoNotOptimize(runOurs(l)); }, [&] { benchmark::DoNotOptimize(runLua(l)); });
}

void BM_Fib27VsLua(benchmark::State& state) {
  runWorkload(state, kFib);
}
void BM_IntegerLoopVsLua(benchmark::State& state) {
  runWorkload(state, kIntegerLoop);
}
void BM_SieveVsLua(benchmark::State& state) {
  runWorkload(state, kSieve);
}
void BM_StringBuildingVsLua(benchmark::State& state) {
  runWorkload(state, kStrings);
}
void BM_ObjectPropertiesVsLua(benchmark::State& state) {
  runWorkload(state, kProperties);
}
void BM_SortVsLua(benchmark::State& state) {
  runWorkload(state, kSort);
}
void BM_ArrayPushIndexVsLua(benchmark::State& state) {
  runWorkload(state, kArrayPushIndex);
}

BENCHMARK(BM_Fib27VsLua)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IntegerLoopVsLua)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SieveVsLua)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StringBuildingVsLua)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ObjectPropertiesVsLua)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortVsLua)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ArrayPushIndexVsLua)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
