#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core_fixture.h"
#include "vm/core/atom.h"

namespace korvex {
namespace {

using AtomTest = testing::CoreTest;

TEST_F(AtomTest, IntegersAndBoxes) {
  EXPECT_TRUE(isDouble(core->doubleToAtom(-0.0)));
  EXPECT_EQ(core->doubleToAtom(0.0), 6u);
  EXPECT_TRUE(isDouble(core->doubleToAtom(2147483648.0)));
  EXPECT_EQ(core->doubleToAtom(-2147483648.0), intToAtom(INT32_MIN));
  EXPECT_EQ(intToAtom(-1), static_cast<Atom>(-2));
  EXPECT_EQ(atomInteger(uintToAtom(4294967295u)), 4294967295);

  Atom top = integerAtom(kIntegerAtomMax);
  Atom up = core->incrementAtom(top, 1);
  ASSERT_TRUE(isDouble(up));
  EXPECT_EQ(atomDouble(up), 9007199254740992.0);
  EXPECT_EQ(core->incrementAtom(top, -1), integerAtom(kIntegerAtomMax - 1));
  EXPECT_EQ(AvmCore::incrementInt(intToAtom(INT32_MAX), 1), intToAtom(INT32_MIN));
}

TEST_F(AtomTest, ToInt32AndToNumber) {
  EXPECT_EQ(AvmCore::toInt32(integerAtom((int64_t{1} << 32) + 5)), 5);
  EXPECT_EQ(AvmCore::toInt32(core->doubleToAtom(4294967296.0 + 5.5)), 5);
  EXPECT_EQ(AvmCore::toInt32(core->doubleToAtom(-2147483649.0)), 2147483647);
  EXPECT_EQ(AvmCore::toInt32(core->nanAtom()), 0);
  EXPECT_EQ(AvmCore::toInt32(core->doubleToAtom(std::numeric_limits<double>::infinity())), 0);
  EXPECT_EQ(AvmCore::toInt32(kTrueAtom), 1);

  EXPECT_TRUE(std::isnan(AvmCore::toNumber(kUndefinedAtom)));
  EXPECT_EQ(AvmCore::toNumber(kNullObjectAtom), 0);
  EXPECT_EQ(AvmCore::toNumber(kTrueAtom), 1);
  EXPECT_EQ(AvmCore::toNumber(latin1("2.5")->toAtom()), 2.5);
  EXPECT_EQ(core->numberAtom(kTrueAtom), intToAtom(1));
  EXPECT_EQ(core->numberAtom(kUndefinedAtom), core->nanAtom());
  EXPECT_EQ(core->numberAtom(latin1("7")->toAtom()), intToAtom(7));
}

TEST_F(AtomTest, ToBoolean) {
  struct Case {
    Atom a;
    bool b;
  } cases[] = {
      {kNullObjectAtom, false},
      {kUndefinedAtom, false},
      {core->emptyString()->toAtom(), false},
      {core->charString('0')->toAtom(), true},
      {core->doubleToAtom(-0.0), false},
      {core->nanAtom(), false},
      {intToAtom(0), false},
      {intToAtom(-3), true},
      {kFalseAtom, false},
      {kTrueAtom, true},
  };
  for (const Case& c : cases) EXPECT_EQ(AvmCore::toBoolean(c.a), c.b) << c.a;
}

TEST_F(AtomTest, ToStringAndTypeof) {
  EXPECT_EQ(core->atomToString(kFalseAtom), core->constant(ConstantString::false_));
  EXPECT_EQ(core->atomToString(kNullStringAtom), core->constant(ConstantString::null));
  EXPECT_EQ(text(core->atomToString(integerAtom(int64_t{1} << 40))), "1099511627776");
  EXPECT_EQ(text(core->atomToString(core->doubleToAtom(-1.5))), "-1.5");
  EXPECT_EQ(text(core->atomToString(core->nanAtom())), "NaN");
  EXPECT_EQ(core->atomToStringOrNull(kUndefinedAtom), nullptr);
  EXPECT_EQ(core->internAtom(intToAtom(12)), core->internStringLatin1("12"));

  EXPECT_EQ(core->typeOf(kNullObjectAtom), core->constant(ConstantString::object));
  EXPECT_EQ(core->typeOf(kUndefinedAtom), core->constant(ConstantString::undefined));
  EXPECT_EQ(core->typeOf(core->nanAtom()), core->constant(ConstantString::number));
  EXPECT_EQ(core->typeOf(kTrueAtom), core->constant(ConstantString::boolean));
  EXPECT_EQ(core->typeOf(latin1("x")->toAtom()), core->constant(ConstantString::string));
}

TEST_F(AtomTest, Equality) {
  Atom one = latin1("1")->toAtom();
  Atom nan = core->nanAtom();
  EXPECT_EQ(core->equals(kNullObjectAtom, kUndefinedAtom), kTrueAtom);
  EXPECT_EQ(AvmCore::stricteq(kNullObjectAtom, kUndefinedAtom), kFalseAtom);
  EXPECT_EQ(AvmCore::stricteq(kNullObjectAtom, kNullStringAtom), kTrueAtom);
  EXPECT_EQ(core->equals(one, kTrueAtom), kTrueAtom);
  EXPECT_EQ(core->equals(nan, nan), kFalseAtom);
  EXPECT_EQ(core->equals(intToAtom(1), core->doubleToAtom(1.0)), kTrueAtom);
  EXPECT_EQ(core->equals(core->doubleToAtom(-0.0), intToAtom(0)), kTrueAtom);
  EXPECT_EQ(core->equals(kUndefinedAtom, intToAtom(0)), kFalseAtom);
  // Two string objects with the same text are equal under both equalities.
  Atom a1 = latin1("text")->toAtom(), a2 = latin1("text")->toAtom();
  ASSERT_NE(a1, a2);
  EXPECT_EQ(core->equals(a1, a2), kTrueAtom);
  EXPECT_EQ(AvmCore::stricteq(a1, a2), kTrueAtom);
  EXPECT_EQ(AvmCore::stricteq(intToAtom(2), core->doubleToAtom(2.5 - 0.5)), kTrueAtom);
  EXPECT_EQ(AvmCore::stricteq(one, intToAtom(1)), kFalseAtom);
}

TEST_F(AtomTest, RelationalComparison) {
  Atom a = latin1("a")->toAtom(), ab = latin1("ab")->toAtom(), b = latin1("b")->toAtom();
  EXPECT_EQ(AvmCore::compare(a, ab), kTrueAtom);
  EXPECT_EQ(AvmCore::compare(b, ab), kFalseAtom);
  EXPECT_EQ(AvmCore::compare(latin1("")->toAtom(), core->newConstantStringLatin1("")->toAtom()), kFalseAtom);
  EXPECT_EQ(AvmCore::compare(intToAtom(-5), intToAtom(3)), kTrueAtom);
  EXPECT_EQ(AvmCore::compare(intToAtom(1), core->nanAtom()), kUndefinedAtom);
  EXPECT_EQ(AvmCore::compare(core->nanAtom(), core->nanAtom()), kUndefinedAtom);
  EXPECT_EQ(AvmCore::compare(latin1("10")->toAtom(), intToAtom(9)), kFalseAtom);
}

}  // namespace
}  // namespace korvex
