// A world with class objects on fakes (until the builtin library's block is generated): the builtin "Class"
// type whose instances are class objects, the Object class object registered with the toplevel, a class
// table the toplevel reaches its builtin classes through, and helpers that make class objects for instance
// types.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "object_model_fixture.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_object.h"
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

  // Error (message, name, _errorID; its initializer stores message and id) and the error subclasses the
  // toplevel throws, entered in the class table at their builtin class indices.
  static Atom errorInit(MethodEnv* env, int32_t argc, Atom* argv) {
    auto* self = reinterpret_cast<ScriptObject*>(atomPointer(argv[0]));
    AvmCore* c = env->core();
    auto slot = [&](const char* name) {
      return bindingId(self->traits()->findBinding(c->internStringLatin1(name), c->publicNamespace()));
    };
    self->coerceAndSetSlot(slot("message"), argc > 0 ? argv[1] : c->emptyString()->toAtom());
    self->coerceAndSetSlot(slot("_errorID"), argc > 1 ? argv[2] : intToAtom(0));
    return kUndefinedAtom;
  }
  // Error's toString: its message.
  static Atom errorToString(MethodEnv* env, int32_t, Atom* argv) {
    auto* self = reinterpret_cast<ScriptObject*>(atomPointer(argv[0]));
    AvmCore* c = env->core();
    return self->getSlotAtom(
        bindingId(self->traits()->findBinding(c->internStringLatin1("message"), c->publicNamespace())));
  }
  void attachErrorClasses() {
    BlockWriter w;
    uint32_t errorName = w.qname(1, "Error"), tInt = w.qname(1, "int");
    uint32_t info = w.methodInfo({}), body = w.body();
    uint32_t at = w.instance(errorName, 0, {},
                             {{kTraitSlot, w.qname(1, "message"), 0, 0},
                              {kTraitSlot, w.qname(1, "name"), 0, 0},
                              {kTraitSlot, w.qname(1, "_errorID"), 0, tInt},
                              {kTraitMethod, w.qname(1, "toString"), 0, 0, 0}});
    PoolObject* pool = makePool(w);
    addMethod(pool, info, body, errorToString);
    auto makeErrorType = [&](const char* name, Traits* base, VTable* baseVT, uint32_t position) {
      Traits* t = Traits::create(pool, base, 40, base ? 0 : 40, position, kInstanceTraits);
      t->setNames(core->publicNamespace(), core->internStringLatin1(name));
      known.push_back(t);
      hold(t);
      // Each type has its own initializer (a script subclass would call the base's).
      MethodInfo* init = addMethod(pool, info, body, errorInit, MethodInfo::kNeedRest);
      t->setInitMethod(init);
      init->makeMethodOf(t);
      VTable* vt = hold(makeVTable(t, baseVT));
      vt->createInstanceProc = ErrorObject::createInstance;
      return vt;
    };
    errorVT = makeErrorType("Error", nullptr, nullptr, at);
    errorVT->traits()->setBuiltinType(kBuiltinError);
    core->setBuiltinTraits(kBuiltinError, errorVT->traits());
    toplevel->setBuiltinClasses(table);
    VTable* cvt = makeClassVTable(errorVT, "Error");
    table->classes[kErrorClassIndex] = hold(ScriptObject::createOf<ErrorClass>(cvt));
    for (auto [name, index] :
         std::vector<std::pair<const char*, int32_t>>{{"TypeError", kTypeErrorClassIndex},
                                                      {"RangeError", kRangeErrorClassIndex},
                                                      {"ReferenceError", kReferenceErrorClassIndex},
                                                      {"ArgumentError", kArgumentErrorClassIndex},
                                                      {"VerifyError", kVerifyErrorClassIndex}}) {
      VTable* vt = makeErrorType(name, errorVT->traits(), errorVT, Traits::kNoPosition);
      table->classes[index] = hold(ScriptObject::createOf<ErrorSubclassClass>(makeClassVTable(vt, name)));
    }
  }
  // The class name and message of the error object f throws ("" and the text for a thrown string).
  std::pair<std::string, std::string> thrownError(const std::function<void()>& f) {
    try {
      f();
    } catch (const ScriptThrow& t) {
      Atom v = t.exception->value();
      if (!isObject(v)) return {"", text(core->atomToString(v))};
      auto* o = reinterpret_cast<ScriptObject*>(atomPointer(v));
      Binding b = o->traits()->findBinding(core->internStringLatin1("message"), core->publicNamespace());
      return {text(o->traits()->formattedName()), text(core->atomToString(o->getSlotAtom(bindingId(b))))};
    }
    return {"", "(nothing thrown)"};
  }

  VTable* errorVT = nullptr;
  void* held[160] = {};
  int heldCount = 0;
  std::unique_ptr<QZgc::GCRoot> classRoot;
  Traits* classTraits = nullptr;
  VTable* classVTable = nullptr;
  FakeClassTable* table = nullptr;
  ClassClosure* objectClass = nullptr;
};

}  // namespace korvex::testing
