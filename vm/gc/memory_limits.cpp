// Memory limits, the memory status and the OOM listeners of the page heap. Everything here runs with the
// heap lock held, except the listener calls themselves: the lock is released around each of them, so a
// listener may allocate or free pages, and `notifying_` refuses a second pass started from inside one.
#include "vm/gc/enter_frame.h"
#include "vm/gc/page_heap.h"

namespace QZgc {

void GCHeap::addOOMListener(OOMListener* listener) {
  lock_.lock();
  bool added = oomListeners_.add(listener);
  if (!added) {
    bool tooLarge = oomListeners_.capacity() + 4 >= PointerList::kMaxCapacity;
    lock_.unlock();
    if (tooLarge) abortTooLargeAllocation();
    abortOutOfMemory(false);
  }
  lock_.unlock();
}

void GCHeap::removeOOMListener(OOMListener* listener) {
  SpinLockGuard guard(lock_);
  oomListeners_.remove(listener);
}

void GCHeap::addCollector(CollectorLink* gc) {
  lock_.lock();
  bool added = collectors_.add(gc);
  if (!added) {
    bool tooLarge = collectors_.capacity() + 4 >= PointerList::kMaxCapacity;
    lock_.unlock();
    if (tooLarge) abortTooLargeAllocation();
    abortOutOfMemory(false);
  }
  lock_.unlock();
}

void GCHeap::removeCollector(CollectorLink* gc) {
  {
    SpinLockGuard guard(lock_);
    collectors_.remove(gc);
  }
  EnterFrame::clearCollectorIfCurrent(gc);
}

void GCHeap::addExternalPressure(size_t bytes) {
  lock_.lock();
  externalPressure_ += bytes;
  checkLimits();
  lock_.unlock();
}

void GCHeap::removeExternalPressure(size_t bytes) {
  lock_.lock();
  externalPressure_ = bytes > externalPressure_ ? 0 : externalPressure_ - bytes;
  checkReturnToNormal();
  lock_.unlock();
}

void GCHeap::freeMemoryRequest(size_t bytes) {
  lock_.lock();
  // The all-ones 32-bit value (the system's memory warning) asks every listener, whatever they release.
  requestMemoryRelease(bytes == 0xFFFFFFFFu ? uint64_t(0xFFFFFFFFu) : bytes / kPageSize);
  lock_.unlock();
}

void GCHeap::recheckMemoryStatus() {
  lock_.lock();
  checkReturnToNormal();
  lock_.unlock();
}

void GCHeap::requestMemoryRelease(uint64_t pages) {
  releaseRetained();
  if (notifying_ || status() != kMemoryNormal || !oomHandling_) return;
  notifying_ = true;
  uint64_t startSize = heapSizePages();
  int64_t last = oomListeners_.iterate([&](void* item) {
    lock_.unlock();
    static_cast<OOMListener*>(item)->onMemoryStatus(kMemoryFreeRequest, kMemoryFreeRequest);
    decommit();
    lock_.lock();
    uint64_t size = heapSizePages();
    return !(size < startSize && startSize - size > pages);
  });
  // The next request starts with the listener after the last one asked.
  uint32_t next = 0;
  if (last >= 0) {
    for (uint32_t i = uint32_t(last) + 1; i < oomListeners_.slotLimit(); i++) {
      if (oomListeners_.slot(i)) {
        next = i;
        break;
      }
    }
  }
  oomListeners_.setStartPosition(next);
  notifying_ = false;
}

void GCHeap::checkLimits() {
  if (status() == kMemoryAborting || notifying_) return;
  uint64_t size = heapSizePages();
  uint64_t wanted;
  if (config_.heapSoftLimit && size > config_.heapSoftLimit)
    wanted = size - config_.heapSoftLimit;
  else if (size > config_.heapLimit)
    wanted = (size - config_.heapLimit) + config_.heapLimit / 10;
  else
    return;
  requestMemoryRelease(wanted);
  checkHardLimit();
  checkSoftLimit();
}

void GCHeap::checkHardLimit() {
  if (heapSizePages() > config_.heapLimit) abortOutOfMemory(true);
}

void GCHeap::checkSoftLimit() {
  if (config_.heapSoftLimit && status() == kMemoryNormal && heapSizePages() > config_.heapSoftLimit &&
      !notifying_)
    changeStatus(kMemorySoftLimitExceeded);
}

void GCHeap::changeStatus(MemoryStatus newStatus) {
  if ((notifying_ && status() == newStatus) || !oomHandling_) return;
  if (newStatus != kMemoryNormal) releaseRetained();
  notifying_ = true;
  MemoryStatus oldStatus = status();
  status_.store(newStatus, std::memory_order_release);
  oomListeners_.beginIteration();
  for (uint32_t i = 0; i < oomListeners_.slotLimit(); i++) {
    if (void* item = oomListeners_.slot(i)) {
      lock_.unlock();
      static_cast<OOMListener*>(item)->onMemoryStatus(oldStatus, newStatus);
      lock_.lock();
    }
  }
  notifying_ = false;
  checkReturnToNormal();
  oomListeners_.endIteration();
}

void GCHeap::checkReturnToNormal() {
  MemoryStatus s = status();
  if (notifying_ || s == kMemoryNormal || s == kMemoryAborting) return;
  uint64_t size = heapSizePages();
  if (s == kMemorySoftLimitExceeded && config_.heapSoftLimit) {
    if (size <= config_.heapSoftLimit) changeStatus(kMemoryNormal);
  } else if (10 * size < 9 * (externalPressure_ / kPageSize + peakCommittedBytes_ / kPageSize)) {
    changeStatus(kMemoryNormal);
  }
}

}  // namespace QZgc
