// The builtin class objects of the VM core (Class, Math, Boolean, Number, String and the error classes) as
// the real builtin library makes them: what they refuse, the values they construct, and error classes
// constructing when called, with the trace of construction; what the class initialisers of JSON,
// ByteArray and Dictionary leave behind.
#include <string>

#include "tests/scripts/core/builtin_world.h"
#include "vm/core/builtin_classes.h"
#include "vm/core/call_stack.h"

namespace scripts_core::testing {
namespace {

class BuiltinClassesTest : public BuiltinWorld {};

TEST_F(BuiltinClassesTest, ClassAndMathRefuseWhatTheyCannotDo) {
  auto* math = static_cast<korvex::MathClass*>(cls(ids::kClass_Math));
  EXPECT_EQ(errorOf([&] { apply(math->toAtom(), korvex::kNullObjectAtom, {integer(1)}); }), 1075);
  EXPECT_EQ(errorOf([&] { construct(math); }), 1076);
  // Math.random's state is seeded when the class object is made.
  EXPECT_EQ(math->randomState().tapMask, 0x48000000u);
  EXPECT_EQ(math->randomState().max, 0x7FFFFFFFu);

  korvex::ClassClosure* classClass = cls(ids::kClass_Class);
  EXPECT_EQ(toplevel->classClass(), classClass);
  EXPECT_EQ(errorOf([&] { construct(classClass); }), 1115);
  EXPECT_EQ(apply(classClass->toAtom(), korvex::kNullObjectAtom, {korvex::kNullObjectAtom}),
            korvex::kNullObjectAtom);
}

TEST_F(BuiltinClassesTest, ValueClassesConstructTheirValues) {
  korvex::ClassClosure* b = cls(ids::kClass_Boolean);
  korvex::ClassClosure* n = cls(ids::kClass_Number);
  korvex::ClassClosure* s = cls(ids::kClass_String);
  EXPECT_EQ(toplevel->booleanClass(), b);
  EXPECT_EQ(toplevel->numberClass(), n);
  EXPECT_EQ(toplevel->stringClass(), s);
  EXPECT_NE(b->prototypePtr(), nullptr);
  Atom twelve = str("12");
  keep[2] = object(twelve);
  EXPECT_EQ(construct(b), korvex::kFalseAtom);
  EXPECT_EQ(construct(b, {twelve}), korvex::kTrueAtom);
  EXPECT_EQ(number(construct(n)), 0);
  EXPECT_EQ(number(construct(n, {twelve})), 12);
  EXPECT_EQ(text(construct(s)), "");
  EXPECT_EQ(text(apply(s->toAtom(), korvex::kNullObjectAtom, {integer(7)})), "7");
  EXPECT_EQ(text(construct(s, {integer(7)})), "7");
}

TEST_F(BuiltinClassesTest, CallingAnErrorClassConstructsAnInstanceWithItsTrace) {
  korvex::ClassClosure* typeError = cls(ids::kClass_TypeError);
  Atom called, constructed;
  {
    korvex::CallStackNode frame(core.get(), core->internStringLatin1("[construct]"));
    called = apply(typeError->toAtom(), korvex::kNullObjectAtom, {str("boom")});
    keep[2] = object(called);
    constructed = construct(typeError, {str("boom")});
    keep[3] = object(constructed);
  }
  for (Atom a : {called, constructed}) {
    ASSERT_TRUE(korvex::isObject(a));
    EXPECT_EQ(object(a)->vtable(), typeError->ivtable());
    EXPECT_EQ(text(get(a, "message")), "boom");
    auto* e = static_cast<korvex::ErrorObject*>(object(a));
    ASSERT_NE(e->stackTrace(), nullptr);
    // The trace is the one at construction, not where the error is thrown.
    EXPECT_EQ(errorOf([&] { core->throwAtom(a); }), 0);
    EXPECT_EQ(thrown, a);
  }
}

// Byte arrays and dictionaries write their class name as their JSON text: a toJSON on the prototype that
// enumeration does not see.
TEST_F(BuiltinClassesTest, ByteArrayAndDictionaryPrototypesNameTheirClassInJSON) {
  korvex::Namespace* utils = packageNs("vexil.utils");
  for (const char* name : {"ByteArray", "Dictionary"}) {
    SCOPED_TRACE(name);
    Atom c = global(name, utils);
    Atom instance = construct(c);
    keep[2] = object(instance);
    EXPECT_EQ(text(call(global("JSON"), "stringify", {instance})), std::string("\"") + name + "\"");
    Atom proto = get(c, "prototype");
    EXPECT_EQ(text(apply(get(proto, "toJSON"), instance, {str("k")})), name);
    EXPECT_EQ(call(proto, "propertyIsEnumerable", {str("toJSON")}), korvex::kFalseAtom);
    EXPECT_EQ(call(proto, "hasOwnProperty", {str("toJSON")}), korvex::kTrueAtom);
  }
}

// JSON's initialiser keeps the namespace AS3 before anything is parsed or written.
TEST_F(BuiltinClassesTest, JSONKeepsTheBuiltinNamespace) {
  korvex::ClassClosure* json = cls(ids::kClass_JSON);
  EXPECT_EQ(json->getSlotAtom(ids::kSlot_JSON_static_private_as3ns), global("AS3"));
}

}  // namespace
}  // namespace scripts_core::testing
