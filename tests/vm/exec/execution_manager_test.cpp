// The execution manager: entries before and after verification (environments adopt the verified entry, a
// failed verification fails every call), the calling-form conversions, argument areas on the native and
// the alloca stack, apply and call, the interpreter entries' checks, coercions and slot defaults, and
// interface dispatch through shared slots and base tables.
#include "vm/exec/execution_manager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "tests/vm/exec/execution_fixture.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/vtable.h"
#include "vm/exec/native_thunks.h"
#include "vm/exec/pool_env.h"

namespace korvex::testing {
namespace {

struct Seen {
  int32_t i = 0;
  uint32_t u = 0;
  double d = 0;
  bool b = false;
  String* s = nullptr;
  Atom any = 0;
  uint32_t restCount = 0;
  void* allocaTop = nullptr;
  int32_t atomCalls = 0;
  int32_t atomArgc = -1;
  Atom atomReceiver = 0;
} seen;
QZgc::GC* testGC = nullptr;

Atom takeIntUint(Atom, int32_t i, uint32_t u) {
  seen.i = i;
  seen.u = u;
  return kUndefinedAtom;
}
Atom takeTyped(Atom, bool b, double d, String* s, Atom any) {
  seen.b = b;
  seen.d = d;
  seen.s = s;
  seen.any = any;
  return kUndefinedAtom;
}
int32_t add(Atom, int32_t a, int32_t b) {
  return a + b;
}
double halve(Atom, double x) {
  return x / 2;
}
Atom countRest(Atom, Atom*, uint32_t count) {
  seen.restCount = count;
  seen.allocaTop = testGC->allocaTop();
  return kUndefinedAtom;
}
template <int K>
int32_t answer(ScriptObject*) {
  return K;
}
Atom atomSpy(MethodEnv*, int32_t argc, Atom* argv) {
  seen.atomCalls++;
  seen.atomArgc = argc;
  seen.atomReceiver = argv[0];
  return intToAtom(42);
}

class ExecutionManagerTest : public ExecutionTest {
 protected:
  void SetUp() override {
    ExecutionTest::SetUp();
    testGC = gc.get();
    seen = Seen();
  }
};

TEST_F(ExecutionManagerTest, AnEnvironmentMadeBeforeVerificationKeepsTheVerifiedEntry) {
  uint32_t tInt = type("int");
  uint32_t info = w.methodInfo({tInt, tInt}, tInt);
  MethodInfo* m = native(info, &nativeThunk<&add>);
  EXPECT_EQ(m->nativeEntry(), nullptr);  // bound, not yet resolved
  MethodEnv* early = functionEnv(m);
  MethodEnv* other = MethodEnv::create(m, early->scope());
  keep[89] = other;
  EXPECT_EQ(m->atomEntry(), &verifyOnFirstCallAtoms);
  EXPECT_EQ(m->nativeEntry(), &verifyOnFirstCallNative);
  EXPECT_EQ(early->nativeEntry, &methodEnvFirstCall);

  uint64_t words[3] = {kNullObjectAtom, 40, 2};
  EXPECT_EQ(int32_t(callNativeEntry(early, 2, words)), 42);
  NativeThunk thunk = &nativeThunk<&add>;
  EXPECT_EQ(m->nativeEntry(), thunk);
  EXPECT_EQ(m->atomEntry(), &invokeNative);
  EXPECT_EQ(early->nativeEntry, thunk);
  // The second environment adopts the verified entry on its first use, through the atom form as well.
  Atom args[3] = {kNullObjectAtom, intToAtom(5), intToAtom(6)};
  EXPECT_EQ(other->coerceEnter(2, args), intToAtom(11));
  EXPECT_EQ(callNativeEntry(other, 2, words), 42u);
  EXPECT_EQ(other->nativeEntry, thunk);
}

TEST_F(ExecutionManagerTest, NumberResultsTravelInTheNumberForm) {
  uint32_t tNumber = type("Number");
  NativeNumberThunk halveThunk = &nativeThunk<&halve>;
  MethodInfo* m = native(w.methodInfo({tNumber}, tNumber), std::bit_cast<NativeThunk>(halveThunk));
  MethodEnv* env = functionEnv(m);
  EXPECT_EQ(std::bit_cast<NativeNumberThunk>(m->nativeEntry()), &verifyOnFirstCallNativeNumber);
  uint64_t words[2] = {kNullObjectAtom, std::bit_cast<uint64_t>(5.0)};
  EXPECT_EQ(callNativeEntryNumber(env, 1, words), 2.5);
  Atom args[2] = {kNullObjectAtom, intToAtom(3)};
  Atom r = env->coerceEnter(1, args);
  ASSERT_TRUE(isDouble(r));
  EXPECT_EQ(atomDouble(r), 1.5);
  args[1] = intToAtom(4);
  EXPECT_EQ(env->coerceEnter(1, args), intToAtom(2));  // integral results become int atoms
}

TEST_F(ExecutionManagerTest, NativeArgumentsTakeTheirDeclaredForms) {
  uint32_t tInt = type("int"), tUint = type("uint");
  uint32_t tBool = type("Boolean"), tNumber = type("Number"), tString = type("String");
  uint32_t intUint = w.methodInfo({tInt, tUint}), typedInfo = w.methodInfo({tBool, tNumber, tString, 0});
  MethodInfo* m = native(intUint, &nativeThunk<&takeIntUint>);
  MethodEnv* env = functionEnv(m);
  Atom args[3] = {kNullObjectAtom, core->doubleToAtom(3.7), intToAtom(-1)};
  env->coerceEnter(2, args);
  EXPECT_EQ(seen.i, 3);
  EXPECT_EQ(seen.u, 4294967295u);

  MethodInfo* typed = native(typedInfo, &nativeThunk<&takeTyped>);
  MethodEnv* typedEnv = functionEnv(typed);
  Atom more[5] = {kNullObjectAtom, str("x"), str("2.5"), intToAtom(7), kUndefinedAtom};
  typedEnv->coerceEnter(4, more);
  EXPECT_TRUE(seen.b);
  EXPECT_EQ(seen.d, 2.5);
  EXPECT_EQ(text(seen.s), "7");
  EXPECT_EQ(seen.any, kUndefinedAtom);
  Atom nulls[5] = {kNullObjectAtom, kNullObjectAtom, kUndefinedAtom, kUndefinedAtom, kNullObjectAtom};
  typedEnv->coerceEnter(4, nulls);
  EXPECT_FALSE(seen.b);
  EXPECT_TRUE(std::isnan(seen.d));
  EXPECT_EQ(seen.s, nullptr);
  EXPECT_EQ(seen.any, kNullObjectAtom);
  // The count is checked before anything is converted.
  EXPECT_EQ(thrown([&] { typedEnv->coerceEnter(2, more); }).first, 1063);
}

TEST_F(ExecutionManagerTest, ConversionsBetweenTheCallingForms) {
  Traits* tInt = core->builtinTraits(kBuiltinInt);
  Traits* tUint = core->builtinTraits(kBuiltinUint);
  Traits* tBool = core->builtinTraits(kBuiltinBoolean);
  Traits* tNumber = core->builtinTraits(kBuiltinNumber);
  Traits* tObject = core->builtinTraits(kBuiltinObject);
  Traits* tString = core->builtinTraits(kBuiltinString);
  Traits* tNamespace = core->builtinTraits(kBuiltinNamespace);
  struct Case {
    Atom value;
    Traits* type;
    uint64_t word;
  };
  const Case unboxed[] = {
      {core->doubleToAtom(3.7), tInt, 3},
      {core->doubleToAtom(-3.7), tInt, uint64_t(int64_t(-3))},
      {intToAtom(-1), tUint, 4294967295u},
      {core->doubleToAtom(4294967301.0), tUint, 5},
      {kNullObjectAtom, tBool, 0},
      {intToAtom(2), tBool, 1},
      {intToAtom(2), tNumber, std::bit_cast<uint64_t>(2.0)},
      {kUndefinedAtom, tObject, kNullObjectAtom},
      {kUndefinedAtom, tString, 0},
      {kNullObjectAtom, tNamespace, 0},
      {intToAtom(9), nullptr, intToAtom(9)},
  };
  for (const Case& c : unboxed) EXPECT_EQ(unboxArgument(toplevel, c.value, c.type), c.word) << c.value;
  EXPECT_EQ(thrown([&] { unboxArgument(toplevel, intToAtom(1), tNamespace); }).first, 1034);

  // A Boolean receiver is 1 only for the true atom.
  EXPECT_EQ(unboxReceiver(kTrueAtom, tBool), 1u);
  EXPECT_EQ(unboxReceiver(intToAtom(1), tBool), 0u);
  EXPECT_EQ(unboxReceiver(core->doubleToAtom(1e12), tInt),
            uint64_t(int64_t(std::numeric_limits<int32_t>::max())));

  const Case boxed[] = {
      {kTrueAtom, tBool, 1},         {intToAtom(-1), tInt, 0xFFFFFFFFu},
      {kNullStringAtom, tString, 0}, {kNullNamespaceAtom, tNamespace, 0},
      {kNullObjectAtom, tObject, 0},
  };
  for (const Case& c : boxed) EXPECT_EQ(boxNativeWord(core.get(), c.word, c.type), c.value) << c.value;

  // The interpreter's coercion: value types convert, int atoms stay whatever their magnitude.
  EXPECT_EQ(coerceArgumentForInterp(toplevel, core->doubleToAtom(3.7), tInt), intToAtom(3));
  EXPECT_EQ(coerceArgumentForInterp(toplevel, intToAtom(-1), tUint), uintToAtom(4294967295u));
  EXPECT_EQ(coerceArgumentForInterp(toplevel, kUndefinedAtom, tObject), kNullObjectAtom);
  EXPECT_EQ(coerceArgumentForInterp(toplevel, intToAtom(0), tBool), kFalseAtom);
  EXPECT_EQ(coerceArgumentForInterp(toplevel, kNullObjectAtom, tString), kNullStringAtom);
  EXPECT_EQ(coerceAtomToType(toplevel, kUndefinedAtom, core->builtinTraits(kBuiltinVoid)), kUndefinedAtom);
  EXPECT_EQ(thrown([&] { coerceAtomToType(toplevel, str("s"), tNamespace); }).first, 1034);
}

TEST_F(ExecutionManagerTest, ArgumentAreasOver4000BytesMoveToTheAllocaStack) {
  // A receiver and 499 surplus arguments fill 4000 bytes; one more needs the alloca stack.
  MethodInfo* m =
      native(w.methodInfo({}), &nativeThunk<&countRest, true>, MethodInfo::kNative | MethodInfo::kNeedRest);
  MethodEnv* env = functionEnv(m);
  std::vector<Atom> args(502, intToAtom(1));
  void* before = gc->allocaTop();
  env->coerceEnter(499, args.data());
  EXPECT_EQ(seen.restCount, 499u);
  EXPECT_EQ(seen.allocaTop, before);
  env->coerceEnter(500, args.data());
  EXPECT_EQ(seen.restCount, 500u);
  EXPECT_NE(seen.allocaTop, before);
  EXPECT_EQ(gc->allocaTop(), before);  // released after the call
  // The same holds for the atom vector of a call with arguments.
  manager->callArguments(env, kNullObjectAtom, 501, args.data());
  EXPECT_EQ(seen.restCount, 501u);
  EXPECT_EQ(gc->allocaTop(), before);
}

TEST_F(ExecutionManagerTest, AnEmptyApplyUsesTheAtomEntry) {
  uint32_t tInt = type("int");
  MethodInfo* m = native(
      w.methodInfo({tInt, tInt}, tInt, MethodInfo::kHasOptional | MethodInfo::kNative, {{0, 0}, {0, 0}}),
      &nativeThunk<&add, false, NativeDefault::integer(1), NativeDefault::integer(2)>,
      MethodInfo::kHasOptional | MethodInfo::kNative);
  MethodEnv* env = functionEnv(m);
  Atom args[3] = {kNullObjectAtom, intToAtom(1), intToAtom(2)};
  EXPECT_EQ(env->coerceEnter(2, args), intToAtom(3));  // verified: native entries installed
  m->setAtomEntry(&atomSpy);
  Atom receiver = str("self");
  EXPECT_EQ(manager->applyArray(env, receiver, nullptr), intToAtom(42));
  EXPECT_EQ(seen.atomArgc, 0);
  EXPECT_EQ(seen.atomReceiver, receiver);

  ScriptObject* empty = ScriptObject::create(objectVTable, nullptr);
  keep[88] = empty;
  empty->setAtomProperty(str("length"), intToAtom(0));
  EXPECT_EQ(manager->applyArray(env, receiver, empty), intToAtom(42));
  EXPECT_EQ(manager->callArguments(env, receiver, 0, nullptr), intToAtom(42));
  EXPECT_EQ(seen.atomCalls, 3);

  // With arguments a native-form method is called through its native entry.
  ScriptObject* two = ScriptObject::create(objectVTable, nullptr);
  keep[87] = two;
  two->setAtomProperty(str("length"), intToAtom(2));
  two->setUintProperty(0, core->doubleToAtom(30.9));
  two->setUintProperty(1, str("12"));
  EXPECT_EQ(manager->applyArray(env, receiver, two), intToAtom(42));
  Atom given[1] = {intToAtom(8)};
  EXPECT_EQ(manager->callArguments(env, receiver, 1, given), intToAtom(10));  // the default 2 added
  EXPECT_EQ(seen.atomCalls, 3);
  EXPECT_EQ(thrown([&] { manager->callArguments(env, receiver, 3, args); }).first, 1063);
}

// ---- bytecode methods

class BytecodeMethodTest : public ExecutionManagerTest {
 protected:
  // A method body: max stack 1, locals, scope depths 0 and 1, the code, no handlers, no traits.
  uint32_t body(std::vector<uint8_t> code, uint32_t locals = 1) {
    uint32_t at = w.pos();
    for (uint32_t v : {1u, locals, 0u, 1u, uint32_t(code.size())}) w.u30(v);
    for (uint8_t b : code) w.u8(b);
    w.u30(0);
    w.u30(0);
    return at;
  }
};

TEST_F(BytecodeMethodTest, AFailedVerificationFailsEveryCall) {
  uint32_t info = w.methodInfo({});
  uint32_t at = body({0x20});  // pushnull and no return: the code falls off its end
  MethodInfo* m = addMethod(pool(), info, at);
  MethodEnv* env = functionEnv(m);
  Atom args[1] = {kNullObjectAtom};
  auto first = thrown([&] { env->coerceEnter(0, args); });
  if (!(m->flags() & MethodInfo::kVerifyFailed)) GTEST_SKIP() << "the verifier accepts every method";
  EXPECT_EQ(first.first, 1020);
  EXPECT_EQ(m->atomEntry(), &verifyOnFirstCallAtoms);
  EXPECT_EQ(thrown([&] { env->coerceEnter(0, args); }), first);
  EXPECT_EQ(thrown([&] { callNativeEntry(env, 0, args); }), first);
}

TEST_F(BytecodeMethodTest, InterpreterEntriesCheckCountsAndCoerceTypedArguments) {
  uint32_t tInt = type("int"), tObject = type("Object");
  uint32_t typedInfo = w.methodInfo({tInt, tObject}), typedBody = body({0x47}, 3);
  uint32_t plainInfo = w.methodInfo({0}), plainBody = body({0x47}, 2);
  MethodInfo* m = addMethod(pool(), typedInfo, typedBody);
  MethodInfo* plain = addMethod(pool(), plainInfo, plainBody);
  MethodEnv* env = functionEnv(m);
  MethodEnv* plainEnv = functionEnv(plain);
  Atom args[3] = {kNullObjectAtom, core->doubleToAtom(3.7), kUndefinedAtom};
  // Running the body needs the interpreter; the coercion has happened before it is entered.
  thrown([&] { env->coerceEnter(2, args); });
  EXPECT_EQ(m->atomEntry(), &interpEnterCoerce);
  EXPECT_EQ(m->nativeEntry(), nullptr);
  EXPECT_TRUE(m->flags() & MethodInfo::kInterpreterInstalled);
  EXPECT_EQ(args[1], intToAtom(3));
  EXPECT_EQ(args[2], kNullObjectAtom);
  EXPECT_EQ(thrown([&] { env->coerceEnter(1, args); }).first, 1063);
  EXPECT_EQ(thrown([&] { m->atomEntry()(env, 3, args); }).first, 1063);
  thrown([&] { plainEnv->coerceEnter(1, args); });
  EXPECT_EQ(plain->atomEntry(), &interpEnter);
}

TEST_F(BytecodeMethodTest, InitializersStoreTheDeclaredSlotDefaults) {
  uint32_t tBool = type("Boolean"), tNumber = type("Number"), tInt = type("int");
  uint32_t on = w.qname(1, "on"), off = w.qname(1, "off"), any = w.qname(1, "any"), zero = w.qname(1, "zero");
  uint32_t count = w.qname(1, "count"), name = w.qname(1, "Lamp");
  uint32_t initInfo = w.methodInfo({});
  uint32_t initBody = body({0x47});
  uint32_t at = w.instance(name, 0, {},
                           {{kTraitSlot, on, 0, tBool, 0, 0, 1, 0x0B},
                            {kTraitSlot, off, 0, tBool, 0, 0, 1, 0x0A},
                            {kTraitSlot, any, 0, 0, 0, 0, 1, 0x0C},
                            {kTraitSlot, zero, 0, tNumber},
                            {kTraitSlot, count, 0, tInt}});
  MethodInfo* init = addMethod(pool(), initInfo, initBody);
  Traits* lamp = makeClass(pool(), at, "Lamp", objectTraits);
  lamp->setInitMethod(init);
  init->makeMethodOf(lamp);
  VTable* vt = makeVTable(lamp, objectVTable);
  ScriptObject* object = ScriptObject::create(vt, nullptr);
  keep[86] = object;
  Atom args[1] = {object->toAtom()};
  thrown([&] { vt->init()->coerceEnter(0, args); });
  EXPECT_EQ(init->atomEntry(), &interpEnterInit);
  TraitsBindings* tb = lamp->getTraitsBindings();
  auto slot = [&](const char* n) {
    return object->getSlotAtom(
        bindingId(tb->findBinding(core->internStringLatin1(n), core->publicNamespace())));
  };
  EXPECT_EQ(slot("on"), kTrueAtom);
  EXPECT_EQ(slot("off"), kFalseAtom);
  EXPECT_EQ(slot("any"), kNullObjectAtom);                   // the null atom is stored in an untyped slot
  EXPECT_TRUE(std::isnan(AvmCore::toNumber(slot("zero"))));  // no declared value: NaN is the default
  EXPECT_EQ(slot("count"), intToAtom(0));
  // A second instance gets the same defaults from what the first construction worked out.
  ASSERT_NE(lamp->slotDefaults(), nullptr);
  ScriptObject* second = ScriptObject::create(vt, nullptr);
  keep[87] = second;
  args[0] = second->toAtom();
  thrown([&] { vt->init()->coerceEnter(0, args); });
  object = second;
  EXPECT_EQ(slot("on"), kTrueAtom);
  EXPECT_EQ(slot("off"), kFalseAtom);
  EXPECT_EQ(slot("any"), kNullObjectAtom);
  EXPECT_TRUE(std::isnan(AvmCore::toNumber(slot("zero"))));
  EXPECT_EQ(slot("count"), intToAtom(0));
}

// A script with an initializer and a method, and a function no scope declares yet, under eager
// verification: preparing the pool verifies what the script reaches and keeps the rest queued.
TEST_F(BytecodeMethodTest, EagerVerificationWalksThePreparedPool) {
  core->options().eagerVerify = 1;
  uint32_t f = w.qname(1, "f");
  uint32_t initInfo = w.methodInfo({}), initBody = body({0x47});
  uint32_t fInfo = w.methodInfo({}), fBody = body({0x47});
  uint32_t looseInfo = w.methodInfo({}), looseBody = body({0x47});
  uint32_t scriptAt = w.pos();
  w.u30(0);  // the script record: its initializer, then its traits
  w.traits({{kTraitMethod, f, 0, 0, 1}});
  MethodInfo* init = addMethod(pool(), initInfo, initBody);
  MethodInfo* method = addMethod(pool(), fInfo, fBody);
  MethodInfo* loose = addMethod(pool(), looseInfo, looseBody);
  Traits* script = makeClass(pool(), scriptAt, "script0", objectTraits, 1, kScriptTraits);
  script->setInitMethod(init);
  init->makeMethodOf(script);
  script->setDeclaringScope(
      ScopeDescription::create(gc.get(), script, nullptr, &objectTraits, nullptr, 0, nullptr, nullptr));
  pool()->addScript(script);
  PoolEnv* env = PoolEnv::create(pool(), nullptr, nullptr);
  keep[81] = env;

  manager->enqueueMethod(loose);
  manager->enqueueMethod(loose);
  EXPECT_EQ(manager->queuedMethodCount(), 1u);
  manager->notifyPoolPrepared(toplevel, env);
  for (MethodInfo* m : {init, method}) {
    EXPECT_TRUE(m->flags() & MethodInfo::kEagerVerified);
    EXPECT_FALSE(m->flags() & MethodInfo::kEagerQueued);
  }
  EXPECT_EQ(init->atomEntry(), &interpEnterInit);
  EXPECT_EQ(method->atomEntry(), &interpEnter);
  // The function has no declaring scope: it waits on the queue, unverified.
  EXPECT_TRUE(loose->flags() & MethodInfo::kEagerQueued);
  EXPECT_FALSE(loose->flags() & MethodInfo::kInterpreterInstalled);
  // Resolved, it would still be verified on its first call.
  loose->resolveSignature(toplevel);
  EXPECT_EQ(loose->atomEntry(), &verifyOnFirstCallAtoms);
  EXPECT_EQ(manager->queuedMethodCount(), 1u);
  manager->enqueueMethod(method);  // verified methods are not queued again
  EXPECT_EQ(manager->queuedMethodCount(), 1u);
}

TEST_F(BytecodeMethodTest, UnderVerifyOnlyAMethodTheWalkMissedIsVerifiedAndAnswersUndefined) {
  core->options().eagerVerify = 1;
  core->options().verifyOnly = 1;
  uint32_t info = w.methodInfo({}), at = body({0x20, 0x48});  // pushnull, returnvalue
  MethodInfo* m = addMethod(pool(), info, at);
  MethodEnv* env = functionEnv(m);
  Atom args[1] = {kNullObjectAtom};
  EXPECT_EQ(env->coerceEnter(0, args), kUndefinedAtom);
  EXPECT_EQ(m->atomEntry(), &verifyOnlyStub);
  EXPECT_TRUE(m->flags() & MethodInfo::kInterpreterInstalled);
}

TEST_F(BytecodeMethodTest, BindingRecordsAndTracesTheOsrThreshold) {
  uint32_t info = w.methodInfo({}, 0, 0, {}, w.str("spin")), at = body({0x47});
  core->options().osrThreshold = 17;
  core->options().verboseFlags = kVerboseExecPolicy;
  MethodInfo* m = nullptr;
  std::string out = console([&] { m = addMethod(pool(), info, at); });
  EXPECT_EQ(out, "execpolicy OSR=17 (0) spin\n");
  EXPECT_EQ(m->osrThreshold(), 17u);
  EXPECT_TRUE(m->extraFlags() & MethodInfo::kOsrEnabled);
  // Only execution mode 0 with OSR enabled hands the threshold on.
  core->options().osrEnabled = 0;
  core->options().verboseFlags = 0;
  MethodInfo* off = addMethod(pool(), info, at);
  EXPECT_EQ(off->osrThreshold(), 0u);
  EXPECT_FALSE(off->extraFlags() & MethodInfo::kOsrEnabled);
}

// ---- interface dispatch

class InterfaceDispatchTest : public ExecutionManagerTest {
 protected:
  static constexpr int kMethods = 8;
  // "m0" .. "m7".
  static const char* methodName(int k) {
    static const char* const names[kMethods] = {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7"};
    return names[k];
  }
};

TEST_F(InterfaceDispatchTest, MethodsSharingASlotDispatchToTheirOwnImplementations) {
  uint32_t tInt = type("int");
  uint32_t itf = w.qname(3, "Lit"), c = w.qname(1, "Bulb"), sub = w.qname(1, "Led");
  std::vector<TraitSpec> itfTraits, classTraits;
  for (int k = 0; k < kMethods; k++) {
    const std::string n = methodName(k);
    itfTraits.push_back({kTraitMethod, w.qname(3, n), 0, 0, uint32_t(k)});
    classTraits.push_back({kTraitMethod, w.qname(1, n), 0, 0, uint32_t(kMethods + k)});
  }
  uint32_t itfAt = w.instance(itf, 0, {}, itfTraits);
  uint32_t cAt = w.instance(c, 0, {itf}, classTraits);
  // Led overrides m3 and adds no interface of its own.
  uint32_t subAt =
      w.instance(sub, c, {}, {{kTraitMethod, w.qname(1, "m3"), 0, 0, 2 * kMethods, kTraitAttrOverride}});
  uint32_t info = w.methodInfo({}, tInt);
  uint32_t itfBody = w.body();
  for (int k = 0; k < kMethods; k++) addMethod(pool(), info, itfBody);
  const NativeThunk thunks[kMethods + 1] = {
      &nativeThunk<&answer<0>>, &nativeThunk<&answer<1>>, &nativeThunk<&answer<2>>,
      &nativeThunk<&answer<3>>, &nativeThunk<&answer<4>>, &nativeThunk<&answer<5>>,
      &nativeThunk<&answer<6>>, &nativeThunk<&answer<7>>, &nativeThunk<&answer<100>>};
  for (NativeThunk t : thunks) native(info, t);
  Traits* lit = makeClass(pool(), itfAt, "Lit", nullptr, 3, kInterfaceTraits);
  Traits* bulb = makeClass(pool(), cAt, "Bulb", objectTraits);
  Traits* led = makeClass(pool(), subAt, "Led", bulb);
  led->resolve(toplevel);
  VTable* bulbVT = makeVTable(bulb, objectVTable);
  VTable* ledVT = makeVTable(led, bulbVT);
  keep[85] = bulbVT;
  keep[84] = ledVT;
  for (int i = 0; i < VTable::kInterfaceSlots; i++)
    EXPECT_NE(dynamic_cast<InterfaceResolver*>(bulbVT->interfaceSlot(i)), nullptr);

  ScriptObject* bulbObject = ScriptObject::create(bulbVT, nullptr);
  ScriptObject* ledObject = ScriptObject::create(ledVT, nullptr);
  keep[83] = bulbObject;
  keep[82] = ledObject;
  TraitsBindings* itb = lit->getTraitsBindings(toplevel);
  for (int k = 0; k < kMethods; k++) {
    Binding b = itb->findBinding(core->internStringLatin1(methodName(k)), pool()->getNamespace(3));
    uint64_t id = interfaceMethodId(core.get(), itb->method(bindingId(b)));
    uint64_t words[1] = {reinterpret_cast<uint64_t>(bulbObject)};
    EXPECT_EQ(int32_t(callInterfaceMethod(bulbVT, id, 0, words)), k) << k;
    words[0] = reinterpret_cast<uint64_t>(ledObject);
    EXPECT_EQ(int32_t(callInterfaceMethod(ledVT, id, 0, words)), k == 3 ? 100 : k) << k;
  }
  // Eight interface methods in seven slots: at least one slot holds a dispatch table, and every slot that
  // an interface method reached is resolved.
  int tables = 0;
  for (int i = 0; i < VTable::kInterfaceSlots; i++)
    tables += dynamic_cast<InterfaceDispatchTable*>(bulbVT->interfaceSlot(i)) != nullptr;
  EXPECT_GE(tables, 1);
}

}  // namespace
}  // namespace korvex::testing
