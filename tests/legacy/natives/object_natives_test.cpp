// Object and Function (class 101), Number (106) and Boolean (107) on the real player: the texts of objects
// and functions, the own-property questions, call, apply and broadcastMessage through the bridge's call,
// the constructors called with and without "new", toString in a radix, registerClass and the bounded walk
// of isPrototypeOf.
#include <cmath>

#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

using ObjectNatives = NativesWorld;

TEST_F(ObjectNatives, ToStringNamesPlainObjectsAndFunctions) {
  LegacyPlayer& w = w8();
  const ScriptAtom f = w.recorder("f");
  w.run([&] {
    EXPECT_EQ(text(native(101, 4, objectAtom(object()), {})), "[object Object]");
    EXPECT_EQ(text(native(101, 4, f, {})), "[type Function]");
    EXPECT_EQ(text(native(101, 4, kUndefinedValue, {})), "undefined") << "no object, no result";
  });
}

TEST_F(ObjectNatives, OwnPropertyQuestionsHonourTheAttributes) {
  LegacyPlayer& w = w8();
  w.run([&] {
    ScriptObject* o = object();
    o->setSlot(w.name16("shown"), intAtom(1), 0);
    o->setSlot(w.name16("hidden"), intAtom(1), kPropDontEnum);
    PropertyEntry* old = o->setSlot(w.name16("old"), intAtom(1), 0);
    o->setSlotAttributes(*old, kPropHiddenFrom6);
    ScriptObject* child = object();
    child->setPrototype(objectAtom(o), 0);
    struct Case {
      const char* name;
      bool own;
      bool enumerable;
    } cases[] = {
        {"shown", true, true}, {"hidden", true, false}, {"old", false, true}, {"absent", false, false}};
    for (const Case& c : cases) {
      EXPECT_EQ(native(101, 5, objectAtom(o), {str(c.name)}), boolAtom(c.own)) << "hasOwnProperty " << c.name;
      EXPECT_EQ(native(101, 7, objectAtom(o), {str(c.name)}), boolAtom(c.enumerable))
          << "isPropertyEnumerable " << c.name;
      EXPECT_EQ(native(101, 5, objectAtom(child), {str(c.name)}), kFalseValue) << "inherited " << c.name;
    }
  });
}

TEST_F(ObjectNatives, CallAndApplyPassTheReceiverAndTheArguments) {
  LegacyPlayer& w = w8();
  const ScriptAtom r = w.recorder("r", intAtom(7));
  w.run([&] {
    ScriptObject* o = object();
    o->setSlot(w.name16("toString"), w.native(101, 4), kPropDontEnum);
    struct Case {
      const char* label;
      uint64_t method;
      std::vector<ScriptAtom> args;
      std::string heard;
    } cases[] = {
        {"call(o, 1, 2)", 10, {objectAtom(o), intAtom(1), intAtom(2)}, "r [object Object] 1 2"},
        {"call(o)", 10, {objectAtom(o)}, "r [object Object]"},
        {"apply(o, [1, 2, 3])",
         11,
         {objectAtom(o), objectAtom(array({intAtom(1), intAtom(2), intAtom(3)}))},
         "r [object Object] 1 2 3"},
        {"apply(o, 5)", 11, {objectAtom(o), intAtom(5)}, "r [object Object]"},
    };
    for (const Case& c : cases) {
      w.log.clear();
      EXPECT_EQ(native(101, c.method, r, c.args), intAtom(7)) << c.label << ": the callee's answer";
      EXPECT_EQ(w.log, std::vector<std::string>{c.heard}) << c.label;
    }
    w.log.clear();
    native(101, 10, r, {kUndefinedValue, intAtom(3)});
    ASSERT_EQ(w.log.size(), 1u);
    EXPECT_EQ(w.log[0].substr(0, 2), "r ") << "without a receiver the global object is `this`";
    w.log.clear();
    EXPECT_EQ(native(101, 10, r, {objectAtom(foreignObject()), intAtom(1)}), kUndefinedValue);
    EXPECT_EQ(native(101, 11, r, {objectAtom(foreignObject())}), kUndefinedValue);
    EXPECT_TRUE(w.log.empty()) << "a receiver the movie may not access gets no call";
    EXPECT_EQ(native(101, 10, objectAtom(o), {objectAtom(o)}), kUndefinedValue) << "`this` is no function";
    EXPECT_EQ(w.bridge().actionStack().depth(), 0u);
  });
}

// Three listeners; the first removes itself from "_listeners" when it hears the message.
TEST_F(ObjectNatives, BroadcastMessageWalksACopyFromVersion7) {
  for (int32_t version : {6, 7}) {
    LegacyPlayer& w = at(version);
    ScriptObject* listeners = nullptr;
    const ScriptAtom a =
        w.recorder("a", kUndefinedValue, [&](NativeCallInfo&) { listeners->shiftElements(-1); });
    const ScriptAtom b = w.recorder("b");
    const ScriptAtom c = w.recorder("c");
    w.run([&] {
      std::vector<ScriptAtom> members;
      for (ScriptAtom handler : {a, b, c}) {
        ScriptObject* l = object();
        l->setSlot(w.name16("onPing"), handler, 0);
        members.push_back(objectAtom(l));
      }
      members.push_back(intAtom(4));  // not an object: skipped
      listeners = array(members);
      ScriptObject* source = object();
      source->setSlot(w.name16("_listeners"), objectAtom(listeners), 0);
      EXPECT_EQ(native(101, 12, objectAtom(source), {str("onPing"), intAtom(5)}), kTrueValue) << version;
      EXPECT_EQ(native(101, 12, objectAtom(object()), {str("onPing")}), kUndefinedValue) << "no listeners";
    });
    std::vector<std::string> heard;
    for (const std::string& line : w.log) heard.push_back(line.substr(0, 1) + line.substr(line.rfind(' ')));
    if (version >= 7)
      EXPECT_EQ(heard, (std::vector<std::string>{"a 5", "b 5", "c 5"})) << "the copy keeps every listener";
    else
      EXPECT_EQ(heard, (std::vector<std::string>{"a 5", "c 5"})) << "the live array moved b under the walk";
  }
}

TEST_F(ObjectNatives, NumberToStringInARadix) {
  LegacyPlayer& w = w8();
  w.run([&] {
    struct Case {
      double value;
      std::vector<ScriptAtom> radix;
      const char* text;
    } cases[] = {
        {255, {intAtom(16)}, "ff"},   {2.5, {intAtom(2)}, "10"},   {255, {intAtom(1)}, "255"},
        {2.5, {intAtom(37)}, "2.5"},  {2.5, {intAtom(10)}, "2.5"}, {2.5, {}, "2.5"},
        {-255, {intAtom(16)}, "-ff"}, {35, {intAtom(36)}, "z"},
    };
    for (const Case& c : cases) {
      const ScriptAtom n = construct("Number", {num(c.value)});
      EXPECT_EQ(text(native(106, 1, n, c.radix)), c.text) << c.value;
      EXPECT_EQ(text(method(n, "toString", c.radix)), c.text) << c.value << " through Number.prototype";
    }
    EXPECT_EQ(native(106, 1, objectAtom(object()), {intAtom(16)}), kUndefinedValue) << "no Number object";
  });
}

TEST_F(ObjectNatives, WrapperConstructorsWithAndWithoutNew) {
  LegacyPlayer& w = w8();
  w.run([&] {
    EXPECT_EQ(native(107, 2, kUndefinedValue, {}), kUndefinedValue) << "Boolean()";
    EXPECT_EQ(native(106, 2, kUndefinedValue, {}), intAtom(0)) << "Number()";
    EXPECT_EQ(native(106, 2, kUndefinedValue, {str("12")}), intAtom(12)) << "Number(\"12\")";
    EXPECT_EQ(native(107, 2, kUndefinedValue, {intAtom(0)}), kFalseValue) << "Boolean(0)";

    const ScriptAtom n = construct("Number", {intAtom(5)});
    ASSERT_NE(atomObject(n), nullptr);
    EXPECT_EQ(atomObject(n)->kind, kObjectNumber);
    EXPECT_EQ(method(n, "valueOf", {}), intAtom(5));
    EXPECT_EQ(atomObject(construct("Number", {}))->primitive(), intAtom(0));

    const ScriptAtom t = construct("Boolean", {intAtom(1)});
    EXPECT_EQ(atomObject(t)->kind, kObjectBoolean);
    EXPECT_EQ(method(t, "valueOf", {}), kTrueValue);
    EXPECT_EQ(text(method(t, "toString", {})), "true");
    EXPECT_EQ(text(method(construct("Boolean", {}), "toString", {})), "false");

    // A constructor call on an object that is not plain leaves it as it is.
    ScriptObject* f = atomObject(w.native(106, 0));
    w.callValue(w.native(106, 2), objectAtom(f), {intAtom(3)}, false);
    EXPECT_EQ(f->kind, kObjectPlain);

    // Object: a value becomes its wrapper, undefined and null a new plain object.
    ScriptObject* wrapped = atomObject(native(101, 9, kUndefinedValue, {intAtom(5)}));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->kind, kObjectNumber) << "Object(5)";
    ScriptObject* plain = atomObject(native(101, 9, kUndefinedValue, {kNullValue}));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->kind, kObjectPlain) << "Object(null)";
    ScriptObject* s = atomObject(construct("Object", {str("abc")}));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, kObjectString) << "new Object(\"abc\")";
  });
}

TEST_F(ObjectNatives, RegisterClassTakesAFunctionOrNothing) {
  LegacyPlayer& w = w8();
  const ScriptAtom c = w.recorder("C");
  w.run([&] {
    const ScriptAtom objectClass = objectAtom(w.globalObjectNamed("Object"));
    EXPECT_EQ(native(101, 8, objectClass, {str("Pt"), intAtom(3)}), kFalseValue)
        << "a number is no constructor";
    EXPECT_EQ(native(101, 8, objectClass, {str("Pt"), objectAtom(object())}), kFalseValue) << "no function";
    EXPECT_EQ(native(101, 8, objectClass, {str("Pt")}), kFalseValue) << "one argument";
    EXPECT_EQ(w.bridge().registeredClass(str("Pt")), nullptr);
    EXPECT_EQ(method(objectClass, "registerClass", {str("Pt"), c}), kTrueValue);
    EXPECT_EQ(w.bridge().registeredClass(str("Pt")), atomObject(c));
    EXPECT_STREQ(atomObject(c)->text(), "Pt") << "the constructor carries its name";
    EXPECT_EQ(native(101, 8, objectClass, {str("Pt"), kNullValue}), kTrueValue);
    EXPECT_EQ(w.bridge().registeredClass(str("Pt")), nullptr);
    EXPECT_STREQ(atomObject(c)->text(), "");
  });
}

TEST_F(ObjectNatives, IsPrototypeOfEndsOnALoopingChain) {
  LegacyPlayer& w = w8();
  w.run([&] {
    ScriptObject* p = object();
    ScriptObject* child = object();
    child->setPrototype(objectAtom(p), 0);
    EXPECT_EQ(native(101, 6, objectAtom(p), {objectAtom(child)}), kTrueValue);
    EXPECT_EQ(native(101, 6, objectAtom(child), {objectAtom(p)}), kFalseValue);
    ScriptObject* a = object();
    ScriptObject* b = object();
    a->setPrototype(objectAtom(b), 0);
    b->setPrototype(objectAtom(a), 0);
    EXPECT_EQ(native(101, 6, objectAtom(p), {objectAtom(a)}), kFalseValue) << "a loop without p";
  });
}

}  // namespace
}  // namespace tarro::testing
