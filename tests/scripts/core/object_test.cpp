// The script class Object through the real builtin library: its class object's call and construct, the
// AS3 methods, the prototype functions the library installs (and hides from enumeration) and their
// default string forms, each rule a table of cases.
#include <string>
#include <vector>

#include "tests/scripts/core/builtin_world.h"
#include "vm/core/method_env_ops.h"

namespace scripts_core::testing {
namespace {

class ObjectTest : public BuiltinWorld {
 protected:
  void SetUp() override {
    BuiltinWorld::SetUp();
    keep[2] = cls(ids::kClass_Object);
    keep[3] = object(get(objectClass()->toAtom(), "prototype"));
  }
  korvex::ClassClosure* objectClass() { return static_cast<korvex::ClassClosure*>(keep[2]); }
  Atom protoAtom() { return static_cast<korvex::ScriptObject*>(keep[3])->toAtom(); }
  korvex::Namespace* as3() { return packageNs("http://tarro.org/AS3/2006/builtin"); }
  // A new plain object with the dynamic property a = 1, kept in keep[4].
  Atom plain() {
    Atom o = construct(objectClass());
    keep[4] = object(o);
    set(o, "a", integer(1));
    return o;
  }
  // Object.prototype[name] called on receiver.
  Atom protoCall(const char* name, Atom receiver, std::initializer_list<Atom> args = {}) {
    return apply(get(protoAtom(), name), receiver, args);
  }
  // The names a for-in loop over o would visit (o's own and its prototypes' enumerable names).
  std::vector<std::string> enumerated(Atom o) {
    std::vector<std::string> names;
    for (korvex::ScriptObject* p = object(o); p; p = p->getDelegate())
      for (int32_t i = p->nextNameIndex(0); i > 0; i = p->nextNameIndex(i))
        names.push_back(text(p->nextName(i)));
    return names;
  }
};

TEST_F(ObjectTest, CallAndConstructReturnPrimitivesUnchangedAndMakePlainObjectsOtherwise) {
  for (bool asConstruct : {false, true}) {
    auto run = [&](std::initializer_list<Atom> args) {
      return asConstruct ? construct(objectClass(), args)
                         : apply(objectClass()->toAtom(), korvex::kNullObjectAtom, args);
    };
    EXPECT_EQ(run({integer(5)}), integer(5));
    Atom s = str("text");
    keep[5] = object(s);
    EXPECT_EQ(run({s}), s);
    EXPECT_EQ(run({korvex::kTrueAtom}), korvex::kTrueAtom);
    for (Atom none : {korvex::kNullObjectAtom, korvex::kUndefinedAtom}) {
      Atom made = run({none});
      ASSERT_TRUE(korvex::isObject(made));
      EXPECT_EQ(object(made)->getDelegate(), object(protoAtom()));
    }
    Atom empty = run({});
    ASSERT_TRUE(korvex::isObject(empty));
    EXPECT_EQ(text(empty), "[object Object]");
  }
}

TEST_F(ObjectTest, ThePrototypeHasTheFunctionsHiddenFromEnumeration) {
  EXPECT_EQ(object(protoAtom())->getDelegate(), nullptr);
  for (const char* name : {"hasOwnProperty", "propertyIsEnumerable", "setPropertyIsEnumerable",
                           "isPrototypeOf", "toString", "toLocaleString", "valueOf"}) {
    EXPECT_TRUE(korvex::isObject(get(protoAtom(), name))) << name;
    EXPECT_EQ(protoCall("hasOwnProperty", protoAtom(), {str(name)}), korvex::kTrueAtom) << name;
    EXPECT_EQ(protoCall("propertyIsEnumerable", protoAtom(), {str(name)}), korvex::kFalseAtom) << name;
  }
  // toString and toLocaleString are one closure.
  EXPECT_EQ(get(protoAtom(), "toString"), get(protoAtom(), "toLocaleString"));
  // A fresh object enumerates nothing, an object with one property just that one.
  EXPECT_TRUE(enumerated(construct(objectClass())).empty());
  EXPECT_EQ(enumerated(plain()), std::vector<std::string>{"a"});
}

TEST_F(ObjectTest, HasOwnPropertyTable) {
  Atom o = plain();
  Atom error = construct(cls(ids::kClass_Error), {str("m")});
  keep[5] = object(error);
  struct Case {
    const char* what;
    Atom receiver;
    Atom name;
    bool expected;
  };
  std::vector<Case> cases{
      {"own dynamic property", o, str("a"), true},
      {"missing", o, str("b"), false},
      {"inherited from the prototype", o, str("toString"), false},
      {"a declared variable of the type", error, str("message"), true},
      {"a number's type has no such binding", integer(5), str("a"), false},
      {"undefined has nothing", korvex::kUndefinedAtom, str("a"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(protoCall("hasOwnProperty", c.receiver, {c.name}),
              c.expected ? korvex::kTrueAtom : korvex::kFalseAtom)
        << c.what;
    if (korvex::isObject(c.receiver)) {
      EXPECT_EQ(call(c.receiver, "hasOwnProperty", {c.name}, as3()),
                c.expected ? korvex::kTrueAtom : korvex::kFalseAtom)
          << c.what << " (AS3)";
    }
  }
  // No argument asks about the property named "null".
  EXPECT_EQ(protoCall("hasOwnProperty", o), korvex::kFalseAtom);
  set(o, "null", integer(2));
  EXPECT_EQ(protoCall("hasOwnProperty", o), korvex::kTrueAtom);
  EXPECT_EQ(call(o, "hasOwnProperty", {korvex::kNullObjectAtom}, as3()), korvex::kTrueAtom);
}

TEST_F(ObjectTest, EnumerabilityCanBeReadAndCleared) {
  Atom o = plain();
  EXPECT_EQ(protoCall("propertyIsEnumerable", o, {str("a")}), korvex::kTrueAtom);
  EXPECT_EQ(call(o, "propertyIsEnumerable", {str("a")}, as3()), korvex::kTrueAtom);
  EXPECT_EQ(protoCall("setPropertyIsEnumerable", o, {str("a"), korvex::kFalseAtom}), korvex::kUndefinedAtom);
  EXPECT_EQ(protoCall("propertyIsEnumerable", o, {str("a")}), korvex::kFalseAtom);
  EXPECT_TRUE(enumerated(o).empty());
  EXPECT_EQ(protoCall("hasOwnProperty", o, {str("a")}), korvex::kTrueAtom);
  protoCall("setPropertyIsEnumerable", o, {str("a"), korvex::kTrueAtom});
  EXPECT_EQ(enumerated(o), std::vector<std::string>{"a"});
  // Primitives: nothing is enumerable, and nothing can be made so (ReferenceError 1056).
  EXPECT_EQ(protoCall("propertyIsEnumerable", integer(5), {str("a")}), korvex::kFalseAtom);
  EXPECT_EQ(errorOf([&] {
              protoCall("setPropertyIsEnumerable", integer(5), {str("a"), korvex::kFalseAtom});
            }),
            1056);
  EXPECT_EQ(errorOf([&] {
              protoCall("setPropertyIsEnumerable", str("s"), {str("a"), korvex::kFalseAtom});
            }),
            1056);
}

TEST_F(ObjectTest, IsPrototypeOfWalksTheValuesChain) {
  Atom o = plain();
  Atom error = construct(cls(ids::kClass_Error));
  keep[5] = object(error);
  Atom errorProto = get(cls(ids::kClass_Error)->toAtom(), "prototype");
  struct Case {
    const char* what;
    Atom receiver;
    Atom value;
    bool expected;
  };
  std::vector<Case> cases{
      {"Object.prototype of a plain object", protoAtom(), o, true},
      {"Object.prototype of a number (through Number's prototype)", protoAtom(), integer(5), true},
      {"Object.prototype of a string", protoAtom(), str("s"), true},
      {"Error.prototype of an error", errorProto, error, true},
      {"Error.prototype of a plain object", errorProto, o, false},
      {"an object of itself", o, o, false},
      {"of null", protoAtom(), korvex::kNullObjectAtom, false},
      {"of undefined", protoAtom(), korvex::kUndefinedAtom, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(protoCall("isPrototypeOf", c.receiver, {c.value}),
              c.expected ? korvex::kTrueAtom : korvex::kFalseAtom)
        << c.what;
  EXPECT_EQ(call(protoAtom(), "isPrototypeOf", {o}, as3()), korvex::kTrueAtom);
}

TEST_F(ObjectTest, DefaultStringForms) {
  Atom function = get(protoAtom(), "valueOf");
  struct Case {
    const char* what;
    Atom receiver;
    std::string expected;
  };
  std::vector<Case> cases{
      {"plain object", plain(), "[object Object]"},
      {"int (a Number)", integer(5), "[object Number]"},
      {"number", num(1.5), "[object Number]"},
      {"string", str("s"), "[object String]"},
      {"boolean", korvex::kTrueAtom, "[object Boolean]"},
      {"error", construct(cls(ids::kClass_Error)), "[object Error]"},
      {"function", function, "[object Function-" + std::to_string(ids::kMethod_Object_closure_valueOf) + "]"},
      {"class", objectClass()->toAtom(), "[class Object]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(protoCall("toString", c.receiver)), c.expected) << c.what;
    EXPECT_EQ(text(protoCall("toLocaleString", c.receiver)), c.expected) << c.what;
  }
}

TEST_F(ObjectTest, ValueOfAnswersTheReceiverAndNullReceiversGetTheGlobalObject) {
  Atom o = plain();
  EXPECT_EQ(protoCall("valueOf", o), o);
  EXPECT_EQ(protoCall("valueOf", integer(7)), integer(7));
  // A function called with null or undefined runs on the global object of its own scope.
  korvex::ScriptObject* global = korvex::findDefinition(entryEnv(), qname("Object"));
  EXPECT_EQ(protoCall("valueOf", korvex::kNullObjectAtom), global->toAtom());
  EXPECT_EQ(protoCall("valueOf", korvex::kUndefinedAtom), global->toAtom());
}

}  // namespace
}  // namespace scripts_core::testing
