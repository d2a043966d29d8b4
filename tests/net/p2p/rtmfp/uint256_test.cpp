// 256-bit ring numbers: wrap-around arithmetic, distances, the clockwise comparison and fractions.
#include "net/p2p/rtmfp/uint256.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using rtmfp::UInt256;

UInt256 make(void (UInt256::*set)()) {
  UInt256 v;
  (v.*set)();
  return v;
}

UInt256 small(uint8_t n) {
  uint8_t bytes[32] = {};
  bytes[31] = n;
  UInt256 v;
  v.fromBytes(bytes);
  return v;
}

TEST(UInt256Test, WrapAroundArithmetic) {
  UInt256 zero = make(&UInt256::setZero), one = make(&UInt256::setOne), max = make(&UInt256::setMaximum),
          half = make(&UInt256::setHalf), out;
  UInt256::subtract(zero, one, &out);
  EXPECT_TRUE(UInt256::equals(out, max));
  UInt256::add(max, one, &out);
  EXPECT_TRUE(UInt256::isZero(out));
  UInt256::distance(zero, max, &out);
  EXPECT_TRUE(UInt256::equals(out, one));
  UInt256::distance(zero, half, &out);
  EXPECT_TRUE(UInt256::equals(out, half));
  UInt256::halve(max, &out);
  UInt256::add(out, one, &out);
  EXPECT_TRUE(UInt256::equals(out, half));
  EXPECT_TRUE(UInt256::lessThan(one, half));
  EXPECT_TRUE(UInt256::notEquals(one, zero));
}

TEST(UInt256Test, ClockwiseComparison) {
  UInt256 max = make(&UInt256::setMaximum);
  EXPECT_FALSE(UInt256::isNotCloserClockwise(max, small(0), small(5)));
  EXPECT_TRUE(UInt256::isNotCloserClockwise(small(5), small(4), small(6)));
  EXPECT_TRUE(UInt256::isNotCloserClockwise(small(5), small(6), small(6)));
}

TEST(UInt256Test, FractionsAndBytes) {
  UInt256 v;
  v.fromFraction(0.5);
  EXPECT_TRUE(UInt256::equals(v, make(&UInt256::setHalf)));
  EXPECT_EQ(make(&UInt256::setHalf).toFraction(), 0.5);
  v.fromFraction(1.5);
  EXPECT_TRUE(UInt256::equals(v, make(&UInt256::setMaximum)));
  v.fromFraction(-1);
  EXPECT_TRUE(UInt256::isZero(v));
  v.fromFraction(0.25);
  EXPECT_EQ(v.toFraction(), 0.25);

  std::mt19937 random(3);
  uint8_t bytes[32], back[32];
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  v.fromBytes(bytes);
  v.toBytes(back);
  EXPECT_EQ(0, memcmp(bytes, back, 32));
  EXPECT_EQ(v.word(0), static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3]);
  UInt256 copy(v);
  EXPECT_TRUE(UInt256::equals(copy, v));
}

}  // namespace
