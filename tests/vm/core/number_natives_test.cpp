// The Number natives and the int and uint class objects on a toplevel.
#include <gtest/gtest.h>

#include <cmath>

#include "class_world_fixture.h"
#include "vm/core/number_conversion.h"
#include "vm/lib/number_natives.h"

namespace korvex {
namespace {

class NumberNativesTest : public testing::ClassWorldTest {
 protected:
  void SetUp() override {
    ClassWorldTest::SetUp();
    attachErrorClasses();
  }
};

TEST_F(NumberNativesTest, ConvertChecksTheRangeOfEachForm) {
  EXPECT_EQ(text(numberConvert(toplevel, 123.456, 2, DTOSTR_FIXED)), "123.46");
  EXPECT_EQ(text(numberConvert(toplevel, 0, 3, DTOSTR_PRECISION)), "0.00");
  EXPECT_EQ(text(numberConvert(toplevel, 0, 2, DTOSTR_EXPONENTIAL)), "0.00e+0");
  EXPECT_EQ(text(numberConvert(toplevel, 0.7, 0, DTOSTR_FIXED)), "0");  // the newest content has bit 5
  EXPECT_EQ(text(numberConvert(toplevel, 1, 21, DTOSTR_PRECISION)), "1.00000000000000000000");
  struct Case {
    int32_t precision, mode;
  } bad[] = {{0, DTOSTR_PRECISION}, {22, DTOSTR_PRECISION}, {21, DTOSTR_FIXED}, {-1, DTOSTR_EXPONENTIAL}};
  for (const Case& c : bad) {
    auto [cls, message] = thrownError([&] { numberConvert(toplevel, 1.5, c.precision, c.mode); });
    EXPECT_EQ(cls, "RangeError");
    EXPECT_NE(message.find("1002"), std::string::npos) << message;
  }
}

TEST_F(NumberNativesTest, RadixText) {
  EXPECT_EQ(text(numberToStringRadix(toplevel, 255, 16)), "ff");
  EXPECT_EQ(text(numberToStringRadix(toplevel, -3.7, 2)), "-11");
  EXPECT_EQ(text(numberToStringRadix(toplevel, 0.5, 10)), "0.5");
  EXPECT_EQ(text(numberToStringRadix(toplevel, std::nan(""), 2)), "NaN");
  EXPECT_EQ(text(numberToStringRadix(toplevel, -INFINITY, 37)), "-Infinity");  // before the radix check
  auto [cls, message] = thrownError([&] { numberToStringRadix(toplevel, 5, 37); });
  EXPECT_EQ(cls, "RangeError");
  EXPECT_NE(message.find("1003"), std::string::npos) << message;
  EXPECT_EQ(text(integerToStringRadix(core.get(), -255, 16, false)), "-ff");
  EXPECT_EQ(text(integerToStringRadix(core.get(), -1, 2, true)), std::string(64, '1'));
  EXPECT_EQ(integerToStringRadix(core.get(), 1, 40, false), nullptr);
  EXPECT_EQ(numberMinValue(), 5e-324);
}

TEST_F(NumberNativesTest, IntAndUintConvert) {
  VTable* intVT = makeInstanceVTable(builtinPool, Traits::kNoPosition, "int");
  VTable* uintVT = makeInstanceVTable(builtinPool, Traits::kNoPosition, "uint");
  auto* intClass = hold(ScriptObject::createOf<IntClass>(makeClassVTable(intVT, "int")));
  auto* uintClass = hold(ScriptObject::createOf<UIntClass>(makeClassVTable(uintVT, "uint")));
  EXPECT_EQ(toplevel->intClass(), intClass);
  EXPECT_EQ(toplevel->uintClass(), uintClass);
  Atom args[] = {kUndefinedAtom, latin1("3.7")->toAtom()};
  EXPECT_EQ(intClass->construct(1, args), intToAtom(3));
  EXPECT_EQ(intClass->call(0, args), intToAtom(0));
  args[1] = intToAtom(-1);
  EXPECT_EQ(uintClass->call(1, args), uintToAtom(4294967295u));
}

}  // namespace
}  // namespace korvex
