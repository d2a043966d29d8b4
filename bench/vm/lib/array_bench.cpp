// Arrays against std::vector on the same data in the same run: appending 10^6 elements with push, reading
// them back by index, and a NUMERIC sort of 10^6 integers against std::sort as the floor (the sorter moves
// 32-bit positions and reads each value once, but every comparison goes through a member call).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "bench/compare.h"
#include "tests/support/vm_core_env.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/lib/array_class.h"
#include "vm/lib/vm_string.h"

namespace {

using namespace korvex;

constexpr int kElements = 1000000;

// Object, Class and Array as the builtin library would give them, with the Array class object.
struct ArrayWorld {
  struct NoNames : TypeNameResolver {
    Traits* findTraits(PoolObject*, const Multiname&) override { return nullptr; }
  };

  ArrayWorld() {
    root = std::make_unique<QZgc::GCRoot>(world.gc.get(), keep, sizeof keep);
    AvmCore* core = world.core.get();
    QZgc::GC* gc = world.gc.get();
    Toplevel* toplevel = Toplevel::create(core);
    keep[0] = toplevel;
    PoolObject* pool = PoolObject::create(core, nullptr, 0);
    pool->setTypeNameResolver(&names);
    keep[1] = pool;
    auto make = [&](Traits* base, uint16_t size, const char* name, TraitsPosKind kind) {
      Traits* t = Traits::create(pool, base, size, 0, Traits::kNoPosition, kind);
      t->setNames(core->publicNamespace(), core->internStringLatin1(name));
      return t;
    };
    Traits* object = make(nullptr, 32, "Object", kInstanceTraits);
    object->setFlag(kTraitsDynamic);
    object->setBuiltinType(kBuiltinObject);
    core->setBuiltinTraits(kBuiltinObject, object);
    Traits* array = make(object, uint16_t(sizeof(ArrayObject)), "Array", kInstanceTraits);
    array->setFlag(kTraitsDynamic);
    array->setBuiltinType(kBuiltinArray);
    core->setBuiltinTraits(kBuiltinArray, array);
    Traits* cls = make(object, 48, "Class", kInstanceTraits);
    Traits* arrayClassTraits = make(cls, 48, "Array$", kClassTraits);
    arrayClassTraits->setInstanceTraits(array);
    Traits* all[] = {object, array, cls, arrayClassTraits};
    for (int i = 0; i < 4; i++) {
      keep[2 + i] = all[i];
      all[i]->resolve(toplevel);
    }
    auto vtable = [&](Traits* t, VTable* base) {
      VTable* vt = VTable::create(t, base, toplevel);
      vt->resolveSignatures(ScopeChain::create(gc, vt, nullptr, nullptr, nullptr, nullptr));
      return vt;
    };
    VTable* objectVT = vtable(object, nullptr);
    toplevel->setObjectVTable(objectVT);
    VTable* arrayVT = vtable(array, objectVT);
    VTable* classVT = vtable(cls, objectVT);
    VTable* cvt = vtable(arrayClassTraits, classVT);
    cvt->setInstanceVTable(arrayVT);
    keep[6] = objectVT;
    keep[7] = arrayVT;
    keep[8] = classVT;
    keep[9] = cvt;
    arrayClass = ScriptObject::createOf<ArrayClass>(cvt);
    keep[10] = arrayClass;
  }
  ~ArrayWorld() { root.reset(); }

  tarro::support::VmWorld world;
  NoNames names;
  void* keep[16] = {};
  std::unique_ptr<QZgc::GCRoot> root;
  ArrayClass* arrayClass = nullptr;
};

ArrayWorld& arrays() {
  static ArrayWorld* w = new ArrayWorld();
  return *w;
}

const std::vector<int32_t>& shuffled() {
  static const std::vector<int32_t> v = [] {
    std::vector<int32_t> out(kElements);
    for (int i = 0; i < kElements; i++) out[i] = i;
    std::shuffle(out.begin(), out.end(), std::mt19937(7));
    return out;
  }();
  return v;
}

void BM_ArrayPushVsVector(benchmark::State& state) {
  ArrayClass* ac = arrays().arrayClass;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        ArrayObject* a = ac->newArray(0);
        for (int i = 0; i < kElements; i++) a->push(intToAtom(i));
        benchmark::DoNotOptimize(a->getLength());
      },
      [&] {
        std::vector<Atom> v;
        for (int i = 0; i < kElements; i++) v.push_back(intToAtom(i));
        benchmark::DoNotOptimize(v.size());
      });
}
BENCHMARK(BM_ArrayPushVsVector)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ArrayIndexReadVsVector(benchmark::State& state) {
  ArrayClass* ac = arrays().arrayClass;
  ArrayObject* a = ac->newArray(0);
  arrays().keep[11] = a;
  std::vector<Atom> v;
  for (int i = 0; i < kElements; i++) {
    a->push(intToAtom(i));
    v.push_back(intToAtom(i));
  }
  tarro::bench::compareWithPeer(
      state,
      [&] {
        int64_t sum = 0;
        for (uint32_t i = 0; i < uint32_t(kElements); i++) sum += atomInteger(a->getUintProperty(i));
        benchmark::DoNotOptimize(sum);
      },
      [&] {
        int64_t sum = 0;
        for (uint32_t i = 0; i < uint32_t(kElements); i++) sum += atomInteger(v[i]);
        benchmark::DoNotOptimize(sum);
      });
  arrays().keep[11] = nullptr;
}
BENCHMARK(BM_ArrayIndexReadVsVector)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ArrayNumericSortVsStdSort(benchmark::State& state) {
  ArrayClass* ac = arrays().arrayClass;
  const std::vector<int32_t>& data = shuffled();
  ArrayObject* a = ac->newArray(0);
  arrays().keep[12] = a;
  for (int32_t x : data) a->push(intToAtom(x));
  Atom option = intToAtom(kSortNumeric);
  ArrayObject* args = ac->newArrayFromValues(&option, 1);
  arrays().keep[13] = args;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (uint32_t i = 0; i < uint32_t(kElements); i++) a->setUintProperty(i, intToAtom(data[i]));
        ac->genericSort(a->toAtom(), args);
        benchmark::DoNotOptimize(a->getUintProperty(0));
      },
      [&] {
        std::vector<int32_t> v(data);
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v[0]);
      });
  arrays().keep[12] = nullptr;
  arrays().keep[13] = nullptr;
}
BENCHMARK(BM_ArrayNumericSortVsStdSort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
