#include "vm/core/big_integer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace korvex {
namespace {

BigInteger fromWords(std::initializer_list<uint32_t> low_first) {
  BigInteger b;
  b.setFromWords(low_first.begin(), 0, static_cast<int32_t>(low_first.size()));
  return b;
}

TEST(BigIntegerFromDouble, TakesTheIntegerPart) {
  BigInteger b;
  b.setFromDouble(0.5);
  EXPECT_TRUE(b.isZero());
  b.setFromDouble(9007199254740992.0);  // 2^53
  ASSERT_EQ(b.length, 2);
  EXPECT_EQ(b.words[0], 0u);
  EXPECT_EQ(b.words[1], 0x200000u);
  b.setFromDouble(3 * std::ldexp(1.0, 80));
  BigInteger three(3), shifted;
  BigInteger::shiftLeft(three, 80, shifted);
  EXPECT_EQ(BigInteger::compare(b, shifted), 0);
  b.setFromDouble(12345.75);
  EXPECT_EQ(b.length, 1);
  EXPECT_EQ(b.words[0], 12345u);
}

TEST(BigIntegerDoubleValue, RoundsToNearestEven) {
  const uint64_t two53 = uint64_t{1} << 53;
  struct Case {
    uint64_t in;
    double out;
  } cases[] = {
      {two53 + 1, 9007199254740992.0},  // a tie: the even mantissa stays
      {two53 + 3, 9007199254740996.0},  // a tie: rounds up to even
      {two53 + 2, 9007199254740994.0},
      {0xFFFFFFFFu, 4294967295.0},
  };
  for (const Case& c : cases) EXPECT_EQ(BigInteger(c.in).doubleValue(), c.out) << c.in;

  // Halfway in the top words, with one set bit far below: the nearest double is above.
  BigInteger big;
  BigInteger one(1);
  BigInteger::shiftLeft(one, 200, big);  // 2^200
  BigInteger half;
  BigInteger::shiftLeft(one, 200 - 53, half);  // half an ulp of 2^200
  BigInteger::addOrSubtract(big, half, true, big);
  EXPECT_EQ(big.doubleValue(), std::ldexp(1.0, 200));
  BigInteger::addOrSubtract(big, one, true, big);
  EXPECT_EQ(big.doubleValue(), std::nextafter(std::ldexp(1.0, 200), INFINITY));

  BigInteger huge;
  BigInteger::shiftLeft(one, 1100, huge);
  EXPECT_EQ(huge.doubleValue(), INFINITY);
}

TEST(BigIntegerCompare, LengthFirstThenWordsFromTheTop) {
  EXPECT_EQ(BigInteger::compare(fromWords({0xFFFFFFFF, 0xFFFFFFFF}), fromWords({0, 0, 1})), -1);
  EXPECT_EQ(BigInteger::compare(fromWords({1, 2}), fromWords({0, 2})), 1);
  EXPECT_EQ(BigInteger::compare(fromWords({5, 0x80000000}), fromWords({5, 0x80000000})), 0);
  // Leading zero words are trimmed on the way in.
  EXPECT_EQ(fromWords({7, 0, 0}).length, 1);
}

TEST(BigIntegerArithmetic, MultiplyShiftAddSubtract) {
  BigInteger b(4294967295u);
  ASSERT_TRUE(b.multiplyAndAdd(10, 7));
  ASSERT_EQ(b.length, 2);
  EXPECT_EQ(b.words[0], 4294967293u);
  EXPECT_EQ(b.words[1], 9u);

  BigInteger x(0xFFFFFFFFFFFFFFFFull), y(0xFFFFFFFFFFFFFFFFull), p;
  ASSERT_TRUE(BigInteger::multiply(x, y, p));  // (2^64-1)^2 = 2^128 - 2^65 + 1
  ASSERT_EQ(p.length, 4);
  EXPECT_EQ(p.words[0], 1u);
  EXPECT_EQ(p.words[1], 0u);
  EXPECT_EQ(p.words[2], 0xFFFFFFFEu);
  EXPECT_EQ(p.words[3], 0xFFFFFFFFu);

  BigInteger s;
  BigInteger::shiftRight(p, 65, s);
  EXPECT_EQ(BigInteger::compare(s, BigInteger(0x7FFFFFFFFFFFFFFFull)), 0);
  BigInteger::shiftRight(p, 500, s);
  EXPECT_TRUE(s.isZero());

  BigInteger d;
  ASSERT_TRUE(BigInteger::addOrSubtract(BigInteger(3), BigInteger(10), false, d));  // |3 - 10|
  EXPECT_EQ(d.words[0], 7u);
  ASSERT_TRUE(BigInteger::addOrSubtract(BigInteger(10), BigInteger(10), false, d));
  EXPECT_TRUE(d.isZero());
  ASSERT_TRUE(BigInteger::addOrSubtract(x, BigInteger(1), true, d));
  EXPECT_EQ(d.length, 3);
}

TEST(BigIntegerCapacity, RefusesResultsBeyondItsWords) {
  BigInteger one(1), big;
  ASSERT_TRUE(BigInteger::shiftLeft(one, 32 * BigInteger::kCapacity - 1, big));
  EXPECT_EQ(big.length, BigInteger::kCapacity);
  BigInteger before;
  before.copyFrom(big);
  EXPECT_FALSE(BigInteger::shiftLeft(big, 1, big));
  EXPECT_EQ(BigInteger::compare(big, before), 0);  // untouched
  EXPECT_FALSE(big.multiplyAndAdd(2));
  EXPECT_FALSE(big.multiplyByPowerOfTen(1));
  BigInteger product;
  EXPECT_FALSE(BigInteger::multiply(big, BigInteger(2), product));
  EXPECT_FALSE(BigInteger::addOrSubtract(big, big, true, product));
  EXPECT_FALSE(big.setFromWords(big.words, 0, BigInteger::kCapacity + 1));
}

TEST(BigIntegerQuickDivMod, QuotientDigitAndRemainder) {
  struct Case {
    uint64_t a, b, q, r;
  } cases[] = {
      {10, 3, 3, 1},
      {3, 10, 0, 3},
      {77, 77, 1, 0},
      {0, 5, 0, 0},
      {9 * 0xFFFFFFFFull, 0xFFFFFFFFull, 9, 0},  // a two-word dividend over a one-word divisor
      {0xFFFFFFFFFFFFFFFFull, 0x1C71C71C71C71C72ull, 8, 0x1C71C71C71C71C6Full},
  };
  for (const Case& c : cases) {
    BigInteger r, q;
    BigInteger::quickDivMod(BigInteger(c.a), BigInteger(c.b), r, q);
    EXPECT_EQ(BigInteger::compare(q, BigInteger(c.q)), 0) << c.a << "/" << c.b;
    EXPECT_EQ(BigInteger::compare(r, BigInteger(c.r)), 0) << c.a << "%" << c.b;
  }
  // Many words: (7 * d + (d - 1)) / d with d = 10^60 gives 7 and d - 1, the largest remainder.
  BigInteger d(1);
  ASSERT_TRUE(d.multiplyByPowerOfTen(60));
  BigInteger a;
  a.copyFrom(d);
  a.multiplyAndAdd(8);
  BigInteger::addOrSubtract(a, BigInteger(1), false, a);
  BigInteger expected;
  BigInteger::addOrSubtract(d, BigInteger(1), false, expected);
  EXPECT_EQ(BigInteger::divModInPlace(a, d), 7u);
  EXPECT_EQ(BigInteger::compare(a, expected), 0);
}

TEST(BigIntegerDivideBySmall, DigitsOfAnotherRadix) {
  BigInteger b;
  b.setFromDouble(1e21);
  std::string digits;
  while (!b.isZero()) digits.insert(digits.begin(), static_cast<char>('0' + b.divideBySmall(10)));
  EXPECT_EQ(digits, "1000000000000000000000");
}

}  // namespace
}  // namespace korvex
