// Entry records, the process-wide entry lock and the out-of-memory abort. The abort marks the heap as
// aborting (for good), unwinds the objects registered on the thread's active record and throws FatalUnwind
// to the entry; without a record the process ends. The heap is destroyed by the last record that leaves
// after an abort, once the listeners have heard (3, 3) and no outside holder keeps it.
#include "vm/gc/enter_frame.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "vm/gc/page_heap.h"
#include "vm/gc/platform.h"

namespace QZgc {

namespace {
SpinLock theEntryLock;
bool entryLockReady = false;
}  // namespace

void initEntryLock() {
  if (entryLockReady) return;
  theEntryLock.clear();
  entryLockReady = true;
}

void resetEntryLock() {
  theEntryLock.clear();
  entryLockReady = false;
}

SpinLock& entryLock() {
  return theEntryLock;
}

bool entryAbortPending() {
  return GCHeap::isAbortPendingForThread();
}

EnterFrame* EnterFrame::current() {
  GCHeap* heap = GCHeap::instance();
  if (!heap || !heap->enterFrameKeyCreated_) return nullptr;
  return heap->threadFrame();
}

EnterFrame* EnterFrame::detachCurrent() {
  EnterFrame* frame = current();
  if (frame) GCHeap::instance()->setThreadFrame(nullptr);
  return frame;
}

void EnterFrame::restoreCurrent(EnterFrame* frame) {
  if (frame) GCHeap::instance()->setThreadFrame(frame);
}

EnterFrame::EnterFrame() {
  GCHeap* heap = GCHeap::instance();
  if (!heap) return;
  previous_ = current();
  if (previous_) return;  // nested entries are no-ops
  heap_ = heap;
  heap->entryCount_ += 1;
  heap->setThreadFrame(this);
}

EnterFrame::~EnterFrame() {
  GCHeap* heap = heap_;
  if (!heap) return;
  heap_ = nullptr;
  abortObjects_ = nullptr;
  heap->leaveFrame(this);
}

void EnterFrame::clearCollectorIfCurrent(const CollectorLink* gc) {
  EnterFrame* frame = current();
  if (frame && frame->gc_ == gc) frame->gc_ = nullptr;
}

void EnterFrame::addAbortUnwindObject(AbortUnwindObject* object) {
  if (!object || object->owner) return;
  object->prev = nullptr;
  object->next = abortObjects_;
  if (abortObjects_) abortObjects_->prev = object;
  abortObjects_ = object;
  object->owner = this;
}

void EnterFrame::removeAbortUnwindObject(AbortUnwindObject* object) {
  if (!object || object->owner != this) return;
  if (object->prev)
    object->prev->next = object->next;
  else
    abortObjects_ = object->next;
  if (object->next) object->next->prev = object->prev;
  object->next = object->prev = nullptr;
  object->owner = nullptr;
}

void GCHeap::leaveFrame(EnterFrame* frame) {
  // The status never leaves aborting once it is there, so a heap that is not aborting has nothing to tell
  // and the heap lock is not needed to find that out.
  if (status() == kMemoryAborting) {
    lock_.lock();
    if (status() == kMemoryAborting && !abortNotified_) {
      abortNotified_ = true;
      changeStatus(kMemoryAborting);
    }
    lock_.unlock();
  }

  SpinLock& lock = entryLock();
  lock.lock();
  setThreadFrame(frame->previous_);
  entryCount_ -= 1;
  bool destroyNow = entryCount_ == 0 && status() == kMemoryAborting && abortNotified_ && holderCount_ == 0;
  if (destroyNow) GCHeap::destroy();
  lock.unlock();
}

void GCHeap::addHolder() {
  SpinLockGuard guard(entryLock());
  holderCount_ += 1;
}

void GCHeap::removeHolder() {
  SpinLockGuard guard(entryLock());
  holderCount_ -= 1;
}

bool GCHeap::isAbortPendingForThread() {
  GCHeap* heap = instance();
  if (!heap) return true;
  return heap->status() == kMemoryAborting && EnterFrame::current() == nullptr;
}

void GCHeap::abortOutOfMemory(bool heapLockHeld) {
  status_.store(kMemoryAborting, std::memory_order_release);
  oomHandling_ = true;
  notifying_ = false;
  logLineShort("error: out of memory\n");
  if (heapLockHeld) lock_.unlock();
  if (config_.oomExitCode != 0) {
    std::fflush(nullptr);
    std::_Exit(config_.oomExitCode);
  }
  EnterFrame* frame = EnterFrame::current();
  if (!frame || std::uncaught_exceptions() > 0) {
    // No entry to return to, or a second fatal unwind while one is in flight.
    std::fflush(nullptr);
    std::abort();
  }
  while (AbortUnwindObject* object = frame->abortObjects_) {
    object->unwind();
    if (frame->abortObjects_ == object) {
      frame->abortObjects_ = object->next;
      if (object->next) object->next->prev = nullptr;
      object->next = object->prev = nullptr;
      object->owner = nullptr;
    }
  }
  throw FatalUnwind{};
}

void GCHeap::handleSystemAllocFailure(size_t size, int attempt) {
  lock_.lock();
  if (attempt == 0 && !notifying_) {
    requestMemoryRelease((size >> 12) + 1);
    lock_.unlock();
    return;
  }
  abortOutOfMemory(true);
}

[[noreturn]] static void abortWithoutHeap() {
  logLineShort("error: out of memory\n");
  std::fflush(nullptr);
  std::abort();
}

void abortTooLargeAllocation() {
  logLineShort("Implementation limit exceeded: attempting to allocate too-large object\n");
  if (GCHeap* heap = GCHeap::instance()) heap->abortOutOfMemory(false);
  abortWithoutHeap();
}

void abortInconsistentHeap(const char* text) {
  logLineShort("Inconsistent heap state: %s\n", text);
  if (GCHeap* heap = GCHeap::instance()) heap->abortOutOfMemory(false);
  abortWithoutHeap();
}

}  // namespace QZgc
