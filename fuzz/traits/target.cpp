// Fuzzes the reading of type declarations: an instance, class, script or interface record with its traits
// and four method records, all taken from the input, is created, resolved (every bytecode fault must be a
// script error, never a crash), given a virtual table and an instance whose slots are written and read, and
// its bindings are rebuilt after the collector dropped them; the rebuild must equal the first build.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/vm_core_env.h"
#include "vm/core/bounded_cache.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/vm_string.h"

namespace {

using namespace korvex;

void check(bool ok) {
  if (!ok) std::abort();
}

// The names every input may refer to: string i and QName i (public namespace 1) for each, in this order.
const char* const kNames[] = {"C",      "a",       "b",      "c",      "int", "uint",
                              "Number", "Boolean", "String", "Object", "void"};
constexpr uint32_t kNameCount = sizeof kNames / sizeof kNames[0];

struct Resolver : TypeNameResolver {
  std::vector<Traits*> known;
  Traits* findTraits(PoolObject*, const Multiname& name) override {
    for (Traits* t : known)
      if (t->name() == name.name()) return t;
    return nullptr;
  }
};

// Lives for the whole process and is never torn down.
struct World : tarro::support::VmWorld {
  World() : root(gc.get(), slots, sizeof slots) {
    gc->testKnobs().stressInterval = 0;
    toplevel = Toplevel::create(core.get());
    slots[0] = toplevel;
    PoolObject* builtins = PoolObject::create(core.get(), nullptr, 0);
    slots[1] = builtins;
    const BuiltinType types[] = {kBuiltinInt,    kBuiltinUint,   kBuiltinNumber, kBuiltinBoolean,
                                 kBuiltinString, kBuiltinObject, kBuiltinVoid};
    const char* names[] = {"int", "uint", "Number", "Boolean", "String", "Object", "void"};
    for (int i = 0; i < 7; i++) {
      Traits* t = Traits::create(builtins, nullptr, 32, 0, Traits::kNoPosition, kInstanceTraits);
      t->setNames(core->publicNamespace(), core->internStringLatin1(names[i]));
      t->setBuiltinType(uint8_t(types[i]));
      if (types[i] == kBuiltinObject) {
        t->setFlag(kTraitsDynamic);
        object = t;
      }
      t->resolve(toplevel);
      core->setBuiltinTraits(types[i], t);
      resolver.known.push_back(t);
      slots[2 + i] = t;
    }
    objectVTable = VTable::create(object, nullptr, toplevel);
    objectVTable->resolveSignatures(
        ScopeChain::create(gc.get(), objectVTable, nullptr, nullptr, nullptr, nullptr));
    slots[9] = objectVTable;
  }
  void* slots[16] = {};
  QZgc::GCRoot root;
  Toplevel* toplevel;
  Traits* object = nullptr;
  VTable* objectVTable = nullptr;
  Resolver resolver;
};

void u30(std::vector<uint8_t>& b, uint32_t v) {
  do {
    uint8_t x = v & 0x7F;
    v >>= 7;
    b.push_back(v ? (x | 0x80) : x);
  } while (v);
}

Atom returnUndefined(MethodEnv*, int32_t, Atom*) {
  return kUndefinedAtom;
}

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan: every such
// vector would look lost. Memory growth is what the fuzzer's RSS limit watches instead.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World& w = *new World;
  if (size < 5 || size > 4096) return 0;
  AvmCore* core = w.core.get();
  std::vector<uint8_t> block{0xFF};
  std::vector<uint32_t> strings, multinames;
  for (const char* n : kNames) {
    strings.push_back(uint32_t(block.size()));
    std::string s(n);
    u30(block, uint32_t(s.size()));
    block.insert(block.end(), s.begin(), s.end());
  }
  for (uint32_t i = 1; i <= kNameCount; i++) {
    multinames.push_back(uint32_t(block.size()));
    block.push_back(0x07);
    u30(block, 1);
    u30(block, i);
  }
  uint32_t start = uint32_t(block.size());
  block.insert(block.end(), data + 5, data + size);
  uint32_t tail = uint32_t(size - 5);

  PoolObject* pool = PoolObject::create(core, block.data(), block.size());
  w.slots[10] = pool;
  for (uint32_t s : strings) pool->addStringEntry(s);
  pool->addNamespace(core->publicNamespace());
  for (uint32_t m : multinames) pool->addMultinameEntry(m);
  pool->setTypeNameResolver(&w.resolver);
  for (int i = 0; i < 4; i++) {
    uint32_t info = start + (tail ? data[1 + i] % tail : 0);
    MethodInfo* m = MethodInfo::create(pool, i, info, data[1 + i] & 0x08, nullptr);
    m->setBodyPosition(start + (tail ? uint32_t(data[4 - i]) * 7 % tail : 0));
    m->setAtomEntry(returnUndefined);
    pool->addMethod(m);
  }
  const TraitsPosKind kinds[] = {kInstanceTraits, kClassTraits, kScriptTraits, kInterfaceTraits};
  TraitsPosKind kind = kinds[data[0] & 3];
  Traits* t = Traits::create(pool, kind == kInterfaceTraits ? nullptr : w.object, 32, 0, start, kind);
  w.slots[11] = t;
  t->setNames(core->publicNamespace(), core->internStringLatin1("C"));
  if (data[0] & 4) t->setFlag(kTraitsDynamic);
  try {
    t->resolve(w.toplevel);
  } catch (const ScriptThrow&) {
    return 0;
  }
  TraitsBindings* tb = t->getTraitsBindings();
  check(t->instanceSize() >= t->nativeSize());
  // Each slot lies inside the instance, before the dynamic table: int, uint and Boolean slots take 4 bytes,
  // the others 8.
  for (uint32_t i = 0; i < tb->slotCount(); i++) {
    const SlotEntry& slot = tb->slot(i);
    uint32_t bytes = slot.kind() >= kSlotInt32 && slot.kind() <= kSlotBool32 ? 4 : 8;
    check(slot.placed() && slot.offset() + bytes <=
                               (t->dynamicTableOffset() ? t->dynamicTableOffset() : t->instanceSize() + 4));
  }
  std::vector<uint64_t> first;
  for (uint32_t i = 0; i < tb->slotCount(); i++) first.push_back(tb->slot(i).offsetAndKind);
  uint32_t methods = tb->methodCount();

  if (kind != kInterfaceTraits) {
    try {
      VTable* vt = VTable::create(t, w.objectVTable, w.toplevel);
      w.slots[12] = vt;
      ScopeDescription* d =
          ScopeDescription::create(w.gc.get(), t, nullptr, &w.object, nullptr, 1, nullptr, nullptr);
      vt->resolveSignatures(ScopeChain::create(w.gc.get(), vt, nullptr, d, nullptr, nullptr));
      ScriptObject* o = ScriptObject::create(vt, nullptr);
      w.slots[13] = o;
      for (uint32_t i = 0; i < tb->slotCount(); i++) {
        try {
          o->coerceAndSetSlot(i, core->internStringLatin1("7")->toAtom());
        } catch (const ScriptThrow&) {
        }
        o->getSlotAtom(i);
      }
      if (t->isDynamic()) o->setAtomProperty(core->internStringLatin1("x")->toAtom(), intToAtom(1));
    } catch (const ScriptThrow&) {
    }
    w.slots[12] = w.slots[13] = nullptr;
  }

  core->bindingsCache()->flush();
  w.gc->collect(false, false);
  TraitsBindings* again = t->getTraitsBindings();
  check(again->slotCount() == first.size() && again->methodCount() == methods);
  for (uint32_t i = 0; i < again->slotCount(); i++) check(again->slot(i).offsetAndKind == first[i]);
  w.slots[10] = w.slots[11] = nullptr;
  return 0;
}
