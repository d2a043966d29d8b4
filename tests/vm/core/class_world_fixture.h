// A world with class objects on fakes (until the builtin library's block is generated): the builtin "Class"
// type whose instances are class objects, the Object class object registered with the toplevel, a class
// table the toplevel reaches its builtin classes through, and helpers that make class objects for instance
// types.
#pragma once

#include <string>

#include "object_model_fixture.h"
#include "vm/core/class_closure.h"
#include "vm/gc/gc_member.h"

namespace korvex::testing {

// The builtin classes by class index, filled by the test.
class FakeClassTable : public ClassTableBase {
 public:
  static constexpr int32_t kCount = 64;
  static FakeClassTable* create(QZgc::GC* gc) {
    // Not finalized: the counted entries stay counted for the collector's lifetime.
    return new (gc->alloc(sizeof(FakeClassTable),
                          QZgc::kZero | QZgc::kContainsPointers | QZgc::kExactlyTraced)) FakeClassTable();
  }
  ClassClosure* lazyGetClass(int32_t index) override {
    return index >= 0 && index < kCount ? classes[index].get() : nullptr;
  }
  bool gcTrace(QZgc::GC* gc, size_t) override {
    for (auto& c : classes) c.trace(gc);
    return false;
  }
  QZgc::RCMember<ClassClosure> classes[kCount];
};

class ClassWorldTest : public ObjectModelTest {
 protected:
  void SetUp() override {
    ObjectModelTest::SetUp();
    classRoot = std::make_unique<QZgc::GCRoot>(gc.get(), held, sizeof held);
    // Class objects are the instances of "Class": 48 native bytes, no dynamic table.
    classTraits = hold(Traits::create(builtinPool, nullptr, 48, 48, Traits::kNoPosition, kInstanceTraits));
    classTraits->setNames(core->publicNamespace(), core->internStringLatin1("Class"));
    classTraits->setBuiltinType(kBuiltinClass);
    core->setBuiltinTraits(kBuiltinClass, classTraits);
    known.push_back(classTraits);
    classTraits->resolve(toplevel);
    classVTable = hold(makeVTable(classTraits, nullptr));
    table = hold(FakeClassTable::create(gc.get()));
    objectClass = makeClassObject(objectVTable, "Object", ClassClosure::createInstance);
    toplevel->setObjectClass(objectClass);
    objectClass->createVanillaPrototype();
  }
  void TearDown() override {
    classRoot.reset();
    ObjectModelTest::TearDown();
  }

  template <class T>
  T* hold(T* p) {
    held[heldCount++] = p;
    return p;
  }

  // The class traits "<name>$" of instance table ivt (unnamed for a null name) and its class table.
  VTable* makeClassVTable(VTable* ivt, const char* name) {
    Traits* ct = Traits::create(builtinPool, classTraits, 48, 0, Traits::kNoPosition, kClassTraits);
    if (name)
      ct->setNames(core->publicNamespace(), core->internStringLatin1((std::string(name) + "$").c_str()));
    ct->setInstanceTraits(ivt->traits());
    hold(ct);
    VTable* cvt = hold(makeVTable(ct, classVTable));
    cvt->setInstanceVTable(ivt);
    return cvt;
  }
  // A class object of the given form: the procedure given, or chosen from the instance table's hook.
  ClassClosure* makeClassObject(VTable* ivt, const char* name, CreateInstanceProc proc = nullptr) {
    VTable* cvt = makeClassVTable(ivt, name);
    ClassClosure* cc =
        proc ? ScriptObject::createOf<ClassClosure>(cvt, proc) : ScriptObject::createOf<ClassClosure>(cvt);
    return hold(cc);
  }
  // An instance type named name over Object with its table.
  VTable* makeInstanceVTable(PoolObject* pool, uint32_t position, const char* name, Traits* base = nullptr,
                             VTable* baseVT = nullptr) {
    Traits* t = makeClass(pool, position, name, base ? base : objectTraits);
    return hold(makeVTable(t, baseVT ? baseVT : objectVTable));
  }

  void* held[64] = {};
  int heldCount = 0;
  std::unique_ptr<QZgc::GCRoot> classRoot;
  Traits* classTraits = nullptr;
  VTable* classVTable = nullptr;
  FakeClassTable* table = nullptr;
  ClassClosure* objectClass = nullptr;
};

}  // namespace korvex::testing
