#include "vm/core/number_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace korvex {
namespace {

TEST(ToInt32, LanguageRule) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double in;
    int32_t out;
  } cases[] = {
      {4294967296.0 + 5, 5},
      {4294967296.0 + 5.5, 5},
      {-2147483649.0, 2147483647},
      {2147483648.0, INT32_MIN},
      {-2147483648.0, INT32_MIN},
      {2147483647.0, INT32_MAX},
      {-4294967296.0 - 5, -5},
      {-1.9, -1},
      {1e300, 0},
      {std::nan(""), 0},
      {inf, 0},
      {-inf, 0},
      {-0.0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(doubleToInt32(c.in), c.out) << c.in;
  EXPECT_EQ(doubleToUint32(-1.0), 4294967295u);
  EXPECT_EQ(doubleToUint32(4294967296.0 + 7), 7u);
}

TEST(IntegerAtomRange, FiftyThreeBits) {
  EXPECT_TRUE(fitsIntegerAtom(kIntegerAtomMax));
  EXPECT_TRUE(fitsIntegerAtom(kIntegerAtomMin));
  EXPECT_FALSE(fitsIntegerAtom(kIntegerAtomMax + 1));
  EXPECT_FALSE(fitsIntegerAtom(kIntegerAtomMin - 1));
}

TEST(DoubleBoxing, OnlyInt32IntegersStayUnboxed) {
  int32_t i = 99;
  EXPECT_TRUE(doubleIsInt32Atom(0.0, &i));
  EXPECT_EQ(i, 0);
  EXPECT_FALSE(doubleIsInt32Atom(-0.0, &i));
  EXPECT_TRUE(doubleIsInt32Atom(-2147483648.0, &i));
  EXPECT_EQ(i, INT32_MIN);
  EXPECT_FALSE(doubleIsInt32Atom(2147483648.0, &i));
  EXPECT_FALSE(doubleIsInt32Atom(0.5, &i));
  EXPECT_FALSE(doubleIsInt32Atom(std::nan(""), &i));
  EXPECT_FALSE(doubleIsInt32Atom(std::numeric_limits<double>::infinity(), &i));
}

TEST(NumberText, Integers) {
  char buf[24];
  EXPECT_EQ(std::string(buf, formatInteger(-7, buf)), "-7");
  EXPECT_EQ(std::string(buf, formatInteger(INT64_MIN, buf)), "-9223372036854775808");
  EXPECT_EQ(std::string(buf, formatUnsigned(4294967295u, buf)), "4294967295");
  EXPECT_EQ(std::string(buf, formatUnsigned(0, buf)), "0");
  // Every digit count, odd and even, at both ends (the digits go out two at a time).
  for (int64_t power = 1; power > 0 && power <= INT64_MAX / 10; power *= 10) {
    for (int64_t v : {power - 1, power, power + 1, 10 * power - 1, -power, -(10 * power - 1)})
      EXPECT_EQ(std::string(buf, formatInteger(v, buf)), std::to_string(v));
  }
  EXPECT_EQ(std::string(buf, formatInteger(INT64_MAX, buf)), std::to_string(INT64_MAX));
  // Every bit length at both ends (the digit count is estimated from it).
  for (int bits = 0; bits < 63; bits++) {
    int64_t power = int64_t{1} << bits;
    for (int64_t v : {power - 1, power, -power, -power - (power - 1)})
      EXPECT_EQ(std::string(buf, formatInteger(v, buf)), std::to_string(v));
  }
}

}  // namespace
}  // namespace korvex
