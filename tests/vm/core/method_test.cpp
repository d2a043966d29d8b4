// Methods, environments and closures: argument checks and defaults of calls, binding once, closure
// equality and hashing, weak closures; and virtual tables sharing inherited environments, class scope
// descriptions checked at class creation.
#include <gtest/gtest.h>

#include <vector>

#include "object_model_fixture.h"
#include "tests/vm/core/attached_debugger.h"
#include "vm/core/method_closure.h"

namespace korvex::testing {
namespace {

std::vector<Atom> gArgs;
Atom recordArgs(MethodEnv*, int32_t argc, Atom* argv) {
  gArgs.assign(argv, argv + argc + 1);
  return intToAtom(argc);
}

using MethodTest = ObjectModelTest;

TEST_F(MethodTest, UntypedClosuresTakeUndefinedForMissingArgumentsAndTypedMethodsCountThem) {
  BlockWriter w;
  uint32_t tInt = w.qname(1, "int"), c = w.qname(1, "C"), f = w.qname(1, "f"), fName = w.str("f");
  uint32_t untyped = w.methodInfo({0, 0}), typed = w.methodInfo({tInt, tInt}, 0, 0, {}, fName),
           body = w.body();
  uint32_t at = w.instance(c, 0, {}, {{kTraitMethod, f, 0, 0, 1}});
  PoolObject* pool = makePool(w);
  MethodInfo* closure = addMethod(pool, untyped, body, recordArgs);
  addMethod(pool, typed, body, recordArgs);

  // The function closure's environment runs in a scope described for the function type.
  Traits* fn = makeClass(pool, Traits::kNoPosition, "Function", objectTraits);
  fn->resolve(toplevel);
  ScopeDescription* scope =
      ScopeDescription::create(gc.get(), fn, nullptr, &objectTraits, nullptr, 1, nullptr, nullptr);
  closure->makeIntoFunction(toplevel, scope);
  VTable* fnTable = makeVTable(fn, objectVTable);
  MethodEnv* env =
      MethodEnv::create(closure, ScopeChain::create(gc.get(), fnTable, nullptr, scope, nullptr, nullptr));
  Atom args[4] = {kNullObjectAtom, intToAtom(7), intToAtom(8), intToAtom(9)};
  EXPECT_EQ(env->coerceEnter(1, args), intToAtom(2));
  EXPECT_EQ(gArgs, (std::vector<Atom>{kNullObjectAtom, intToAtom(7), kUndefinedAtom}));
  EXPECT_EQ(env->coerceEnter(3, args), intToAtom(3));  // extra arguments are taken

  Traits* t = makeClass(pool, at, "C", objectTraits);
  VTable* vt = makeVTable(t, objectVTable);
  MethodEnv* method =
      vt->method(bindingId(t->findBinding(core->internStringLatin1("f"), core->publicNamespace())));
  auto debugger = std::make_unique<AttachedDebugger>(core.get());
  auto r = thrown([&] { method->coerceEnter(1, args); });
  debugger.reset();
  EXPECT_EQ(r.first, 1063);
  EXPECT_EQ(r.second, "Error #1063: Argument count mismatch on C/f. Expected 2, got 1.");
  EXPECT_EQ(thrown([&] { method->coerceEnter(3, args); }).first, 1063);
  EXPECT_EQ(method->coerceEnter(2, args), intToAtom(2));
}

TEST_F(MethodTest, FrameValuesBoxAndUnboxByStorageKindOnlyInNativeFrames) {
  BlockWriter w;
  uint32_t info = w.methodInfo({}), body = w.body();
  PoolObject* pool = makePool(w);
  MethodInfo* atoms = addMethod(pool, info, body);
  MethodInfo* native = addMethod(pool, info, body);
  native->addFlags(MethodInfo::kNativeFrames);
  String* s = core->internStringLatin1("text");
  const uint8_t kinds[] = {kSlotAtom,   kSlotString, kSlotInt32, kSlotUint32,
                           kSlotBool32, kSlotDouble, kSlotString};
  const Atom values[] = {
      str("any"),     s->toAtom(), intToAtom(-3), uintToAtom(4000000000u), kTrueAtom, core->doubleToAtom(0.5),
      kNullStringAtom};
  uint64_t frame[7] = {};
  native->unboxLocals(values, frame, 0, kinds, 7);
  EXPECT_EQ(frame[1], reinterpret_cast<uint64_t>(s));
  EXPECT_EQ(static_cast<int32_t>(frame[2]), -3);
  EXPECT_EQ(frame[4], 1u);
  EXPECT_EQ(frame[6], 0u);
  Atom back[7];
  native->boxLocals(frame, 0, kinds, back, 7);
  for (int i = 0; i < 7; i++) EXPECT_EQ(core->stricteq(back[i], values[i]), kTrueAtom) << i;
  // A value of the wrong kind never becomes a pointer or garbage.
  native->unboxOneLocal(str("12"), frame, 2, kinds);
  EXPECT_EQ(frame[2], 0u);
  // Atom frames copy.
  atoms->unboxOneLocal(intToAtom(-3), frame, 2, kinds);
  EXPECT_EQ(frame[2], intToAtom(-3));
  EXPECT_EQ(atoms->boxOneLocal(frame, 2, kinds), intToAtom(-3));
}

TEST_F(MethodTest, AMethodIsBoundOnceAndASecondBindingWarns) {
  BlockWriter w;
  uint32_t info = w.methodInfo({}), body = w.body();
  PoolObject* pool = makePool(w);
  MethodInfo* m = addMethod(pool, info, body);
  Traits* a = makeClass(pool, Traits::kNoPosition, "A", objectTraits);
  Traits* b = makeClass(pool, Traits::kNoPosition, "B", objectTraits);
  EXPECT_TRUE(m->makeMethodOf(a));
  core->options().verboseFlags = kVerboseParse;
  bool again = true;
  std::string out = console([&] { again = m->makeMethodOf(b); });
  core->options().verboseFlags = 0;
  EXPECT_FALSE(again);
  EXPECT_EQ(m->declaringTraits(), a);
  EXPECT_EQ(out.rfind("WARNING: method A/", 0), 0u) << out;
  EXPECT_NE(out.find(" was already bound to "), std::string::npos);
  // Bound as a method, it cannot become a function closure.
  ScopeDescription* scope =
      ScopeDescription::create(gc.get(), a, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(thrown([&] { m->makeIntoFunction(toplevel, scope); }).first, 1107);
}

TEST_F(MethodTest, ClosuresOfOneReceiverAreEqualAndWeakOnesNoticeTheirReceiverDying) {
  BlockWriter w;
  uint32_t c = w.qname(1, "C"), f = w.qname(1, "f");
  uint32_t info = w.methodInfo({}), body = w.body();
  uint32_t at = w.instance(c, 0, {}, {{kTraitMethod, f, 0, 0, 0}});
  PoolObject* pool = makePool(w);
  addMethod(pool, info, body, recordArgs);
  Traits* t = makeClass(pool, at, "C", objectTraits);
  VTable* vt = makeVTable(t, objectVTable);
  Traits* mc = Traits::create(pool, objectTraits, uint16_t(sizeof(WeakMethodClosure)), 0, Traits::kNoPosition,
                              kInstanceTraits);
  mc->setNames(core->publicNamespace(), core->internStringLatin1("MethodClosure"));
  keep[40] = mc;
  VTable* closureTable = makeVTable(mc, objectVTable);
  keep[41] = closureTable;
  keep[42] = vt;

  MethodEnv* env = vt->method(0);
  ScriptObject* o1 = ScriptObject::create(vt, nullptr);
  ScriptObject* o2 = ScriptObject::create(vt, nullptr);
  MethodClosure* a = MethodClosure::create(closureTable, nullptr, env, o1->toAtom());
  MethodClosure* b = MethodClosure::create(closureTable, nullptr, env, o1->toAtom());
  MethodClosure* other = MethodClosure::create(closureTable, nullptr, env, o2->toAtom());
  EXPECT_TRUE(a->equals(b));
  EXPECT_EQ(a->hashCode(), b->hashCode());
  EXPECT_FALSE(a->equals(other));
  Atom args[1] = {kNullObjectAtom};
  a->call(0, args);
  EXPECT_EQ(gArgs[0], o1->toAtom());  // the saved receiver, whatever was passed
  EXPECT_EQ(thrown([&] { a->construct(0, args); }).first, 1064);

  MethodClosure* weak = b->makeWeak();
  keep[43] = weak;
  EXPECT_TRUE(weak->isAlive());
  EXPECT_TRUE(weak->equals(a));
  o1 = o2 = nullptr;
  a = b = other = nullptr;
  gc->collect(false, false);
  gc->collect(false, false);
  EXPECT_FALSE(weak->isAlive());
  EXPECT_EQ(weak->makeWeak(), weak);
}

TEST_F(MethodTest, ActivationsGetOneTableWithTheObjectMethodsAndNoMethodsOfTheirOwn) {
  BlockWriter w;
  uint32_t c = w.qname(1, "C"), f = w.qname(1, "f"), g = w.qname(1, "g"), local = w.qname(1, "local");
  uint32_t tInt = w.qname(1, "int");
  uint32_t info = w.methodInfo({}), body = w.body();
  uint32_t at = w.instance(c, 0, {}, {{kTraitMethod, f, 0, 0, 0}, {kTraitMethod, g, 0, 0, 1}});
  uint32_t activationAt = w.pos();
  w.traits({{kTraitSlot, local, 0, tInt}});
  uint32_t badActivationAt = w.pos();
  w.traits({{kTraitMethod, f, 0, 0, 2}});
  PoolObject* pool = makePool(w);
  MethodInfo* withActivation = addMethod(pool, info, body, nullptr, MethodInfo::kNeedActivation);
  MethodInfo* broken = addMethod(pool, info, body, nullptr, MethodInfo::kNeedActivation);
  addMethod(pool, info, body);
  Traits* t = makeClass(pool, at, "C", objectTraits);
  // Activations have no base: their slots start after the plain object's 32 bytes.
  Traits* activation = Traits::create(pool, nullptr, 32, 32, activationAt, kActivationTraits);
  Traits* brokenActivation = Traits::create(pool, nullptr, 32, 32, badActivationAt, kActivationTraits);
  keep[44] = activation;
  keep[45] = brokenActivation;
  withActivation->setActivationTraits(activation);
  broken->setActivationTraits(brokenActivation);
  VTable* vt = makeVTable(t, objectVTable);
  MethodEnv* env = vt->method(0);
  VTable* table = env->getActivationVTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(env->getActivationVTable(), table);
  EXPECT_EQ(table->traits(), activation);
  EXPECT_EQ(table->methodCount(), objectVTable->methodCount());
  ScriptObject* frame = env->newActivation();
  EXPECT_EQ(frame->traits(), activation);
  frame->coerceAndSetSlot(0, intToAtom(9));
  EXPECT_EQ(frame->getSlotAtom(0), intToAtom(9));
  EXPECT_EQ(thrown([&] { vt->method(1)->getActivationVTable(); }).first, 1107);
}

TEST_F(MethodTest, ASubclassSharesTheEnvironmentsOfMethodsItDoesNotOverride) {
  BlockWriter w;
  uint32_t base = w.qname(1, "Base"), sub = w.qname(1, "Sub");
  std::vector<TraitSpec> methods;
  uint32_t info = w.methodInfo({}), body = w.body();
  for (uint32_t i = 0; i < 10; i++) {
    // Built by hand: a string sum here warns falsely in release builds.
    char name[3] = {'m', char('0' + i), 0};
    methods.push_back({kTraitMethod, w.qname(1, name), 0, 0, i});
  }
  uint32_t baseAt = w.instance(base, 0, {}, methods);
  uint32_t subAt = w.instance(sub, base, {}, {{kTraitMethod, methods[4].name, 0, 0, 10, kTraitAttrOverride}});
  PoolObject* pool = makePool(w);
  for (int i = 0; i < 11; i++) addMethod(pool, info, body);
  Traits* b = makeClass(pool, baseAt, "Base", objectTraits);
  Traits* s = makeClass(pool, subAt, "Sub", b);
  VTable* bt = makeVTable(b, objectVTable);
  VTable* st = makeVTable(s, bt);
  ASSERT_EQ(st->methodCount(), 10u);
  int shared = 0, fresh = 0;
  for (uint32_t i = 0; i < 10; i++) (st->method(i) == bt->method(i) ? shared : fresh)++;
  EXPECT_EQ(shared, 9);
  EXPECT_EQ(fresh, 1);
  EXPECT_EQ(st->method(4)->method(), pool->getMethod(10));
}

TEST_F(MethodTest, AFunctionIsBoundToTheScopeOfItsFirstCreation) {
  BlockWriter w;
  uint32_t info = w.methodInfo({}), body = w.body();
  PoolObject* pool = makePool(w);
  MethodInfo* f = addMethod(pool, info, body);
  MethodInfo* running = addMethod(pool, info, body);
  Traits* fn = makeClass(pool, Traits::kNoPosition, "Function", objectTraits);
  Traits* global = makeClass(pool, Traits::kNoPosition, "global", objectTraits, 1, kScriptTraits);
  Traits* other = makeClass(pool, Traits::kNoPosition, "Other", objectTraits);
  Traits* stack[] = {global};
  ScopeDescription::bindFunctionScope(toplevel, nullptr, stack, nullptr, 1, fn, f, running);
  ASSERT_NE(f->declaringScope(), nullptr);
  EXPECT_EQ(f->declaringTraits(), fn);
  EXPECT_TRUE(f->flags() & MethodInfo::kBoundAsFunction);
  // The same stack again is fine; another stack is not.
  EXPECT_EQ(thrown([&] {
              ScopeDescription::bindFunctionScope(toplevel, nullptr, stack, nullptr, 1, fn, f, running);
            }).first,
            -1);
  Traits* otherStack[] = {other};
  EXPECT_EQ(thrown([&] {
              ScopeDescription::bindFunctionScope(toplevel, nullptr, otherStack, nullptr, 1, fn, f, running);
            }).first,
            1107);
}

TEST_F(MethodTest, AClassCreatedFromAnotherScopeStackIsRejected) {
  BlockWriter w;
  PoolObject* pool = makePool(w);
  Traits* objectClass = makeClass(pool, Traits::kNoPosition, "Object$", nullptr, 1, kClassTraits);
  objectClass->setInstanceTraits(objectTraits);
  Traits* c = makeClass(pool, Traits::kNoPosition, "C", objectTraits);
  Traits* cClass = makeClass(pool, Traits::kNoPosition, "C$", nullptr, 1, kClassTraits);
  cClass->setInstanceTraits(c);
  Traits* global = makeClass(pool, Traits::kNoPosition, "global", objectTraits, 1, kScriptTraits);
  Traits* stack[] = {global, objectClass};
  ScopeDescription::bindClassScopes(toplevel, nullptr, stack, nullptr, 2, cClass);
  ASSERT_NE(cClass->declaringScope(), nullptr);
  EXPECT_EQ(cClass->declaringScope()->size(), 2);
  EXPECT_EQ(c->declaringScope()->size(), 3);
  EXPECT_EQ(
      thrown([&] { ScopeDescription::bindClassScopes(toplevel, nullptr, stack, nullptr, 2, cClass); }).first,
      -1);
  Traits* otherStack[] = {objectClass};
  EXPECT_EQ(thrown([&] {
              ScopeDescription::bindClassScopes(toplevel, nullptr, otherStack, nullptr, 1, cClass);
            }).first,
            1107);
  // The top of the stack must be the base class's class object.
  Traits* wrongTop[] = {global};
  EXPECT_EQ(thrown([&] {
              ScopeDescription::bindClassScopes(toplevel, nullptr, wrongTop, nullptr, 1, cClass);
            }).first,
            1107);
}

}  // namespace
}  // namespace korvex::testing
