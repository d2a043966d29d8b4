// The collection phases and their entry points: collection work driven by the allocation budget, full
// collections, the start of incremental marking, one time-bounded mark slice, the final mark pause, and the
// abandonment of marking. The sweep itself is sweep.cpp. Every phase boundary is an event to the policy.
#include <algorithm>

#include "diag/telemetry.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/platform.h"

namespace QZgc {

void GC::collectionWork() {
  if (disabled_) return;
  TelemetrySpanScope span(".gc.CollectionWork", telemetry);
  if (!incremental_) {
    collect(true, true);
    return;
  }
  if (sweeping_ || isReaping()) return;
  if (!marking_) {
    startIncrementalMark();
  } else if (policy_.shouldFinishMarking()) {
    finishIncrementalMark(true, true);
  } else {
    incrementalMark();
  }
}

void GC::collect(bool scanStack, bool policyDriven) {
  if (disabled_ || busy_ > 0 || sweeping_ || isReaping()) return;
  TelemetrySpanScope span(".gc.Collect", telemetry);
  if (!marking_) startIncrementalMark();
  finishIncrementalMark(scanStack, policyDriven);
  finishLazySweep();
  policy_.setCollectionRequested(false);
}

void GC::collectIfImminent(double threshold) {
  double t = std::min(std::max(threshold, 0.25), 1.0);
  if (policy_.imminence() > t) collect(true, false);
}

void GC::startIncrementalMark() {
  policy_.onEvent(CollectionPolicy::kMarkStartBegin);
  savedSliceCount_ = policy_.phaseCount(CollectionPolicy::kPhaseMarkSlice);
  marking_ = 1;
  finishLazySweep();
  if (incremental_) {
    TelemetrySpanScope span(".gc.Mark", telemetry);
    // What the roots point to is queued, not scanned at once: this pause lasts as long as the roots take
    // to read, and the slices do the rest.
    markDeadline_ = 0;
    markWork_ = 0;
    markRoots(false, 0);
    clearMarkDeadline();
  }
  policy_.onEvent(CollectionPolicy::kMarkStartEnd);
  if (incremental_) incrementalMark();
}

void GC::incrementalMark() {
  uint32_t millis = fixedMarkSlice_ ? 1 : policy_.markSliceMillis();
  TelemetrySpanScope span(".gc.Mark", telemetry);
  if (markStack_.isEmpty()) {
    if (barrierStack_.segmentsBelow() >= 9) barrierStack_.moveOneSegmentTo(markStack_);
    if (markStack_.isEmpty()) {
      policy_.onEvent(CollectionPolicy::kMarkSliceBegin);
      policy_.onEvent(CollectionPolicy::kMarkSliceEnd);
      return;
    }
  }
  busy_++;
  policy_.onEvent(CollectionPolicy::kMarkSliceBegin);
  uint64_t start = policy_.now();
  uint64_t objects0 = policy_.objectsMarked();
  uint64_t bytes0 = policy_.bytesMarked();
  uint64_t deadline = start + uint64_t{millis} * ticksPerSecond() / 1000;
  // The deadline is also checked inside the work itself (markWorkAllowed), so that no run of entries
  // whose scans cascade through many objects outlasts it.
  markDeadline_ = deadline;
  markWork_ = kMarkWorkPerClockRead;
  markClockRead_ = start;
  // The processor's stalls recur from slice to slice: seven eighths of the longest time between two reads in
  // the last slice, up to a sixteenth of this one, is the first estimate.
  markClockGap_ = std::min(markClockGap_ - markClockGap_ / 8, (deadline - start) / 16);
  for (;;) {
    uint32_t n = markStack_.count();
    if (n == 0) {
      if (barrierStack_.segmentsBelow() >= 9 && barrierStack_.moveOneSegmentTo(markStack_)) continue;
      break;
    }
    processMarkItems(std::min(n, 100u));
    if (!markClockAllows()) break;
  }
  clearMarkDeadline();
  policy_.onEvent(CollectionPolicy::kMarkSliceEnd);
  busy_--;
  if (heap_->config().verbose) {
    uint64_t end = policy_.now();
    double millisTaken = static_cast<double>(end - start) * 1000.0 / static_cast<double>(ticksPerSecond());
    uint64_t kb = (policy_.bytesMarked() - bytes0) / 1024;
    logLine("[mem] mark(%d) %d objects (%d kb %d mb/s) in %.2f millis (%.4f s)\n",
            static_cast<int>(policy_.phaseCount(CollectionPolicy::kPhaseMarkSlice) - savedSliceCount_),
            static_cast<int>(policy_.objectsMarked() - objects0), static_cast<int>(kb),
            static_cast<int>(millisTaken > 0 ? static_cast<double>(kb) / millisTaken : 0), millisTaken,
            static_cast<double>(end - createTime_) / static_cast<double>(ticksPerSecond()));
  }
}

void GC::finishIncrementalMark(bool scanStack, bool policyDriven) {
  if (isReaping()) return;
  {
    TelemetrySpanScope span(".gc.Mark", telemetry);
    drainMarkStack();
    while (overflow_) {
      overflow_ = 0;
      rescanAfterOverflow();
      flushBarrierStack();
      drainMarkStack();
    }
    finalMarkStart_ = monotonicTicks();
    policy_.onEvent(CollectionPolicy::kFinalMarkBegin);
    flushBarrierStack();
    markRoots(false, 0);
    markStackAndRootMemory(scanStack);
    while (overflow_) {
      overflow_ = 0;
      rescanAfterOverflow();
      flushBarrierStack();
      markStackAndRootMemory(scanStack);
    }
    clearRootSentinels();
    barrierStack_.clear();
    zct_.releaseCachedPages();
  }
  policy_.onEvent(CollectionPolicy::kFinalMarkEnd);
  policy_.onEvent(CollectionPolicy::kSweepBegin);
  sweep();
  policy_.onEvent(policyDriven ? CollectionPolicy::kSweepEndPolicy : CollectionPolicy::kSweepEndForced);
}

void GC::clearRootSentinels() {
  {
    SpinLockGuard lock(rootLock_);
    for (GCRoot* r = roots_; r; r = r->next_) r->sentinel_ = nullptr;
  }
  markStack_.clear();
}

void GC::clearMarks() {
  flushAllQuickLists();
  for (auto& group : allocs_)
    for (SmallObjectAllocator* a : group) a->clearMarks();
  large_->clearMarks();
  for (LargeBlock* b = large_->firstBlock(); b; b = b->nextBlock()) b->tracedInPieces = 0;
  overflow_ = 0;
}

void GC::resetMarking() {
  clearRootSentinels();
  barrierStack_.clear();
  clearMarks();
  clearMarkDeadline();
  marking_ = 0;
}

void GC::flushAllQuickLists() {
  for (auto& group : allocs_)
    for (SmallObjectAllocator* a : group) a->flushQuickList();
}

void GC::finishLazySweep() {
  TelemetrySpanScope span(".gc.Sweep", telemetry);
  flushAllQuickLists();
  for (auto& group : allocs_)
    for (SmallObjectAllocator* a : group) a->sweepWaitingBlocks();
}

}  // namespace QZgc
