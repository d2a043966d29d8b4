// Script objects: property keys and their normal form, prototypes, sealed objects, the don't-enum mark,
// typed slots, and conversion of object atoms through valueOf and toString.
#include "vm/core/script_object.h"
#include "tests/vm/core/attached_debugger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "object_model_fixture.h"
#include "vm/core/print_writer.h"

namespace korvex::testing {
namespace {

Atom gValueOf = kUndefinedAtom;
Atom gToString = kUndefinedAtom;
Atom returnValueOf(MethodEnv*, int32_t, Atom*) {
  return gValueOf;
}
Atom returnToString(MethodEnv*, int32_t, Atom*) {
  return gToString;
}

class ScriptObjectTest : public ObjectModelTest {
 protected:
  void SetUp() override {
    ObjectModelTest::SetUp();
    BlockWriter w;
    uint32_t conv = w.qname(1, "Conv"), valueOf = w.qname(1, "valueOf"), toString = w.qname(1, "toString");
    uint32_t typed = w.qname(1, "Typed"), tInt = w.qname(1, "int"), tConv = w.qname(1, "Conv");
    uint32_t info = w.methodInfo({}), body = w.body();
    uint32_t convAt =
        w.instance(conv, 0, {}, {{kTraitMethod, valueOf, 0, 0, 0}, {kTraitMethod, toString, 0, 0, 1}});
    uint32_t typedAt = w.instance(typed, 0, {},
                                  {{kTraitSlot, w.qname(1, "n"), 0, tInt},
                                   {kTraitSlot, w.qname(1, "c"), 0, tConv},
                                   {kTraitSlot, w.qname(1, "s"), 0, w.qname(1, "String")}});
    PoolObject* pool = makePool(w);
    addMethod(pool, info, body, returnValueOf);
    addMethod(pool, info, body, returnToString);
    Traits* dyn = makeClass(pool, Traits::kNoPosition, "Dyn", objectTraits);
    dyn->setFlag(kTraitsDynamic);
    dynVT = keepTable(makeVTable(dyn, objectVTable));
    sealedVT =
        keepTable(makeVTable(makeClass(pool, Traits::kNoPosition, "Sealed", objectTraits), objectVTable));
    convVT = keepTable(makeVTable(makeClass(pool, convAt, "Conv", objectTraits), objectVTable));
    typedVT = keepTable(makeVTable(makeClass(pool, typedAt, "Typed", objectTraits), objectVTable));
    gValueOf = gToString = kUndefinedAtom;
  }
  VTable* keepTable(VTable* vt) {
    keep[50 + tables++] = vt;
    return vt;
  }
  ScriptObject* dynamicObject(ScriptObject* proto = nullptr) { return ScriptObject::create(dynVT, proto); }

  int tables = 0;
  VTable* dynVT = nullptr;
  VTable* sealedVT = nullptr;
  VTable* convVT = nullptr;
  VTable* typedVT = nullptr;
};

TEST_F(ScriptObjectTest, DecimalNamesBelowTwoToThe28AreIntegerKeys) {
  ScriptObject* o = dynamicObject();
  struct Case {
    const char* name;
    bool integer;
  };
  for (const Case& c : {Case{"0", true}, Case{"1", true}, Case{"268435455", true}, Case{"01", false},
                        Case{"268435456", false}, Case{"-1", false}, Case{"", false}, Case{"1.5", false}})
    EXPECT_EQ(isInteger(o->normalizeName(core->newStringLatin1(c.name)->toAtom())), c.integer) << c.name;

  o->setAtomProperty(str("1"), intToAtom(10));
  o->setAtomProperty(str("01"), intToAtom(11));
  EXPECT_EQ(o->getUintProperty(1), intToAtom(10));
  EXPECT_EQ(o->getAtomProperty(core->newStringLatin1("1")->toAtom()), intToAtom(10));
  EXPECT_EQ(o->getAtomProperty(str("01")), intToAtom(11));
  EXPECT_TRUE(o->hasUintProperty(1));

  // 2^28 and above go through their decimal text.
  o->setAtomProperty(str("268435456"), intToAtom(12));
  EXPECT_EQ(o->getUintProperty(1u << 28), intToAtom(12));
  o->setUintProperty(4294967295u, intToAtom(13));
  EXPECT_EQ(o->getAtomProperty(str("4294967295")), intToAtom(13));
  EXPECT_TRUE(o->delUintProperty(4294967295u));
  EXPECT_EQ(o->getAtomProperty(str("4294967295")), kUndefinedAtom);
}

TEST_F(ScriptObjectTest, HasLooksAtTheObjectAloneAndGetFollowsThePrototypes) {
  ScriptObject* proto = dynamicObject();
  proto->setAtomProperty(str("p"), intToAtom(1));
  proto->setUintProperty(3, intToAtom(2));
  ScriptObject* o = dynamicObject(proto);
  EXPECT_FALSE(o->hasAtomProperty(str("p")));
  EXPECT_FALSE(o->hasUintProperty(3));
  EXPECT_EQ(o->getAtomProperty(str("p")), intToAtom(1));
  EXPECT_EQ(o->getUintProperty(3), intToAtom(2));
  EXPECT_EQ(o->getAtomProperty(str("missing")), kUndefinedAtom);
  // A sealed object reads through its prototypes too, and fails only at the end of the chain.
  ScriptObject* sealed = ScriptObject::create(sealedVT, proto);
  EXPECT_EQ(sealed->getAtomProperty(str("p")), intToAtom(1));
}

TEST_F(ScriptObjectTest, SealedObjectsRefuseUndeclaredProperties) {
  ScriptObject* o = dynamicObject();
  EXPECT_TRUE(o->deleteAtomProperty(str("missing")));
  ScriptObject* sealed = ScriptObject::create(sealedVT, nullptr);
  EXPECT_FALSE(sealed->deleteAtomProperty(str("x")));
  EXPECT_FALSE(sealed->delUintProperty(1));
  EXPECT_FALSE(sealed->hasAtomProperty(str("x")));
  auto debugger = std::make_unique<AttachedDebugger>(core.get());
  auto read = thrown([&] { sealed->getAtomProperty(str("x")); });
  auto write = thrown([&] { sealed->setAtomProperty(str("x"), intToAtom(1)); });
  debugger.reset();
  EXPECT_EQ(read.second, "Error #1069: Property x not found on Sealed and there is no default value.");
  EXPECT_EQ(write.second, "Error #1056: Cannot create property x on Sealed.");
  EXPECT_EQ(thrown([&] { sealed->getUintProperty(2); }).first, 1069);
  EXPECT_EQ(thrown([&] { sealed->setUintProperty(2, intToAtom(1)); }).first, 1056);
  Multiname byName(core->publicNamespace(), core->internStringLatin1("x"));
  EXPECT_EQ(thrown([&] { sealed->getMultinameProperty(&byName); }).first, 1069);
  EXPECT_EQ(thrown([&] { sealed->setMultinameProperty(&byName, intToAtom(1)); }).first, 1056);
  Atom args[1] = {kUndefinedAtom};
  EXPECT_EQ(thrown([&] { sealed->call(0, args); }).first, 1006);
  EXPECT_EQ(thrown([&] { sealed->construct(0, args); }).first, 1007);
}

TEST_F(ScriptObjectTest, AHiddenKeyIsStillReadAndOnlyEnumerationSkipsIt) {
  ScriptObject* proto = dynamicObject();
  proto->setAtomProperty(str("inherited"), intToAtom(3));
  proto->setAtomPropertyIsEnumerable(str("inherited"), false);
  ScriptObject* o = dynamicObject(proto);
  o->setAtomProperty(str("hidden"), intToAtom(1));
  o->setAtomProperty(str("shown"), intToAtom(2));
  o->setAtomPropertyIsEnumerable(str("hidden"), false);
  EXPECT_EQ(o->getAtomProperty(str("hidden")), intToAtom(1));
  EXPECT_EQ(o->getAtomProperty(str("inherited")), intToAtom(3));
  EXPECT_TRUE(o->hasAtomProperty(str("hidden")));
  EXPECT_FALSE(o->getAtomPropertyIsEnumerable(str("hidden")));
  std::vector<Atom> names;
  for (int32_t i = o->nextNameIndex(0); i; i = o->nextNameIndex(i)) names.push_back(o->nextName(i));
  EXPECT_EQ(names, std::vector<Atom>{str("shown")});
}

TEST_F(ScriptObjectTest, TypedSlotsConvertOnStoreAndCheckObjectTypes) {
  ScriptObject* o = ScriptObject::create(typedVT, nullptr);
  ScriptObject* conv = ScriptObject::create(convVT, nullptr);
  o->coerceAndSetSlot(0, str("42"));
  EXPECT_EQ(o->getSlotAtom(0), intToAtom(42));
  o->coerceAndSetSlot(1, conv->toAtom());
  EXPECT_EQ(o->getSlotObject(1), conv);
  o->coerceAndSetSlot(2, intToAtom(5));
  EXPECT_EQ(text(core->atomToString(o->getSlotAtom(2))), "5");
  EXPECT_EQ(thrown([&] { o->coerceAndSetSlot(1, ScriptObject::create(sealedVT, nullptr)->toAtom()); }).first,
            1034);
  EXPECT_EQ(thrown([&] { o->coerceAndSetSlot(1, str("text")); }).first, 1034);
  o->coerceAndSetSlot(1, kUndefinedAtom);
  EXPECT_EQ(o->getSlotObject(1), nullptr);
}

TEST_F(ScriptObjectTest, ObjectAtomsConvertThroughValueOfThenToString) {
  ScriptObject* o = ScriptObject::create(convVT, nullptr);
  Atom a = o->toAtom();
  gValueOf = intToAtom(5);
  gToString = str("7");
  EXPECT_EQ(AvmCore::toNumber(a), 5);
  EXPECT_EQ(text(core->atomToString(a)), "7");  // the string conversion asks toString first
  EXPECT_EQ(core->equals(a, intToAtom(5)), kTrueAtom);
  EXPECT_EQ(AvmCore::compare(a, intToAtom(6)), kTrueAtom);
  gValueOf = kNullObjectAtom;  // null is an object: toString is asked
  EXPECT_EQ(AvmCore::toNumber(a), 7);
  EXPECT_EQ(core->equals(a, str("7")), kTrueAtom);
  EXPECT_EQ(core->equals(a, o->toAtom()), kTrueAtom);
  EXPECT_EQ(core->equals(a, ScriptObject::create(convVT, nullptr)->toAtom()), kFalseAtom);
  gToString = ScriptObject::create(sealedVT, nullptr)->toAtom();
  auto debugger = std::make_unique<AttachedDebugger>(core.get());
  auto r = thrown([&] { AvmCore::toPrimitive(a); });
  debugger.reset();
  EXPECT_EQ(r.second, "Error #1050: Cannot convert Conv to primitive.");
  EXPECT_EQ(text(core->typeOf(a)), "object");
}

TEST_F(ScriptObjectTest, IdentityAndDefaultTextNameTheType) {
  ScriptObject* o = ScriptObject::create(sealedVT, nullptr);
  EXPECT_EQ(text(o->formatDefaultString()), "[object Sealed]");
  StringBuffer out(core.get());
  o->printIdentity(out);
  char expected[64];
  std::snprintf(expected, sizeof expected, "Sealed@%llx", static_cast<unsigned long long>(o->toAtom()));
  EXPECT_EQ(std::string(out.c_str()), expected);
}

}  // namespace
}  // namespace korvex::testing
