// The compiled-code conversions, operators and indexed accesses: "+" on untyped values, <= with NaN, the
// saturating and modular double conversions, the number-only conversions on other atoms, typeof, the
// coercing checks, indexed access through interned index names and the typed-vector element rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "aot_fixture.h"
#include "vm/exec/aot_vector_access.h"

namespace korvex::testing {
namespace {

class AotOperatorsTest : public AotTest {
 protected:
  Atom num(double d) { return core->doubleToAtom(d); }
  // The atom's text for comparing results of any kind.
  std::string show(Atom a) {
    if (isDouble(a)) return "double:" + text(core->atomToString(a));
    if (isInteger(a)) return "int:" + text(core->atomToString(a));
    return text(core->atomToString(a));
  }
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST_F(AotOperatorsTest, AddFollowsTheOperatorsRules) {
  struct Case {
    Atom l, r;
    const char* expected;
  } cases[] = {
      {intToAtom(2147483647), intToAtom(1), "double:2147483648"},  // int + int adds as doubles
      {intToAtom(1), intToAtom(2), "int:3"},
      {num(1.5), num(2.5), "int:4"},
      {str("s"), kNullObjectAtom, "snull"},
      {kNullObjectAtom, str("s"), "nulls"},
      {str("a"), intToAtom(1), "a1"},
      {intToAtom(1), str("a"), "1a"},
      {str("a"), str("b"), "ab"},
      {kTrueAtom, intToAtom(1), "int:2"},
      {kNullObjectAtom, kNullObjectAtom, "int:0"},
      {kUndefinedAtom, intToAtom(1), "double:NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(aotAdd(core.get(), c.l, c.r)), c.expected) << c.expected;
}

// An object whose conversions are fixed: its primitive value is 5, its string "D".
class FixedValueObject : public ScriptObject {
 public:
  using ScriptObject::ScriptObject;
  Atom defaultValue() override { return intToAtom(5); }
  String* toString() override { return core()->newStringLatin1("D"); }
};

TEST_F(AotOperatorsTest, ADateConcatenatesWithItsStringOtherObjectsAddTheirPrimitive) {
  VTable* plainVT = makeInstanceVTable(pool, Traits::kNoPosition, "Valued");
  VTable* dateVT = makeInstanceVTable(pool, Traits::kNoPosition, "Date");
  dateVT->traits()->setBuiltinType(kBuiltinDate);
  Atom valued = hold(ScriptObject::createOf<FixedValueObject>(plainVT, nullptr))->toAtom();
  Atom date = hold(ScriptObject::createOf<FixedValueObject>(dateVT, nullptr))->toAtom();
  struct Case {
    Atom l, r;
    const char* expected;
  } cases[] = {
      {valued, intToAtom(1), "int:6"}, {intToAtom(1), valued, "int:6"}, {date, intToAtom(1), "D1"},
      {intToAtom(1), date, "1D"},      {str("s"), valued, "sD"},        {valued, str("s"), "5s"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(aotAdd(core.get(), c.l, c.r)), c.expected) << c.expected;
}

TEST_F(AotOperatorsTest, ElementTextIsTrimmedAndEscaped) {
  struct Case {
    Atom a;
    const char* expected;
  } cases[] = {
      {str(" \t a<b>&c \r\n"), "a&lt;b&gt;&amp;c"},
      {str(" \n "), ""},
      {kNullObjectAtom, "null"},
      {kUndefinedAtom, "undefined"},
      {intToAtom(-3), "-3"},
      {kFalseAtom, "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(aotEscapeXmlElement(f(), c.a)), c.expected);
  const char16_t nul[] = {u'a', 0, u'b'};
  EXPECT_EQ(text(aotEscapeXmlElement(f(), core->newStringUTF16(nul, 3)->toAtom())), "a&#x0;b");
}

TEST_F(AotOperatorsTest, LessEqualsIsFalseWhenEitherSideIsNaN) {
  struct Case {
    Atom a, b;
    bool expected;
  } cases[] = {
      {intToAtom(1), intToAtom(2), true},    {intToAtom(2), intToAtom(1), false},
      {intToAtom(2), intToAtom(2), true},    {num(kNaN), intToAtom(1), false},
      {intToAtom(1), num(kNaN), false},      {num(kNaN), num(kNaN), false},
      {kUndefinedAtom, intToAtom(1), false}, {str("a"), str("b"), true},
      {str("b"), str("a"), false},           {num(-0.0), intToAtom(0), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(aotLessEquals(nullptr, c.a, c.b), c.expected) << show(c.a) << " <= " << show(c.b);
}

TEST_F(AotOperatorsTest, DoubleConversionsSaturateOrWrapByTheirForm) {
  struct Case {
    double d;
    uint32_t saturated;
    int32_t wrapped;
  } cases[] = {
      {-1.0, 0, -1}, {5e9, 4294967295u, int32_t(int64_t(5e9) - (int64_t{1} << 32))},
      {3.7, 3, 3},   {-3.7, 0, -3},
      {kNaN, 0, 0},  {kInf, 4294967295u, 0},
      {-kInf, 0, 0}, {4294967295.0, 4294967295u, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(aotDoubleToUint32(c.d), c.saturated) << c.d;
    EXPECT_EQ(aotDoubleToInt32(nullptr, c.d), c.wrapped) << c.d;
  }
  EXPECT_FALSE(aotNumberToBoolean(kNaN));
  EXPECT_FALSE(aotNumberToBoolean(-0.0));
  EXPECT_TRUE(aotNumberToBoolean(0.5));
}

TEST_F(AotOperatorsTest, NumberOnlyConversionsTakeTheGeneralPathForOtherAtoms) {
  struct Case {
    Atom a;
    int32_t asInt;
    uint32_t asUint;
    double asDouble;
  } cases[] = {
      {intToAtom(-5), -5, 4294967291u, -5},
      {num(3e10), INT32_MAX, 4294967295u, 3e10},
      {num(-3e10), INT32_MIN, 0, -3e10},
      {kNullObjectAtom, 0, 0, 0},
      {str("12"), 12, 12, 12},  // outside the contract: ToInt32 / ToUint32 / ToNumber
      {kTrueAtom, 1, 1, 1},
      {kUndefinedAtom, 0, 0, kNaN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(aotAtomToInt(nullptr, c.a), c.asInt) << show(c.a);
    EXPECT_EQ(aotAtomToUint(nullptr, c.a), c.asUint) << show(c.a);
    double d = aotAtomToDouble(nullptr, c.a);
    if (std::isnan(c.asDouble))
      EXPECT_TRUE(std::isnan(d)) << show(c.a);
    else
      EXPECT_EQ(d, c.asDouble) << show(c.a);
  }
  EXPECT_EQ(aotDoubleToAtom(core.get(), 7.0), intToAtom(7));
  EXPECT_TRUE(isDouble(aotDoubleToAtom(core.get(), -0.0)));
  EXPECT_EQ(aotUintToAtom(f(), 4294967295u), uintToAtom(4294967295u));
  EXPECT_EQ(aotCoerceToObject(nullptr, kUndefinedAtom), kNullObjectAtom);
  EXPECT_EQ(aotCoerceToString(f(), kUndefinedAtom), nullptr);
  EXPECT_EQ(text(aotToString(f(), kNullStringAtom)), "null");
}

TEST_F(AotOperatorsTest, TypeofNamesEveryKind) {
  Namespace* ns = core->publicNamespace();
  struct Case {
    Atom a;
    const char* expected;
  } cases[] = {
      {kNullObjectAtom, "object"}, {ns->toAtom(), "object"},
      {intToAtom(1), "number"},    {num(0.5), "number"},
      {str("s"), "string"},        {kUndefinedAtom, "undefined"},
      {kTrueAtom, "boolean"},      {plainObject()->toAtom(), "object"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(aotTypeof(f(), c.a)), c.expected);
}

TEST_F(AotOperatorsTest, StringEqualityComparesCharactersAcrossWidths) {
  String* narrow = core->newStringLatin1("abc");
  const char16_t wideUnits[] = {u'a', u'b', u'c'};
  String* wide = core->newStringUTF16(wideUnits, 3);
  EXPECT_TRUE(aotStringEquals(nullptr, narrow, wide));
  EXPECT_TRUE(aotStringEquals(nullptr, nullptr, nullptr));
  EXPECT_FALSE(aotStringEquals(nullptr, nullptr, core->emptyString()));
  EXPECT_FALSE(aotStringEquals(nullptr, narrow, core->newStringLatin1("abd")));

  String* b = core->newStringLatin1("b");
  EXPECT_EQ(aotConcatStrings(f(), core->emptyString(), b), b);
  EXPECT_EQ(text(aotConcatStrings(f(), nullptr, b)), "nullb");
  EXPECT_EQ(text(aotConcatStrings(f(), b, nullptr)), "bnull");
}

TEST_F(AotOperatorsTest, CoercingChecksPassNullsAndSubtypesOnly) {
  VTable* pointVT = makeInstanceVTable(pool, Traits::kNoPosition, "Point");
  ScriptObject* point = hold(ScriptObject::create(pointVT, nullptr));
  Traits* pointTraits = pointVT->traits();
  for (Atom ok : {kNullObjectAtom, kUndefinedAtom, point->toAtom()})
    EXPECT_EQ(thrown([&] { aotCoerceToType(env, ok, pointTraits); }).first, -1);
  EXPECT_EQ(thrown([&] { aotCoerceToType(env, plainObject()->toAtom(), pointTraits); }).first, 1034);
  EXPECT_EQ(thrown([&] { aotCoerceToType(env, intToAtom(1), pointTraits); }).first, 1034);
  EXPECT_EQ(thrown([&] { aotCoerceToType(env, str("s"), core->builtinTraits(kBuiltinString)); }).first, -1);

  Namespace* ns = core->publicNamespace();
  EXPECT_EQ(aotCoerceToNamespace(f(), ns->toAtom()), ns);
  EXPECT_EQ(aotCoerceToNamespace(f(), kNullNamespaceAtom), nullptr);
  EXPECT_EQ(thrown([&] { aotCoerceToNamespace(f(), intToAtom(3)); }).first, 1034);
}

TEST_F(AotOperatorsTest, TypeTestsNeedAClassOnTheRight) {
  Atom object = plainObject()->toAtom();
  EXPECT_TRUE(aotIsType(f(), object, objectClass->toAtom()));
  EXPECT_EQ(aotAsType(f(), object, objectClass->toAtom()), object);
  VTable* pointVT = makeInstanceVTable(pool, Traits::kNoPosition, "Point");
  ClassClosure* pointClass = makeClassObject(pointVT, "Point");
  EXPECT_EQ(aotAsType(f(), object, pointClass->toAtom()), kNullObjectAtom);
  EXPECT_TRUE(aotInstanceOf(f(), object, objectClass->toAtom()));
  struct Case {
    Atom right;
    int32_t error;
  } cases[] = {{object, 1041}, {kNullObjectAtom, 1009}, {kUndefinedAtom, 1010}};
  for (const Case& c : cases) EXPECT_EQ(thrown([&] { aotIsType(f(), object, c.right); }).first, c.error);
  EXPECT_EQ(thrown([&] { aotInstanceOf(f(), object, intToAtom(1)); }).first, 1040);
  EXPECT_EQ(aotModulo(-4, 3), -1);
}

TEST_F(AotOperatorsTest, NegativeAndFractionalIndexesAddressPropertiesByTheirText) {
  ScriptObject* o = plainObject();
  o->setAtomProperty(str("-1"), intToAtom(11));
  o->setAtomProperty(str("1.5"), intToAtom(15));
  o->setUintProperty(2, intToAtom(2));
  EXPECT_EQ(aotGetIntIndex(f(), -1, o->toAtom()), intToAtom(11));
  EXPECT_EQ(aotGetIntIndexObject(f(), -1, o), intToAtom(11));
  EXPECT_EQ(aotGetDoubleIndexObject(f(), o, 1.5), intToAtom(15));
  EXPECT_EQ(aotGetDoubleIndexObject(f(), o, 2.0), intToAtom(2));
  EXPECT_EQ(aotGetUintIndex(f(), 2, o->toAtom()), intToAtom(2));

  aotSetIntIndex(f(), -2, o->toAtom(), intToAtom(22));
  EXPECT_EQ(o->getAtomProperty(str("-2")), intToAtom(22));
  aotSetDoubleIndexObject(f(), o, intToAtom(25), 2.5);
  EXPECT_EQ(o->getAtomProperty(str("2.5")), intToAtom(25));
  aotSetDoubleIndexObject(f(), o, intToAtom(7), 7.0);
  EXPECT_EQ(o->getUintProperty(7), intToAtom(7));
}

TEST_F(AotOperatorsTest, IndexedAccessOnNullUndefinedAndPrimitivesFails) {
  struct Case {
    const char* what;
    std::function<void()> run;
    int32_t error;
  } cases[] = {
      {"read null", [&] { aotGetUintIndex(f(), 0, kNullObjectAtom); }, 1009},
      {"read undefined", [&] { aotGetIntIndex(f(), -1, kUndefinedAtom); }, 1010},
      {"write null", [&] { aotSetUintIndex(f(), 0, kNullObjectAtom, intToAtom(1)); }, 1009},
      {"write undefined", [&] { aotSetIntIndex(f(), 0, kUndefinedAtom, intToAtom(1)); }, 1010},
      {"write primitive", [&] { aotSetUintIndex(f(), 0, intToAtom(5), intToAtom(1)); }, 1056},
      {"write primitive negative", [&] { aotSetIntIndex(f(), -1, intToAtom(5), intToAtom(1)); }, 1056},
      {"object read of null", [&] { aotGetIntIndexObject(f(), 0, nullptr); }, 1009},
      {"object write of null", [&] { aotSetDoubleIndexObject(f(), nullptr, intToAtom(1), 1.5); }, 1009},
  };
  for (const Case& c : cases) EXPECT_EQ(thrown(c.run).first, c.error) << c.what;
}

// A stand-in for the typed vectors, with the operations the element rule uses.
struct FakeIntVector {
  std::vector<int32_t> elements;
  bool fixed = false;
  uint32_t length() const { return uint32_t(elements.size()); }
  bool isFixed() const { return fixed; }
  int32_t elementAt(uint32_t i) const { return elements[i]; }
  void setElementAt(uint32_t i, int32_t v) { elements[i] = v; }
  void appendElement(int32_t v) { elements.push_back(v); }
};

TEST_F(AotOperatorsTest, VectorWritesAppendAtTheLengthUnlessFixed) {
  using aot_detail::readVectorElement;
  using aot_detail::writeVectorElement;
  FakeIntVector growing{{1, 2, 3}, false};
  writeVectorElement<int32_t>(f(), 3, &growing, 4);
  EXPECT_EQ(growing.length(), 4u);
  EXPECT_EQ((readVectorElement<int32_t>(f(), uint32_t(3), &growing)), 4);
  writeVectorElement<int32_t>(f(), 0, &growing, 9);
  EXPECT_EQ((readVectorElement<int32_t>(f(), int32_t(0), &growing)), 9);

  FakeIntVector fixed{{1, 2, 3}, true};
  struct Case {
    const char* what;
    std::function<void()> run;
    int32_t error;
  } cases[] = {
      {"append to fixed", [&] { writeVectorElement<int32_t>(f(), 3, &fixed, 4); }, 1125},
      {"write past the end", [&] { writeVectorElement<int32_t>(f(), 5, &growing, 4); }, 1125},
      {"read at the length", [&] { readVectorElement<int32_t>(f(), uint32_t(3), &fixed); }, 1125},
      {"signed read of -1", [&] { readVectorElement<int32_t>(f(), int32_t(-1), &fixed); }, 1125},
      {"write in range", [&] { writeVectorElement<int32_t>(f(), 2, &fixed, 4); }, -1},
      {"null vector", [&] { readVectorElement<int32_t>(f(), uint32_t(0), (FakeIntVector*)nullptr); }, 1009},
  };
  for (const Case& c : cases) EXPECT_EQ(thrown(c.run).first, c.error) << c.what;
  EXPECT_EQ(fixed.length(), 3u);
}

}  // namespace
}  // namespace korvex::testing
