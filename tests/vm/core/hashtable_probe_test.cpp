#include "vm/core/hashtable_probe.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvex::hashtable {
namespace {

TEST(HashtableSizes, PairsAndGrowthLimit) {
  EXPECT_EQ(pairsFor(0), 2u);
  EXPECT_EQ(pairsFor(1), 2u);
  EXPECT_EQ(pairsFor(2), 2u);
  EXPECT_EQ(pairsFor(3), 4u);
  EXPECT_EQ(pairsFor(5), 8u);
  // P = 2 grows on the first new key, P = 4 on the third, P = 8 on the sixth.
  EXPECT_TRUE(reachesGrowthLimit(1, 2));
  EXPECT_FALSE(reachesGrowthLimit(1, 4));
  EXPECT_TRUE(reachesGrowthLimit(3, 4));
  EXPECT_FALSE(reachesGrowthLimit(4, 8));
  EXPECT_TRUE(reachesGrowthLimit(6, 8));
}

uint64_t intKey(int64_t v) {
  return static_cast<uint64_t>(v) << 3 | 6;
}

TEST(HashtableProbe, StepGrowsAndTombstonesDoNotStop) {
  std::vector<uint64_t> w(2 * 16, 0);
  const uint64_t all = ~uint64_t{0};
  // Keys 1 and 17 both start at pair 1; the second lands 8 pairs on.
  EXPECT_EQ(probe(w.data(), 16, intKey(1), all), 2u);
  w[2] = intKey(1);
  EXPECT_EQ(probe(w.data(), 16, intKey(17), all), 18u);
  w[18] = intKey(17);
  // A third colliding key steps 9 further: (9 + 9) & 15 = 2.
  EXPECT_EQ(probe(w.data(), 16, intKey(33), all), 4u);
  // A tombstone on the path is passed over.
  w[2] = kDeletedKey;
  EXPECT_EQ(probe(w.data(), 16, intKey(17), all), 18u);
}

TEST(HashtableProbe, DontEnumMarkIsIgnoredUnderTheMask) {
  std::vector<uint64_t> w(8, 0);
  const uint64_t masked = ~kDontEnumBit;
  uint64_t key = intKey(5);  // marked, it reads as tag 7
  uint32_t at = probe(w.data(), 4, key, masked);
  w[at] = key | kDontEnumBit;
  EXPECT_EQ(probe(w.data(), 4, key, masked), at);
}

TEST(HashtableEnumeration, IntegersFirstThenOthersInSlotOrder) {
  std::vector<uint64_t> w(16, 0);
  w[0] = 0x2000 | 2;  // "b"
  w[4] = intKey(2);
  w[6] = 0x3000 | 2;  // "a"
  w[10] = intKey(1);
  w[12] = kDeletedKey;
  std::vector<uint64_t> order;
  for (uint32_t pos = findNth(w.data(), 16, 1, false); positionInRange(pos, 16);
       pos = nextPosition(w.data(), 16, pos, false))
    order.push_back(w[pos & ~kIntegerPass]);
  EXPECT_EQ(order, (std::vector<uint64_t>{intKey(2), intKey(1), 0x2000 | 2, 0x3000 | 2}));
  EXPECT_EQ(findNth(w.data(), 16, 5, false), 17u);
}

TEST(HashtableEnumeration, DontEnumKeysAreSkipped) {
  std::vector<uint64_t> w(8, 0);
  w[0] = 0x2000 | 2 | kDontEnumBit;
  w[2] = 0x3000 | 2;
  EXPECT_EQ(findNth(w.data(), 8, 1, true), 2u);
  EXPECT_EQ(findNth(w.data(), 8, 2, true), 9u);
  // An integer key with the mark reads as tag 7 and is not counted at all.
  w[4] = intKey(3) | kDontEnumBit;
  EXPECT_EQ(findNth(w.data(), 8, 1, true), 2u);
}

}  // namespace
}  // namespace korvex::hashtable
