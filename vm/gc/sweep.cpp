// The sweep: after the final mark every allocator's finalize pass runs the destructors of dead finalizable
// objects, wholly dead blocks and dead large objects go back to the page heap, and small blocks with
// survivors are left for the lazy sweep of their allocator. Objects allocated while the sweep runs are born
// marked when their block has not been visited yet, so that the pass cannot mistake them for garbage.
#include "diag/telemetry.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_callback.h"
#include "vm/gc/platform.h"

namespace QZgc {

void GC::sweep() {
  if (heap_->config().verbose) logLine("[mem] sweep-start\n");
  uint32_t pages = 0;
  {
    TelemetrySpanScope span(".gc.Sweep", telemetry);
    flushAllQuickLists();
    sweeping_ = 1;
    sweeps_++;
    zct_.beginStaging();

    presweep_ = 1;
    for (GCCallback* c = callbacks_; c;) {
      GCCallback* next = c->next_;
      c->presweep();
      c = next;
    }
    presweep_ = 0;

    drainAndRecoverOverflow();
    tellMarksFinal(false);

    finalizeAll();
    releaseEmptiedBlocks(pages);
    if (heap_->config().eagerSweep) finishLazySweep();
    heap_->decommit();

    marking_ = 0;
    sweeping_ = 0;
    zct_.endStaging();
    for (GCCallback* c = callbacks_; c;) {
      GCCallback* next = c->next_;
      c->postsweep();
      c = next;
    }
  }
  if (heap_->config().verbose) {
    uint64_t now = monotonicTicks();
    double tps = static_cast<double>(ticksPerSecond());
    logLine("[mem] sweep(%d) reclaimed %d whole pages (%d kb) in %.2f millis (%.4f s)\n", sweeps_,
            static_cast<int>(pages), static_cast<int>(pages * 4),
            static_cast<double>(now - finalMarkStart_) * 1000.0 / tps,
            static_cast<double>(now - createTime_) / tps);
  }
}

void GC::tellMarksFinal(bool aborted) {
  for (GCCallback* c = callbacks_; c;) {
    GCCallback* next = c->next_;
    c->marksFinal(aborted);
    c = next;
  }
}

void GC::finalizeAll() {
  processWeakRefs();
  for (uint32_t i = 0; i < kSizeClassCount; i++) {
    // Per size class: reference-counted, pointers, pointers finalized, no pointers, no pointers finalized.
    for (Group g :
         {kGroupRC, kGroupPointers, kGroupPointersFinalized, kGroupNoPointers, kGroupNoPointersFinalized})
      allocs_[g][i]->finalize();
  }
  large_->finalize();
  // Survivors keep their marks through every pass, so that a destructor may still release what they hold;
  // so do blocks made after their allocator's pass.
  for (auto& group : allocs_)
    for (SmallObjectAllocator* a : group) a->clearPendingMarks();
  markEpoch_ ^= 1;
  for (auto& group : allocs_)
    for (SmallObjectAllocator* a : group) a->clearFinalizePassDone();
}

void GC::releaseEmptiedBlocks(uint32_t& pages) {
  while (SmallBlock* b = emptiedBlocks_) {
    emptiedBlocks_ = static_cast<SmallBlock*>(b->next);
    // The list is a chain of headers the finalize passes touched long ago: the next one is fetched while
    // this block goes back.
    if (emptiedBlocks_) __builtin_prefetch(emptiedBlocks_);
    b->next = nullptr;
    static_cast<SmallObjectAllocator*>(b->alloc)->releaseEmptiedBlock(b);
    pages += 1;
  }
  while (LargeBlock* b = deadLargeBlocks_) {
    deadLargeBlocks_ = b->nextBlock();
    notifyDeallocation(b->object(), b->size);
    uint32_t n = b->pages();
    pages += n;
    freeBlock(b, n, 0, GCHeap::Clearing::kCold);
  }
}

}  // namespace QZgc
