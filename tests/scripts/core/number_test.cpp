// Number, int, uint, Boolean and Namespace as scripts see them: the class constants, the AS3 methods on
// primitive receivers with their range errors, and the conversions of the class objects.
#include <cmath>
#include <limits>

#include "tests/scripts/core/builtin_world.h"
#include "vm/lib/number_natives.h"

namespace scripts_core::testing {
namespace {

class NumberTest : public BuiltinWorld {
 protected:
  std::string as3Text(Atom receiver, const char* s, std::initializer_list<Atom> args = {}) {
    return text(callAs3(receiver, s, args));
  }
  Atom classValue(uint32_t index) { return cls(index)->toAtom(); }
  // The function a class's prototype holds under name, called on receiver.
  Atom protoCall(uint32_t classIndex, const char* name, Atom receiver,
                 std::initializer_list<Atom> args = {}) {
    Atom f = get(get(classValue(classIndex), "prototype"), name);
    keep[4] = object(f);
    return apply(f, receiver, args);
  }
  Atom prototypeOf(uint32_t classIndex) { return get(classValue(classIndex), "prototype"); }
};

TEST_F(NumberTest, ClassConstantsHoldTheirValues) {
  Atom numberClass = classValue(ids::kClass_Number);
  EXPECT_EQ(number(get(numberClass, "MAX_VALUE")), std::numeric_limits<double>::max());
  EXPECT_EQ(number(get(numberClass, "MIN_VALUE")), 5e-324);
  EXPECT_TRUE(std::isnan(number(get(numberClass, "NaN"))));
  EXPECT_EQ(number(get(numberClass, "NEGATIVE_INFINITY")), -INFINITY);
  EXPECT_EQ(number(get(numberClass, "POSITIVE_INFINITY")), INFINITY);
  EXPECT_EQ(number(get(numberClass, "PI")), M_PI);
  EXPECT_EQ(number(get(numberClass, "length")), 1);

  Atom intClass = classValue(ids::kClass_int_);
  EXPECT_EQ(number(get(intClass, "MIN_VALUE")), -2147483648.0);
  EXPECT_EQ(number(get(intClass, "MAX_VALUE")), 2147483647.0);
  Atom uintClass = classValue(ids::kClass_uint);
  EXPECT_EQ(number(get(uintClass, "MIN_VALUE")), 0);
  EXPECT_EQ(number(get(uintClass, "MAX_VALUE")), 4294967295.0);
  EXPECT_EQ(number(get(classValue(ids::kClass_Boolean), "length")), 1);
  EXPECT_EQ(number(get(classValue(ids::kClass_Namespace), "length")), 2);
}

TEST_F(NumberTest, ToStringTakesARadixFrom2To36) {
  struct Case {
    double value;
    Atom radix;
    const char* expected;
  } cases[] = {
      {255, integer(16), "ff"},           {255, integer(2), "11111111"}, {-255, integer(36), "-73"},
      {1.5, integer(10), "1.5"},          {35, integer(36), "z"},        {NAN, integer(16), "NaN"},
      {INFINITY, integer(2), "Infinity"}, {12, num(16.9), "c"},
  };
  for (const Case& c : cases) EXPECT_EQ(as3Text(num(c.value), "toString", {c.radix}), c.expected) << c.value;
  EXPECT_EQ(as3Text(num(255), "toString"), "255");  // the default radix is 10
  for (int32_t radix : {0, 1, 37, -10})
    EXPECT_EQ(errorOf([&] { callAs3(num(5), "toString", {integer(radix)}); }), 1003) << radix;
}

TEST_F(NumberTest, FixedExponentialAndPrecisionFormsCheckTheirRanges) {
  struct Case {
    const char* method;
    double value;
    int32_t digits;
    const char* expected;
  } cases[] = {
      {"toFixed", 12.345, 1, "12.3"},         {"toFixed", 1.005, 0, "1"},
      {"toFixed", -0.5, 2, "-0.50"},          {"toFixed", 0.000001, 7, "0.0000010"},
      {"toExponential", 12345, 2, "1.23e+4"}, {"toExponential", 0, 0, "0e+0"},
      {"toPrecision", 123.456, 4, "123.5"},   {"toPrecision", 0.000123, 2, "0.00012"},
      {"toPrecision", 123456, 2, "1.2e+5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(as3Text(num(c.value), c.method, {integer(c.digits)}), c.expected) << c.method << " " << c.value;

  struct Range {
    const char* method;
    int32_t digits;
    int32_t error;
  } ranges[] = {
      {"toFixed", 20, -1},       {"toFixed", 21, 1002},       {"toFixed", -1, 1002},
      {"toExponential", 20, -1}, {"toExponential", 21, 1002}, {"toPrecision", 21, -1},
      {"toPrecision", 22, 1002}, {"toPrecision", 0, 1002},
  };
  for (const Range& r : ranges)
    EXPECT_EQ(errorOf([&] { callAs3(num(1.25), r.method, {integer(r.digits)}); }), r.error)
        << r.method << " " << r.digits;
  // No argument takes the default 0, outside the precision form's range.
  EXPECT_EQ(errorOf([&] { callAs3(num(1.25), "toPrecision", {}); }), 1002);
  // undefined and null give the receiver's plain text.
  EXPECT_EQ(as3Text(num(1.25), "toPrecision", {korvex::kUndefinedAtom}), "1.25");
  EXPECT_EQ(as3Text(num(1.25), "toPrecision", {korvex::kNullObjectAtom}), "1.25");
}

TEST_F(NumberTest, IntAndUintMethodsWorkOnTheirNumericValue) {
  EXPECT_EQ(as3Text(integer(-255), "toString", {integer(16)}), "-ff");
  EXPECT_EQ(as3Text(integer(7), "toFixed", {integer(2)}), "7.00");
  EXPECT_EQ(as3Text(integer(1234), "toExponential", {integer(1)}), "1.2e+3");
  EXPECT_EQ(as3Text(integer(1234), "toPrecision", {integer(2)}), "1.2e+3");
  EXPECT_EQ(number(callAs3(integer(42), "valueOf", {})), 42);
  EXPECT_EQ(errorOf([&] { callAs3(integer(5), "toString", {integer(99)}); }), 1003);
  EXPECT_EQ(errorOf([&] { callAs3(integer(5), "toFixed", {integer(30)}); }), 1002);
  // A value above int's range is a uint receiver: its text is unsigned.
  EXPECT_EQ(as3Text(num(4294967295.0), "toString", {integer(16)}), "ffffffff");
}

TEST_F(NumberTest, ClassObjectsConvertTheirArgument) {
  struct Case {
    uint32_t classIndex;
    Atom argument;
    double expected;
  } cases[] = {
      {ids::kClass_int_, num(3.9), 3},
      {ids::kClass_int_, num(-3.9), -3},
      {ids::kClass_int_, num(4294967296.0 + 5), 5},
      {ids::kClass_int_, num(2147483648.0), -2147483648.0},
      {ids::kClass_int_, str("0x10"), 16},
      {ids::kClass_int_, num(NAN), 0},
      {ids::kClass_uint, integer(-1), 4294967295.0},
      {ids::kClass_uint, num(1.5), 1},
      {ids::kClass_uint, str("abc"), 0},
      {ids::kClass_Number, str("  12.5  "), 12.5},
      {ids::kClass_Number, korvex::kTrueAtom, 1},
      {ids::kClass_Number, korvex::kNullObjectAtom, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(number(construct(cls(c.classIndex), {c.argument})), c.expected) << text(c.argument);
    EXPECT_EQ(number(apply(classValue(c.classIndex), korvex::kNullObjectAtom, {c.argument})), c.expected)
        << text(c.argument);
  }
  EXPECT_EQ(number(construct(cls(ids::kClass_int_))), 0);
  EXPECT_EQ(number(construct(cls(ids::kClass_uint))), 0);
  EXPECT_EQ(number(construct(cls(ids::kClass_Number))), 0);
  // Called without an argument, the value classes answer their zero value as construction does.
  for (uint32_t c : {ids::kClass_Number, ids::kClass_int_, ids::kClass_uint})
    EXPECT_EQ(number(apply(classValue(c), korvex::kNullObjectAtom, {})), 0) << c;
  EXPECT_EQ(apply(classValue(ids::kClass_Boolean), korvex::kNullObjectAtom, {}), korvex::kFalseAtom);
  EXPECT_TRUE(std::isnan(number(construct(cls(ids::kClass_Number), {korvex::kUndefinedAtom}))));
}

TEST_F(NumberTest, BooleanConvertsByTruth) {
  struct Case {
    Atom argument;
    bool expected;
  } cases[] = {
      {str("false"), true},
      {str(""), false},
      {integer(0), false},
      {num(NAN), false},
      {num(-0.0), false},
      {korvex::kNullObjectAtom, false},
      {korvex::kUndefinedAtom, false},
      {integer(-1), true},
      {str("0"), true},
  };
  korvex::ClassClosure* boolean = cls(ids::kClass_Boolean);
  for (const Case& c : cases) {
    EXPECT_EQ(construct(boolean, {c.argument}), c.expected ? korvex::kTrueAtom : korvex::kFalseAtom)
        << text(c.argument);
    EXPECT_EQ(apply(boolean->toAtom(), korvex::kNullObjectAtom, {c.argument}),
              c.expected ? korvex::kTrueAtom : korvex::kFalseAtom);
  }
  EXPECT_EQ(construct(boolean), korvex::kFalseAtom);
  EXPECT_EQ(as3Text(korvex::kTrueAtom, "toString"), "true");
  EXPECT_EQ(as3Text(korvex::kFalseAtom, "toString"), "false");
  EXPECT_EQ(callAs3(korvex::kTrueAtom, "valueOf", {}), korvex::kTrueAtom);
}

TEST_F(NumberTest, NamespaceFormsAndGetters) {
  korvex::ClassClosure* nsClass = cls(ids::kClass_Namespace);
  Atom none = construct(nsClass);
  EXPECT_EQ(text(get(none, "uri")), "");
  EXPECT_EQ(text(get(none, "prefix")), "");

  Atom uriOnly = construct(nsClass, {str("http://a")});
  EXPECT_EQ(text(get(uriOnly, "uri")), "http://a");
  EXPECT_EQ(get(uriOnly, "prefix"), korvex::kUndefinedAtom);

  Atom both = construct(nsClass, {str("p"), str("http://b")});
  keep[2] = reinterpret_cast<void*>(korvex::atomPointer(both));
  EXPECT_EQ(text(get(both, "uri")), "http://b");
  EXPECT_EQ(text(get(both, "prefix")), "p");
  EXPECT_EQ(as3Text(both, "toString"), "http://b");
  EXPECT_EQ(as3Text(both, "valueOf"), "http://b");
  // A copy keeps prefix and uri; a call with a namespace gives the same namespace back.
  Atom copy = construct(nsClass, {both});
  EXPECT_EQ(text(get(copy, "prefix")), "p");
  EXPECT_EQ(apply(nsClass->toAtom(), korvex::kNullObjectAtom, {both}), both);
  // An empty prefix with an empty uri is the unnamed namespace; a prefix needs a uri.
  EXPECT_EQ(text(get(construct(nsClass, {str(""), str("")}), "uri")), "");
  EXPECT_EQ(errorOf([&] { construct(nsClass, {str("p"), str("")}); }), 1098);
}

TEST_F(NumberTest, PrototypeFunctionsCheckTheirReceiver) {
  Atom numberProto = prototypeOf(ids::kClass_Number), intProto = prototypeOf(ids::kClass_int_);
  Atom uintProto = prototypeOf(ids::kClass_uint), boolProto = prototypeOf(ids::kClass_Boolean);
  Atom nsProto = prototypeOf(ids::kClass_Namespace);
  keep[5] = object(numberProto);
  struct Case {
    uint32_t classIndex;
    const char* name;
    Atom receiver;
    std::vector<Atom> args;
    const char* expected;  // null: TypeError 1004
  } cases[] = {
      {ids::kClass_Number, "toString", numberProto, {}, "0"},
      {ids::kClass_Number, "toString", num(255), {integer(16)}, "ff"},
      {ids::kClass_Number, "toString", str("1"), {}, nullptr},
      {ids::kClass_Number, "toLocaleString", num(2.5), {}, "2.5"},
      {ids::kClass_Number, "valueOf", numberProto, {}, "0"},
      {ids::kClass_Number, "valueOf", korvex::kTrueAtom, {}, nullptr},
      {ids::kClass_Number, "toFixed", str("12.345"), {integer(1)}, "12.3"},
      {ids::kClass_Number, "toExponential", integer(1500), {integer(1)}, "1.5e+3"},
      {ids::kClass_Number, "toPrecision", num(1.25), {korvex::kUndefinedAtom}, "1.25"},
      {ids::kClass_int_, "toString", intProto, {}, "0"},
      {ids::kClass_int_, "toString", integer(-10), {integer(2)}, "-1010"},
      {ids::kClass_int_, "toString", num(1.5), {}, nullptr},
      {ids::kClass_int_, "valueOf", intProto, {}, "0"},
      {ids::kClass_int_, "valueOf", num(1.5), {}, nullptr},
      {ids::kClass_int_, "toFixed", num(1.5), {integer(2)}, "1.50"},
      {ids::kClass_uint, "toString", uintProto, {}, "0"},
      {ids::kClass_uint, "toString", num(1.5), {}, "1.5"},
      {ids::kClass_uint, "toString", str("7"), {}, nullptr},
      {ids::kClass_uint, "valueOf", num(1.5), {}, nullptr},
      {ids::kClass_uint, "valueOf", integer(7), {}, "7"},
      {ids::kClass_Boolean, "toString", boolProto, {}, "false"},
      {ids::kClass_Boolean, "toString", korvex::kTrueAtom, {}, "true"},
      {ids::kClass_Boolean, "toString", integer(1), {}, nullptr},
      {ids::kClass_Boolean, "valueOf", boolProto, {}, "false"},
      {ids::kClass_Boolean, "valueOf", str("true"), {}, nullptr},
      {ids::kClass_Namespace, "valueOf", nsProto, {}, ""},
      {ids::kClass_Namespace, "toString", nsProto, {}, ""},
  };
  for (const Case& c : cases) {
    Atom f = get(prototypeOf(c.classIndex), c.name);
    keep[4] = object(f);
    if (c.expected) {
      std::vector<Atom> argv{c.receiver};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      EXPECT_EQ(text(object(f)->call(int32_t(c.args.size()), argv.data())), c.expected)
          << c.name << " " << text(c.receiver);
    } else {
      EXPECT_EQ(errorOf([&] {
                  std::vector<Atom> argv{c.receiver};
                  argv.insert(argv.end(), c.args.begin(), c.args.end());
                  object(f)->call(int32_t(c.args.size()), argv.data());
                }),
                1004)
          << c.name << " " << text(c.receiver);
    }
  }
  // The prototype's valueOf of a namespace is its uri, not the namespace; other values are not namespaces.
  Atom ns = construct(cls(ids::kClass_Namespace), {str("p"), str("http://c")});
  keep[6] = reinterpret_cast<void*>(korvex::atomPointer(ns));
  Atom uri = protoCall(ids::kClass_Namespace, "valueOf", ns);
  EXPECT_TRUE(korvex::isString(uri));
  EXPECT_EQ(text(uri), "http://c");
  EXPECT_EQ(text(protoCall(ids::kClass_Namespace, "toString", ns)), "http://c");
  EXPECT_EQ(errorOf([&] { protoCall(ids::kClass_Namespace, "valueOf", str("http://c")); }), 1034);
  // The message of 1004 comes through Error.throwError: a TypeError.
  EXPECT_EQ(errorOf([&] { protoCall(ids::kClass_Boolean, "valueOf", integer(0)); }), 1004);
  EXPECT_TRUE(cls(ids::kClass_TypeError)->isType(thrown));
}

TEST_F(NumberTest, PrototypeFunctionsDoNotEnumerate) {
  korvex::Namespace* as3 = this->as3();
  for (uint32_t classIndex :
       {ids::kClass_Number, ids::kClass_int_, ids::kClass_uint, ids::kClass_Boolean, ids::kClass_Namespace}) {
    Atom proto = prototypeOf(classIndex);
    for (const char* name : {"toString", "valueOf"}) {
      EXPECT_EQ(call(proto, "hasOwnProperty", {str(name)}, as3), korvex::kTrueAtom) << classIndex << name;
      EXPECT_EQ(call(proto, "propertyIsEnumerable", {str(name)}, as3), korvex::kFalseAtom)
          << classIndex << name;
    }
    korvex::ScriptObject* o = object(proto);
    EXPECT_EQ(o->nextNameIndex(0), 0) << classIndex;
  }
  // The smallest Number is the one the processor reads.
  EXPECT_EQ(number(get(classValue(ids::kClass_Number), "MIN_VALUE")), korvex::numberMinValue());
}

}  // namespace
}  // namespace scripts_core::testing
