// Builtin class objects on fakes (Class, Math, Boolean, Number, String), the error classes and error
// objects with their construction traces, and the builtin type set-up.
#include "vm/core/builtin_classes.h"

#include <gtest/gtest.h>

#include <string>

#include "class_world_fixture.h"
#include "vm/core/call_stack.h"
#include "vm/core/error_object.h"

namespace korvex::testing {
namespace {

class BuiltinClassesTest : public ClassWorldTest {
 protected:
  template <class T>
  T* make(const char* name) {
    VTable* ivt =
        hold(makeVTable(makeClass(builtinPool, Traits::kNoPosition, name, objectTraits), objectVTable));
    return hold(ScriptObject::createOf<T>(makeClassVTable(ivt, name)));
  }
  std::pair<int32_t, std::string> withDebugger(const std::function<void()>& f) {
    core->setDebugger(reinterpret_cast<Debugger*>(1));
    auto r = thrown(f);
    core->setDebugger(nullptr);
    return r;
  }
};

TEST_F(BuiltinClassesTest, ClassAndMathRefuseWhatTheyCannotDo) {
  Atom argv[2] = {kUndefinedAtom, intToAtom(1)};
  MathClass* math = make<MathClass>("Math");
  EXPECT_EQ(withDebugger([&] { math->call(1, argv); }).second, "Error #1075: Math is not a function.");
  EXPECT_EQ(withDebugger([&] { math->construct(0, argv); }).second,
            "Error #1076: Math is not a constructor.");
  // Math.random's state is seeded when the class object is made.
  EXPECT_EQ(math->randomState().tapMask, 0x48000000u);
  EXPECT_EQ(math->randomState().max, 0x7FFFFFFFu);

  ClassClass* cls = make<ClassClass>("Class");
  EXPECT_EQ(toplevel->classClass(), cls);
  EXPECT_EQ(withDebugger([&] { cls->construct(0, argv); }).second,
            "Error #1115: Class$ is not a constructor.");
  argv[1] = kNullObjectAtom;
  EXPECT_EQ(cls->call(1, argv), kNullObjectAtom);
}

TEST_F(BuiltinClassesTest, ValueClassesConstructTheirValues) {
  BooleanClass* b = make<BooleanClass>("Boolean");
  NumberClass* n = make<NumberClass>("Number");
  StringClass* s = make<StringClass>("String");
  EXPECT_EQ(toplevel->booleanClass(), b);
  EXPECT_EQ(toplevel->numberClass(), n);
  EXPECT_EQ(toplevel->stringClass(), s);
  EXPECT_NE(b->prototypePtr(), nullptr);
  Atom argv[2] = {kUndefinedAtom, str("12")};
  EXPECT_EQ(b->construct(0, argv), kFalseAtom);
  EXPECT_EQ(b->construct(1, argv), kTrueAtom);
  EXPECT_EQ(n->construct(0, argv), intToAtom(0));
  EXPECT_EQ(n->construct(1, argv), intToAtom(12));
  EXPECT_EQ(s->construct(0, argv), core->emptyString()->toAtom());
  argv[1] = intToAtom(7);
  EXPECT_EQ(text(core->atomToString(s->call(1, argv))), "7");
  EXPECT_EQ(text(core->atomToString(s->construct(1, argv))), "7");
}

TEST_F(BuiltinClassesTest, CallingAnErrorClassConstructsAnInstanceWithItsTrace) {
  attachErrorClasses();
  ClassClosure* typeError = table->classes[kTypeErrorClassIndex];
  ClassClosure* error = table->classes[kErrorClassIndex];
  // The prototype of Error is itself an Error; a subclass's is a plain object.
  EXPECT_TRUE(AvmCore::istype(error->getPrototype(), errorVT->traits()));
  EXPECT_FALSE(AvmCore::istype(typeError->getPrototype(), errorVT->traits()));

  Atom called, constructed;
  {
    // The trace is the one at construction, not where the error is thrown.
    CallStackNode frame(core.get(), core->internStringLatin1("[construct]"));
    Atom argv[2] = {kUndefinedAtom, str("boom")};
    called = typeError->call(1, argv);
    argv[0] = kUndefinedAtom;
    constructed = typeError->construct(1, argv);
  }
  for (Atom a : {called, constructed}) {
    ASSERT_TRUE(isObject(a));
    auto* e = reinterpret_cast<ErrorObject*>(atomPointer(a));
    EXPECT_EQ(e->vtable(), typeError->ivtable());
    Binding m = e->traits()->findBinding(core->internStringLatin1("message"), core->publicNamespace());
    EXPECT_EQ(text(core->atomToString(e->getSlotAtom(bindingId(m)))), "boom");
    ASSERT_NE(e->stackTrace(), nullptr);
    try {
      core->throwAtom(a);
    } catch (const ScriptThrow& t) {
      EXPECT_EQ(t.exception->stackTrace(), e->stackTrace());
    }
    EXPECT_EQ(e->stackTrace()->count(), 1);
    // The error's text, a newline and the trace's text (pseudo-frames print nothing).
    EXPECT_EQ(text(e->getStackTrace()), "boom\n");
  }
  EXPECT_EQ(text(ErrorObject::getErrorMessage(core.get(), 1009)), "Error #1009");
}

TEST_F(BuiltinClassesTest, BuiltinTypesGetTheirNumbersAndScriptNames) {
  Traits* voidTraits = createSingletonTraits(core.get(), builtinPool, toplevel);
  EXPECT_EQ(voidTraits->builtinType(), kBuiltinVoid);
  EXPECT_EQ(core->builtinTraits(kBuiltinVoid), voidTraits);
  Traits* null = core->builtinTraits(kBuiltinNull);
  ASSERT_NE(null, nullptr);
  EXPECT_TRUE(null->isFinal());
  EXPECT_EQ(null->posKind(), kSingletonTraits);

  Traits* list[3];
  Namespace* ns = makePool(BlockWriter())->getNamespace(1);
  const char* names[3] = {"Vector$double", "XML", "Date"};
  for (int i = 0; i < 3; i++) {
    list[i] = makeClass(builtinPool, Traits::kNoPosition, names[i], objectTraits);
    list[i]->setNames(ns, list[i]->name());
    list[i]->setFlag(kTraitsDynamic);
  }
  assignBuiltinTypes(core.get(), list, 3);
  EXPECT_EQ(list[0]->builtinType(), kBuiltinVectorDouble);
  EXPECT_EQ(text(list[0]->name()), "Vector.<Number>");
  EXPECT_EQ(list[0]->ns(), ns);
  EXPECT_FALSE(list[1]->isDynamic());
  EXPECT_EQ(core->builtinTraits(kBuiltinDate), list[2]);

  Traits* mathClass = Traits::create(builtinPool, classTraits, 48, 0, Traits::kNoPosition, kClassTraits);
  mathClass->setNames(core->publicNamespace(), core->internStringLatin1("Math$"));
  hold(mathClass);
  builtinPool->addClass(mathClass);
  assignBuiltinClassTraits(core.get(), builtinPool);
  EXPECT_EQ(core->builtinClassTraits(kMathClassTraits), mathClass);
  EXPECT_EQ(core->builtinClassTraits(kObjectClassTraits), nullptr);
}

}  // namespace
}  // namespace korvex::testing
