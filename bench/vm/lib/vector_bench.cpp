// Typed vectors against std::vector on the same data in the same run: appending 10^6 elements at the
// length the way compiled code stores them (setNativeElement), and reading them back, for Vector.<int> and
// Vector.<Number>. The index reads go the way the natives that take a vector's numbers read them (drawing
// paths and triangles, 3D matrices and points): one checked run (elementRange) and a loop over it. A script's
// v[i] reaches the vector through its object protocol instead (getUintProperty, one virtual call and an atom
// a read); that is timed beside them. The vectors come from the booted builtin library, so the range and
// guard checks every access makes are the real ones.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/compare.h"
#include "scripts/core/builtin_library.h"
#include "tests/support/vm_core_env.h"
#include "vm/core/api_versions.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/vector_class.h"

namespace {

using namespace korvex;

constexpr int kElements = 1000000;

// A core that has run the builtin library's entry script (its names at the library's API version).
struct VectorWorld {
  struct LibraryCore : tarro::support::HostlessCore {
    using HostlessCore::HostlessCore;
    int32_t defaultApiVersion() override { return kBuiltinApiVersion; }
  };

  VectorWorld() {
    QZgc::initEntryLock();
    QZgc::GCHeap::create(QZgc::HeapConfig());
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig());
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    core = std::make_unique<LibraryCore>(gc.get(), 0);
    core->setStackLimit(AvmCore::threadStackLimit(64 * 1024));
    root = std::make_unique<QZgc::GCRoot>(gc.get(), keep, sizeof keep);
    core->setupBuiltins(scripts_core::builtinLibrary(), 0);
    Toplevel* toplevel = core->initToplevel(nullptr);
    keep[0] = toplevel;
    ints = static_cast<TypedVectorClass*>(toplevel->builtinClass(kIntVectorClassIndex));
    doubles = static_cast<TypedVectorClass*>(toplevel->builtinClass(kDoubleVectorClassIndex));
  }

  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<LibraryCore> core;
  std::unique_ptr<QZgc::GCRoot> root;
  void* keep[8] = {};
  TypedVectorClass* ints = nullptr;
  TypedVectorClass* doubles = nullptr;
};

VectorWorld& world() {
  static VectorWorld* w = new VectorWorld();
  return *w;
}

template <class V>
V* made(TypedVectorClass* c, int slot) {
  auto* v = static_cast<V*>(c->newVector(0, false));
  world().keep[slot] = v;
  return v;
}

void BM_IntVectorAppendVsVector(benchmark::State& state) {
  TypedVectorClass* ints = world().ints;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        auto* v = made<IntVectorObject>(ints, 1);
        for (int i = 0; i < kElements; i++) v->setNativeElement(uint32_t(i), i);
        benchmark::DoNotOptimize(v->length());
      },
      [&] {
        std::vector<int32_t> v;
        for (int i = 0; i < kElements; i++) v.push_back(i);
        benchmark::DoNotOptimize(v.size());
      });
  world().keep[1] = nullptr;
}
BENCHMARK(BM_IntVectorAppendVsVector)->UseManualTime()->Unit(benchmark::kMillisecond);

// The sum of 10^6 elements of a Vector.<int> as `read` takes them, against the same sum over a std::vector.
template <class Read>
void intReadsVsVector(benchmark::State& state, Read read) {
  auto* v = made<IntVectorObject>(world().ints, 2);
  std::vector<int32_t> peer;
  for (int i = 0; i < kElements; i++) {
    v->setNativeElement(uint32_t(i), i);
    peer.push_back(i);
  }
  tarro::bench::compareWithPeer(
      state, [&] { benchmark::DoNotOptimize(read(v)); },
      [&] {
        int64_t sum = 0;
        for (uint32_t i = 0; i < uint32_t(kElements); i++) sum += peer[i];
        benchmark::DoNotOptimize(sum);
      });
  world().keep[2] = nullptr;
}

void BM_IntVectorIndexReadVsVector(benchmark::State& state) {
  intReadsVsVector(state, [](const IntVectorObject* v) {
    int64_t sum = 0;
    for (int32_t e : v->elementRange(0, uint32_t(kElements))) sum += e;
    return sum;
  });
}
BENCHMARK(BM_IntVectorIndexReadVsVector)->UseManualTime()->Unit(benchmark::kMillisecond);

// Element by element through the entry a script's v[i] takes (reported, not a target: the interpreter's own
// dispatch comes on top of it).
void BM_IntVectorScriptIndexReadVsVector(benchmark::State& state) {
  intReadsVsVector(state, [](IntVectorObject* v) {
    // The interpreter holds an object of unknown class: no devirtualised call.
    ScriptObject* object = v;
    benchmark::DoNotOptimize(object);
    int64_t sum = 0;
    for (uint32_t i = 0; i < uint32_t(kElements); i++) sum += atomInteger(object->getUintProperty(i));
    return sum;
  });
}
BENCHMARK(BM_IntVectorScriptIndexReadVsVector)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NumberVectorAppendVsVector(benchmark::State& state) {
  TypedVectorClass* doubles = world().doubles;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        auto* v = made<DoubleVectorObject>(doubles, 3);
        for (int i = 0; i < kElements; i++) v->setNativeElement(uint32_t(i), i * 0.5);
        benchmark::DoNotOptimize(v->length());
      },
      [&] {
        std::vector<double> v;
        for (int i = 0; i < kElements; i++) v.push_back(i * 0.5);
        benchmark::DoNotOptimize(v.size());
      });
  world().keep[3] = nullptr;
}
BENCHMARK(BM_NumberVectorAppendVsVector)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NumberVectorIndexReadVsVector(benchmark::State& state) {
  auto* v = made<DoubleVectorObject>(world().doubles, 4);
  std::vector<double> peer;
  for (int i = 0; i < kElements; i++) {
    v->setNativeElement(uint32_t(i), i * 0.5);
    peer.push_back(i * 0.5);
  }
  tarro::bench::compareWithPeer(
      state,
      [&] {
        double sum = 0;
        for (double e : v->elementRange(0, uint32_t(kElements))) sum += e;
        benchmark::DoNotOptimize(sum);
      },
      [&] {
        double sum = 0;
        for (uint32_t i = 0; i < uint32_t(kElements); i++) sum += peer[i];
        benchmark::DoNotOptimize(sum);
      });
  world().keep[4] = nullptr;
}
BENCHMARK(BM_NumberVectorIndexReadVsVector)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
