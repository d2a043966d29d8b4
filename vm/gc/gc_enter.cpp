// Entering and leaving a collector: the entry lock that records its holder, the client's hooks and the exit
// housekeeping at the outermost entry, the abandonment of a collection when a fatal unwind passes through the
// registered guard, the collector's answer to the page heap's request for memory, and letting other threads
// use the collector while this thread waits (its stack stays a root).
#include "vm/gc/gc_enter.h"

#include "vm/gc/gc.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/platform.h"
#include "vm/gc/root_memory.h"

namespace QZgc {

namespace {

// The current collector of a thread that has no entry record (tools and tests that run without one).
thread_local GC* tCurrentWithoutFrame = nullptr;

}  // namespace

GC* GC::current() {
  if (EnterFrame* frame = EnterFrame::current()) return static_cast<GC*>(frame->collector());
  return tCurrentWithoutFrame;
}

void GC::setCurrent(GC* gc) {
  if (EnterFrame* frame = EnterFrame::current()) {
    frame->setCollector(gc);
  } else {
    tCurrentWithoutFrame = gc;
  }
}

GCEnterGuard::GCEnterGuard(GC* gc, bool tryOnly) {
  unwinder_.guard = this;
  if (!gc) return;
  GC* previous = GC::current();
  if (previous == gc) return;
  if (gc->enter(this, true, tryOnly)) {
    gc_ = gc;
    previous_ = previous;
  }
}

GCEnterGuard::~GCEnterGuard() noexcept(false) {
  if (GC* gc = gc_) {
    gc_ = nullptr;
    gc->leave(true, previous_);
  }
}

void GCEnterGuard::unwind() {
  if (GC* gc = gc_) {
    gc->abortCollectionAndLeave();
    gc_ = nullptr;
  }
  if (unwinder_.owner) unwinder_.owner->removeAbortUnwindObject(&unwinder_);
}

bool GC::enter(GCEnterGuard* guard, bool housekeeping, bool tryOnly) {
  if (!entryLock_.tryLock()) {
    if (tryOnly) return false;
    if (!heldByCallingThread()) entryLock_.lock();
  }
  setCurrent(this);
  if (entryCount_++ != 0) return true;
  if (client_) {
    clientSaved_ = client_->gcSaveOnEnter();
    client_->gcEnter();
  }
  if (EnterFrame* frame = EnterFrame::current(); frame && guard)
    frame->addAbortUnwindObject(&guard->unwinder_);
  registeredGuard_ = guard;
  holder.store(pthread_self(), std::memory_order_relaxed);
  if (housekeeping) runHousekeeping();
  return true;
}

void GC::leave(bool housekeeping, GC* previous) {
  if (entryCount_ == 1) {
    if (housekeeping) runHousekeeping();
    if (registeredGuard_ && registeredGuard_->unwinder_.owner)
      registeredGuard_->unwinder_.owner->removeAbortUnwindObject(&registeredGuard_->unwinder_);
  }
  setCurrent(previous);
  if (--entryCount_ != 0) return;
  if (client_) client_->gcExit(clientSaved_);
  holder.store(0, std::memory_order_relaxed);
  registeredGuard_ = nullptr;
  entryLock_.unlock();
}

void GC::runHousekeeping() {
  if (destroying_) return;
  if (policy_.collectionRequested()) {
    collect(false, true);
  }
  // Otherwise a full block's worth of zero-count entries is reaped at the outermost exit.
  else if (zct_.entryCount() >= ZeroCountTable::kEntriesPerBlock) {
    zct_.reap(true);
  }
}

void GC::abortCollectionAndLeave() {
  policy_.clearCurrentEvent();
  zct_.abandon();
  if (marking_ || sweeping_) {
    if (sweeping_) tellMarksFinal(true);
    clearRootSentinels();
    barrierStack_.clear();
    // An abort inside the sweep leaves blocks that a finalize pass already emptied, and blocks marked as
    // visited by this sweep; both are put right so that the next sweep starts from a consistent heap.
    uint32_t pages = 0;
    releaseEmptiedBlocks(pages);
    for (auto& group : allocs_) {
      for (SmallObjectAllocator* a : group) {
        a->clearFinalizePassDone();
        for (SmallBlock* b = a->firstBlock(); b; b = b->nextBlock()) b->epochParity = (markEpoch_ & 1) ^ 1;
      }
    }
    sweeping_ = 0;
    clearMarks();
    overflow_ = 0;
    marking_ = 0;
    presweep_ = 0;
    busy_ = 0;
  }
  if (GCEnterGuard* g = registeredGuard_) leave(false, g->previous_);
}

void GC::onMemoryStatus(MemoryStatus oldStatus, MemoryStatus newStatus) {
  if (newStatus != kMemoryFreeRequest) return;
  if (heldByCallingThread()) {
    collect(true, true);
    return;
  }
  GCEnterGuard guard(this, true);
  if (guard.entered()) collect(false, true);
}

namespace {

struct UnlockedCall {
  GC* gc;
  void (*function)(void*);
  void* data;
};

}  // namespace

void GC::runUnlocked(void (*function)(void*), void* data) {
  UnlockedCall call{this, function, data};
  withRegistersOnStack(
      [](void* arg, uintptr_t sp) {
        auto* c = static_cast<UnlockedCall*>(arg);
        GC* gc = c->gc;
        uintptr_t from = sp & ~uintptr_t{7};
        RootMemoryRecord stackRoot(gc, reinterpret_cast<void*>(from), getStackTop() - from, true);
        GCEnterGuard* guard = gc->registeredGuard_;
        gc->leave(false, gc);
        c->function(c->data);
        gc->enter(guard, false, false);
      },
      &call);
}

}  // namespace QZgc
