// Function's length, call and apply natives over a function object without an execution manager.
#include <gtest/gtest.h>

#include <vector>

#include "class_world_fixture.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/scope_chain.h"
#include "vm/lib/function_object.h"
#include "vm/lib/object_natives.h"

namespace korvex {
namespace {

std::vector<Atom> gCall;
Atom recordCall(MethodEnv*, int32_t argc, Atom* argv) {
  gCall.assign(argv, argv + argc + 1);
  return intToAtom(argc);
}

class FunctionNativesTest : public testing::ClassWorldTest {
 protected:
  void SetUp() override {
    ClassWorldTest::SetUp();
    attachErrorClasses();
    gCall.clear();
    // f(a, b, c = undefined, ...rest) and g(...rest).
    uint32_t threeParams =
        w.methodInfo({0, 0, 0}, 0, MethodInfo::kNeedRest | MethodInfo::kHasOptional, {{0, 0}});
    uint32_t restOnly = w.methodInfo({}, 0, MethodInfo::kNeedRest);
    uint32_t body = w.body();
    PoolObject* pool = makePool(w);
    MethodInfo* fm = addMethod(pool, threeParams, body, recordCall, MethodInfo::kNeedRest);
    MethodInfo* gm = addMethod(pool, restOnly, body, recordCall, MethodInfo::kNeedRest);
    fm->makeMethodOf(objectTraits);
    gm->makeMethodOf(objectTraits);
    ScopeChain* scope = hold(ScopeChain::create(gc.get(), objectVTable, nullptr, nullptr, nullptr, nullptr));
    Traits* ft = hold(Traits::create(builtinPool, objectTraits, uint16_t(sizeof(FunctionObject)), 0,
                                     Traits::kNoPosition, kInstanceTraits));
    ft->setNames(core->publicNamespace(), core->internStringLatin1("Function"));
    ft->resolve(toplevel);
    VTable* fvt = hold(makeVTable(ft, objectVTable));
    fvt->setInstanceVTable(objectVTable);
    f = hold(FunctionObject::create(fvt, hold(MethodEnv::create(fm, scope))));
    g = hold(FunctionObject::create(fvt, hold(MethodEnv::create(gm, scope))));
    receiver = hold(ScriptObject::create(objectVTable, objectClass->prototypePtr()));
  }

  testing::BlockWriter w;
  FunctionObject* f = nullptr;
  FunctionObject* g = nullptr;
  ScriptObject* receiver = nullptr;
};

TEST_F(FunctionNativesTest, LengthCountsDeclaredParametersOnly) {
  EXPECT_EQ(functionLength(f), 3);  // two required, one optional; the rest array does not count
  EXPECT_EQ(functionLength(g), 0);
}

TEST_F(FunctionNativesTest, CallPassesTheReceiverAndTheRest) {
  Atom rest[] = {intToAtom(1), intToAtom(2), intToAtom(3)};
  EXPECT_EQ(functionCall(g, receiver->toAtom(), rest, 3), intToAtom(3));
  ASSERT_EQ(gCall.size(), 4u);
  EXPECT_EQ(gCall[0], receiver->toAtom());
  EXPECT_EQ(gCall[3], intToAtom(3));
  EXPECT_EQ(functionCall(g, receiver->toAtom(), nullptr, 0), intToAtom(0));
}

TEST_F(FunctionNativesTest, ApplyWithoutAnArrayCallsWithNoArguments) {
  EXPECT_EQ(functionApply(g, receiver->toAtom(), kNullObjectAtom), intToAtom(0));
  EXPECT_EQ(gCall[0], receiver->toAtom());
  EXPECT_EQ(functionApply(g, receiver->toAtom(), kUndefinedAtom), intToAtom(0));
  auto [cls, message] = thrownError([&] { functionApply(g, receiver->toAtom(), receiver->toAtom()); });
  EXPECT_EQ(cls, "TypeError");
  EXPECT_NE(message.find("1116"), std::string::npos) << message;
}

}  // namespace
}  // namespace korvex
