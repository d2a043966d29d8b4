// The class glue's creation procedures on native class and instance types, and the class table's entries.
#include "vm/exec/class_glue.h"

#include <gtest/gtest.h>

#include "tests/vm/core/class_world_fixture.h"
#include "vm/exec/class_table.h"

namespace korvex::testing {
namespace {

// A native class object and a native instance with members of their own.
class CounterClass : public ClassClosure {
 public:
  explicit CounterClass(VTable* cvtable) : ClassClosure(cvtable) {}
  int32_t tag = 41;
};

class Item : public ScriptObject {
 public:
  Item(VTable* ivtable, ScriptObject* prototype) : ScriptObject(ivtable, prototype) {}
  double weight = 2.5;
};

class ClassGlueTest : public ClassWorldTest {
 protected:
  VTable* classVTableFor(const char* name) {
    VTable* ivt = makeInstanceVTable(builtinPool, Traits::kNoPosition, name);
    return makeClassVTable(ivt, name);
  }
};

TEST_F(ClassGlueTest, NativeClassesMakeTheirNativeInstances) {
  VTable* cvt = classVTableFor("Item");
  ClassClosure* cls = hold(createNativeClass<CounterClass, createNativeInstance<Item>>(cvt));
  EXPECT_EQ(static_cast<CounterClass*>(cls)->tag, 41);
  cls->createVanillaPrototype();
  auto* item = hold(static_cast<Item*>(cls->newInstance()));
  EXPECT_EQ(item->weight, 2.5);
  EXPECT_EQ(item->vtable(), cvt->instanceVTable());
  EXPECT_EQ(item->getDelegate(), cls->prototypePtr());
}

TEST_F(ClassGlueTest, ClassesWithoutScriptInstancesRefuseConstruction) {
  ClassClosure* only = hold(createNativeClass<CounterClass, createNoInstance>(classVTableFor("Only")));
  EXPECT_EQ(thrown([&] { only->newInstance(); }).first, kCantInstantiateError);
  ClassClosure* own = hold(createNativeClass<CounterClass, createUnreachableInstance>(classVTableFor("Own")));
  EXPECT_EQ(thrown([&] { own->newInstance(); }).first, kCorruptABCError);
}

TEST_F(ClassGlueTest, AnAbstractClassRefusesConstructionAndItsSubclassesConstruct) {
  // The manifest marks the abstract class's own instance traits; a subclass's traits carry no mark and
  // inherit the procedure.
  VTable* abstractVt = classVTableFor("Shape");
  abstractVt->instanceVTable()->traits()->setFlag(kTraitsAbstractBase);
  ClassClosure* shape = hold(createNativeClass<CounterClass, createAbstractInstance<Item>>(abstractVt));
  shape->createVanillaPrototype();
  EXPECT_EQ(thrown([&] { shape->newInstance(); }).first, kCantInstantiateError);

  ClassClosure* circle =
      hold(createNativeClass<CounterClass, createAbstractInstance<Item>>(classVTableFor("Circle")));
  circle->createVanillaPrototype();
  auto* item = hold(static_cast<Item*>(circle->newInstance()));
  EXPECT_EQ(item->weight, 2.5);
}

TEST_F(ClassGlueTest, TheClassTableKeepsTheFirstClassGivenAndEndsOnABadIndex) {
  BlockWriter w;
  uint32_t info = w.methodInfo({}), body = w.body();
  PoolObject* pool = makePool(w);
  MethodInfo* m = addMethod(pool, info, body);
  Traits* entry = makeClass(pool, Traits::kNoPosition, "Lib", objectTraits);
  m->makeMethodOf(entry);
  VTable* vt = hold(makeVTable(entry, objectVTable));
  ScopeChain* scope = hold(ScopeChain::create(gc.get(), vt, nullptr, nullptr, nullptr, nullptr));
  MethodEnv* owner = hold(MethodEnv::create(m, scope));
  ClassTable* classes = hold(ClassTable::create(owner, 4));
  ClassClosure* first = hold(createNativeClass<CounterClass, createNoInstance>(classVTableFor("A")));
  ClassClosure* second = hold(createNativeClass<CounterClass, createNoInstance>(classVTableFor("B")));

  EXPECT_EQ(classes->count(), 4u);
  EXPECT_EQ(classes->get(2), nullptr);
  classes->setIfEmpty(2, first);
  classes->setIfEmpty(2, second);
  EXPECT_EQ(classes->get(2), first);
  EXPECT_EQ(classes->lazyGetClass(2), first);
  gc->collect();
  EXPECT_EQ(classes->get(2), first);
  EXPECT_DEATH(classes->get(4), "index out of range");
  EXPECT_DEATH(classes->lazyGetClass(-1), "index out of range");
  EXPECT_DEATH(classes->lazyGetClass(3), "no such class");
}

}  // namespace
}  // namespace korvex::testing
