// The Object natives behind hasOwnProperty, propertyIsEnumerable, setPropertyIsEnumerable, isPrototypeOf
// and the default toString.
#include <gtest/gtest.h>

#include "class_world_fixture.h"
#include "vm/core/namespace.h"
#include "vm/lib/object_natives.h"

namespace korvex {
namespace {

class ObjectNativesTest : public testing::ClassWorldTest {
 protected:
  void SetUp() override {
    ClassWorldTest::SetUp();
    attachErrorClasses();
    ClassClosure* number =
        makeClassObject(makeInstanceVTable(builtinPool, Traits::kNoPosition, "N"), "Number");
    number->createVanillaPrototype();
    table->classes[kNumberClassIndex] = number;
    objectPrototype = objectClass->prototypePtr();
    parent = hold(ScriptObject::create(objectVTable, objectPrototype));
    child = hold(ScriptObject::create(objectVTable, parent));
    parent->setAtomProperty(core->internStringLatin1("inherited")->toAtom(), intToAtom(1));
    child->setAtomProperty(core->internStringLatin1("own")->toAtom(), intToAtom(2));
  }
  std::string errorOf(const std::function<void()>& f) {
    auto [cls, message] = thrownError(f);
    return cls + " " + message;
  }

  ScriptObject* objectPrototype = nullptr;
  ScriptObject* parent = nullptr;
  ScriptObject* child = nullptr;
};

TEST_F(ObjectNativesTest, HasOwnPropertyAsksTheObjectItselfOnly) {
  EXPECT_TRUE(objectHasOwnProperty(toplevel, child->toAtom(), latin1("own")));
  EXPECT_FALSE(objectHasOwnProperty(toplevel, child->toAtom(), latin1("inherited")));
  EXPECT_TRUE(objectHasOwnProperty(toplevel, parent->toAtom(), latin1("inherited")));
  EXPECT_FALSE(objectHasOwnProperty(toplevel, intToAtom(5), latin1("own")));
  EXPECT_FALSE(objectHasOwnProperty(toplevel, kUndefinedAtom, latin1("own")));
  EXPECT_NE(errorOf([&] { objectHasOwnProperty(toplevel, kNullStringAtom, latin1("x")); }).find("1009"),
            std::string::npos);
}

TEST_F(ObjectNativesTest, Enumerability) {
  Atom ns = core->publicNamespace()->toAtom();
  EXPECT_TRUE(objectPropertyIsEnumerable(toplevel, ns, latin1("uri")));
  EXPECT_TRUE(objectPropertyIsEnumerable(toplevel, ns, latin1("prefix")));
  EXPECT_FALSE(objectPropertyIsEnumerable(toplevel, ns, latin1("other")));
  EXPECT_FALSE(objectPropertyIsEnumerable(toplevel, intToAtom(5), latin1("uri")));
  EXPECT_TRUE(objectPropertyIsEnumerable(toplevel, child->toAtom(), latin1("own")));
  objectSetPropertyIsEnumerable(toplevel, child->toAtom(), latin1("own"), false);
  EXPECT_FALSE(objectPropertyIsEnumerable(toplevel, child->toAtom(), latin1("own")));
  std::string e = errorOf([&] { objectSetPropertyIsEnumerable(toplevel, intToAtom(5), latin1("x"), true); });
  EXPECT_EQ(e.rfind("ReferenceError", 0), 0u) << e;
  EXPECT_NE(e.find("1056"), std::string::npos) << e;
}

TEST_F(ObjectNativesTest, PrototypeChains) {
  EXPECT_TRUE(objectIsPrototypeOf(toplevel, parent->toAtom(), child->toAtom()));
  EXPECT_TRUE(objectIsPrototypeOf(toplevel, objectPrototype->toAtom(), child->toAtom()));
  EXPECT_FALSE(objectIsPrototypeOf(toplevel, child->toAtom(), child->toAtom()));  // not its own prototype
  EXPECT_FALSE(objectIsPrototypeOf(toplevel, child->toAtom(), parent->toAtom()));
  // A number's chain starts at the Number prototype, which delegates to Object's.
  EXPECT_TRUE(objectIsPrototypeOf(toplevel, objectPrototype->toAtom(), intToAtom(5)));
  EXPECT_FALSE(objectIsPrototypeOf(toplevel, objectPrototype->toAtom(), kUndefinedAtom));
  EXPECT_FALSE(objectIsPrototypeOf(toplevel, objectPrototype->toAtom(), kNullObjectAtom));
}

TEST_F(ObjectNativesTest, DefaultStrings) {
  EXPECT_EQ(text(objectToString(toplevel, child->toAtom())), "[object Object]");
  EXPECT_EQ(text(objectToString(toplevel, intToAtom(5))), "[object Number]");
  EXPECT_EQ(text(objectToString(toplevel, latin1("s")->toAtom())), "[object String]");
  EXPECT_NE(errorOf([&] { objectToString(toplevel, kUndefinedAtom); }).find("1010"), std::string::npos);
  EXPECT_NE(errorOf([&] { objectToString(toplevel, kNullObjectAtom); }).find("1009"), std::string::npos);
}

}  // namespace
}  // namespace korvex
