#include "player/core/util/number_utils.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "player/core/util/random_fast.h"

namespace coreplayer {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(DoubleHelpers, NaNInfinityAndEquality) {
  EXPECT_EQ(std::bit_cast<uint64_t>(doubleNaN()), 0x7FFFFFFFFFFFFFFFu);
  EXPECT_TRUE(isNaNDouble(doubleNaN()));
  EXPECT_EQ(infinitySign(kInf), 1);
  EXPECT_EQ(infinitySign(-kInf), -1);
  EXPECT_EQ(infinitySign(doubleNaN()), 0);
  EXPECT_EQ(infinitySign(1e308), 0);
  EXPECT_FALSE(equalsDoubleStrict(doubleNaN(), doubleNaN()));
  EXPECT_TRUE(equalsDoubleStrict(kInf, kInf));
  EXPECT_FALSE(equalsDoubleStrict(kInf, -kInf));
  EXPECT_TRUE(equalsDoubleStrict(0.0, -0.0));
  EXPECT_TRUE(std::isnan(fmodOrNaN(5, 0)));
  EXPECT_EQ(fmodOrNaN(-7, 3), -1);
}

TEST(DoubleHelpers, TruncateAndRound) {
  const struct {
    double x, truncated, rounded;
  } cases[] = {{2.5, 2, 3}, {-2.5, -2, -2}, {-0.4, -0.0, 0}, {7.0, 7, 7}, {-7.6, -7, -8}};
  for (const auto& c : cases) {
    EXPECT_EQ(truncateDouble(c.x), c.truncated) << c.x;
    EXPECT_EQ(roundHalfUp(c.x), c.rounded) << c.x;
  }
}

TEST(NextPowerOfTwo, NeverBelowTwo) {
  const struct {
    uint32_t n, expected;
  } cases[] = {{0, 2},
               {1, 2},
               {2, 2},
               {3, 4},
               {1024, 1024},
               {1025, 2048},
               {0x80000000u, 0x80000000u},
               {0xFFFFFFFFu, 0x80000000u}};
  for (const auto& c : cases) EXPECT_EQ(nextPowerOfTwo(c.n), c.expected) << c.n;
}

TEST(MixInt32Hash, WrapsIn32Bits) {
  const struct {
    int32_t x, expected;
  } cases[] = {{0, 1235843709},  {1, -288242957},         {-1, -524010894},
               {71, 1161103241}, {INT32_MIN, 1284888316}, {INT32_MAX, -1550080524}};
  for (const auto& c : cases) EXPECT_EQ(mixInt32Hash(c.x), c.expected) << c.x;
}

TEST(TRandomFast, StepsTheShiftRegisterAndHashes) {
  TRandomFast r;
  r.seed = 1;
  r.tapMask = 0x48000000;
  r.max = 0x7FFFFFFF;
  EXPECT_EQ(r.next(), mixInt32Hash(static_cast<int32_t>(0x48000000u * 71u)) & 0x7FFFFFFF);
  EXPECT_EQ(r.seed, 0x48000000u);
  EXPECT_EQ(r.next(), mixInt32Hash(static_cast<int32_t>(0x24000000u * 71u)) & 0x7FFFFFFF);
}

TEST(TRandomFast, SeedsItselfOnFirstUse) {
  TRandomFast r;
  int32_t v = r.next();
  EXPECT_GE(v, 0);
  EXPECT_EQ(r.tapMask, 0x48000000u);
  EXPECT_EQ(r.max, 0x7FFFFFFFu);
}

}  // namespace
}  // namespace coreplayer
