// The script classes Function and MethodClosure through the real builtin library: the Function prototype's
// functions, the AS3 call and apply natives with their receiver coercion and argument forms, length,
// construction of and with functions, and bound methods' fixed receiver and prototype.
#include <string>
#include <vector>

#include "tests/scripts/core/builtin_world.h"
#include "vm/core/method_closure.h"
#include "vm/core/method_env_ops.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace scripts_core::testing {
namespace {

class FunctionTest : public BuiltinWorld {
 protected:
  void SetUp() override {
    BuiltinWorld::SetUp();
    keep[2] = cls(ids::kClass_Function);
    keep[3] = object(get(cls(ids::kClass_Object)->toAtom(), "prototype"));
    keep[4] = object(get(functionClass()->toAtom(), "prototype"));
  }
  korvex::ClassClosure* functionClass() { return static_cast<korvex::ClassClosure*>(keep[2]); }
  Atom objectProto() { return static_cast<korvex::ScriptObject*>(keep[3])->toAtom(); }
  Atom functionProto() { return static_cast<korvex::ScriptObject*>(keep[4])->toAtom(); }
  korvex::Namespace* as3() { return packageNs("http://tarro.org/AS3/2006/builtin"); }
  // Script functions to call: Object.prototype's valueOf (answers its receiver) and hasOwnProperty.
  Atom valueOf() { return get(objectProto(), "valueOf"); }
  Atom hasOwn() { return get(objectProto(), "hasOwnProperty"); }
  Atom global() { return korvex::findDefinition(entryEnv(), qname("Object"))->toAtom(); }
  // A plain object with a = 1, kept in keep[5].
  Atom plain() {
    Atom o = construct(cls(ids::kClass_Object));
    keep[5] = object(o);
    set(o, "a", integer(1));
    return o;
  }
  Atom array(std::initializer_list<Atom> values) {
    Atom a = construct(cls(ids::kClass_Array));
    keep[6] = object(a);
    uint32_t i = 0;
    for (Atom v : values) object(a)->setUintProperty(i++, v);
    return a;
  }
};

TEST_F(FunctionTest, ThePrototypeIsAnEmptyFunctionWithHiddenFunctions) {
  Atom proto = functionProto();
  ASSERT_TRUE(korvex::isObject(proto));
  EXPECT_EQ(object(proto)->getDelegate(), object(objectProto()));
  EXPECT_EQ(apply(proto, korvex::kNullObjectAtom, {integer(1)}), korvex::kUndefinedAtom);
  for (const char* name : {"toString", "toLocaleString", "call", "apply"}) {
    EXPECT_TRUE(korvex::isObject(get(proto, name))) << name;
    EXPECT_EQ(apply(get(objectProto(), "propertyIsEnumerable"), proto, {str(name)}), korvex::kFalseAtom)
        << name;
  }
  EXPECT_EQ(get(proto, "toString"), get(proto, "toLocaleString"));
  // Every function's toString is the same text; the Object one gives the function's default form.
  for (Atom f : {valueOf(), hasOwn(), proto}) EXPECT_EQ(text(call(f, "toString")), "function Function() {}");
  EXPECT_EQ(text(apply(get(objectProto(), "toString"), hasOwn())),
            "[object Function-" + std::to_string(ids::kMethod_Object_closure_hasOwnProperty) + "]");
}

TEST_F(FunctionTest, CallAndApplyPassReceiverAndArguments) {
  Atom o = plain();
  // The AS3 natives and the prototype functions, with an explicit receiver.
  EXPECT_EQ(call(valueOf(), "call", {o}, as3()), o);
  EXPECT_EQ(call(valueOf(), "call", {o}), o);
  EXPECT_EQ(call(hasOwn(), "call", {o, str("a")}, as3()), korvex::kTrueAtom);
  EXPECT_EQ(call(hasOwn(), "call", {o, str("b")}), korvex::kFalseAtom);
  EXPECT_EQ(call(hasOwn(), "apply", {o, array({str("a")})}, as3()), korvex::kTrueAtom);
  EXPECT_EQ(call(hasOwn(), "apply", {o, array({str("a")})}), korvex::kTrueAtom);
  // A null or missing argument array calls with none (hasOwnProperty() asks about "null").
  for (Atom none : {korvex::kNullObjectAtom, korvex::kUndefinedAtom}) {
    EXPECT_EQ(call(hasOwn(), "apply", {o, none}, as3()), korvex::kFalseAtom);
    EXPECT_EQ(call(hasOwn(), "apply", {o, none}), korvex::kFalseAtom);
  }
  EXPECT_EQ(call(valueOf(), "apply", {o}), o);
  // Null and undefined receivers become the global object of the function's own scope.
  for (Atom none : {korvex::kNullObjectAtom, korvex::kUndefinedAtom}) {
    EXPECT_EQ(call(valueOf(), "call", {none}, as3()), global());
    EXPECT_EQ(call(valueOf(), "apply", {none}), global());
  }
  EXPECT_EQ(call(valueOf(), "call", {}, as3()), global());
}

TEST_F(FunctionTest, CallAndApplyRefuseWhatTheyCannotUse) {
  Atom o = plain();
  // The prototype's call and apply taken off and applied to what is not a function: 1034.
  Atom callFn = get(functionProto(), "call");
  Atom applyFn = get(functionProto(), "apply");
  keep[7] = object(callFn);
  keep[8] = object(applyFn);
  for (Atom receiver : {o, integer(5), str("s"), korvex::kNullObjectAtom}) {
    EXPECT_EQ(errorOf([&] { apply(callFn, receiver, {o}); }), 1034);
    EXPECT_EQ(errorOf([&] { apply(applyFn, receiver, {o}); }), 1034);
  }
  // A second argument of apply that is not an Array: 1116.
  for (Atom bad : {o, integer(3), str("a")}) {
    EXPECT_EQ(errorOf([&] { call(hasOwn(), "apply", {o, bad}, as3()); }), 1116);
    EXPECT_EQ(errorOf([&] { call(hasOwn(), "apply", {o, bad}); }), 1116);
  }
}

TEST_F(FunctionTest, LengthIsTheDeclaredParameterCount) {
  struct Case {
    const char* name;
    Atom function;
    int32_t length;
  };
  std::vector<Case> cases{
      {"valueOf()", valueOf(), 0},
      {"hasOwnProperty(V = undefined)", hasOwn(), 1},
      {"setPropertyIsEnumerable(name, enumerable)", get(objectProto(), "setPropertyIsEnumerable"), 2},
      {"call(thisArg = undefined, ...args)", get(functionProto(), "call"), 1},
      {"apply(thisArg = undefined, argArray = undefined)", get(functionProto(), "apply"), 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(korvex::AvmCore::toInt32(get(c.function, "length")), c.length) << c.name;
  EXPECT_EQ(korvex::AvmCore::toInt32(get(functionClass()->toAtom(), "length")), 1);
  EXPECT_EQ(korvex::AvmCore::toInt32(get(cls(ids::kClass_Object)->toAtom(), "length")), 1);
  EXPECT_EQ(korvex::AvmCore::toInt32(get(cls(ids::kClass_Class)->toAtom(), "length")), 1);
}

TEST_F(FunctionTest, ConstructingFunctionsAndWithFunctions) {
  // new Function() and Function() make empty functions; with a body text: EvalError 1066.
  for (bool asConstruct : {false, true}) {
    Atom f =
        asConstruct ? construct(functionClass()) : apply(functionClass()->toAtom(), korvex::kNullObjectAtom);
    ASSERT_TRUE(korvex::isObject(f));
    keep[7] = object(f);
    EXPECT_EQ(apply(f, korvex::kNullObjectAtom), korvex::kUndefinedAtom);
    EXPECT_EQ(object(f)->getDelegate(), object(functionProto()));
    EXPECT_EQ(errorOf([&] {
                asConstruct ? construct(functionClass(), {str("return 1")})
                            : apply(functionClass()->toAtom(), korvex::kNullObjectAtom, {str("return 1")});
              }),
              1066);
    EXPECT_TRUE(cls(ids::kClass_EvalError)->isType(thrown));
  }
  // new f(): a fresh object delegating to f.prototype; a primitive result gives that object.
  Atom f = valueOf();
  Atom made = construct(f);
  ASSERT_TRUE(korvex::isObject(made));
  EXPECT_EQ(object(made)->getDelegate(), object(get(f, "prototype")));
  Atom fromPrimitive = construct(hasOwn());
  ASSERT_TRUE(korvex::isObject(fromPrimitive));
  EXPECT_EQ(object(fromPrimitive)->getDelegate(), object(get(hasOwn(), "prototype")));
  // A prototype set to null is made afresh for the next instance; a primitive is refused (1049).
  set(f, "prototype", korvex::kNullObjectAtom);
  EXPECT_EQ(get(f, "prototype"), korvex::kUndefinedAtom);
  Atom again = construct(f);
  keep[8] = object(again);
  EXPECT_TRUE(korvex::isObject(get(f, "prototype")));
  EXPECT_EQ(object(again)->getDelegate(), object(get(f, "prototype")));
  EXPECT_EQ(errorOf([&] { set(f, "prototype", integer(3)); }), 1049);
}

TEST_F(FunctionTest, BoundMethodsKeepTheirReceiverAndHaveNoPrototype) {
  Atom o = plain();
  Atom bound = get(o, "hasOwnProperty", as3());
  ASSERT_TRUE(korvex::isObject(bound));
  keep[7] = object(bound);
  ASSERT_NE(object(bound)->asMethodClosure(), nullptr);
  // The same closure while it lives.
  EXPECT_EQ(get(o, "hasOwnProperty", as3()), bound);
  Atom other = construct(cls(ids::kClass_Object));
  keep[8] = object(other);
  EXPECT_EQ(apply(bound, other, {str("a")}), korvex::kTrueAtom);
  EXPECT_EQ(call(bound, "call", {other, str("a")}, as3()), korvex::kTrueAtom);
  EXPECT_EQ(call(bound, "apply", {other, array({str("a")})}), korvex::kTrueAtom);
  EXPECT_EQ(korvex::AvmCore::toInt32(get(bound, "length")), 1);
  EXPECT_EQ(get(bound, "prototype"), korvex::kNullObjectAtom);
  EXPECT_EQ(errorOf([&] { set(bound, "prototype", construct(cls(ids::kClass_Object))); }), 1074);
  EXPECT_TRUE(cls(ids::kClass_ReferenceError)->isType(thrown));
  EXPECT_EQ(errorOf([&] { construct(bound); }), 1064);
  // The bound methods' class makes none itself.
  korvex::ClassClosure* closures = cls(ids::kClass_MethodClosure);
  EXPECT_EQ(construct(closures), korvex::kNullObjectAtom);
  EXPECT_EQ(object(bound)->getDelegate(), closures->prototypePtr());
  EXPECT_EQ(closures->prototypePtr()->getDelegate(), object(functionProto()));
}

// A weak bound method (what a listener registered through a weak reference holds) is an instance of the
// bound methods' class: its references lie inside the native part the class declares, so the script part
// after it (the table the finaliser empties) is not read over them.
TEST_F(FunctionTest, WeakBoundMethodsLiveAndDieWithinTheirClassesLayout) {
  Atom o = plain();
  Atom bound = get(o, "hasOwnProperty", as3());
  keep[7] = object(bound);
  korvex::MethodClosure* weak = object(bound)->asMethodClosure()->makeWeak();
  ASSERT_NE(weak, object(bound));
  keep[8] = weak;
  EXPECT_GE(weak->traits()->nativeSize(), sizeof(korvex::WeakMethodClosure));
  ASSERT_TRUE(weak->isAlive());
  EXPECT_EQ(weak->savedReceiverObject(), object(o));
  EXPECT_EQ(weak->callEnvironment(), object(bound)->asMethodClosure()->callEnvironment());
  Atom other = construct(cls(ids::kClass_Object));
  keep[9] = object(other);
  EXPECT_EQ(apply(weak->toAtom(), other, {str("a")}), korvex::kTrueAtom);
  // Weak closures that nobody holds are finalised; what they referred to stays intact.
  keep[8] = nullptr;
  for (int i = 0; i < 64; i++) object(bound)->asMethodClosure()->makeWeak();
  gc->collect();
  gc->collect();
  EXPECT_EQ(get(o, "a"), integer(1));
  EXPECT_EQ(apply(bound, other, {str("a")}), korvex::kTrueAtom);
}

}  // namespace
}  // namespace scripts_core::testing
