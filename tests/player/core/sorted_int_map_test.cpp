#include "player/core/util/sorted_int_map.h"

#include <gtest/gtest.h>

namespace coreplayer {
namespace {

TEST(SortedIntMap, EmptyMapAnswersOutOfRangeValues) {
  SortedIntMap map;
  EXPECT_EQ(map.floorIndex(5), -1);
  EXPECT_EQ(map.ceilingIndex(5), 0);
  EXPECT_FALSE(map.contains(5));
  EXPECT_EQ(map.keyAt(0), -1);
  EXPECT_EQ(map.valueAt(0), 0);
  EXPECT_EQ(map.valueAt(-1), 0);
}

TEST(SortedIntMap, FloorAndCeilingAroundThreeKeys) {
  SortedIntMap map;
  for (int32_t k : {10, 20, 30}) map.put(k, k * 100);
  struct Case {
    int32_t key, floor, ceiling;
  };
  const Case cases[] = {{25, 1, 2}, {5, -1, 0}, {35, 2, 3}, {20, 1, 1}, {10, 0, 0}, {30, 2, 2}, {-7, -1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(map.floorIndex(c.key), c.floor) << c.key;
    EXPECT_EQ(map.ceilingIndex(c.key), c.ceiling) << c.key;
  }
  EXPECT_TRUE(map.contains(30));
  EXPECT_FALSE(map.contains(25));
  EXPECT_EQ(map.keyAt(3), -1);
}

TEST(SortedIntMap, PutReplacesOrInsertsInOrder) {
  SortedIntMap map;
  for (int32_t k : {10, 20, 30}) map.put(k, k * 100);
  EXPECT_EQ(map.put(20, 7), 2000);
  EXPECT_EQ(map.count(), 3);
  EXPECT_EQ(map.valueAt(1), 7);

  EXPECT_EQ(map.put(15, 1500), 0);
  ASSERT_EQ(map.count(), 4);
  const int32_t keys[] = {10, 15, 20, 30};
  const int64_t values[] = {1000, 1500, 7, 3000};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(map.keyAt(i), keys[i]);
    EXPECT_EQ(map.valueAt(i), values[i]);
  }
  // A key below every other moves the whole table up by one.
  map.put(-5, 1);
  EXPECT_EQ(map.keyAt(0), -5);
  EXPECT_EQ(map.keyAt(4), 30);
  EXPECT_EQ(map.valueAt(4), 3000);
}

TEST(SortedIntMap, GrowthFromZeroDoublesFromFour) {
  SortedIntMap map(0);
  EXPECT_EQ(map.capacity(), 0);
  EXPECT_EQ(map.floorIndex(1), -1);
  map.put(1, 1);
  EXPECT_EQ(map.capacity(), 4);
  for (int32_t k = 2; k <= 4; ++k) map.put(k, k);
  EXPECT_EQ(map.capacity(), 4);
  map.put(0, 0);  // the fifth entry, inserted at the front while full
  EXPECT_EQ(map.capacity(), 8);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(map.valueAt(i), i);

  map.clear();
  EXPECT_EQ(map.count(), 0);
  EXPECT_FALSE(map.contains(3));
  for (int32_t k = 8; k > 0; --k) map.put(k, -k);
  EXPECT_EQ(map.capacity(), 8);
  EXPECT_EQ(map.keyAt(0), 1);
  EXPECT_EQ(map.valueAt(7), -8);
}

TEST(SortedIntMapDeathTest, NegativeCapacityIsTheImplementationLimit) {
  EXPECT_DEATH(SortedIntMap map(-1), "Implementation limit exceeded");
  EXPECT_DEATH(SortedIntMap map(1 << 29), "Implementation limit exceeded");
}

}  // namespace
}  // namespace coreplayer
