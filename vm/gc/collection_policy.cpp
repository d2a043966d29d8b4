// Phase accounting and budget arithmetic of the collection policy; see collection_policy.h. The truncations
// and their order are part of the pacing contract: slice lengths and budgets must come out to the byte.
#include "vm/gc/collection_policy.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <limits>

#include "vm/gc/gc.h"
#include "vm/gc/heap_config.h"
#include "vm/gc/page_heap.h"
#include "vm/gc/platform.h"

namespace QZgc {

namespace {

constexpr double kMegabyte = 1048576.0;

// Truncation of a double budget into the 32-bit counter, saturating instead of overflowing.
int32_t truncBudget(double v) {
  if (!(v > -2147483648.0)) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// The clock of work-paced collectors (setWorkPacedClock), null for the real clock.
std::atomic<CollectionPolicy::Clock> workPacedClock{nullptr};

}  // namespace

void CollectionPolicy::setWorkPacedClock(Clock clock) {
  workPacedClock.store(clock, std::memory_order_release);
}

CollectionPolicy::CollectionPolicy(GC* gc, GCHeap* heap, const CollectorConfig& config)
    : gc_(gc),
      heap_(heap),
      initialBudgetPages_(config.initialBudgetPages),
      loadFactors_(heap->config().loadFactors),
      loadCutoffs_(heap->config().loadCutoffs),
      loadFactor_(heap->config().loadFactors[0]),
      incrementRatio_(1.0 - 1.0 / heap->config().loadFactors[0]),
      workShare_(heap->config().workShare),
      loadCeiling_(heap->config().loadCeiling),
      clock_(&monotonicTicks) {
  if (Clock paced = workPacedClock.load(std::memory_order_acquire)) {
    clock_ = paced;
    ticksPerMarkUnit_ = kTicksPerMarkUnit;
  }
  setMode(config.mode);
  double t = static_cast<double>(initialBudgetPages_) * 4096.0;
  cycleBudget_ = remainder_ = t;
  if (incremental_) {
    increment_ = std::max(truncBudget(t * incrementRatio_), 1);
    budget_ = increment_;
  } else {
    budget_ = truncBudget(t);
  }
  remainder_ -= budget_;
  if (greedy_) budget_ = kGreedyBudget;
}

uint32_t CollectionPolicy::markSliceMillis() const {
  if (increment_ <= 0) return static_cast<uint32_t>(sliceSeconds_ * 1000.0);
  double ms = sliceSeconds_ * 1000.0 * (static_cast<double>(increment_) - static_cast<double>(budget_)) /
              static_cast<double>(increment_);
  if (!(ms > 0)) return 0;
  if (ms >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(ms);
}

double CollectionPolicy::imminence() const {
  double r = (remainder_ + budget_) / cycleBudget_;
  if (!(r > 0)) r = 0;
  if (r > 1) r = 1;
  return 1.0 - r;
}

uint64_t CollectionPolicy::bytesMarked() const {
  uint64_t n = 0;
  for (int k = 0; k < kMarkKindCount; k++) n += markedTotal_[2 * k + 1] + marked_[2 * k + 1];
  return n;
}

uint64_t CollectionPolicy::objectsMarked() const {
  uint64_t n = 0;
  for (int k = 0; k < kMarkKindCount; k++) n += markedTotal_[2 * k] + marked_[2 * k];
  return n;
}

void CollectionPolicy::recordPhase(Phase p, uint64_t d) {
  phaseCount_[p] += 1;
  phaseTotal_[p] += d;
  phaseMax_[p] = std::max(phaseMax_[p], d);
  phaseMaxCycle_[p] = std::max(phaseMaxCycle_[p], d);
}

void CollectionPolicy::updateMarkRate(uint64_t t) {
  markingTime_ += t - markPhaseStart_;
  uint64_t earlier = 0;
  for (int k = 0; k < kMarkKindCount; k++) earlier += markedTotal_[2 * k + 1];
  double seconds = static_cast<double>(markingTime_) / static_cast<double>(ticksPerSecond());
  double rate = seconds > 0 ? static_cast<double>(earlier) / seconds : 0;
  markRate_ = std::max(rate, kMinMarkRate);
}

void CollectionPolicy::onEvent(int32_t code) {
  uint64_t t = now();
  switch (code) {
    case kMarkStartBegin:
      for (int p = kPhaseMarkStart; p <= kPhaseSweep; p++) phaseMaxCycle_[p] = 0;
      for (int i = 0; i < 2 * kMarkKindCount; i++) {
        markedTotal_[i] += marked_[i];
        marked_[i] = 0;
      }
      cycleStart_ = t;
      cycleCollectorTime_ = 0;
      markPhaseStart_ = t;
      break;
    case kMarkSliceBegin:
    case kFinalMarkBegin:
      markPhaseStart_ = t;
      break;
    case kSweepBegin:
      break;
    case kReapBegin:
      if (cycleFinished_) {
        cycleFinished_ = 0;
        reapTimeSinceCycle_ = 0;
        phaseMaxCycle_[kPhaseReap] = 0;
      }
      break;
    default: {
      currentEvent_ = 0;
      uint64_t d = t - phaseStart_;
      switch (code) {
        case kMarkStartEnd:
        case kMarkSliceEnd:
        case kFinalMarkEnd:
          recordPhase(code == kMarkStartEnd   ? kPhaseMarkStart
                      : code == kMarkSliceEnd ? kPhaseMarkSlice
                                              : kPhaseFinalMark,
                      d);
          updateMarkRate(t);
          cycleCollectorTime_ += d;
          if (code == kMarkSliceEnd) {
            lastSliceEnd_ = t;
            computeNextIncrement();
          }
          break;
        case kSweepEndPolicy:
        case kSweepEndForced:
          recordPhase(kPhaseSweep, d);
          lastSweepEnd_ = t;
          lastCycleDuration_ = t - cycleStart_;
          cycleFinished_ = 1;
          cycleCollectorTime_ += d;
          computeCycleBudget(code == kSweepEndPolicy);
          break;
        case kReapEnd:
          recordPhase(kPhaseReap, d);
          reapTimeSinceCycle_ += d;
          break;
        default:
          cycleCollectorTime_ += d;
          break;
      }
      return;
    }
  }
  phaseStart_ = t;
  currentEvent_ = code;
}

void CollectionPolicy::handOut(double b) {
  if (incremental_) {
    increment_ = std::max(truncBudget(b * incrementRatio_), 1);
    budget_ = increment_;
  } else {
    budget_ = truncBudget(b);
  }
  remainder_ = b - budget_;
  if (greedy_) budget_ = kGreedyBudget;
}

void CollectionPolicy::computeCycleBudget(bool estimateMayFall) {
  double h = static_cast<double>(gc_->computeBytesInUse() + externalBytes_);
  if (!estimateMayFall && heapEstimate_ > h) h = heapEstimate_;
  heapEstimate_ = h;

  double megabytes = h / kMegabyte;
  int j = 0;
  while (!(loadCutoffs_[j] > megabytes) && loadCutoffs_[j] < DBL_MAX) j++;
  double target = loadFactors_[j];
  double l = loadFactor_;
  if (static_cast<double>(cycleCollectorTime_) > workShare_ * static_cast<double>(lastCycleDuration_)) {
    uint64_t ratio = lastCycleDuration_ == 0 ? 0 : cycleCollectorTime_ / lastCycleDuration_;
    l += std::min((l - 1.0) * static_cast<double>(ratio + 1), 1.0);
    if (loadCeiling_ != 0) l = std::min(l, target * loadCeiling_);
  } else {
    l = (target + l) / 2.0;
  }
  loadFactor_ = l;

  cycleBudget_ = h * (l - 1.0);
  double b = std::max(h * (l - 1.0), static_cast<double>(initialBudgetPages_) * 4096.0 - h);
  handOut(b);
}

void CollectionPolicy::computeNextIncrement() {
  if (budget_ < 0) {
    remainder_ += budget_;
    budget_ = 0;
  }
  double l = loadFactor_;
  double c = sliceSeconds_ * markRate_ / (l / ((l - 1.0) * (1.0 - incrementRatio_)));
  c = std::clamp(c, 1.0, 2147483647.0);
  increment_ = budget_ = static_cast<int32_t>(c);
  remainder_ -= c;
  if (greedy_) budget_ = kGreedyBudget;
}

}  // namespace QZgc
