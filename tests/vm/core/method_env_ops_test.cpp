// The method-environment operations and the calls through bindings, on fake classes: definitions with lazy
// script initialisation, scope searches, class creation, constant initialisation, super access,
// enumeration, indexed writes, deletion, virtual tables of values and native calls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "class_world_fixture.h"
#include "vm/core/binding_calls.h"
#include "vm/core/definition_lookup.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_closure.h"
#include "vm/core/method_env_ops.h"
#include "vm/exec/pool_env.h"
#include "vm/lib/function_object.h"

namespace korvex::testing {
namespace {

// What the atom entries below saw.
struct Calls {
  int count = 0;
  Atom receiver = kUndefinedAtom;
  int throwsLeft = 0;
};
Calls gCalls;
constexpr int32_t kArrayClassIndexForTests = 9;

Atom countCall(MethodEnv* env, int32_t, Atom* argv) {
  gCalls.count++;
  gCalls.receiver = argv[0];
  if (gCalls.throwsLeft > 0) {
    gCalls.throwsLeft--;
    env->toplevel()->throwError(kNotImplementedError);
  }
  return intToAtom(gCalls.count);
}

class EnvOpsTest : public ClassWorldTest {
 protected:
  void SetUp() override {
    ClassWorldTest::SetUp();
    gCalls = Calls();
    toplevel->setBuiltinClasses(table);
    m = w.methodInfo({});
    oneParam = w.methodInfo({0});
    body = w.body();
    uint32_t holder = w.qname(1, "Holder");
    nameX = w.qname(1, "x");
    nameK = w.qname(1, "k");
    nameM = w.qname(1, "m");
    nameS = w.qname(1, "s");
    holderAt = w.instance(holder, 0, {},
                          {{kTraitSlot, nameX, 0},
                           {kTraitConst, nameK, 0},
                           {kTraitMethod, nameM, 0, 0, 1},
                           {kTraitSetter, nameS, 0, 0, 2}});
    uint32_t twice = w.qname(1, "Twice"), geomX = w.qname(2, "x");
    twiceAt = w.instance(twice, 0, {}, {{kTraitSlot, nameX, 0}, {kTraitSlot, geomX, 0}});
    pool = makePool(w);
    for (int i = 0; i < 6; i++) methods.push_back(addMethod(pool, m, body, countCall));

    domain = hold(Domain::create(core.get(), nullptr));
    pool->setDomain(domain);
    domainEnv = hold(DomainEnv::create(core.get(), domain, nullptr));
    domainEnv->setToplevel(toplevel);
    poolEnv = hold(PoolEnv::create(pool, nullptr, domainEnv));
    // The running method: a method of Object over an empty captured chain in the test's pool environment.
    methods[5]->makeMethodOf(objectTraits);
    running = hold(MethodEnv::create(
        methods[5], hold(ScopeChain::create(gc.get(), objectVTable, poolEnv, nullptr, nullptr, nullptr))));
  }

  // A script defining name (public) whose initialiser is methods[index].
  MethodEnv* defineScript(const char* name, int index) {
    Traits* st = hold(Traits::create(pool, objectTraits, 32, 0, Traits::kNoPosition, kScriptTraits));
    st->resolve(toplevel);
    methods[index]->makeMethodOf(st);
    st->setInitMethod(methods[index]);
    VTable* vt = hold(VTable::create(st, objectVTable, toplevel));
    ScopeChain* scope = hold(ScopeChain::create(gc.get(), vt, poolEnv, nullptr, nullptr, nullptr));
    MethodEnv* env = hold(MethodEnv::createWithExtra(methods[index], scope));
    DomainLookup::of(core.get())
        ->addNamedScript(pool, core->internStringLatin1(name), core->publicNamespace(), methods[index]);
    DomainLookup::of(core.get())->registerScriptEnvs(poolEnv, &env, 1);
    return env;
  }
  Multiname pub(const char* name) {
    return Multiname(core->publicNamespace(), core->internStringLatin1(name));
  }
  ScriptObject* plainObject(ScriptObject* proto = nullptr) {
    return hold(ScriptObject::create(objectVTable, proto ? proto : objectClass->prototypePtr()));
  }

  BlockWriter w;
  uint32_t m = 0, oneParam = 0, body = 0, nameX = 0, nameK = 0, nameM = 0, nameS = 0, holderAt = 0,
           twiceAt = 0;
  PoolObject* pool = nullptr;
  std::vector<MethodInfo*> methods;
  Domain* domain = nullptr;
  DomainEnv* domainEnv = nullptr;
  PoolEnv* poolEnv = nullptr;
  MethodEnv* running = nullptr;
};

TEST_F(EnvOpsTest, AScriptWhoseInitialiserThrewRunsItAgainOnTheNextLookup) {
  MethodEnv* script = defineScript("answer", 0);
  gCalls.throwsLeft = 1;
  EXPECT_EQ(thrown([&] { findDefinition(running, pub("answer")); }).first, kNotImplementedError);
  EXPECT_EQ(script->extraObject(), nullptr);
  EXPECT_EQ(gCalls.count, 1);

  ScriptObject* global = findDefinition(running, pub("answer"));
  EXPECT_EQ(gCalls.count, 2);
  EXPECT_EQ(gCalls.receiver, global->toAtom());
  EXPECT_EQ(script->extraObject(), global);
  EXPECT_EQ(global->getDelegate(), objectClass->prototypePtr());
  // Initialised once: later lookups answer the same global without running it.
  EXPECT_EQ(findDefinition(running, pub("answer")), global);
  EXPECT_EQ(gCalls.count, 2);

  EXPECT_EQ(thrown([&] { findDefinition(running, pub("question")); }).first, 1065);
}

TEST_F(EnvOpsTest, FindPropertySearchesScopesThenDefinitionsAndOnlyTheStrictFormThrows) {
  ScriptObject* global = plainObject();
  ScriptObject* withScope = plainObject();
  withScope->setAtomProperty(str("w"), intToAtom(1));
  VTable* holderVT = hold(makeVTable(makeClass(pool, holderAt, "Holder", objectTraits), objectVTable));
  ScriptObject* holder = hold(ScriptObject::create(holderVT, nullptr));
  defineScript("defined", 0);
  global->setAtomProperty(str("dynamicGlobal"), intToAtom(2));

  Atom stack[3] = {global->toAtom(), holder->toAtom(), withScope->toAtom()};
  ScopeChain* outer = running->scope();
  struct Case {
    const char* name;
    bool strict;
    bool withScopes;
    Atom expected;  // kEmptyAtom: the defining script's global
  } cases[] = {
      {"w", false, true, withScope->toAtom()},
      {"x", true, true, holder->toAtom()},
      {"x", true, false, holder->toAtom()},
      {"w", false, false, global->toAtom()},  // not a with-scope now: a dynamic name is not a binding
      {"defined", true, false, kEmptyAtom},
      {"dynamicGlobal", true, false, global->toAtom()},
      {"nowhere", false, false, global->toAtom()},
  };
  for (const Case& c : cases) {
    Atom found =
        findProperty(running, outer, stack, 3, pub(c.name), c.strict, c.withScopes ? &stack[2] : nullptr);
    if (c.expected == kEmptyAtom) {
      ASSERT_TRUE(isObject(found)) << c.name;
      EXPECT_EQ(found, findDefinition(running, pub(c.name))->toAtom()) << c.name;
    } else {
      EXPECT_EQ(found, c.expected) << c.name;
    }
  }
  EXPECT_EQ(thrown([&] { findProperty(running, outer, stack, 3, pub("nowhere"), true, nullptr); }).first,
            1065);
}

TEST_F(EnvOpsTest, NewClassChecksItsBaseAndWiresPrototypesAndScopes) {
  // Class traits "C$" of instance traits C over Object, both with initialisers that count their calls.
  Traits* itraits = makeClass(pool, Traits::kNoPosition, "C", objectTraits);
  Traits* ctraits = hold(Traits::create(pool, classTraits, 48, 0, Traits::kNoPosition, kClassTraits));
  ctraits->setNames(core->publicNamespace(), core->internStringLatin1("C$"));
  ctraits->setInstanceTraits(itraits);
  methods[1]->makeMethodOf(itraits);
  itraits->setInitMethod(methods[1]);
  methods[2]->makeMethodOf(ctraits);
  ctraits->setInitMethod(methods[2]);
  Traits* loneTraits = makeClass(pool, Traits::kNoPosition, "Lone", nullptr);
  Traits* loneClass = hold(Traits::create(pool, classTraits, 48, 0, Traits::kNoPosition, kClassTraits));
  loneClass->setInstanceTraits(loneTraits);

  // The captured chain ends with the base class object, as the class creation expects.
  Traits* types[2] = {objectTraits, classTraits};
  ScopeDescription* d =
      ScopeDescription::create(gc.get(), objectTraits, nullptr, types, nullptr, 2, nullptr, nullptr);
  ScopeChain* outer = hold(ScopeChain::create(gc.get(), objectVTable, poolEnv, d, nullptr, nullptr));
  outer->setScope(0, plainObject()->toAtom());
  outer->setScope(1, objectClass->toAtom());

  ClassClosure* other = makeClassObject(makeInstanceVTable(pool, Traits::kNoPosition, "Other"), "Other");
  EXPECT_EQ(thrown([&] { newClass(running, ctraits, nullptr, outer, nullptr); }).first, 1009);
  EXPECT_EQ(thrown([&] { newClass(running, ctraits, other, outer, nullptr); }).first, 1108);
  EXPECT_EQ(thrown([&] { newClass(running, loneClass, objectClass, outer, nullptr); }).first, 1108);

  ClassClosure* cc = newClass(running, ctraits, objectClass, outer, nullptr);
  hold(cc);
  EXPECT_EQ(gCalls.count, 1);
  EXPECT_EQ(gCalls.receiver, cc->toAtom());
  ASSERT_NE(cc->prototypePtr(), nullptr);
  EXPECT_EQ(cc->prototypePtr()->getDelegate(), objectClass->prototypePtr());
  EXPECT_EQ(cc->prototypePtr()->getAtomProperty(str("constructor")), cc->toAtom());
  EXPECT_FALSE(cc->prototypePtr()->getAtomPropertyIsEnumerable(str("constructor")));
  EXPECT_EQ(cc->ivtable()->traits(), itraits);
  EXPECT_EQ(cc->ivtable()->base(), objectClass->ivtable());
  // Object's own instance traits give the toplevel's class object back.
  Traits* objectClassTraits = objectClass->vtable()->traits();
  EXPECT_EQ(newClass(running, objectClassTraits, nullptr, outer, nullptr), objectClass);
}

TEST_F(EnvOpsTest, NewFunctionMakesAFunctionOverTheRunningScopes) {
  Traits* ft = hold(Traits::create(builtinPool, objectTraits, uint16_t(sizeof(FunctionObject)),
                                   uint16_t(sizeof(FunctionObject)), Traits::kNoPosition, kInstanceTraits));
  ft->setNames(core->publicNamespace(), core->internStringLatin1("Function"));
  ft->setBuiltinType(kBuiltinFunction);
  core->setBuiltinTraits(kBuiltinFunction, ft);
  ft->resolve(toplevel);
  ClassClosure* functionClass = makeClassObject(hold(makeVTable(ft, objectVTable)), "Function");
  functionClass->createVanillaPrototype();
  toplevel->setFunctionClass(functionClass);

  // The running code has the global object as its outermost scope.
  ScriptObject* global = plainObject();
  ScopeDescription* one =
      ScopeDescription::create(gc.get(), objectTraits, nullptr, &objectTraits, nullptr, 1, nullptr, nullptr);
  ScopeChain* chain = hold(ScopeChain::create(gc.get(), objectVTable, poolEnv, one, nullptr, nullptr));
  chain->setScope(0, global->toAtom());
  MethodEnv* inGlobal = hold(MethodEnv::create(methods[5], chain));
  MethodInfo* fm = methods[4];
  fm->makeIntoFunction(
      toplevel, hold(ScopeDescription::create(gc.get(), ft, one, nullptr, nullptr, 0, nullptr, nullptr)));

  FunctionObject* f = hold(newFunction(inGlobal, fm, nullptr));
  EXPECT_TRUE(isFunctionObject(core.get(), f));
  EXPECT_EQ(f->getDelegate(), functionClass->prototypePtr());
  ASSERT_NE(f->prototypePtr(), nullptr);
  EXPECT_EQ(f->prototypePtr()->getAtomProperty(str("constructor")), f->toAtom());
  EXPECT_FALSE(f->prototypePtr()->getAtomPropertyIsEnumerable(str("constructor")));
  EXPECT_EQ(f->callEnvironment()->extraObject(), f);
  EXPECT_EQ(poolEnv->methodEnv(uint32_t(fm->methodId())), f->callEnvironment());
  // A second function of the same method keeps the first environment registered.
  FunctionObject* g = hold(newFunction(inGlobal, fm, nullptr));
  EXPECT_EQ(poolEnv->methodEnv(uint32_t(fm->methodId())), f->callEnvironment());
  EXPECT_NE(g->callEnvironment(), f->callEnvironment());

  // A null receiver becomes the global object; construction makes a plain object of f's prototype.
  Atom args[1] = {kNullObjectAtom};
  EXPECT_EQ(f->call(0, args), intToAtom(1));
  EXPECT_EQ(gCalls.receiver, global->toAtom());
  Atom made = f->construct(0, args);
  ASSERT_TRUE(isObject(made));
  EXPECT_EQ(reinterpret_cast<ScriptObject*>(atomPointer(made))->getDelegate(), f->prototypePtr());
}

TEST_F(EnvOpsTest, RestArraysTakeTheArgumentsAfterTheParametersAndArgumentsNameTheirCallee) {
  Traits* arrayTraits = makeClass(builtinPool, Traits::kNoPosition, "Array", objectTraits);
  arrayTraits->setFlag(kTraitsDynamic);
  table->classes[kArrayClassIndexForTests] =
      makeClassObject(hold(makeVTable(arrayTraits, objectVTable)), "Array");
  Traits* mc = Traits::create(builtinPool, objectTraits, uint16_t(sizeof(WeakMethodClosure)), 0,
                              Traits::kNoPosition, kInstanceTraits);
  mc->setNames(core->publicNamespace(), core->internStringLatin1("MethodClosure"));
  hold(mc);
  table->classes[kMethodClosureClassIndex] =
      makeClassObject(hold(makeVTable(mc, objectVTable)), "MethodClosure");

  MethodInfo* withParam = addMethod(pool, oneParam, body, countCall);
  withParam->makeMethodOf(objectTraits);
  MethodEnv* env = hold(MethodEnv::create(withParam, running->scope()));
  ScriptObject* receiver = plainObject();
  Atom argv[4] = {receiver->toAtom(), intToAtom(10), intToAtom(20), intToAtom(30)};
  ScriptObject* rest = hold(createRestArray(env, argv, 3));
  EXPECT_EQ(rest->traits(), arrayTraits);
  EXPECT_EQ(rest->getUintProperty(0), intToAtom(20));
  EXPECT_EQ(rest->getUintProperty(1), intToAtom(30));
  EXPECT_FALSE(rest->hasUintProperty(2));
  EXPECT_FALSE(hold(createRestArray(env, argv, 0))->hasUintProperty(0));

  ScriptObject* arguments = hold(createArguments(env, argv, 3));
  EXPECT_EQ(arguments->getUintProperty(0), intToAtom(10));
  EXPECT_EQ(arguments->getUintProperty(2), intToAtom(30));
  Atom callee = arguments->getAtomProperty(str("callee"));
  ASSERT_TRUE(isObject(callee));
  MethodClosure* closure = reinterpret_cast<ScriptObject*>(atomPointer(callee))->asMethodClosure();
  ASSERT_NE(closure, nullptr);
  EXPECT_EQ(closure->callEnvironment(), env);
  EXPECT_EQ(closure->savedReceiver(), receiver->toAtom());
  EXPECT_FALSE(arguments->getAtomPropertyIsEnumerable(str("callee")));
}

TEST_F(EnvOpsTest, AConstIsWrittenOnlyByItsDeclarersInitialiser) {
  Traits* t = makeClass(pool, holderAt, "Holder", objectTraits);
  methods[3]->makeMethodOf(t);
  t->setInitMethod(methods[3]);
  VTable* vt = hold(makeVTable(t, objectVTable));
  ScriptObject* o = hold(ScriptObject::create(vt, nullptr));
  Multiname k = pub("k");
  EXPECT_EQ(thrown([&] { initProperty(running, o->toAtom(), k, intToAtom(5), vt); }).first, 1074);
  initProperty(vt->init(), o->toAtom(), k, intToAtom(5), vt);
  EXPECT_EQ(o->getSlotAtom(1), intToAtom(5));
  // Variables go through the ordinary write.
  initProperty(running, o->toAtom(), pub("x"), intToAtom(7), vt);
  EXPECT_EQ(o->getSlotAtom(0), intToAtom(7));
}

TEST_F(EnvOpsTest, SuperAccessUsesTheBaseTablesBindings) {
  Traits* base = makeClass(pool, holderAt, "Holder", objectTraits);
  VTable* baseVT = hold(makeVTable(base, objectVTable));
  Traits* sub = makeClass(pool, Traits::kNoPosition, "Sub", base);
  VTable* subVT = hold(makeVTable(sub, baseVT));
  ScriptObject* o = hold(ScriptObject::create(subVT, nullptr));
  MethodInfo* inSubMethod = addMethod(pool, m, body, countCall);
  inSubMethod->makeMethodOf(sub);
  MethodEnv* inSub = hold(MethodEnv::create(
      inSubMethod, hold(ScopeChain::create(gc.get(), subVT, poolEnv, nullptr, nullptr, nullptr))));
  Atom self = o->toAtom();
  Atom args[1] = {self};
  EXPECT_EQ(callSuper(inSub, self, pub("m"), 0, args), intToAtom(1));
  setSuper(inSub, self, pub("x"), intToAtom(3));
  EXPECT_EQ(getSuper(inSub, self, pub("x")), intToAtom(3));
  struct Case {
    const char* what;
    std::function<void()> f;
    int32_t id;
  } cases[] = {
      {"call of a setter-only property", [&] { callSuper(inSub, self, pub("s"), 0, args); }, 1077},
      {"call of nothing", [&] { callSuper(inSub, self, pub("none"), 0, args); }, 1070},
      {"read of a setter-only property", [&] { getSuper(inSub, self, pub("s")); }, 1077},
      {"read of nothing", [&] { getSuper(inSub, self, pub("none")); }, 1069},
      {"write of a method", [&] { setSuper(inSub, self, pub("m"), intToAtom(1)); }, 1037},
      {"write of a constant", [&] { setSuper(inSub, self, pub("k"), intToAtom(1)); }, 1074},
      {"write of nothing", [&] { setSuper(inSub, self, pub("none"), intToAtom(1)); }, 1056},
  };
  for (const Case& c : cases) EXPECT_EQ(thrown(c.f).first, c.id) << c.what;
}

TEST_F(EnvOpsTest, EnumerationContinuesIntoThePrototypeAndEndsWithNull) {
  ScriptObject* proto = plainObject();
  proto->setAtomProperty(str("inherited"), intToAtom(1));
  ScriptObject* o = plainObject(proto);
  o->setAtomProperty(str("own"), intToAtom(2));
  Atom object = o->toAtom();
  int32_t index = 0;
  std::vector<std::string> names;
  while (hasNext2(running, object, index))
    names.push_back(text(core->atomToString(nextName(running, object, index))));
  // The walk goes on up to Object's prototype, which has nothing enumerable.
  EXPECT_EQ(names, (std::vector<std::string>{"own", "inherited"}));
  EXPECT_EQ(object, kNullObjectAtom);
  EXPECT_EQ(index, 0);

  Atom nothing = kUndefinedAtom;
  index = 3;
  EXPECT_FALSE(hasNext2(running, nothing, index));
  EXPECT_EQ(nothing, kNullObjectAtom);
  EXPECT_EQ(hasNext(running, kUndefinedAtom, 0), 0);
  EXPECT_EQ(nextName(running, o->toAtom(), 0), kNullObjectAtom);
  EXPECT_EQ(nextValue(running, o->toAtom(), 0), kUndefinedAtom);
  EXPECT_EQ(thrown([&] { nextName(running, kNullObjectAtom, 1); }).first, 1009);
  EXPECT_EQ(thrown([&] { nextValue(running, kUndefinedAtom, 1); }).first, 1010);
}

TEST_F(EnvOpsTest, ValuesThatAreNotObjectsRefuseWritesDeletesDescendantsAndFilters) {
  Atom five = intToAtom(5);
  Multiname x = pub("x");
  ClassClosure* number =
      makeClassObject(makeInstanceVTable(builtinPool, Traits::kNoPosition, "NumberFake"), "Number");
  table->classes[kNumberClassIndex] = number;
  struct Case {
    const char* what;
    std::function<void()> f;
    int32_t id;
  } cases[] = {
      {"index write", [&] { setByIndex(running, five, 1, five); }, 1056},
      {"negative index write", [&] { setByIndex(running, five, -1, five); }, 1056},
      {"delete", [&] { deleteProperty(running, five, x); }, 1120},
      {"descendants", [&] { descendants(running, five, x); }, 1016},
      {"filter", [&] { checkFilter(running, five); }, 1123},
      {"default namespace", [&] { defaultXmlNamespaceValue(running, five); }, 1080},
      {"null receiver", [&] { nullReceiverError(running, kNullObjectAtom); }, 1009},
      {"undefined receiver", [&] { nullReceiverError(running, kUndefinedAtom); }, 1010},
  };
  for (const Case& c : cases) EXPECT_EQ(thrown(c.f).first, c.id) << c.what;

  ScriptObject* o = plainObject();
  setByIndex(running, o->toAtom(), -1, five);
  EXPECT_EQ(getByIndex(running, o->toAtom(), -1), five);
  EXPECT_EQ(o->getAtomProperty(str("-1")), five);
  setByUintIndex(running, o->toAtom(), 0x80000000u, five);
  EXPECT_EQ(o->getAtomProperty(str("2147483648")), five);
  EXPECT_TRUE(deleteProperty(running, o->toAtom(), pub("-1")));
  EXPECT_EQ(o->getAtomProperty(str("-1")), kUndefinedAtom);
  VTable* holderVT = hold(makeVTable(makeClass(pool, holderAt, "Holder", objectTraits), objectVTable));
  EXPECT_FALSE(deleteProperty(running, hold(ScriptObject::create(holderVT, nullptr))->toAtom(), x));
}

TEST_F(EnvOpsTest, CallsThroughBindingsAndVirtualTablesOfValues) {
  VTable* booleanVT = makeInstanceVTable(builtinPool, Traits::kNoPosition, "BooleanFake");
  table->classes[kBooleanClassIndex] = makeClassObject(booleanVT, "Boolean");
  ClassClosure* number =
      makeClassObject(makeInstanceVTable(builtinPool, Traits::kNoPosition, "NumberFake"), "Number");
  number->createVanillaPrototype();
  table->classes[kNumberClassIndex] = number;
  EXPECT_EQ(toVTable(toplevel, kTrueAtom), booleanVT);
  EXPECT_EQ(thrown([&] { toVTable(toplevel, kUndefinedAtom); }).first, 1010);
  EXPECT_EQ(thrown([&] { toVTable(toplevel, kNullObjectAtom); }).first, 1009);
  EXPECT_EQ(thrown([&] { applyType(toplevel, intToAtom(1), 0, nullptr); }).first, 1127);

  // An integer receiver without a binding calls the method its Number prototype holds.
  MethodEnv* env = hold(MethodEnv::create(methods[4], nullptr));
  MethodClosure* f = hold(MethodClosure::create(objectVTable, nullptr, env, kNullObjectAtom));
  number->prototypePtr()->setAtomProperty(str("twice"), f->toAtom());
  Atom args[1] = {intToAtom(3)};
  EXPECT_EQ(callProperty(toplevel, intToAtom(3), pub("twice"), 0, args, toVTable(toplevel, intToAtom(3)),
                         kBindNone),
            intToAtom(1));
  EXPECT_EQ(gCalls.count, 1);

  VTable* holderVT = hold(makeVTable(makeClass(pool, holderAt, "Holder", objectTraits), objectVTable));
  ScriptObject* holder = hold(ScriptObject::create(holderVT, nullptr));
  Binding setterOnly = toplevel->getBinding(holderVT->traits(), pub("s"));
  EXPECT_EQ(thrown([&] {
              callProperty(toplevel, holder->toAtom(), pub("s"), 0, args, holderVT, setterOnly);
            }).first,
            1077);
  // A name bound in two namespaces of the set is ambiguous.
  Traits* twiceTraits = makeClass(pool, twiceAt, "Twice", objectTraits);
  twiceTraits->resolve(toplevel);
  NamespaceSet* set = NamespaceSet::create(gc.get(), 2);
  set->set(0, pool->getNamespace(1));
  set->set(1, pool->getNamespace(2));
  hold(set);
  Multiname both(set, core->internStringLatin1("x"));
  EXPECT_EQ(thrown([&] { getBindingFromEnv(running, twiceTraits, both); }).first, 1008);
  Binding method = toplevel->getBinding(holderVT->traits(), pub("m"));
  EXPECT_EQ(callProperty(toplevel, holder->toAtom(), pub("m"), 0, args, holderVT, method), intToAtom(2));
  EXPECT_EQ(gCalls.receiver, holder->toAtom());

  // Native calls: at once with a bound of 0, after the wait with one.
  for (int32_t bound : {0, 50}) {
    core->setRandomDelayMicros(bound);
    int before = gCalls.count;
    callFunctionWithDelay(toplevel, f->toAtom(), 0, args);
    callNoArgsWithDelay(f);
    EXPECT_EQ(gCalls.count, before + 2) << bound;
  }
  core->setRandomDelayMicros(0);
  EXPECT_EQ(thrown([&] { callFunctionWithDelay(toplevel, intToAtom(1), 0, args); }).first, 1006);
}

}  // namespace
}  // namespace korvex::testing
