// Whole collections: what is reachable survives, what is not is reclaimed, and the allocation budget drives
// incremental cycles on its own.
#include "gc_fixture.h"

namespace QZgc::testing {
namespace {

TEST_F(CollectorTest, RootedTreeSurvivesUnrootedDies) {
  makeCollector();
  WordRoot root(gc.get());
  TracedNode* kept = node(node(), node(node()));
  root.set(0, kept);
  TracedNode* lost = node(node());
  void* lostChild = lost->left;
  lost = nullptr;
  gc->collect(false, true);
  EXPECT_FALSE(isFree(kept));
  EXPECT_FALSE(isFree(kept->right->left));
  EXPECT_TRUE(isFree(lostChild));
}

TEST_F(CollectorTest, AllocationBudgetDrivesIncrementalCycles) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  TracedNode* chain = nullptr;
  for (int i = 0; i < 200; i++) {
    chain = node(chain);
    root.set(0, chain);
  }
  uint64_t pagesBefore = gc->policy().pagesOwned();
  for (int i = 0; i < 50000; i++) gc->alloc(200, kContainsPointers);  // 10 MB of garbage
  EXPECT_GE(gc->sweeps(), 2);
  EXPECT_GT(gc->policy().phaseCount(CollectionPolicy::kPhaseMarkSlice), 0u);
  // Garbage was reclaimed as it went: far fewer pages than 10 MB are held.
  EXPECT_LT(gc->policy().pagesOwned(), pagesBefore + 1000);
  int length = 0;
  for (TracedNode* n = chain; n; n = n->left) {
    ASSERT_FALSE(isFree(n));
    length++;
  }
  EXPECT_EQ(length, 200);
}

TEST_F(CollectorTest, DisabledCollectorNeverCollects) {
  makeCollector(GC::kModeDisabled, false);
  for (int i = 0; i < 20000; i++) gc->alloc(200, 0);
  gc->collect(false, true);
  EXPECT_EQ(gc->sweeps(), 0);
}

TEST_F(CollectorTest, TeardownFinalizesEveryRemainingObject) {
  makeCollector();
  WordRoot root(gc.get());
  for (int i = 0; i < 5; i++)
    root.set(i, new (gc->alloc(sizeof(Finalized), kFinalize | kExactlyTraced)) Finalized);
  root.set(5, new (gc->alloc(5000, kFinalize | kExactlyTraced)) Finalized);
  guard.reset();
  gc.reset();
  EXPECT_EQ(Finalized::destroyed, 6);
}

}  // namespace
}  // namespace QZgc::testing
