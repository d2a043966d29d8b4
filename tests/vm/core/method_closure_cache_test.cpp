// Reading a method as a value hands out one closure per environment and receiver while it lives; the
// environment's table does not keep it alive.
#include <gtest/gtest.h>

#include "class_world_fixture.h"
#include "vm/core/method_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/gc/weak_ref.h"

namespace korvex {
namespace {

Atom returnUndefined(MethodEnv*, int32_t, Atom*) {
  return kUndefinedAtom;
}

class MethodClosureCacheTest : public testing::ClassWorldTest {};

TEST_F(MethodClosureCacheTest, SameClosureWhileAliveAndWeaklyCached) {
  testing::BlockWriter w;
  uint32_t c = w.qname(1, "C"), f = w.qname(1, "f");
  uint32_t info = w.methodInfo({}), body = w.body();
  uint32_t at = w.instance(c, 0, {}, {{kTraitMethod, f, 0, 0, 0}});
  PoolObject* pool = makePool(w);
  addMethod(pool, info, body, returnUndefined);
  Traits* t = makeClass(pool, at, "C", objectTraits);
  VTable* vt = hold(makeVTable(t, objectVTable));
  Traits* mc = hold(Traits::create(builtinPool, objectTraits, uint16_t(sizeof(WeakMethodClosure)), 0,
                                   Traits::kNoPosition, kInstanceTraits));
  mc->setNames(core->publicNamespace(), core->internStringLatin1("MethodClosure"));
  table->classes[kMethodClosureClassIndex] =
      makeClassObject(hold(makeVTable(mc, objectVTable)), "MethodClosure");
  toplevel->setBuiltinClasses(table);

  ScriptObject* o1 = hold(ScriptObject::create(vt, nullptr));
  ScriptObject* o2 = hold(ScriptObject::create(vt, nullptr));
  Multiname name(core->publicNamespace(), core->internStringLatin1("f"));
  Atom first = toplevel->getProperty(o1->toAtom(), name, vt);
  ASSERT_TRUE(isObject(first));
  EXPECT_EQ(toplevel->getProperty(o1->toAtom(), name, vt), first);
  EXPECT_NE(toplevel->getProperty(o2->toAtom(), name, vt), first);

  // Once nothing holds the closure it goes, although its environment and receiver stay.
  QZgc::GCWeakRef* weak = gc->getWeakRef(reinterpret_cast<void*>(atomPointer(first)));
  first = kUndefinedAtom;
  gc->collect(false, false);
  gc->collect(false, false);
  EXPECT_EQ(weak->get(), nullptr);
  EXPECT_TRUE(isObject(toplevel->getProperty(o1->toAtom(), name, vt)));
}

}  // namespace
}  // namespace korvex
