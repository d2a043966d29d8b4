// The thunk and adapter templates: omitted optional parameters take their declared defaults (a string
// from the method's pool, atoms for untyped parameters), rest parameters arrive as address and count,
// and results widen as their type says.
#include <gtest/gtest.h>

#include "tests/vm/core/object_model_fixture.h"
#include "vm/exec/native_thunks.h"

namespace korvex::testing {
namespace {

struct Seen {
  String* name = nullptr;
  bool loud = false;
  Atom* rest = nullptr;
  uint32_t restCount = 99;
  Atom any = 0;
} seen;

String* greet(ScriptObject*, String* name, bool loud, Atom* rest, uint32_t restCount) {
  seen.name = name;
  seen.loud = loud;
  seen.rest = rest;
  seen.restCount = restCount;
  return name;
}
int32_t add(ScriptObject*, int32_t a, int32_t b) {
  return a + b;
}
uint32_t allOnes(ScriptObject*) {
  return 0xFFFFFFFFu;
}
double half(ScriptObject*, double x) {
  return x / 2;
}
void untyped(ScriptObject*, Atom a) {
  seen.any = a;
}
double twice(ScriptObject*, double x, MethodEnv* env) {
  return env ? 2 * x : -1;
}

class ThunkTest : public ObjectModelTest {
 protected:
  // An environment of a function of a pool whose string 1 is "world".
  MethodEnv* env() {
    BlockWriter w;
    w.str("world");
    uint32_t info = w.methodInfo({});
    uint32_t body = w.body();
    PoolObject* pool = makePool(w);
    MethodInfo* m = addMethod(pool, info, body);
    Traits* fn = makeClass(pool, Traits::kNoPosition, "Function", objectTraits);
    fn->resolve(toplevel);
    ScopeDescription* scope =
        ScopeDescription::create(gc.get(), fn, nullptr, &objectTraits, nullptr, 1, nullptr, nullptr);
    m->makeIntoFunction(toplevel, scope);
    VTable* table = makeVTable(fn, objectVTable);
    MethodEnv* e =
        MethodEnv::create(m, ScopeChain::create(gc.get(), table, nullptr, scope, nullptr, nullptr));
    keep[95] = e;
    return e;
  }
};

TEST_F(ThunkTest, OmittedParametersTakeTheirDefaults) {
  MethodEnv* e = env();
  NativeThunk greetThunk = &nativeThunk<&greet, true, NativeDefault::string(1), NativeDefault::boolean(true)>;
  uint64_t argv[4] = {0, 0, 0, 0};
  auto* result = reinterpret_cast<String*>(greetThunk(e, 0, argv));
  EXPECT_EQ(text(result), "world");
  EXPECT_TRUE(seen.loud);
  EXPECT_EQ(seen.rest, nullptr);
  EXPECT_EQ(seen.restCount, 0u);

  String* given = core->internStringLatin1("given");
  argv[1] = reinterpret_cast<uint64_t>(given);
  argv[2] = 0;
  argv[3] = intToAtom(3);
  greetThunk(e, 3, argv);
  EXPECT_EQ(seen.name, given);
  EXPECT_FALSE(seen.loud);
  EXPECT_EQ(seen.rest, reinterpret_cast<Atom*>(&argv[3]));
  EXPECT_EQ(seen.restCount, 1u);

  NativeThunk untypedThunk = &nativeThunk<&untyped, false, NativeDefault::integer(7)>;
  untypedThunk(e, 0, argv);
  EXPECT_EQ(seen.any, intToAtom(7));
  NativeThunk untypedString = &nativeThunk<&untyped, false, NativeDefault::string(1)>;
  untypedString(e, 0, argv);
  EXPECT_EQ(text(reinterpret_cast<String*>(atomPointer(seen.any))), "world");
  NativeNumberThunk halfThunk = &nativeThunk<&half, false, NativeDefault::number(0.0)>;
  EXPECT_EQ(halfThunk(e, 0, argv), 0.0);
}

TEST_F(ThunkTest, ResultsWidenByType) {
  uint64_t argv[3] = {0, 0, 0};
  NativeThunk addThunk = &nativeThunk<&add, false, NativeDefault::integer(-1)>;
  EXPECT_EQ(addThunk(nullptr, 1, argv), ~uint64_t{0});  // 0 + -1, all bits set
  argv[1] = 7;
  argv[2] = 5;
  EXPECT_EQ(addThunk(nullptr, 2, argv), 12u);
  EXPECT_EQ((nativeThunk<&allOnes, false>(nullptr, 0, argv)), 0xFFFFFFFFull);
  EXPECT_EQ((nativeThunk<&untyped, false>(nullptr, 1, argv)), kUndefinedAtom);
  argv[1] = std::bit_cast<uint64_t>(3.0);
  EXPECT_EQ((nativeThunk<&half, false>(nullptr, 1, argv)), 1.5);
  // A compiled method gets the environment last and answers a Number as its bits.
  MethodEnv* fakeEnv = reinterpret_cast<MethodEnv*>(argv);
  EXPECT_EQ(std::bit_cast<double>(compiledAdapter<&twice, false>(fakeEnv, 1, argv)), 6.0);
}

}  // namespace
}  // namespace korvex::testing
