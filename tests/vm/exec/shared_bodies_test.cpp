// The shared compiled bodies run as the compiled method of an environment: arguments boxed by the method's
// signature, results unboxed by its return type (a Number as the double's bits), fields through the slot's
// own coercion, calls through the receiver's method table and the base class's initialiser, constants
// from the running pool, and TypeError 1009 for a null receiver.
#include "vm/exec/shared_bodies.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "tests/vm/exec/aot_fixture.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"

namespace korvex::testing {
namespace {

using Op = SharedOperand;
using K = SharedOperandKind;

// What the recording methods were called with (receiver first), one list per call.
std::vector<std::vector<Atom>> gCalls;

Atom record(MethodEnv*, int32_t argc, Atom* argv) {
  gCalls.emplace_back(argv, argv + argc + 1);
  return intToAtom(int32_t(gCalls.size()));
}
// The base class's getter: records and answers 100.
Atom recordBase(MethodEnv* env, int32_t argc, Atom* argv) {
  record(env, argc, argv);
  return intToAtom(100);
}

// The field types of the test class, in slot order.
const char* const kTypes[] = {"int", "uint", "Number", "Boolean", "String", "Object", nullptr};
constexpr uint32_t kFieldCount = 7;

class SharedBodiesTest : public AotTest {
 protected:
  void SetUp() override {
    gCalls.clear();
    AotTest::SetUp();
    // Shared: the seven typed fields, over Base whose initialiser and getter (dispatch id 0) record.
    Traits* baseTraits = makeClass(pool, Traits::kNoPosition, "Base", objectTraits);
    baseTraits->resolve(toplevel);
    VTable* baseVT = hold(VTable::create(baseTraits, objectVTable, toplevel, 1));
    baseVT->resolveSignatures(hold(ScopeChain::create(gc.get(), baseVT, poolEnv, nullptr, nullptr, nullptr)));
    baseVT->setInit(recorder(baseTraits, baseVT));
    baseVT->setMethod(0, recorder(baseTraits, baseVT, recordBase));
    shared = makeClass(pool, sharedAt, "Shared", baseTraits);
    shared->resolve(toplevel);
    // Three dispatch ids beyond the class's own: a method, a getter and a setter, all recording.
    vt = hold(VTable::create(shared, baseVT, toplevel, kDispatchCount));
    scope = hold(ScopeChain::create(
        gc.get(), vt, poolEnv,
        ScopeDescription::create(gc.get(), shared, nullptr, &objectTraits, nullptr, 1, nullptr, nullptr),
        nullptr, nullptr));
    vt->resolveSignatures(scope);
    for (uint32_t id = 0; id < kDispatchCount; id++) vt->setMethod(id, recorder(shared, vt));
    self = hold(ScriptObject::create(vt, nullptr));
  }
  void buildBlock(BlockWriter& b) override {
    std::vector<TraitSpec> fields;
    for (uint32_t i = 0; i < kFieldCount; i++) {
      typeName[i] = kTypes[i] ? b.qname(1, kTypes[i]) : 0;
      fields.push_back({kTraitSlot, b.qname(1, "f" + std::to_string(i)), 0, typeName[i]});
    }
    voidName = b.qname(1, "void");
    sharedAt = b.instance(b.qname(1, "Shared"), 0, {}, fields);
    for (uint32_t i = 0; i < kFieldCount; i++) {
      getterInfo[i] = b.methodInfo({}, typeName[i]);
      setterInfo[i] = b.methodInfo({typeName[i]}, voidName);
    }
    forwardInfo = b.methodInfo({typeName[0], typeName[4]}, typeName[2]);
    restInfo = b.methodInfo({}, 0, MethodInfo::kNeedRest);
    bodyAt = b.body();
  }
  // A method of owner (any arguments, any result) that records its calls.
  MethodEnv* recorder(Traits* owner, VTable* table, AtomEntry entry = record) {
    MethodInfo* m = addMethod(pool, restInfo, bodyAt, entry, MethodInfo::kNeedRest);
    m->makeMethodOf(owner);
    m->resolveSignature(toplevel);
    return hold(
        MethodEnv::create(m, ScopeChain::create(gc.get(), table, poolEnv, nullptr, nullptr, nullptr)));
  }
  // An environment of a method of Shared with the signature at info, for a body to run as.
  MethodEnv* sharedMethod(uint32_t info) {
    MethodInfo* m = addMethod(pool, info, bodyAt);
    m->makeMethodOf(shared);
    return hold(MethodEnv::create(m, scope));
  }
  uint64_t run(const SharedBody& body, MethodEnv* method, std::vector<uint64_t> args,
               ScriptObject* receiver) {
    args.insert(args.begin(), reinterpret_cast<uint64_t>(receiver));
    return runSharedBody(&body, method, uint32_t(args.size() - 1), args.data());
  }
  uint32_t slot(uint32_t field) {
    std::string name = "f" + std::to_string(field);
    return bindingId(shared->findBinding(core->internStringLatin1(name.c_str()), core->publicNamespace()));
  }

  static constexpr uint32_t kDispatchCount = 3;
  static constexpr uint32_t kMethodId = 0, kGetterId = 1, kSetterId = 2;
  uint32_t typeName[kFieldCount] = {}, getterInfo[kFieldCount] = {}, setterInfo[kFieldCount] = {};
  uint32_t voidName = 0, sharedAt = 0, forwardInfo = 0, restInfo = 0, bodyAt = 0;
  Traits* shared = nullptr;
  VTable* vt = nullptr;
  ScopeChain* scope = nullptr;
  ScriptObject* self = nullptr;
};

uint64_t bits(double d) {
  return std::bit_cast<uint64_t>(d);
}

TEST_F(SharedBodiesTest, FieldsStoreByTheSlotsCoercionAndReadByTheReturnType) {
  String* label = core->internStringLatin1("text");
  ScriptObject* object = plainObject();
  struct Case {
    uint32_t field;
    uint64_t stored;    // the setter's argument, native form of the field's type
    uint32_t getter;    // the getter's return type (a field index of kTypes)
    uint64_t expected;  // its result, native form
  };
  const Case cases[] = {
      {0, uint64_t(int64_t(-5)), 0, uint64_t(int64_t(-5))},
      {0, uint64_t(int64_t(-5)), 2, bits(-5.0)},  // an int field read as Number: the double's bits
      {1, 4000000000u, 1, 4000000000u},
      {1, 4000000000u, 2, bits(4000000000.0)},
      {2, bits(2.5), 2, bits(2.5)},
      {2, bits(2.5), 0, 2},  // read as int: truncated
      {3, 1, 3, 1},
      {3, 1, 6, kTrueAtom},  // read untyped: the boxed value
      {4, reinterpret_cast<uint64_t>(label), 4, reinterpret_cast<uint64_t>(label)},
      {5, object->toAtom(), 5, object->toAtom()},
      {6, intToAtom(7), 6, intToAtom(7)},
      {6, intToAtom(7), 0, 7},
  };
  for (const Case& c : cases) {
    Op op{K::kSlot, slot(c.field)};
    SharedBody set{SharedRoutine::kFieldSet, 1, &op};
    SharedBody get{SharedRoutine::kFieldGet, 1, &op};
    EXPECT_EQ(run(set, sharedMethod(setterInfo[c.field]), {c.stored}, self), kUndefinedAtom) << c.field;
    EXPECT_EQ(run(get, sharedMethod(getterInfo[c.getter]), {}, self), c.expected)
        << c.field << " " << c.getter;
  }
  // The slot's own coercion: a String field stores the text of a number.
  Op op{K::kSlot, slot(4)};
  SharedBody set{SharedRoutine::kFieldSet, 1, &op};
  run(set, sharedMethod(setterInfo[6]), {intToAtom(12)}, self);
  EXPECT_EQ(text(reinterpret_cast<String*>(atomPointer(self->getSlotAtom(slot(4))))), "12");
}

TEST_F(SharedBodiesTest, ANullReceiverOfAFieldOrAccessorIsTypeError1009) {
  Op field{K::kSlot, slot(0)};
  Op getter{K::kGetter, kGetterId};
  Op setterPair[] = {{K::kInt, 0}, {K::kSetter, kSetterId}, {K::kParam, 1}};
  const SharedBody bodies[] = {
      {SharedRoutine::kFieldGet, 1, &field},
      {SharedRoutine::kFieldSet, 1, &field},
      {SharedRoutine::kForward, 1, &getter},
      {SharedRoutine::kEventCtor, 3, setterPair},
  };
  for (const SharedBody& body : bodies)
    EXPECT_EQ(thrown([&] { run(body, sharedMethod(setterInfo[0]), {1}, nullptr); }).first, 1009)
        << int(body.routine);
}

TEST_F(SharedBodiesTest, OperandsBecomeValuesOfTheirKinds) {
  pool->addDouble(0.25);
  uint32_t textIndex = pool->stringCount() - 1;
  self->coerceAndSetSlot(slot(5), plainObject()->toAtom());
  const Op ops[] = {
      {K::kMethod, kMethodId}, {K::kParam, 2},          {K::kParam, 1},
      {K::kInt, uint32_t(-3)}, {K::kUint, 4000000000u}, {K::kDouble, pool->doubleCount() - 1},
      {K::kString, textIndex}, {K::kTrue, 0},           {K::kFalse, 0},
      {K::kNull, 0},           {K::kUndefined, 0},      {K::kSlot, slot(5)},
      {K::kGetter, kGetterId}, {K::kBaseGetter, 0},
  };
  SharedBody forward{SharedRoutine::kForward, uint32_t(std::size(ops)), ops};
  String* name = core->internStringLatin1("n");
  // int, String; the result (the recorder's call count, 3 after the two getters' calls) as a Number.
  EXPECT_EQ(run(forward, sharedMethod(forwardInfo), {uint64_t(int64_t(-1)), reinterpret_cast<uint64_t>(name)},
                self),
            bits(3.0));
  ASSERT_EQ(gCalls.size(), 3u);
  EXPECT_EQ(gCalls[0], (std::vector<Atom>{self->toAtom()}));  // the getter
  EXPECT_EQ(gCalls[1], (std::vector<Atom>{self->toAtom()}));  // the base's getter, not Shared's id 0
  const std::vector<Atom> expected{self->toAtom(),
                                   intToAtom(-1),
                                   name->toAtom(),  // the method's own arguments first
                                   name->toAtom(),
                                   intToAtom(-1),
                                   intToAtom(-3),
                                   uintToAtom(4000000000u),
                                   gCalls[2].at(7),  // a double, compared below
                                   aotGetPoolString(pool, textIndex)->toAtom(),
                                   kTrueAtom,
                                   kFalseAtom,
                                   kNullObjectAtom,
                                   kUndefinedAtom,
                                   self->getSlotAtom(slot(5)),
                                   intToAtom(1),
                                   intToAtom(100)};
  EXPECT_EQ(gCalls[2], expected);
  ASSERT_TRUE(isDouble(gCalls[2][7]));
  EXPECT_EQ(atomDouble(gCalls[2][7]), 0.25);

  // Indices outside the pool or the signature are a corrupt record.
  for (Op bad : {Op{K::kDouble, 999}, Op{K::kString, 999}, Op{K::kParam, 3}, Op{K::kSlot, 99}}) {
    Op pair[] = {{K::kMethod, kMethodId}, bad};
    SharedBody body{SharedRoutine::kForward, 2, pair};
    EXPECT_EQ(thrown([&] {
                run(body, sharedMethod(forwardInfo), {0, 0}, self);
              }).first,
              1107)
        << int(bad.kind);
  }
}

TEST_F(SharedBodiesTest, ConstructorsRunTheBaseInitialiserThenTheirStores) {
  VTable* base = vt->base();
  struct Case {
    const char* what;
    SharedBody body;
    std::vector<std::vector<Atom>> calls;
  };
  const Op fixed[] = {{K::kNull, 0}, {K::kInt, 1}};
  const Op shell[] = {{K::kMethod, kMethodId}};
  const Op event[] = {{K::kInt, 2},   {K::kParam, 1},          {K::kTrue, 0}, {K::kSlot, slot(0)},
                      {K::kParam, 1}, {K::kSetter, kSetterId}, {K::kInt, 9}};
  Atom s = self->toAtom();
  const Case cases[] = {
      {"no arguments", {SharedRoutine::kBaseCtor, 0, nullptr}, {{s}}},
      {"fixed arguments", {SharedRoutine::kBaseCtor, 2, fixed}, {{s, kNullObjectAtom, intToAtom(1)}}},
      {"shell", {SharedRoutine::kShellCtor, 1, shell}, {{s}, {s, intToAtom(6)}}},
      {"event", {SharedRoutine::kEventCtor, 7, event}, {{s, intToAtom(6), kTrueAtom}, {s, intToAtom(9)}}},
  };
  for (const Case& c : cases) {
    gCalls.clear();
    self->coerceAndSetSlot(slot(0), intToAtom(0));
    run(c.body, sharedMethod(setterInfo[0]), {6}, self);
    EXPECT_EQ(gCalls, c.calls) << c.what;
  }
  EXPECT_EQ(self->getSlotAtom(slot(0)), intToAtom(6));  // the event constructor's field store
  EXPECT_EQ(base->init()->method()->atomEntry(), &record);
}

TEST_F(SharedBodiesTest, ToStringPassesItsTextsToTheFormatter) {
  uint32_t first = pool->stringCount();
  const Op ops[] = {{K::kMethod, kMethodId}, {K::kString, first - 1}, {K::kString, first - 2}};
  SharedBody body{SharedRoutine::kEventToString, 3, ops};
  EXPECT_EQ(run(body, sharedMethod(getterInfo[6]), {}, self), intToAtom(1));
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0], (std::vector<Atom>{self->toAtom(), aotGetPoolString(pool, first - 1)->toAtom(),
                                          aotGetPoolString(pool, first - 2)->toAtom()}));
}

TEST_F(SharedBodiesTest, EmptyBodiesGiveUndefinedAndAVoidResultIsUndefined) {
  SharedBody empty{SharedRoutine::kEmpty, 0, nullptr};
  EXPECT_EQ(run(empty, sharedMethod(setterInfo[0]), {1}, self), kUndefinedAtom);
  EXPECT_EQ(run(empty, sharedMethod(getterInfo[0]), {}, self), 0u);  // undefined as an int
  EXPECT_TRUE(std::isnan(std::bit_cast<double>(run(empty, sharedMethod(getterInfo[2]), {}, self))));
}

TEST_F(SharedBodiesTest, InertBodiesAnswerTheirLiteralByTheReturnType) {
  struct Case {
    Op answer;
    uint32_t getter;  // the return type (a field index of kTypes)
    uint64_t expected;
  };
  const Case cases[] = {
      {{K::kInt, uint32_t(-1)}, 0, uint64_t(int64_t(-1))},
      {{K::kInt, 0}, 2, bits(0.0)},
      {{K::kFalse, 0}, 3, 0},
      {{K::kNull, 0}, 4, 0},  // a String: the null pointer
      {{K::kNull, 0}, 5, kNullObjectAtom},
      {{K::kNull, 0}, 6, kNullObjectAtom},
  };
  for (const Case& c : cases) {
    SharedBody body{SharedRoutine::kInert, 1, &c.answer};
    EXPECT_EQ(run(body, sharedMethod(getterInfo[c.getter]), {}, self), c.expected) << c.getter;
  }
  // The arguments are ignored; no member of the receiver runs.
  Op answer{K::kTrue, 0};
  SharedBody body{SharedRoutine::kInert, 1, &answer};
  EXPECT_EQ(run(body, sharedMethod(setterInfo[6]), {intToAtom(4)}, self), kUndefinedAtom);  // void
  EXPECT_TRUE(gCalls.empty());
  SharedBody none{SharedRoutine::kInert, 0, nullptr};
  EXPECT_EQ(thrown([&] { run(none, sharedMethod(getterInfo[0]), {}, self); }).first, 1107);
}

TEST_F(SharedBodiesTest, AssigningConstructorsSkipAConditionalParameterThatConvertsToFalse) {
  // The base initialiser, then the conditional store, then the unconditional one of the same parameter.
  const Op ops[] = {{K::kSetter, kSetterId}, {K::kParamIfTrue, 1}, {K::kSetter, kSetterId}, {K::kParam, 1}};
  SharedBody body{SharedRoutine::kAssignCtor, 4, ops};
  Atom s = self->toAtom();
  Atom object = plainObject()->toAtom();
  const Atom skipped[] = {intToAtom(0),   core->emptyString()->toAtom(),    kNullObjectAtom,
                          kUndefinedAtom, core->doubleToAtom(std::nan("")), kFalseAtom};
  for (Atom v : skipped) {
    gCalls.clear();
    run(body, sharedMethod(setterInfo[6]), {v}, self);
    EXPECT_EQ(gCalls, (std::vector<std::vector<Atom>>{{s}, {s, v}})) << text(core->atomToString(v));
  }
  for (Atom v : {intToAtom(5), core->internStringLatin1("a")->toAtom(), object}) {
    gCalls.clear();
    run(body, sharedMethod(setterInfo[6]), {v}, self);
    EXPECT_EQ(gCalls, (std::vector<std::vector<Atom>>{{s}, {s, v}, {s, v}}));
  }
  // An odd operand count is a corrupt record, found before any store.
  SharedBody odd{SharedRoutine::kAssignCtor, 3, ops};
  gCalls.clear();
  EXPECT_EQ(thrown([&] { run(odd, sharedMethod(setterInfo[6]), {intToAtom(1)}, self); }).first, 1107);
  EXPECT_EQ(gCalls.size(), 1u);  // the base initialiser only
}

TEST_F(SharedBodiesTest, InvokeForwardPassesTheOperationBeforeTheArgumentsAndConvertsTheResult) {
  String* name = core->internStringLatin1("n");
  const Op ops[] = {{K::kMethod, kMethodId}, {K::kUint, 5}, {K::kInt, uint32_t(SharedConversion::kNone)}};
  SharedBody body{SharedRoutine::kInvokeForward, 3, ops};
  EXPECT_EQ(
      run(body, sharedMethod(forwardInfo), {uint64_t(int64_t(-1)), reinterpret_cast<uint64_t>(name)}, self),
      bits(1.0));
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0], (std::vector<Atom>{self->toAtom(), uintToAtom(5), intToAtom(-1), name->toAtom()}));
  // Boolean: the recorder's count 2 is true, read by the Number return type as 1.
  const Op boolean[] = {ops[0], ops[1], {K::kInt, uint32_t(SharedConversion::kBoolean)}};
  SharedBody toBoolean{SharedRoutine::kInvokeForward, 3, boolean};
  EXPECT_EQ(run(toBoolean, sharedMethod(forwardInfo), {0, reinterpret_cast<uint64_t>(name)}, self),
            bits(1.0));
  // An unknown conversion or a missing operand is a corrupt record, found before the call.
  const Op unknown[] = {ops[0], ops[1], {K::kInt, 3}};
  for (const SharedBody& bad : {SharedBody{SharedRoutine::kInvokeForward, 3, unknown},
                                SharedBody{SharedRoutine::kInvokeForward, 2, ops}}) {
    gCalls.clear();
    EXPECT_EQ(thrown([&] {
                run(bad, sharedMethod(forwardInfo), {0, reinterpret_cast<uint64_t>(name)}, self);
              }).first,
              1107);
    EXPECT_TRUE(gCalls.empty());
  }
}

TEST_F(SharedBodiesTest, RefusalsThrowTheirIdWhateverTheArgumentsAndRunNoMember) {
  Op id{K::kInt, 2071};
  SharedBody refuse{SharedRoutine::kRefuse, 1, &id};
  EXPECT_EQ(thrown([&] { run(refuse, sharedMethod(setterInfo[6]), {intToAtom(4)}, self); }).first, 2071);
  EXPECT_EQ(thrown([&] { run(refuse, sharedMethod(getterInfo[0]), {}, nullptr); }).first, 2071);
  EXPECT_TRUE(gCalls.empty());
  // Without its id, or with an id of another kind, the record is corrupt.
  Op notInt{K::kUint, 2071};
  for (const SharedBody& bad :
       {SharedBody{SharedRoutine::kRefuse, 0, nullptr}, SharedBody{SharedRoutine::kRefuse, 1, &notInt}})
    EXPECT_EQ(thrown([&] { run(bad, sharedMethod(getterInfo[0]), {}, self); }).first, 1107);
}

// A check that refuses: IllegalOperationError 2071.
Atom refuseCheck(MethodEnv* env, int32_t argc, Atom* argv) {
  record(env, argc, argv);
  env->toplevel()->throwIllegalOperationError(2071);
}

TEST_F(SharedBodiesTest, GuardedMembersRunTheirCheckThenTheBaseMemberWithTheirArguments) {
  String* name = core->internStringLatin1("n");
  const Op ops[] = {{K::kMethod, kMethodId}, {K::kBaseMember, 0}};
  SharedBody body{SharedRoutine::kGuarded, 2, ops};
  // The check without arguments through the method table, then the base's member (not Shared's id 0),
  // its answer 100 the result, read by the Number return type.
  EXPECT_EQ(
      run(body, sharedMethod(forwardInfo), {uint64_t(int64_t(-1)), reinterpret_cast<uint64_t>(name)}, self),
      bits(100.0));
  Atom s = self->toAtom();
  EXPECT_EQ(gCalls, (std::vector<std::vector<Atom>>{{s}, {s, intToAtom(-1), name->toAtom()}}));
  // A check that raises stops the member before the base runs.
  vt->setMethod(kMethodId, recorder(shared, vt, refuseCheck));
  gCalls.clear();
  EXPECT_EQ(thrown([&] {
              run(body, sharedMethod(forwardInfo), {0, reinterpret_cast<uint64_t>(name)}, self);
            }).first,
            2071);
  EXPECT_EQ(gCalls, (std::vector<std::vector<Atom>>{{s}}));
  // A null receiver is TypeError 1009, before the check.
  gCalls.clear();
  EXPECT_EQ(thrown([&] { run(body, sharedMethod(forwardInfo), {0, 0}, nullptr); }).first, 1009);
  EXPECT_TRUE(gCalls.empty());
  // A second operand of another kind, a missing one, or a base id the base has not: a corrupt record,
  // found before the check.
  const Op notBase[] = {ops[0], {K::kMethod, 0}};
  const Op beyond[] = {ops[0], {K::kBaseMember, 1}};
  for (const SharedBody& bad :
       {SharedBody{SharedRoutine::kGuarded, 2, notBase}, SharedBody{SharedRoutine::kGuarded, 1, ops},
        SharedBody{SharedRoutine::kGuarded, 2, beyond}})
    EXPECT_EQ(thrown([&] {
                run(bad, sharedMethod(forwardInfo), {0, reinterpret_cast<uint64_t>(name)}, self);
              }).first,
              1107);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(SharedBodiesTest, ShellConstructorsPassTheirFixedExtrasAfterTheArguments) {
  const Op shell[] = {{K::kMethod, kMethodId}, {K::kTrue, 0}, {K::kInt, 3}};
  SharedBody body{SharedRoutine::kShellCtor, 3, shell};
  run(body, sharedMethod(setterInfo[0]), {6}, self);
  Atom s = self->toAtom();
  EXPECT_EQ(gCalls, (std::vector<std::vector<Atom>>{{s}, {s, intToAtom(6), kTrueAtom, intToAtom(3)}}));
}

}  // namespace
}  // namespace korvex::testing
