// PointerList: removal during iteration leaves holes that are skipped and compacted afterwards, and the
// rotating start position follows its entry.
#include <gtest/gtest.h>

#include <vector>

#include "diag/pointer_list.h"

namespace {

int items[10];
void* item(int i) {
  return &items[i];
}

std::vector<void*> visitAll(PointerList& list) {
  std::vector<void*> seen;
  list.iterate([&](void* p) {
    seen.push_back(p);
    return true;
  });
  return seen;
}

TEST(PointerList, GrowsByFourAndKeepsOrder) {
  PointerList list;
  for (int i = 0; i < 6; i++) ASSERT_TRUE(list.add(item(i)));
  EXPECT_EQ(list.count(), 6u);
  EXPECT_EQ(list.capacity(), 8u);
  EXPECT_EQ(visitAll(list), (std::vector<void*>{item(0), item(1), item(2), item(3), item(4), item(5)}));
}

TEST(PointerList, RemovalDuringIterationLeavesAHoleUntilTheEnd) {
  PointerList list;
  for (int i = 0; i < 4; i++) list.add(item(i));
  std::vector<void*> seen;
  list.iterate([&](void* p) {
    seen.push_back(p);
    if (p == item(0)) list.remove(item(1));
    if (p == item(2)) list.remove(item(2));  // removing itself
    return true;
  });
  EXPECT_EQ(seen, (std::vector<void*>{item(0), item(2), item(3)}));
  EXPECT_FALSE(list.hasHoles());  // compacted when the iteration ended
  EXPECT_EQ(list.count(), 2u);
  EXPECT_EQ(visitAll(list), (std::vector<void*>{item(0), item(3)}));
}

TEST(PointerList, IterationStartsAtTheRotatingPositionAndWraps) {
  PointerList list;
  for (int i = 0; i < 4; i++) list.add(item(i));
  list.setStartPosition(2);
  EXPECT_EQ(visitAll(list), (std::vector<void*>{item(2), item(3), item(0), item(1)}));
  // Removing the start entry moves the position to the next occupied slot; compaction keeps it there.
  list.remove(item(2));
  list.compact();
  EXPECT_EQ(visitAll(list), (std::vector<void*>{item(3), item(0), item(1)}));
}

TEST(PointerList, RemovingAnAbsentItemChangesNothing) {
  PointerList list;
  list.add(item(0));
  list.remove(item(5));
  EXPECT_EQ(list.count(), 1u);
  list.remove(item(0));
  EXPECT_EQ(list.count(), 0u);
  EXPECT_FALSE(list.hasHoles());
}

TEST(PointerList, AddDuringIterationFillsAHole) {
  PointerList list;
  for (int i = 0; i < 3; i++) list.add(item(i));
  list.beginIteration();
  list.remove(item(0));
  ASSERT_TRUE(list.hasHoles());
  list.add(item(7));
  EXPECT_EQ(list.slot(0), item(7));
  list.endIteration();
  EXPECT_EQ(list.count(), 3u);
}

}  // namespace
