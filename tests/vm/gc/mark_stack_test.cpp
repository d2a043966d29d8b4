// The collector's paged work stacks: segment growth and release, contiguous tag groups, and the barrier
// stack's transfers into the mark stack.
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
