// Budget, slice length, marking rate and load-factor arithmetic of the collection policy. The policy's clock
// is replaced by a variable so that phase durations are exact.
#include "gc_fixture.h"

namespace QZgc::testing {
namespace {

uint64_t fakeNow = 0;
uint64_t fakeClock() {
  return fakeNow;
}

class PolicyTest : public CollectorTest {
 protected:
  CollectionPolicy& policy() { return gc->policy(); }
  // One cycle seen by the policy alone: marking for `markTicks`, then a sweep ending `totalTicks` after
  // start.
  void cycle(uint64_t markTicks, uint64_t totalTicks, int32_t sweepEnd = CollectionPolicy::kSweepEndPolicy) {
    uint64_t start = fakeNow;
    policy().onEvent(CollectionPolicy::kMarkStartBegin);
    fakeNow = start + markTicks;
    policy().onEvent(CollectionPolicy::kMarkStartEnd);
    fakeNow = start + totalTicks - 1;
    policy().onEvent(CollectionPolicy::kSweepBegin);
    fakeNow = start + totalTicks;
    policy().onEvent(sweepEnd);
  }
};

TEST_F(PolicyTest, FirstBudgetOfAnIncrementalCollector) {
  makeCollector(GC::kModeIncremental, false);
  EXPECT_EQ(policy().increment(), 629145);  // trunc(1048576 * (1 - 1 / 2.5))
  EXPECT_DOUBLE_EQ(policy().remainder(), 1048576.0 - 629145.0);
  EXPECT_DOUBLE_EQ(policy().loadFactor(), 2.5);
}

TEST_F(PolicyTest, GreedyBudgetStaysNegative) {
  makeCollector(GC::kModeGreedy, false);
  EXPECT_EQ(policy().budget(), CollectionPolicy::kGreedyBudget);
  int sweeps = gc->sweeps();
  gc->alloc(16, 0);  // every allocation is a full collection in greedy mode
  EXPECT_GT(gc->sweeps(), sweeps);
  EXPECT_EQ(policy().budget(), CollectionPolicy::kGreedyBudget);
  policy().onEvent(CollectionPolicy::kMarkSliceBegin);
  policy().onEvent(CollectionPolicy::kMarkSliceEnd);
  EXPECT_EQ(policy().budget(), CollectionPolicy::kGreedyBudget);
}

// The allocation path's charge and the reaper's credit for small objects answer and leave what the general
// charge and credit do, at the budget's edges too (they saturate instead of wrapping).
TEST_F(PolicyTest, TheSmallObjectChargeAndCreditAreTheGeneralOnes) {
  makeCollector(GC::kModeDisabled, false);
  const int32_t budgets[] = {
      INT32_MAX, INT32_MAX - 7, INT32_MAX - 1967, INT32_MAX - 1968, 1968,     1967, 8, 7, 0,
      -1,        -1073741823,   INT32_MIN + 1968, INT32_MIN + 1967, INT32_MIN};
  for (int32_t start : budgets) {
    for (uint32_t size : {8u, 1960u, 1968u}) {
      SCOPED_TRACE(::testing::Message() << start << " - " << size);
      policy().budget() = start;
      bool general = policy().charge(size);
      int32_t after = policy().budget();
      policy().budget() = start;
      EXPECT_EQ(policy().chargeSmall(size), general);
      EXPECT_EQ(policy().budget(), after);
      policy().budget() = start;
      policy().credit(size);
      after = policy().budget();
      policy().budget() = start;
      policy().creditSmall(size);
      EXPECT_EQ(policy().budget(), after);
    }
  }
}

TEST_F(PolicyTest, SliceLengthScalesWithTheAllocatedPartOfTheIncrement) {
  makeCollector(GC::kModeIncremental, false);
  const std::pair<int32_t, uint32_t> cases[] = {{-200, 6}, {0, 5}, {500, 2}, {1000, 0}};
  for (auto [budget, millis] : cases) {
    policy().setBudgetForTesting(budget, 1000, 0);
    EXPECT_EQ(policy().markSliceMillis(), millis) << budget;
  }
}

TEST_F(PolicyTest, LoadFactorMovesHalfwayToTheTableTarget) {
  makeCollector(GC::kModeIncremental, false);
  policy().setClockForTesting(fakeClock);
  gc->signalExternalAlloc(30 << 20, 1);  // 30 MB: the first cutoff above is 50, target 1.75
  cycle(1, 100);                         // the collector worked 2 % of the cycle
  EXPECT_DOUBLE_EQ(policy().loadFactor(), (1.75 + 2.5) / 2);
  cycle(1, 100);
  EXPECT_DOUBLE_EQ(policy().loadFactor(), (1.75 + (1.75 + 2.5) / 2) / 2);
  double h = policy().heapEstimate();
  EXPECT_GE(h, 30.0 * 1048576);
  EXPECT_DOUBLE_EQ(policy().cycleBudget(), h * (policy().loadFactor() - 1));
  EXPECT_EQ(policy().increment(), static_cast<int32_t>(h * (policy().loadFactor() - 1) * 0.6));
}

TEST_F(PolicyTest, OverworkedCollectorRaisesTheLoadFactorUpToTheCeiling) {
  makeCollector(GC::kModeIncremental, false);
  policy().setClockForTesting(fakeClock);
  gc->signalExternalAlloc(30 << 20, 1);
  cycle(50, 100);  // collector time 51 of 100 ticks: above the quarter share
  EXPECT_DOUBLE_EQ(policy().loadFactor(), 1.75 * 1.15);  // 2.5 + 1 cut to the ceiling
}

TEST_F(PolicyTest, MarkingRateHasAFloor) {
  makeCollector(GC::kModeIncremental, false);
  policy().setClockForTesting(fakeClock);
  policy().onEvent(CollectionPolicy::kMarkStartBegin);
  fakeNow += ticksPerSecond();
  policy().onEvent(CollectionPolicy::kMarkStartEnd);
  EXPECT_DOUBLE_EQ(policy().markRate(), 10485760.0);
}

TEST_F(PolicyTest, NextIncrementTakesAnOverrunFromTheRemainder) {
  makeCollector(GC::kModeIncremental, false);
  policy().setBudgetForTesting(-1000, 5000, 100000);
  policy().onEvent(CollectionPolicy::kMarkSliceBegin);
  policy().onEvent(CollectionPolicy::kMarkSliceEnd);
  // Nothing was marked yet, so the slice end left the rate at its floor of 10 MB/s.
  EXPECT_DOUBLE_EQ(policy().markRate(), 10485760.0);
  // c = 0.005 * rate / (L / ((L - 1) * (1 - R))) with L = 2.5, R = 0.6
  double c = 0.005 * 10485760.0 / (2.5 / (1.5 * 0.4));
  EXPECT_EQ(policy().increment(), static_cast<int32_t>(c));
  EXPECT_EQ(policy().budget(), static_cast<int32_t>(c));
  EXPECT_DOUBLE_EQ(policy().remainder(), 100000.0 - 1000.0 - c);
}

TEST_F(PolicyTest, CollectIfImminentClampsItsThreshold) {
  makeCollector(GC::kModeIncremental, false);
  struct Case {
    double imminence, threshold;
    bool collects;
  };
  const Case cases[] = {{0.2, 0.1, false}, {0.3, 0.1, true}, {0.95, 5.0, false}, {0.95, 0.9, true}};
  for (const auto& c : cases) {
    double cycleBudget = policy().cycleBudget();
    policy().setBudgetForTesting(0, policy().increment(), cycleBudget * (1 - c.imminence));
    int sweeps = gc->sweeps();
    gc->collectIfImminent(c.threshold);
    EXPECT_EQ(gc->sweeps() > sweeps, c.collects) << c.imminence << " " << c.threshold;
  }
}

TEST_F(PolicyTest, ForcedCollectionKeepsTheHeapEstimate) {
  makeCollector(GC::kModeIncremental, false);
  gc->signalExternalAlloc(30 << 20, 1);
  gc->collect(false, true);
  double estimate = policy().heapEstimate();
  gc->signalExternalFree(30 << 20, 1);
  policy().setBudgetForTesting(0, policy().increment(), 0);  // imminence 1
  gc->collectIfImminent(0.75);                               // ends with event 9
  EXPECT_DOUBLE_EQ(policy().heapEstimate(), estimate);
  gc->collect(false, true);  // event 8: the estimate may fall
  EXPECT_LT(policy().heapEstimate(), estimate);
}

}  // namespace
}  // namespace QZgc::testing
