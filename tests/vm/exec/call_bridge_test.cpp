// The call bridge of compiled methods: omitted optional parameters receive their declared defaults in
// their declared forms, the arguments vector and the rest array arrive as address and count, Object
// parameters never see undefined, counts outside the signature fail, and Number results keep their form.
#include "vm/exec/call_bridge.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "tests/vm/exec/execution_fixture.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/exec/native_thunks.h"

namespace korvex::testing {
namespace {

struct Seen {
  int32_t a = 0, b = 0;
  std::vector<Atom> block;
  bool blockNull = false;
  uint32_t count = 99;
  Atom object = 0;
  MethodEnv* env = nullptr;
} seen;

int32_t sum(Atom, int32_t a, int32_t b, MethodEnv* env) {
  seen.a = a;
  seen.b = b;
  seen.env = env;
  return a + b;
}
Atom collect(Atom, int32_t a, Atom* block, uint32_t count, MethodEnv*) {
  seen.a = a;
  seen.blockNull = block == nullptr;
  seen.count = count;
  seen.block.assign(block, block ? block + count + 1 : block);
  return kUndefinedAtom;
}
Atom collectRest(Atom, int32_t a, Atom* block, uint32_t count, MethodEnv*) {
  seen.a = a;
  seen.blockNull = block == nullptr;
  seen.count = count;
  seen.block.assign(block, block ? block + count : block);
  return kUndefinedAtom;
}
Atom keepObject(Atom, Atom o, MethodEnv*) {
  seen.object = o;
  return o;
}
double twice(Atom, double x, MethodEnv*) {
  return 2 * x;
}

class CallBridgeTest : public ExecutionTest {
 protected:
  void SetUp() override {
    ExecutionTest::SetUp();
    seen = Seen();
  }
  // A compiled method: the bridge as its thunk, the adapter as its implementation.
  MethodInfo* compiled(uint32_t info, CompiledMethodAdapter adapter, uint8_t flags = 0, bool number = false) {
    NativeThunkWord thunk;
    if (number)
      thunk.number = &invokeCompiledMethodDouble;
    else
      thunk.word = &invokeCompiledMethod;
    MethodInfo* m = native(info, thunk.word, flags);
    m->setCompiledImplementation(reinterpret_cast<const void*>(adapter));
    return m;
  }
};

TEST_F(CallBridgeTest, OmittedParametersReceiveTheirDeclaredDefaults) {
  uint32_t tInt = type("int");
  uint32_t info = w.methodInfo({tInt, tInt}, tInt, MethodInfo::kHasOptional, {{1, 0x03}});
  pool()->addInt(3);  // int constant 1 (entry 0 is the pool's own)
  MethodInfo* m = compiled(info, &compiledAdapter<&sum>, MethodInfo::kHasOptional);
  MethodEnv* env = functionEnv(m);
  Atom args[3] = {kNullObjectAtom, intToAtom(4), intToAtom(5)};
  EXPECT_EQ(env->coerceEnter(1, args), intToAtom(7));
  EXPECT_EQ(seen.b, 3);
  EXPECT_EQ(seen.env, env);
  EXPECT_EQ(env->coerceEnter(2, args), intToAtom(9));
  // Counts outside the signature, straight into the bridge (the manager's entries check them first).
  uint64_t words[4] = {kNullObjectAtom, 1, 2, 3};
  EXPECT_EQ(thrown([&] { invokeCompiledMethod(env, 3, words); }).first, 1063);
  EXPECT_EQ(thrown([&] { invokeCompiledMethod(env, 0, words); }).first, 1063);
  // Only the low 32 bits of an int word count.
  words[1] = 0xFFFFFFFF00000002ull;
  EXPECT_EQ(int32_t(invokeCompiledMethod(env, 2, words)), 4);
}

TEST_F(CallBridgeTest, TheArgumentsVectorStartsWithTheReceiver) {
  uint32_t tInt = type("int");
  uint32_t info = w.methodInfo({tInt}, 0, MethodInfo::kNeedArguments);
  MethodInfo* m = compiled(info, &compiledAdapter<&collect, true>, MethodInfo::kNeedArguments);
  MethodEnv* env = functionEnv(m);
  Atom receiver = str("self");
  Atom args[4] = {receiver, core->doubleToAtom(7.9), str("b"), kTrueAtom};
  env->coerceEnter(3, args);
  EXPECT_EQ(seen.a, 7);
  EXPECT_EQ(seen.count, 3u);
  ASSERT_EQ(seen.block.size(), 4u);
  EXPECT_EQ(seen.block[0], receiver);
  EXPECT_EQ(seen.block[1], intToAtom(7));  // the declared int, boxed from its native form
  EXPECT_EQ(seen.block[2], args[2]);
  EXPECT_EQ(seen.block[3], kTrueAtom);
}

Atom collectOptional(Atom, int32_t a, int32_t b, Atom* block, uint32_t count, MethodEnv*) {
  seen.a = a;
  seen.b = b;
  seen.count = count;
  seen.block.assign(block, block ? block + count + 1 : block);
  return kUndefinedAtom;
}

TEST_F(CallBridgeTest, TheArgumentsVectorHoldsOnlyTheArgumentsPassed) {
  // An omitted optional parameter takes its default, but the arguments vector does not show it.
  uint32_t tInt = type("int");
  uint32_t info =
      w.methodInfo({tInt, tInt}, 0, MethodInfo::kHasOptional | MethodInfo::kNeedArguments, {{1, 0x03}});
  pool()->addInt(3);
  MethodInfo* m = compiled(info, &compiledAdapter<&collectOptional, true, NativeDefault::integer(3)>,
                           MethodInfo::kHasOptional | MethodInfo::kNeedArguments);
  MethodEnv* env = functionEnv(m);
  Atom args[2] = {kNullObjectAtom, intToAtom(4)};
  env->coerceEnter(1, args);
  EXPECT_EQ(seen.a, 4);
  EXPECT_EQ(seen.b, 3);
  EXPECT_EQ(seen.count, 1u);
  EXPECT_EQ(seen.block, (std::vector<Atom>{kNullObjectAtom, intToAtom(4)}));
}

TEST_F(CallBridgeTest, ARestArrayWithoutSurplusArgumentsIsNullAndEmpty) {
  uint32_t tInt = type("int");
  uint32_t info = w.methodInfo({tInt}, 0, MethodInfo::kNeedRest);
  MethodInfo* m = compiled(info, &compiledAdapter<&collectRest, true>, MethodInfo::kNeedRest);
  MethodEnv* env = functionEnv(m);
  Atom args[4] = {kNullObjectAtom, intToAtom(1), str("x"), intToAtom(2)};
  env->coerceEnter(1, args);
  EXPECT_EQ(seen.a, 1);
  EXPECT_TRUE(seen.blockNull);
  EXPECT_EQ(seen.count, 0u);
  env->coerceEnter(3, args);
  EXPECT_EQ(seen.count, 2u);
  EXPECT_EQ(seen.block, (std::vector<Atom>{args[2], args[3]}));
}

TEST_F(CallBridgeTest, ConversionsOfOneArgument) {
  uint32_t tObject = type("Object");
  MethodInfo* m = compiled(w.methodInfo({tObject}), &compiledAdapter<&keepObject>);
  MethodEnv* env = functionEnv(m);
  uint64_t words[2] = {kNullObjectAtom, kUndefinedAtom};
  EXPECT_EQ(invokeCompiledMethod(env, 1, words), kNullObjectAtom);
  EXPECT_EQ(seen.object, kNullObjectAtom);

  Traits* tInt = core->builtinTraits(kBuiltinInt);
  Traits* tNumber = core->builtinTraits(kBuiltinNumber);
  Traits* tString = core->builtinTraits(kBuiltinString);
  Traits* tBool = core->builtinTraits(kBuiltinBoolean);
  struct Case {
    Traits* callee;
    Traits* caller;
    uint64_t word;
    uint64_t expected;
  };
  const Case cases[] = {
      {tInt, tInt, 0x1FFFFFFFFull, ~uint64_t{0}},  // low 32 bits, sign-extended
      {tNumber, tInt, 5, std::bit_cast<uint64_t>(5.0)},
      {tInt, tNumber, std::bit_cast<uint64_t>(-2.5), uint64_t(int64_t(-2))},
      {tBool, nullptr, kNullObjectAtom, 0},
      {tString, nullptr, kUndefinedAtom, 0},
      {nullptr, tBool, 1, kTrueAtom},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bridgeArgument(toplevel, c.callee, c.caller, c.word), c.expected) << c.word;
}

TEST_F(CallBridgeTest, NumberResultsStayDoubles) {
  uint32_t tNumber = type("Number");
  MethodInfo* m = compiled(w.methodInfo({tNumber}, tNumber), &compiledAdapter<&twice>, 0, true);
  MethodEnv* env = functionEnv(m);
  Atom args[2] = {kNullObjectAtom, core->doubleToAtom(1.25)};
  Atom r = env->coerceEnter(1, args);
  ASSERT_TRUE(isDouble(r));
  EXPECT_EQ(atomDouble(r), 2.5);
  uint64_t words[2] = {kNullObjectAtom, std::bit_cast<uint64_t>(4.0)};
  EXPECT_EQ(callNativeEntryNumber(env, 1, words), 8.0);
}

}  // namespace
}  // namespace korvex::testing
