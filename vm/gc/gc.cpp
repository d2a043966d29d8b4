// Collector construction and teardown, collected allocation, interior-address lookup, external-memory
// accounting, the collector's pages and bits arrays, and the quick-list reserve shared by the 200 small
// allocators. Marking, sweeping and entry live in their own files (see gc.h).
#include "vm/gc/gc.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc_callback.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/platform.h"

namespace QZgc {

namespace {

// TARRO_GC_STRESS=N: a full collection at every N-th allocation of every collector built afterwards.
uint32_t stressIntervalFromEnvironment() {
  const char* text = std::getenv("TARRO_GC_STRESS");
  if (!text || !*text) return 0;
  char* end = nullptr;
  unsigned long n = std::strtoul(text, &end, 10);
  if (*end != '\0' || n == 0 || n > 0xFFFFFFFFul) return 0;
  return static_cast<uint32_t>(n);
}

}  // namespace

GC::GC(GCHeap* heap, const CollectorConfig& config) : policy_(this, heap, config), heap_(heap) {
  greedy_ = config.mode == kModeGreedy;
  disabled_ = config.mode == kModeDisabled;
  incremental_ = config.mode == kModeIncremental;
  rcEnabled_ = config.referenceCountingEnabled && config.mode != kModeDisabled;
  fixedMarkSlice_ = config.fixedMarkSlice;
  createTime_ = monotonicTicks();
  markStack_.init(this);
  barrierStack_.init(this);
  knobs_.stressInterval = stressIntervalFromEnvironment();

  for (uint32_t i = 0; i < kSizeClassCount; i++) {
    struct Kind {
      bool pointers, rc, finalized;
    };
    static constexpr Kind kKinds[kGroups] = {{true, false, false},
                                             {true, false, true},
                                             {true, true, true},
                                             {false, false, false},
                                             {false, false, true}};
    for (uint32_t g = 0; g < kGroups; g++) {
      void* record = systemAlloc(sizeof(SmallObjectAllocator));
      allocs_[g][i] = new (record) SmallObjectAllocator(this, kSizeClasses[i], kKinds[g].pointers,
                                                        kKinds[g].rc, kKinds[g].finalized, i, 0, 0, 0);
    }
  }
  large_ = new (systemAlloc(sizeof(LargeObjectAllocator))) LargeObjectAllocator(this);

  bitsPage_ = static_cast<char*>(allocBlock(1, 0, GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile));
  *reinterpret_cast<char**>(bitsPage_) = bitsPages_;
  bitsPages_ = bitsPage_;
  bitsCursor_ = bitsPage_ + sizeof(char*);
  zct_.init(this, rcEnabled_ != 0);

  pushAllocaSegment(kAllocaFirstSegment);

  GCEnterGuard guard(this);
  emptyWeakRef_ = alloc(8, kZero);
  markStack_.setDeadEntry(reinterpret_cast<uintptr_t>(emptyWeakRef_));
  barrierStack_.setDeadEntry(reinterpret_cast<uintptr_t>(emptyWeakRef_));
  heap_->addCollector(this);
  heap_->addOOMListener(this);
}

GC::~GC() {
  while (allocaSegment_) popAllocaSegment();
  if (registeredGuard_) {
    GCEnterGuard* g = registeredGuard_;
    leave(false, g->previous_);
    g->gc_ = nullptr;
    registeredGuard_ = nullptr;
  }
  heap_->removeCollector(this);
  heap_->removeOOMListener(this);

  destroying_ = 1;
  {
    GCEnterGuard guard(this);
    clearRootSentinels();
    barrierStack_.clear();
    clearMarks();
    // Nothing is marked: the sweep finalizes and reclaims every remaining object.
    marking_ = 1;
    sweep();
    marking_ = 0;
    finishLazySweep();
  }
  zct_.destroy();

  for (uint32_t g = 0; g < kGroups; g++) {
    for (uint32_t i = 0; i < kSizeClassCount; i++) {
      allocs_[g][i]->~SmallObjectAllocator();
      systemFree(allocs_[g][i]);
      allocs_[g][i] = nullptr;
    }
  }
  large_->~LargeObjectAllocator();
  systemFree(large_);
  large_ = nullptr;
  while (bitsPages_) {
    char* next = *reinterpret_cast<char**>(bitsPages_);
    policy_.removePages(1);
    heap_->freePages(0, bitsPages_);
    bitsPages_ = next;
  }
  pageMap_.destroy(heap_);

  // Roots and callbacks that outlive their collector are unlinked; their owners still destroy them.
  {
    SpinLockGuard lock(rootLock_);
    while (roots_) {
      GCRoot* r = roots_;
      roots_ = r->next_;
      r->gc_ = nullptr;
      r->next_ = r->prev_ = nullptr;
    }
  }
  while (callbacks_) {
    GCCallback* c = callbacks_;
    callbacks_ = c->next_;
    c->gc_ = nullptr;
    c->next_ = c->prev_ = nullptr;
  }
  objectCallbacks_ = 0;
  entryLock_.clear();
  rootLock_.clear();
  markStack_.destroy();
  barrierStack_.destroy();
}

void GC::setModeForTesting(int32_t mode) {
  greedy_ = mode == kModeGreedy;
  disabled_ = mode == kModeDisabled;
  incremental_ = mode == kModeIncremental;
  policy_.setMode(static_cast<uint32_t>(mode));
}

// ---- allocation
// ------------------------------------------------------------------------------------------------

void GC::stressCollect() {
  stressCount_ = 0;
  if (!isBusy() && !isSweeping() && !isDestroying()) collect(true, true);
}

void* GC::allocChecked(size_t size, uint32_t flags, int partition, size_t filled) {
  if (allocationCheck_ && allocationCheck_->load(std::memory_order_relaxed) && client_)
    client_->allocationCheck();
  if (knobs_.stressInterval && ++stressCount_ >= knobs_.stressInterval) stressCollect();
  if (size <= kLargestSmallObject) return smallAllocator(flags, size, partition)->alloc<true>(this, flags);
  return allocLarge(size, flags, filled);
}

void* GC::allocLarge(size_t size, uint32_t flags, size_t filled) {
  if (size + 7 < size || size + 7 >= (uint64_t{1} << 32)) abortTooLargeAllocation();
  return large_->alloc((size + 7) & ~size_t{7}, flags, filled);
}

void* GC::allocExtra(size_t size, size_t extra, uint32_t flags, int partition) {
  if (size + extra < size || size + extra >= (uint64_t{1} << 32)) abortTooLargeAllocation();
  return alloc(size + extra, flags, partition);
}

void* GC::allocExtraFilled(size_t size, size_t extra, uint32_t flags, size_t filled) {
  if (size + extra < size || size + extra >= (uint64_t{1} << 32)) abortTooLargeAllocation();
  // Small objects come cleared from their blocks: nothing to leave out.
  if (size + extra <= kLargestSmallObject) return alloc(size + extra, flags);
  if (needsCheckedPath()) return allocChecked(size + extra, flags, 0, filled);
  return allocLarge(size + extra, flags, filled);
}

void* GC::findObjectStart(const void* address) {
  uintptr_t a = reinterpret_cast<uintptr_t>(address);
  switch (pageMap_.kindOf(a)) {
    case kPageSmallBlock: {
      auto* b = static_cast<SmallBlock*>(blockHeaderOf(address));
      if (a < reinterpret_cast<uintptr_t>(b->firstItem)) return nullptr;
      return static_cast<SmallObjectAllocator*>(b->alloc)->itemStart(b, a);
    }
    case kPageLargeHead: {
      uintptr_t object = (a & ~uintptr_t{0xFFF}) + kLargeHeaderSize;
      return a >= object ? reinterpret_cast<void*>(object) : nullptr;
    }
    case kPageLargeTail: {
      uintptr_t page = a & ~uintptr_t{0xFFF};
      while (pageMap_.kindOf(page) == kPageLargeTail) page -= kGCBlockSize;
      return reinterpret_cast<void*>(page + kLargeHeaderSize);
    }
    default:
      return nullptr;
  }
}

void GC::signalExternalAlloc(size_t bytes, int kind) {
  if (kind == 0 || kind == 1) external_[kind] += bytes;
  policy_.addExternalBytes(bytes);
  if (policy_.charge(bytes)) collectionWork();
}

void GC::signalExternalFree(size_t bytes, int kind) {
  if (kind == 0 || kind == 1) external_[kind] -= bytes;
  policy_.removeExternalBytes(bytes);
  policy_.credit(bytes);
}

void GC::freeWhileCollecting(void* object) {
  uint8_t* bits = bitsOf(object);
  size_t size = blockHeaderOf(object)->size;
  size_t keep = (*bits & (kFinalizable | kExact)) ? sizeof(void*) : 1;
  std::memset(static_cast<char*>(object) + keep, 0, size - keep);
  *bits &= ~kFinalizable;
  if (*bits & kHasWeakRef) clearWeakRef(object);
}

// ---- pages
// -----------------------------------------------------------------------------------------------------

void* GC::allocBlock(size_t pages, int partition, uint32_t heapFlags, FilledPages filled) {
  void* p = heap_->allocPages(partition, pages, heapFlags, 1, filled);
  if (p) policy_.addPages(pages);
  return p;
}

void* GC::newBlock(size_t pages, int partition, uint8_t pageKind, bool zero, bool mayFail,
                   FilledPages filled) {
  if (mayFail && injectFailure(PageRequest::kBlock)) return nullptr;
  uint32_t flags =
      GCHeap::kExpand | (zero ? uint32_t{GCHeap::kZero} : 0u) | (mayFail ? uint32_t{GCHeap::kCanFail} : 0u);
  void* p = allocBlock(pages, partition, flags, filled);
  if (!p) return nullptr;
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  pageMap_.setRange(heap_, a, 1, static_cast<PageKind>(pageKind));
  if (pageKind == kPageLargeHead && pages > 1)
    pageMap_.setRange(heap_, a + kGCBlockSize, pages - 1, kPageLargeTail);
  return p;
}

void GC::freeBlock(void* block, size_t pages, int partition, GCHeap::Clearing clearing) {
  if (pages == 0) pages = heap_->allocationPages(block);
  pageMap_.clearRange(reinterpret_cast<uintptr_t>(block), pages);
  policy_.removePages(pages);
  heap_->freePages(partition, block, 0, true, clearing);
}

void* GC::allocStackPage(bool first) {
  if (first) return heap_->allocPages(0, 1, GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile, 1);
  if (injectFailure(PageRequest::kMarkStack)) return nullptr;
  return heap_->allocPages(
      0, 1, GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile | GCHeap::kCanFail | GCHeap::kNoOOMHandling,
      1);
}

void GC::freeStackPage(void* page) {
  heap_->freePages(0, page);
}

uint8_t* GC::allocBits(uint32_t length, uint32_t sizeClass, bool mayFail) {
  if (length < 8) length = 8;
  for (;;) {
    if (uint8_t* bits = bitsFreeLists_[sizeClass]) {
      bitsFreeLists_[sizeClass] = *reinterpret_cast<uint8_t**>(bits);
      *reinterpret_cast<uint8_t**>(bits) = nullptr;
      // The next array of the list is fetched for the class's next block, which follows soon.
      __builtin_prefetch(bitsFreeLists_[sizeClass], 1);
      return bits;
    }
    if (!bitsPage_) {
      if (mayFail && injectFailure(PageRequest::kBits)) return nullptr;
      uint32_t flags =
          GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile | (mayFail ? uint32_t{GCHeap::kCanFail} : 0u);
      bitsPage_ = static_cast<char*>(allocBlock(1, 0, flags));
      if (!bitsPage_) return nullptr;
      // Every bits page starts with a link to the previous one, so that teardown can return them all.
      *reinterpret_cast<char**>(bitsPage_) = bitsPages_;
      bitsPages_ = bitsPage_;
      bitsCursor_ = bitsPage_ + sizeof(char*);
    }
    size_t rest = static_cast<size_t>(bitsPage_ + kGCBlockSize - bitsCursor_);
    if (rest >= length) {
      uint8_t* bits = reinterpret_cast<uint8_t*>(bitsCursor_);
      bitsCursor_ += length;
      if (rest == length) bitsPage_ = nullptr;
      return bits;
    }
    if (rest >= 8) {
      // The tail goes to the first pointer-free class (smallest items first) whose arrays fit in it.
      for (uint32_t c = 0; c < kSizeClassCount; c++) {
        uint32_t len = allocs_[kGroupNoPointers][c]->bitsLength();
        if (len < 8) len = 8;
        if (len <= rest) {
          freeBits(reinterpret_cast<uint8_t*>(bitsCursor_), c);
          break;
        }
      }
    }
    bitsPage_ = nullptr;
  }
}

void GC::freeBits(uint8_t* bits, uint32_t sizeClass) {
  *reinterpret_cast<uint8_t**>(bits) = bitsFreeLists_[sizeClass];
  bitsFreeLists_[sizeClass] = bits;
}

// ---- quick-list reserve
// ----------------------------------------------------------------------------------------

void GC::reserveQuickListBytes(uint64_t bytes) {
  // Each turn flushes one allocator, which gives back whatever it had reserved beyond one block's worth; one
  // round over all 200 is as much as flushing can give.
  for (uint32_t turns = 0; quickListReserve_ <= bytes && turns < kGroups * kSizeClassCount; turns++) {
    SmallObjectAllocator* a = allocs_[quickListCursor_ % kGroups][quickListCursor_ / kGroups];
    quickListCursor_ = (quickListCursor_ + 1) % (kGroups * kSizeClassCount);
    if (a) a->flushQuickList();
  }
  quickListReserve_ -= bytes;
}

// ---- usage
// -----------------------------------------------------------------------------------------------------

uint64_t GC::getBytesInUse() const {
  uint64_t n = large_ ? large_->totalBytes() : 0;
  for (auto& group : allocs_)
    for (SmallObjectAllocator* a : group)
      if (a) n += a->bytesInUse();
  return n;
}

uint64_t GC::computeBytesInUse() const {
  uint64_t n = large_ ? large_->totalBytes() : 0;
  for (auto& group : allocs_)
    for (SmallObjectAllocator* a : group)
      if (a) n += a->getUsage();
  return n;
}

// ---- roots and callbacks
// ---------------------------------------------------------------------------------------

void GC::addRoot(GCRoot* root) {
  SpinLockGuard lock(rootLock_);
  root->gc_ = this;
  root->prev_ = nullptr;
  root->next_ = roots_;
  if (roots_) roots_->prev_ = root;
  roots_ = root;
}

// Making a root's pending work items dead edits the mark stack, which belongs to the thread that holds the
// entry lock: a root changed or destroyed on another thread while marking scans it in pieces waits for that
// lock (entry lock before root lock, the order marking takes them in). Answers whether it took the entry
// lock.
bool GC::lockRootForEdit(GCRoot* root) {
  rootLock_.lock();
  if (!root->sentinel_ || heldByCallingThread()) return false;
  rootLock_.unlock();
  entryLock_.lock();
  rootLock_.lock();
  return true;
}

void GC::unlockRootAfterEdit(bool entryLocked) {
  rootLock_.unlock();
  if (entryLocked) entryLock_.unlock();
}

void GC::removeRoot(GCRoot* root) {
  bool entryLocked = lockRootForEdit(root);
  killRootWork(root);
  root->start_ = nullptr;
  root->sizeWord_ &= 3;
  if (root->prev_) {
    root->prev_->next_ = root->next_;
  } else if (roots_ == root) {
    roots_ = root->next_;
  }
  if (root->next_) root->next_->prev_ = root->prev_;
  root->next_ = root->prev_ = nullptr;
  root->gc_ = nullptr;
  unlockRootAfterEdit(entryLocked);
}

void GC::setRootRange(GCRoot* root, const void* start, size_t size) {
  bool entryLocked = lockRootForEdit(root);
  killRootWork(root);
  root->start_ = start;
  root->sizeWord_ = (size & ~uintptr_t{3}) | (root->sizeWord_ & 3);
  unlockRootAfterEdit(entryLocked);
}

void GC::addCallback(GCCallback* callback) {
  callback->gc_ = this;
  callback->prev_ = nullptr;
  callback->next_ = callbacks_;
  if (callbacks_) callbacks_->prev_ = callback;
  callbacks_ = callback;
  if (callback->objectCalls_) objectCallbacks_++;
}

void GC::removeCallback(GCCallback* callback) {
  if (callback->prev_) {
    callback->prev_->next_ = callback->next_;
  } else if (callbacks_ == callback) {
    callbacks_ = callback->next_;
  }
  if (callback->next_) callback->next_->prev_ = callback->prev_;
  callback->next_ = callback->prev_ = nullptr;
  callback->gc_ = nullptr;
  if (callback->objectCalls_) objectCallbacks_--;
}

}  // namespace QZgc
