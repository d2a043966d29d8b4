#include <cmath>

#include "tests/legacy/legacy_fixture.h"

namespace coreplayer::testing {
namespace {

class ValueConversionsTest : public LegacyTest {};

void nativeReturning(NativeCallInfo& call) {
  call.result = static_cast<ScriptAtom>(call.index);
}

TEST_F(ValueConversionsTest, NumberTextsByPrefixUnderVersion6Code) {
  runVersion(6);
  struct Case {
    const char* text;
    double expected;
  } cases[] = {{"0x1A", 26}, {"-0x1A", NAN}, {"017", 15}, {"-017", -15}, {"08", 8},
               {" 12", 12},  {"12ab", NAN},  {"", NAN},   {"0X1f", 31},  {"1e3", 1000}};
  for (const Case& c : cases) {
    double d = bridge->toNumber(str(c.text), false);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(d)) << c.text;
    } else {
      EXPECT_EQ(d, c.expected) << c.text;
    }
  }
  // Code older than version 6 reads every text as decimal.
  host->contextVersion = 5;
  EXPECT_EQ(bridge->toNumber(str("017"), false), 17);
  EXPECT_TRUE(std::isnan(bridge->toNumber(str("0x1A"), false)));
}

TEST_F(ValueConversionsTest, UndefinedAndVersion4Defaults) {
  runVersion(6);
  EXPECT_EQ(bridge->toNumber(kUndefinedValue, false), 0);
  EXPECT_TRUE(std::isnan(bridge->toNumber(kUndefinedValue, true)));
  runVersion(7);
  EXPECT_TRUE(std::isnan(bridge->toNumber(kUndefinedValue, false)));
  // Under the version-4 flag the default is 0, and trailing text is accepted.
  runVersion(4);
  host->version4 = true;
  EXPECT_EQ(bridge->toNumber(str("abc"), false), 0);
  EXPECT_EQ(bridge->toNumber(str("12ab"), false), 12);
}

TEST_F(ValueConversionsTest, BooleansByVersion) {
  runVersion(7);
  EXPECT_TRUE(bridge->atomToBoolean(str("0")));
  EXPECT_FALSE(bridge->atomToBoolean(str("")));
  runVersion(6);
  EXPECT_FALSE(bridge->atomToBoolean(str("0")));
  EXPECT_FALSE(bridge->atomToBoolean(str("")));
  EXPECT_TRUE(bridge->atomToBoolean(str("2")));
  EXPECT_FALSE(bridge->atomToBoolean(num(NAN)));
  EXPECT_TRUE(bridge->atomToBoolean(num(-0.5)));
  EXPECT_TRUE(bridge->atomToBoolean(objectAtom(object())));
}

TEST_F(ValueConversionsTest, IntegersWrapModulo2To32) {
  EXPECT_EQ(bridge->atomToInt(num(4294967297.0)), 1);
  EXPECT_EQ(bridge->atomToInt(num(-1.5)), -1);
  EXPECT_EQ(bridge->atomToInt(num(NAN)), 0);
  EXPECT_EQ(bridge->atomToInt(num(3000000000.0)), -1294967296);
  EXPECT_EQ(bridge->atomToInt(num(-4294967297.0)), -1);
  EXPECT_EQ(bridge->atomToInt(str("0x10")), 16);
}

TEST_F(ValueConversionsTest, TextsOfValues) {
  runVersion(7);
  EXPECT_EQ(text(kTrueValue), "true");
  EXPECT_EQ(text(kUndefinedValue), "undefined");
  EXPECT_EQ(text(kNullValue), "null");
  EXPECT_EQ(text(num(1.5)), "1.5");
  EXPECT_EQ(text(intAtom(-42)), "-42");
  runVersion(6);
  EXPECT_EQ(text(kUndefinedValue), "");
  host->version4 = true;
  EXPECT_EQ(text(kTrueValue), "1");
  EXPECT_EQ(text(kFalseValue), "0");
}

TEST_F(ValueConversionsTest, ObjectTextsFromToString) {
  ScriptObject* o = object();
  ScriptObject* f = object();
  f->setNative(nativeReturning, intAtom(5));
  // toString answering a number gives the type text, for plain objects and for functions alike.
  bridge->defineNativeFunction(o, name("toString"), nativeReturning, intAtom(5));
  bridge->defineNativeFunction(f, name("toString"), nativeReturning, intAtom(5));
  EXPECT_EQ(text(objectAtom(o)), "[type Object]");
  EXPECT_EQ(text(objectAtom(f)), "[type Function]");
  bridge->defineNativeFunction(o, name("toString"), nativeReturning, name("board"));
  EXPECT_EQ(text(objectAtom(o)), "board");
  EXPECT_EQ(bridge->actionStack().depth(), 0u);
}

TEST_F(ValueConversionsTest, CoercionsWarnAndFallBack) {
  EXPECT_EQ(bridge->coerceToScriptObject(intAtom(5)), nullptr);
  ASSERT_EQ(host->diagnostics.size(), 1u);
  EXPECT_EQ(host->diagnostics[0],
            "Parameters of primitive types are no longer coerced into the required type - Object.\n");
  EXPECT_EQ(bridge->coerceToScriptObject(kUndefinedValue), nullptr);
  EXPECT_EQ(host->diagnostics.size(), 1u);

  ScriptObject* o = object();
  EXPECT_EQ(bridge->coerceToNumber(objectAtom(o), false), 0);
  char* t = bridge->coerceToCString(objectAtom(o));
  EXPECT_STREQ(t, "");
  QZgc::systemFree(t);
  ASSERT_EQ(host->diagnostics.size(), 3u);
  EXPECT_EQ(host->diagnostics[1],
            "Parameters of type Object are no longer coerced into the required primitive type - number.\n");
  EXPECT_EQ(host->diagnostics[2],
            "Parameters of type Object are no longer coerced into the required type - String.\n");
  o->kind = kObjectNumber;
  o->setPrimitive(num(2.5));
  EXPECT_EQ(bridge->coerceToNumber(objectAtom(o), false), 2.5);
}

TEST_F(ValueConversionsTest, ObjectNumbersFromValueOf) {
  ScriptObject* o = object();
  bridge->defineNativeFunction(o, name("valueOf"), nativeReturning, str("7"));
  EXPECT_EQ(bridge->toNumber(objectAtom(o), false), 7);
  // A valueOf answering an object has no number (and is not converted again).
  bridge->defineNativeFunction(o, name("valueOf"), nativeReturning, objectAtom(o));
  EXPECT_TRUE(std::isnan(bridge->toNumber(objectAtom(o), false)));
  // Without valueOf the call leaves undefined, whose number under version 7 rules is NaN.
  ScriptObject* plain = object();
  EXPECT_TRUE(std::isnan(bridge->toNumber(objectAtom(plain), false)));
  EXPECT_TRUE(bridge->atomToBoolean(objectAtom(o)));
}

TEST_F(ValueConversionsTest, PrimitivesWrapThroughTheGlobalConstructors) {
  host->global = object();
  ScriptObject* numberClass = object();
  numberClass->setNative(
      [](NativeCallInfo& call) {
        ScriptObject* self = atomObject(call.thisValue);
        self->kind = kObjectNumber;
        self->setPrimitive(call.args[0]);
      },
      0);
  ScriptObject* prototype = object();
  set(numberClass, "prototype", objectAtom(prototype));
  set(host->global, "Number", objectAtom(numberClass));

  ScriptObject* wrapper = bridge->toScriptObject(intAtom(9));
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->kind, kObjectNumber);
  EXPECT_EQ(wrapper->prototype(), prototype);
  EXPECT_EQ(bridge->coerceToNumber(objectAtom(wrapper), false), 9);
  ScriptAtom out = 0;
  EXPECT_FALSE(bridge->toObjectAtom(kNullValue, &out));
  // Without a String constructor a text has no object.
  EXPECT_EQ(bridge->toScriptObject(str("x")), nullptr);
  EXPECT_EQ(bridge->actionStack().depth(), 0u);
}

TEST_F(ValueConversionsTest, ClipsConvertToTheirPathOrNothingOnceGone) {
  FakeNode* clip = host->addClip("board", nullptr, "_level0.board");
  ScriptObject* o = host->clipObject(clip);
  ScriptAtom ref = clipAtom(o->getHandle());
  EXPECT_EQ(text(ref), "_level0.board");
  EXPECT_EQ(bridge->toScriptObject(ref), o);
  clip->movie->alive = false;
  EXPECT_EQ(text(ref), "");
  EXPECT_EQ(bridge->toScriptObject(ref), nullptr);
}

TEST_F(ValueConversionsTest, NameAtomsOfValues) {
  ScriptAtom n = name("tile");
  EXPECT_EQ(bridge->toNameAtom(n), n);
  EXPECT_EQ(bridge->toNameAtom(str("tile")), n);
  EXPECT_EQ(bridge->toNameAtom(intAtom(12)), name("12"));
  EXPECT_EQ(bridge->toNameAtom(num(0.5)), name("0.5"));
  EXPECT_EQ(bridge->internText16(u"tile", 4), n);
  EXPECT_EQ(bridge->internText16(u"", 0), name(""));
  ScriptAtom a = objectAtom(object());
  bridge->objectToNameAtom(&a);
  EXPECT_EQ(a, name("[type Object]"));
}

}  // namespace
}  // namespace coreplayer::testing
