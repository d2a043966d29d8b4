// The collector's allocation budget and its pacing. Every allocation debits a single 32-bit budget; when it
// goes negative the collector runs a slice of work. At each phase boundary the collector sends an event; the
// policy times the phases, measures the marking rate, adapts the load factor between a table-driven target
// and a ceiling, and hands out the next increment or the next cycle's budget. The collector (gc.h) owns one.
#pragma once

#include <climits>
#include <cstdint>

namespace QZgc {

class GC;
class GCHeap;
struct CollectorConfig;

class CollectionPolicy {
 public:
  // Phase-boundary events sent by the collector.
  enum Event : int32_t {
    kMarkStartBegin = 1,
    kMarkStartEnd = 2,
    kMarkSliceBegin = 3,
    kMarkSliceEnd = 4,
    kFinalMarkBegin = 5,
    kFinalMarkEnd = 6,
    kSweepBegin = 7,
    kSweepEndPolicy = 8,  // after a policy-driven collection
    kSweepEndForced = 9,  // after a collection forced by collectIfImminent: the heap estimate never falls
    kReapBegin = 10,
    kReapEnd = 11,
  };
  enum Phase { kPhaseMarkStart, kPhaseMarkSlice, kPhaseFinalMark, kPhaseSweep, kPhaseReap, kPhaseCount };
  // The three kinds of marking work the marking code counts.
  enum MarkKind { kMarkExact, kMarkConservative, kMarkPointerFree, kMarkKindCount };

  static constexpr int32_t kGreedyBudget = -1073741823;
  static constexpr double kMinMarkRate = 10485760.0;

  using Clock = uint64_t (*)();

  CollectionPolicy(GC* gc, GCHeap* heap, const CollectorConfig& config);

  void onEvent(int32_t code);
  // An aborted collection closes the open phase without timing it.
  void clearCurrentEvent() { currentEvent_ = 0; }

  // The allocation budget that every allocation debits; negative means "run collection work".
  int32_t& budget() { return budget_; }
  // Debits n bytes; true when the budget went negative and the caller must run collection work.
  // The counter saturates instead of wrapping, so that a huge external charge cannot turn into credit.
  bool charge(uint64_t n) {
    int64_t b = int64_t{budget_} - static_cast<int64_t>(n > (uint64_t{1} << 32) ? uint64_t{1} << 32 : n);
    budget_ = b < INT32_MIN ? INT32_MIN : static_cast<int32_t>(b);
    return budget_ < 0;
  }
  // charge for a small object's size (at most 1968 bytes), with the same result.
  bool chargeSmall(uint32_t n) {
    int32_t b;
    if (__builtin_sub_overflow(budget_, static_cast<int32_t>(n), &b)) b = INT32_MIN;
    budget_ = b;
    return b < 0;
  }
  // credit for a small object's size, with the same result.
  void creditSmall(uint32_t n) {
    int32_t b;
    if (__builtin_add_overflow(budget_, static_cast<int32_t>(n), &b)) b = INT32_MAX;
    budget_ = b;
  }
  void credit(uint64_t n) {
    int64_t b = int64_t{budget_} + static_cast<int64_t>(n > (uint64_t{1} << 32) ? uint64_t{1} << 32 : n);
    budget_ = b > INT32_MAX ? INT32_MAX : static_cast<int32_t>(b);
  }

  uint32_t markSliceMillis() const;
  bool shouldFinishMarking() const { return remainder_ <= 0; }
  double imminence() const;
  uint64_t bytesMarked() const;
  uint64_t objectsMarked() const;
  bool mayReap() const { return true; }

  void countMarked(MarkKind kind, uint64_t bytes) {
    marked_[2 * kind] += 1;
    marked_[2 * kind + 1] += static_cast<uint32_t>(bytes);
  }

  uint64_t pagesOwned() const { return pagesOwned_; }
  uint64_t maxPagesOwned() const { return maxPagesOwned_; }
  void addPages(uint64_t pages) {
    pagesOwned_ += pages;
    if (pagesOwned_ > maxPagesOwned_) maxPagesOwned_ = pagesOwned_;
  }
  void removePages(uint64_t pages) { pagesOwned_ -= pages; }
  uint64_t externalBytes() const { return externalBytes_; }
  void addExternalBytes(uint64_t bytes) { externalBytes_ += bytes; }
  void removeExternalBytes(uint64_t bytes) { externalBytes_ -= bytes; }

  // Mode 2 greedy, 3 incremental; any other mode hands out whole budgets.
  void setMode(uint32_t mode) {
    incremental_ = mode == 3;
    greedy_ = mode == 2;
  }

  void setInitialBudgetPages(uint32_t pages) { initialBudgetPages_ = pages; }
  uint32_t initialBudgetPages() const { return initialBudgetPages_; }

  bool collectionRequested() const { return collectionRequested_ != 0; }
  void setCollectionRequested(bool on) { collectionRequested_ = on ? 1 : 0; }
  bool cycleFinished() const { return cycleFinished_ != 0; }
  int32_t currentEvent() const { return currentEvent_; }

  uint64_t phaseCount(Phase p) const { return phaseCount_[p]; }
  uint64_t phaseTotal(Phase p) const { return phaseTotal_[p]; }
  uint64_t phaseMax(Phase p) const { return phaseMax_[p]; }
  uint64_t phaseMaxThisCycle(Phase p) const { return phaseMaxCycle_[p]; }

  double loadFactor() const { return loadFactor_; }
  double incrementRatio() const { return incrementRatio_; }
  double markRate() const { return markRate_; }
  double heapEstimate() const { return heapEstimate_; }
  double cycleBudget() const { return cycleBudget_; }
  double remainder() const { return remainder_; }
  int32_t increment() const { return increment_; }
  // The clock that times the phases (the monotonic clock unless a test or a run that must repeat set
  // another); mark slices keep their deadlines on it.
  uint64_t now() const { return clock_() + workTicks_; }

  // Runs that must repeat (the virtual clock): collectors built afterwards time their phases and end their
  // mark slices on `clock` (the run's own time line, in the real clock's ticks) plus the marking work they
  // did (kTicksPerMarkUnit a unit), never on the real clock. A slice then ends after the same work on every
  // run, so the same objects are marked, swept and reused at the same points and the heap is laid out the
  // same way. Null restores the real clock for collectors built afterwards.
  static void setWorkPacedClock(Clock clock);
  static constexpr uint64_t kTicksPerMarkUnit = 8;
  // Marking work done since the slice's last clock read (GC::markClockAllows); it moves a work-paced clock.
  void addMarkWork(uint64_t units) { workTicks_ += units * ticksPerMarkUnit_; }
  bool workPaced() const { return ticksPerMarkUnit_ != 0; }

  // Test knobs: a clock in place of the monotonic one (ticks per second stay those of the real clock), and
  // direct settings of the pacing state.
  void setClockForTesting(Clock clock) { clock_ = clock; }
  void setBudgetForTesting(int32_t budget, int32_t increment, double remainder) {
    budget_ = budget;
    increment_ = increment;
    remainder_ = remainder;
  }
  void setLoadFactorForTesting(double l) { loadFactor_ = l; }

 private:
  void recordPhase(Phase p, uint64_t d);
  void updateMarkRate(uint64_t now);
  void computeNextIncrement();
  void computeCycleBudget(bool estimateMayFall);
  // Hands out budget B: the increment in incremental mode, all of it otherwise; greedy mode keeps the budget
  // negative so that every allocation runs collection work.
  void handOut(double b);

  uint64_t phaseTotal_[kPhaseCount] = {};
  uint64_t cycleCollectorTime_ = 0;
  uint64_t lastCycleDuration_ = 0;
  uint64_t reapTimeSinceCycle_ = 0;
  uint64_t phaseMax_[kPhaseCount] = {};
  uint64_t phaseMaxCycle_[kPhaseCount] = {};
  uint64_t phaseCount_[kPhaseCount] = {};
  GC* gc_;
  [[maybe_unused]] GCHeap* heap_;
  uint64_t lastSliceEnd_ = 0;
  uint64_t cycleStart_ = 0;
  uint64_t lastSweepEnd_ = 0;
  uint64_t pagesOwned_ = 0;
  uint64_t maxPagesOwned_ = 0;
  uint64_t externalBytes_ = 0;
  uint32_t marked_[2 * kMarkKindCount] = {};  // objects, bytes for each kind, this cycle
  uint64_t markedTotal_[2 * kMarkKindCount] = {};
  uint64_t phaseStart_ = 0;
  int32_t currentEvent_ = 0;
  uint32_t initialBudgetPages_;
  uint8_t collectionRequested_ = 0;
  uint8_t cycleFinished_ = 0;
  double sliceSeconds_ = 0.005;
  double markRate_ = 104857600.0;
  const double* loadFactors_;
  const double* loadCutoffs_;
  double loadFactor_;
  double incrementRatio_;
  double workShare_;
  double loadCeiling_;
  double heapEstimate_ = 0;
  double cycleBudget_ = 0;
  double remainder_ = 0;
  int32_t increment_ = 0;
  int32_t budget_ = 0;
  uint64_t markPhaseStart_ = 0;
  uint64_t markingTime_ = 0;
  bool incremental_;
  bool greedy_;
  Clock clock_;
  uint64_t ticksPerMarkUnit_ = 0;  // 0 on the real clock: marking work does not move it
  uint64_t workTicks_ = 0;
};

}  // namespace QZgc
