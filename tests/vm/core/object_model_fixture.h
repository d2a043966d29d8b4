// A small world for the object-model tests: a builtin pool with the builtin types (Object dynamic, the value
// types, void), a resolver that finds them and the test's classes by name, a toplevel, and a writer of
// bytecode blocks with the records the traits read (names, instance records with their traits, method
// records and bodies).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/platform_services.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/gc/gc_root.h"

namespace korvex::testing {

// One trait as a block writes it.
struct TraitSpec {
  uint8_t kind;   // TraitKind
  uint32_t name;  // multiname index
  uint32_t slotId = 0;
  uint32_t type = 0;  // multiname index, 0 any
  uint32_t method = 0;
  uint8_t attrs = 0;
  uint32_t valueIndex = 0;
  uint8_t valueKind = 0;
};

// Writes a bytecode block and remembers the pool entries to add once it is complete.
class BlockWriter {
 public:
  std::vector<uint8_t> bytes{0xFF};
  std::vector<uint32_t> stringOffsets;
  std::vector<uint32_t> multinameOffsets;

  uint32_t pos() const { return uint32_t(bytes.size()); }
  void u8(uint8_t v) { bytes.push_back(v); }
  void u30(uint32_t v) {
    do {
      uint8_t b = v & 0x7F;
      v >>= 7;
      bytes.push_back(v ? (b | 0x80) : b);
    } while (v);
  }
  // The string index of text.
  uint32_t str(const std::string& text) {
    stringOffsets.push_back(pos());
    u30(uint32_t(text.size()));
    for (char c : text) bytes.push_back(uint8_t(c));
    return uint32_t(stringOffsets.size());
  }
  // The multiname index of QName(namespace index, name).
  uint32_t qname(uint32_t ns, const std::string& name) {
    uint32_t s = str(name);
    multinameOffsets.push_back(pos());
    u8(0x07);
    u30(ns);
    u30(s);
    return uint32_t(multinameOffsets.size());
  }
  // A method record: parameter types, return type, flags, optional defaults (value index, kind), name.
  uint32_t methodInfo(const std::vector<uint32_t>& params, uint32_t ret = 0, uint8_t flags = 0,
                      const std::vector<std::pair<uint32_t, uint8_t>>& options = {}, uint32_t name = 0) {
    uint32_t at = pos();
    u30(uint32_t(params.size()));
    u30(ret);
    for (uint32_t p : params) u30(p);
    u30(name);
    u8(flags);
    if (flags & 0x08) {
      u30(uint32_t(options.size()));
      for (auto& o : options) {
        u30(o.first);
        u8(o.second);
      }
    }
    return at;
  }
  // A method body header (max stack 1, one local, scope depths 0 and 1, one code byte).
  uint32_t body() {
    uint32_t at = pos();
    for (uint32_t v : {1u, 1u, 0u, 1u, 1u}) u30(v);
    u8(0x47);
    return at;
  }
  void traits(const std::vector<TraitSpec>& list) {
    u30(uint32_t(list.size()));
    for (const TraitSpec& t : list) {
      u30(t.name);
      u8(uint8_t(t.kind | t.attrs));
      switch (t.kind) {
        case kTraitSlot:
        case kTraitConst:
          u30(t.slotId);
          u30(t.type);
          u30(t.valueIndex);
          if (t.valueIndex) u8(t.valueKind);
          break;
        case kTraitClass:
          u30(t.slotId);
          u30(t.method);
          break;
        default:
          u30(0);
          u30(t.method);
          break;
      }
      if (t.attrs & kTraitAttrMetadata) {
        metadataPositions.push_back(pos());
        u30(1);
        u30(1);
      }
    }
  }
  // Where each trait with the metadata attribute has its metadata list, in writing order.
  std::vector<uint32_t> metadataPositions;
  // An instance record followed by its traits.
  uint32_t instance(uint32_t name, uint32_t super, const std::vector<uint32_t>& interfaces,
                    const std::vector<TraitSpec>& list, uint8_t flags = 0) {
    uint32_t at = pos();
    u30(name);
    u30(super);
    u8(flags);
    u30(uint32_t(interfaces.size()));
    for (uint32_t i : interfaces) u30(i);
    u30(0);
    traits(list);
    return at;
  }
};

class ObjectModelTest : public CoreTest {
 protected:
  // Finds the registered traits by local name.
  struct Resolver : TypeNameResolver {
    std::vector<Traits*>* known;
    Traits* findTraits(PoolObject*, const Multiname& name) override {
      for (Traits* t : *known)
        if (t->name() == name.name()) return t;
      return nullptr;
    }
  };

  void SetUp() override {
    CoreTest::SetUp();
    // Stress collections (TARRO_GC_STRESS) stay on: the tests keep what they use in the root below.
    root = std::make_unique<QZgc::GCRoot>(gc.get(), keep, sizeof keep);
    toplevel = Toplevel::create(core.get());
    keep[0] = toplevel;
    resolver.known = &known;
    builtinPool = PoolObject::create(core.get(), nullptr, 0);
    builtinPool->setTypeNameResolver(&resolver);
    keep[1] = builtinPool;
    objectTraits = builtin("Object", kBuiltinObject, nullptr);
    objectTraits->setFlag(kTraitsDynamic);
    for (auto [name, type] :
         std::vector<std::pair<const char*, BuiltinType>>{{"int", kBuiltinInt},
                                                          {"uint", kBuiltinUint},
                                                          {"Number", kBuiltinNumber},
                                                          {"Boolean", kBuiltinBoolean},
                                                          {"String", kBuiltinString},
                                                          {"Namespace", kBuiltinNamespace},
                                                          {"void", kBuiltinVoid}})
      builtin(name, type, objectTraits);
    for (Traits* t : known) t->resolve(toplevel);
    objectVTable = VTable::create(objectTraits, nullptr, toplevel);
    objectVTable->resolveSignatures(
        ScopeChain::create(gc.get(), objectVTable, nullptr, nullptr, nullptr, nullptr));
    toplevel->setObjectVTable(objectVTable);
  }
  void TearDown() override {
    root.reset();
    CoreTest::TearDown();
  }

  Traits* builtin(const char* name, BuiltinType type, Traits* base) {
    Traits* t = Traits::create(builtinPool, base, 32, 0, Traits::kNoPosition, kInstanceTraits);
    t->setNames(core->publicNamespace(), core->internStringLatin1(name));
    t->setBuiltinType(uint8_t(type));
    core->setBuiltinTraits(type, t);
    known.push_back(t);
    keep[2 + known.size()] = t;
    return t;
  }

  // A pool over the block with a public namespace (index 1), the package "vexil.geom" (2) and "pkg" (3).
  PoolObject* makePool(const BlockWriter& w) {
    PoolObject* pool = PoolObject::create(core.get(), w.bytes.data(), w.bytes.size());
    for (uint32_t s : w.stringOffsets) pool->addStringEntry(s);
    pool->addNamespace(core->publicNamespace());
    for (const char* uri : {"vexil.geom", "pkg"})
      pool->addNamespace(core->internNamespace(
          core->newNamespaceForVersion(core->internStringLatin1(uri), kPublicNamespace, 0)));
    for (uint32_t m : w.multinameOffsets) pool->addMultinameEntry(m);
    pool->setTypeNameResolver(&resolver);
    pools.push_back(pool);
    keep[64 + pools.size()] = pool;
    return pool;
  }

  // A method of pool at a record position, with a body and an atom entry.
  MethodInfo* addMethod(PoolObject* pool, uint32_t info, uint32_t bodyAt, AtomEntry entry = nullptr,
                        uint8_t flags = 0) {
    MethodInfo* m = MethodInfo::create(pool, int32_t(pool->methodCount()), info, flags, nullptr);
    m->setBodyPosition(bodyAt);
    m->setAtomEntry(entry);
    pool->addMethod(m);
    return m;
  }

  // Instance traits of the record at position, named (ns, name), registered for name lookups.
  Traits* makeClass(PoolObject* pool, uint32_t position, const char* name, Traits* base, uint32_t nsIndex = 1,
                    TraitsPosKind kind = kInstanceTraits) {
    Traits* t = Traits::create(pool, base, 32, 0, position, kind);
    t->setNames(pool->getNamespace(nsIndex), core->internStringLatin1(name));
    known.push_back(t);
    keep[2 + known.size()] = t;
    return t;
  }

  // A resolved virtual table of traits over base with a one-entry scope chain.
  VTable* makeVTable(Traits* t, VTable* base) {
    VTable* vt = VTable::create(t, base, toplevel);
    ScopeDescription* d =
        ScopeDescription::create(gc.get(), t, nullptr, &objectTraits, nullptr, 1, nullptr, nullptr);
    vt->resolveSignatures(ScopeChain::create(gc.get(), vt, nullptr, d, nullptr, nullptr));
    return vt;
  }

  // The id and message text of the script error f throws, or -1.
  std::pair<int32_t, std::string> thrown(const std::function<void()>& f) {
    try {
      f();
    } catch (const ScriptThrow& t) {
      std::string message = text(reinterpret_cast<String*>(atomPointer(t.exception->value())));
      int32_t id = -1;
      size_t hash = message.find('#');
      if (hash != std::string::npos) id = std::atoi(message.c_str() + hash + 1);
      return {id, message};
    }
    return {-1, "(nothing thrown)"};
  }
  // Captured console output of f.
  static std::string console(const std::function<void()>& f) {
    static std::string* sink;
    std::string out;
    sink = &out;
    setConsoleOutputHook([](const char* text) { *sink += text; });
    f();
    setConsoleOutputHook(nullptr);
    return out;
  }

  Atom str(const char* s) { return core->internStringLatin1(s)->toAtom(); }

  void* keep[96] = {};
  std::unique_ptr<QZgc::GCRoot> root;
  Toplevel* toplevel = nullptr;
  Resolver resolver;
  std::vector<Traits*> known;
  std::vector<PoolObject*> pools;
  PoolObject* builtinPool = nullptr;
  Traits* objectTraits = nullptr;
  VTable* objectVTable = nullptr;
};

}  // namespace korvex::testing
