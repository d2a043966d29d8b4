// Class objects on fakes: construction runs the instance initializer, the lazy prototype (also after it was
// cleared), the class conversion call, the creation-procedure choice, script class creation and the debug
// texts.
#include "vm/core/class_closure.h"
#include "tests/vm/core/attached_debugger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "class_world_fixture.h"
#include "vm/core/print_writer.h"

namespace korvex::testing {
namespace {

std::vector<Atom> gInitArgs;
Atom recordInit(MethodEnv*, int32_t argc, Atom* argv) {
  gInitArgs.assign(argv, argv + argc + 1);
  return kUndefinedAtom;
}

class ClassClosureTest : public ClassWorldTest {
 protected:
  void SetUp() override {
    ClassWorldTest::SetUp();
    BlockWriter w;
    uint32_t info = w.methodInfo({}), body = w.body();
    PoolObject* pool = makePool(w);
    MethodInfo* init = addMethod(pool, info, body, recordInit, MethodInfo::kNeedRest);
    Traits* t = makeClass(pool, Traits::kNoPosition, "Point", objectTraits);
    t->setInitMethod(init);
    init->makeMethodOf(t);
    pointVT = hold(makeVTable(t, objectVTable));
    point = makeClassObject(pointVT, "Point", ClassClosure::createInstance);
    point->createVanillaPrototype();
    gInitArgs.clear();
  }

  std::string identity(ScriptObject* o) {
    StringOutputStream out;
    PrintWriter writer(core.get(), &out);
    o->printIdentity(writer);
    return out.c_str();
  }

  VTable* pointVT = nullptr;
  ClassClosure* point = nullptr;
};

TEST_F(ClassClosureTest, ConstructCreatesThroughTheHookAndRunsTheInitializerOnTheInstance) {
  Atom argv[2] = {kUndefinedAtom, intToAtom(5)};
  Atom made = point->construct(1, argv);
  ASSERT_TRUE(isObject(made));
  auto* o = reinterpret_cast<ScriptObject*>(atomPointer(made));
  EXPECT_EQ(o->vtable(), pointVT);
  EXPECT_EQ(o->getDelegate(), point->prototypePtr());
  EXPECT_EQ(gInitArgs, (std::vector<Atom>{made, intToAtom(5)}));
  // After the first creation the class's own procedure sits in the instance table.
  EXPECT_EQ(pointVT->createInstanceProc, &ClassClosure::createInstance);
  EXPECT_TRUE(point->isType(made));
  EXPECT_EQ(point->asType(intToAtom(1)), kNullObjectAtom);
  EXPECT_EQ(point->newInstance()->vtable(), pointVT);
}

TEST_F(ClassClosureTest, AClassWithoutPrototypeTakesObjectsAtItsNextCreation) {
  ScriptObject* own = point->prototypePtr();
  ASSERT_NE(own, nullptr);
  point->setPrototype(kNullObjectAtom);
  EXPECT_EQ(point->getPrototype(), kUndefinedAtom);
  ScriptObject* made = point->newInstance();
  EXPECT_EQ(made->getDelegate(), objectClass->prototypePtr());
  EXPECT_EQ(point->prototypePtr(), objectClass->prototypePtr());
  // A value that is not an object cannot be a prototype.
  EXPECT_EQ(thrown([&] { point->setPrototype(intToAtom(3)); }).first, 1049);
  point->setPrototype(own->toAtom());
  EXPECT_EQ(point->newInstance()->getDelegate(), own);
}

TEST_F(ClassClosureTest, CallingAClassConvertsExactlyOneArgument) {
  Atom argv[3] = {kUndefinedAtom, intToAtom(1), intToAtom(2)};
  auto debugger = std::make_unique<AttachedDebugger>(core.get());
  auto r = thrown([&] { point->call(2, argv); });
  debugger.reset();
  EXPECT_EQ(r.first, 1112);
  EXPECT_EQ(r.second, "Error #1112: Argument count mismatch on class coercion.  Expected 1, got 2.");
  EXPECT_EQ(thrown([&] { point->call(0, argv); }).first, 1112);
  // null stays null; a value of another type fails the coercion.
  argv[1] = kNullObjectAtom;
  EXPECT_EQ(point->call(1, argv), kNullObjectAtom);
  argv[1] = intToAtom(4);
  EXPECT_EQ(thrown([&] { point->call(1, argv); }).first, 1034);
  Atom p = point->newInstance()->toAtom();
  argv[1] = p;
  EXPECT_EQ(point->call(1, argv), p);
}

TEST_F(ClassClosureTest, TheCreationProcedureIsChosenFromTheInstanceTable) {
  // A table without base refuses generic creation (TypeError 1107).
  Traits* root = Traits::create(builtinPool, nullptr, 32, 32, Traits::kNoPosition, kInstanceTraits);
  root->setNames(core->publicNamespace(), core->internStringLatin1("Root"));
  hold(root);
  ClassClosure* rootClass = makeClassObject(hold(makeVTable(root, nullptr)), "Root");
  EXPECT_EQ(thrown([&] { rootClass->newInstance(); }).first, 1107);

  // A subclass from another pool of a type closed to foreign subclasses cannot be instantiated.
  BlockWriter w;
  PoolObject* other = makePool(w);
  Traits* closed = makeClass(builtinPool, Traits::kNoPosition, "Closed", objectTraits);
  closed->setFlag(kTraitsNoForeignSubclasses);
  VTable* closedVT = hold(makeVTable(closed, objectVTable));
  Traits* sub = makeClass(other, Traits::kNoPosition, "Sub", closed);
  VTable* subVT = hold(makeVTable(sub, closedVT));
  EXPECT_EQ(ClassClosure::chooseCreateInstanceProc(subVT, ClassClosure::createInstance),
            &ClassClosure::cannotInstantiate);
  EXPECT_EQ(ClassClosure::chooseCreateInstanceProc(closedVT, ClassClosure::createInstance),
            &ClassClosure::createInstance);
  ClassClosure* subClass = makeClassObject(subVT, "Sub", ClassClosure::cannotInstantiate);
  auto debugger = std::make_unique<AttachedDebugger>(core.get());
  auto r = thrown([&] { subClass->newInstance(); });
  debugger.reset();
  EXPECT_EQ(r.second, "Error #2012: Sub class cannot be instantiated.");
}

TEST_F(ClassClosureTest, AScriptClassInheritsItsBasesProcedureFromTheCapturedScope) {
  BlockWriter w;
  uint32_t info = w.methodInfo({}), body = w.body();
  PoolObject* pool = makePool(w);
  Traits* derived = makeClass(pool, Traits::kNoPosition, "Derived", pointVT->traits());
  VTable* derivedVT = hold(makeVTable(derived, pointVT));
  auto classTable = [&](Atom captured) {
    Traits* ct = Traits::create(pool, classTraits, 48, 0, Traits::kNoPosition, kClassTraits);
    ct->setNames(core->publicNamespace(), core->internStringLatin1("Derived$"));
    ct->setInstanceTraits(derived);
    MethodInfo* cinit = addMethod(pool, info, body, recordInit, MethodInfo::kNeedRest);
    ct->setInitMethod(cinit);
    cinit->makeMethodOf(ct);
    hold(ct);
    VTable* cvt = VTable::create(ct, classVTable, toplevel);
    hold(cvt);
    Traits* captures[1] = {classTraits};
    ScopeDescription* d =
        ScopeDescription::create(gc.get(), ct, nullptr, captures, nullptr, 1, nullptr, nullptr);
    ScopeChain* chain = ScopeChain::create(gc.get(), cvt, nullptr, d, nullptr, nullptr);
    chain->setScope(0, captured);
    cvt->resolveSignatures(chain);
    cvt->setInstanceVTable(derivedVT);
    return cvt;
  };
  EXPECT_EQ(thrown([&] { ClassClosure::createScriptClass(classTable(intToAtom(1))); }).first, 1107);
  ClassClosure* cc = hold(ClassClosure::createScriptClass(classTable(point->toAtom())));
  EXPECT_EQ(cc->createInstanceProc(), point->createInstanceProc());
  ASSERT_NE(cc->prototypePtr(), nullptr);
  EXPECT_EQ(cc->prototypePtr()->getDelegate(), objectClass->prototypePtr());
  EXPECT_EQ(cc->newInstance()->vtable(), derivedVT);
}

TEST_F(ClassClosureTest, TextsNameTheClassAndANamelessOneByItsAddress) {
  EXPECT_EQ(text(point->formatDefaultString()), "[class Point]");
  EXPECT_EQ(identity(point), "Point");
  ClassClosure* nameless = makeClassObject(pointVT, nullptr, ClassClosure::createInstance);
  std::string id = identity(nameless);
  EXPECT_EQ(id.rfind("CC{}@", 0), 0u) << id;
  EXPECT_GT(id.size(), 5u);
  // The constructor property points back at the class and is not enumerable.
  point->setConstructorProperty();
  Atom name = core->internStringLatin1("constructor")->toAtom();
  EXPECT_EQ(point->prototypePtr()->getAtomProperty(name), point->toAtom());
  EXPECT_FALSE(point->prototypePtr()->getAtomPropertyIsEnumerable(name));
}

}  // namespace
}  // namespace korvex::testing
