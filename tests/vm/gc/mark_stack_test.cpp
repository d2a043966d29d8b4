// The collector's paged work stacks: segment growth and release, contiguous tag groups, and the barrier
// stack's transfers into the mark stack.
#include <set>

#include "gc_fixture.h"

namespace QZgc::testing {
namespace {

class MarkStackTest : public CollectorTest {
 protected:
  void SetUp() override {
    CollectorTest::SetUp();
    makeCollector(GC::kModeIncremental, false);
  }
  void TearDown() override {
    gc->markStack().clear();
    gc->barrierStack().clear();
    CollectorTest::TearDown();
  }
  static void fill(MarkStack& s, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) ASSERT_TRUE(s.push((i + 1) * 8));
  }
};

TEST_F(MarkStackTest, GrowsBySegmentsAndReleasesThem) {
  MarkStack& s = gc->markStack();
  fill(s, 1200);
  EXPECT_EQ(s.count(), 1200u);
  EXPECT_EQ(s.segmentsBelow(), 2u);
  for (uint32_t i = 1200; i > 0; i--) ASSERT_EQ(s.pop(), i * 8);
  EXPECT_TRUE(s.isEmpty());
  EXPECT_EQ(s.segmentsBelow(), 0u);
}

TEST_F(MarkStackTest, GroupsNeverStraddleSegments) {
  MarkStack& s = gc->markStack();
  fill(s, MarkStack::kEntriesPerSegment - 2);
  uintptr_t group[4] = {1, 8 | 3, 64 | 3, kTagStackRange};
  uintptr_t* where = nullptr;
  ASSERT_TRUE(s.pushGroup(group, 4, &where));
  EXPECT_EQ(s.segmentsBelow(), 1u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(where) & 0xFFF, 16u);  // first entry of the new segment
  uintptr_t out[4];
  EXPECT_EQ(s.popGroup(out), kTagStackRange);
  EXPECT_EQ(out[1], 8u | 3);
  EXPECT_EQ(s.count(), MarkStack::kEntriesPerSegment - 2);
}

// Taking an older object entry instead of the top changes only the order: every object entry comes off
// once, across segment boundaries, and the tag groups between them stay where and as they were pushed.
TEST_F(MarkStackTest, SeasonedPopsTakeEveryObjectOnceAndLeaveGroupsWhole) {
  MarkStack& s = gc->markStack();
  std::multiset<uintptr_t> pushed;
  uintptr_t group[4] = {1, 8 | 3, 64 | 3, kTagStackRange};
  for (uint32_t i = 1; i <= 1500; i++) {
    if (i % 7 == 0) {
      ASSERT_TRUE(s.pushGroup(group, 4));
      continue;
    }
    uintptr_t word = i % 11 == 0 ? 0 : i * 8;  // null entries (killed ones) come off as they are
    ASSERT_TRUE(s.push(word));
    pushed.insert(word);
  }
  std::multiset<uintptr_t> popped;
  uint32_t groups = 0;
  while (!s.isEmpty()) {
    if ((s.peek() & 3) == 0) {
      popped.insert(s.popSeasonedObject(4));
      continue;
    }
    uintptr_t words[4];
    ASSERT_EQ(s.popGroup(words), kTagStackRange);
    EXPECT_EQ(words[0], group[0]);
    EXPECT_EQ(words[1], group[1]);
    EXPECT_EQ(words[2], group[2]);
    groups++;
  }
  EXPECT_EQ(popped, pushed);
  EXPECT_EQ(groups, 1500u / 7);
}

TEST_F(MarkStackTest, FailedSegmentFailsThePush) {
  MarkStack& s = gc->markStack();
  s.clear();  // no spare segment left to fall back on
  gc->testKnobs().failPageRequest = [](PageRequest kind) { return kind == PageRequest::kMarkStack; };
  fill(s, MarkStack::kEntriesPerSegment);
  EXPECT_FALSE(s.push(8));
  EXPECT_EQ(s.count(), MarkStack::kEntriesPerSegment);
  gc->testKnobs().failPageRequest = nullptr;
}

TEST_F(MarkStackTest, BarrierSegmentsMoveUnderTheMarkStack) {
  MarkStack& barrier = gc->barrierStack();
  MarkStack& mark = gc->markStack();
  fill(barrier, 10 * MarkStack::kEntriesPerSegment);
  ASSERT_EQ(barrier.segmentsBelow(), 9u);
  mark.push(8);
  ASSERT_TRUE(barrier.moveOneSegmentTo(mark));
  EXPECT_EQ(mark.count(), MarkStack::kEntriesPerSegment + 1);
  EXPECT_EQ(barrier.count(), 9 * MarkStack::kEntriesPerSegment);
  EXPECT_EQ(mark.pop(), 8u);  // the moved segment lies below what the mark stack held
  ASSERT_TRUE(barrier.moveAllTo(mark));
  EXPECT_TRUE(barrier.isEmpty());
  EXPECT_EQ(mark.count(), 10 * MarkStack::kEntriesPerSegment);
  uint32_t n = 0;
  while (!mark.isEmpty()) {
    mark.pop();
    n++;
  }
  EXPECT_EQ(n, 10 * MarkStack::kEntriesPerSegment);
}

}  // namespace
}  // namespace QZgc::testing
