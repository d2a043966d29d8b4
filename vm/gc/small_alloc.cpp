// The small-object allocator: quick-list allocation, block creation, explicit free, the finalize pass of a
// sweep and the lazy sweep of blocks that survived it; see small_alloc.h.
#include "vm/gc/small_alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"

namespace QZgc {

namespace {

inline void*& link(void* item) {
  return *static_cast<void**>(item);
}

// Asks for a block's bits array ahead of its use: the array is a line or a few, apart from the block.
inline void prefetchBits(const uint8_t* bits, uint32_t bitsLength) {
  for (uint32_t i = 0; i < bitsLength && i < 512; i += 64) __builtin_prefetch(bits + i);
}
inline void prefetchBits(const SmallBlock* b, uint32_t bitsLength) {
  prefetchBits(b->bits, bitsLength);
}

// Calls visit(item, its bits byte) for every item of block b, in address order. The geometry and the bits
// array are read once: the calls the visits make (destructors, the allocation observer) are opaque to the
// compiler, and none of them changes them.
template <class Visit>
inline void forEachItem(SmallBlock* b, uint32_t size, uint32_t shift, Visit visit) {
  char* const end = reinterpret_cast<char*>(b) + kGCBlockSize;
  uint8_t* const bits = b->bits;
  for (char* item = b->firstItem; item < end; item += size)
    visit(item, bits + ((reinterpret_cast<uintptr_t>(item) & 0xFFF) >> shift));
}

// How far ahead of the item it visits the finalize pass of a finalized allocator fetches: a few
// destructor calls' time.
constexpr uint32_t kFinalizeAhead = 256;

[[noreturn]] void brokenBlockList() {
  std::fputs("Inconsistent heap state: broken small-block list\n", stderr);
  std::abort();
}

}  // namespace

SmallObjectAllocator::SmallObjectAllocator(GC* gc, uint32_t requestedSize, bool containsPointers,
                                           bool referenceCounted, bool finalized, uint32_t sizeClass,
                                           uint32_t second, uint32_t partition, uint8_t blockKind)
    : sizeClass_(sizeClass),
      second_(second),
      partition_(partition),
      blockKind_(blockKind),
      containsPointers_(containsPointers),
      referenceCounted_(referenceCounted),
      finalized_(finalized),
      gc_(gc) {
  SmallGeometry g = computeSmallGeometry(requestedSize, containsPointers);
  itemSize_ = g.itemSize;
  itemsPerBlock_ = g.itemsPerBlock;
  bitsShift_ = g.bitsShift;
  bitsLength_ = g.bitsLength;
  bitsInBlock_ = g.bitsInBlock;
  divMultiplier_ = g.divMultiplier;
  divShift_ = g.divShift;
  gc_->reserveQuickListBytes(uint64_t{itemsPerBlock_} * itemSize_);
  quickBudget_ = quickBudgetReserved_ = static_cast<int32_t>(itemsPerBlock_);
}

SmallObjectAllocator::~SmallObjectAllocator() {
  flushQuickList();
  while (firstBlock_) {
    SmallBlock* b = firstBlock_;
    unlinkBlock(b);
    freeBlock(b);
  }
}

// ---- lists
// -------------------------------------------------------------------------------------------------

void SmallObjectAllocator::freeLinksCheck(SmallBlock* b, SmallBlock* head) const {
  if ((b->prevFree ? b->prevFree->nextFree != b : head != b) || (b->nextFree && b->nextFree->prevFree != b))
    brokenBlockList();
}

void SmallObjectAllocator::pushFree(SmallBlock* b) {
  b->prevFree = nullptr;
  b->nextFree = firstFreeBlock_;
  if (firstFreeBlock_) firstFreeBlock_->prevFree = b;
  firstFreeBlock_ = b;
}

void SmallObjectAllocator::removeFree(SmallBlock* b) {
  freeLinksCheck(b, firstFreeBlock_);
  if (b->prevFree) {
    b->prevFree->nextFree = b->nextFree;
  } else {
    firstFreeBlock_ = b->nextFree;
  }
  if (b->nextFree) b->nextFree->prevFree = b->prevFree;
  b->prevFree = b->nextFree = nullptr;
}

void SmallObjectAllocator::pushWaiting(SmallBlock* b) {
  if (whollyFree(b)) whollyFreeBlocks_--;
  b->flags |= SmallBlock::kWaiting;
  b->prevFree = nullptr;
  b->nextFree = waitingBlocks_;
  if (waitingBlocks_) waitingBlocks_->prevFree = b;
  waitingBlocks_ = b;
}

void SmallObjectAllocator::removeWaiting(SmallBlock* b) {
  freeLinksCheck(b, waitingBlocks_);
  if (b->prevFree) {
    b->prevFree->nextFree = b->nextFree;
  } else {
    waitingBlocks_ = b->nextFree;
  }
  if (b->nextFree) b->nextFree->prevFree = b->prevFree;
  b->prevFree = b->nextFree = nullptr;
  b->flags &= ~SmallBlock::kWaiting;
}

// Whether any item of the block is marked (low bits 1), read eight bits bytes at a time: the bytes that
// belong to no item are only ever free (3) or cleared (0), so the whole array can be tested.
static bool anyItemMarked(const SmallBlock* b, uint32_t bitsLength) {
  constexpr uint64_t kLow = 0x0101010101010101;
  uint32_t i = 0;
  for (; i + 8 <= bitsLength; i += 8) {
    uint64_t v;
    std::memcpy(&v, b->bits + i, sizeof v);
    if (v & ~(v >> 1) & kLow) return true;
  }
  for (; i < bitsLength; i++)
    if ((b->bits[i] & kFreeItem) == kMarked) return true;
  return false;
}

static bool onFreeList(SmallBlock* b, SmallBlock* head) {
  return !(b->flags & SmallBlock::kWaiting) && (b == head || b->prevFree != nullptr);
}

void SmallObjectAllocator::unlinkBlock(SmallBlock* b) {
  if (whollyFree(b)) whollyFreeBlocks_--;
#ifndef NDEBUG
  if (b->flags & SmallBlock::kMarksPending)
    abortInconsistentHeap("a block whose marks are pending was unlinked");
#endif
  bool free = onFreeList(b, firstFreeBlock_);
  if (b->prevBlock) {
    b->prevBlock->next = b->next;
  } else {
    firstBlock_ = b->nextBlock();
  }
  if (b->next) {
    b->nextBlock()->prevBlock = b->prevBlock;
  } else {
    lastBlock_ = b->prevBlock;
  }
  bytesInUse_ -= uint64_t{itemsPerBlock_ - static_cast<uint32_t>(b->numFree)} * itemSize_;
  usedInBlocks_ -= itemsPerBlock_ - static_cast<uint32_t>(b->numFree);
  if (free) removeFree(b);
  if (b->flags & SmallBlock::kWaiting) removeWaiting(b);
  b->prevBlock = nullptr;
  b->next = nullptr;
  b->prevFree = b->nextFree = nullptr;
}

void SmallObjectAllocator::freeBlock(SmallBlock* b, GCHeap::Clearing clearing) {
  if (!bitsInBlock_) {
    std::memset(b->bits, 0, bitsLength_ < 8 ? 8 : bitsLength_);
    gc_->freeBits(b->bits, sizeClass_);
  }
  if (clearing == GCHeap::Clearing::kDone) {
    // The items are zero already; the header and the inline bits array are cleared here.
    std::memset(static_cast<void*>(b), 0, static_cast<size_t>(b->firstItem - reinterpret_cast<char*>(b)));
#ifndef NDEBUG
    const char* page = reinterpret_cast<const char*>(b);
    for (uint32_t i = 0; i < kGCBlockSize; i++)
      if (page[i]) abortInconsistentHeap("a block freed as zeroed was not zero");
#endif
  }
  gc_->freeBlock(b, 1, partition_, clearing);
}

// ---- allocation
// --------------------------------------------------------------------------------------------

void SmallObjectAllocator::reserveOneBlock() {
  gc_->reserveQuickListBytes(uint64_t{itemsPerBlock_} * itemSize_);
  quickBudget_ += static_cast<int32_t>(itemsPerBlock_);
  quickBudgetReserved_ += static_cast<int32_t>(itemsPerBlock_);
}

SmallBlock* SmallObjectAllocator::createBlock(bool mayFail) {
  uint8_t* bits = nullptr;
  if (!bitsInBlock_) {
    bits = gc_->allocBits(bitsLength_, sizeClass_, mayFail);
    if (!bits) return nullptr;
  }
  auto* b = static_cast<SmallBlock*>(gc_->newBlock(1, partition_, kPageSmallBlock, true, mayFail));
  if (!b) {
    if (bits) gc_->freeBits(bits, sizeClass_);
    return nullptr;
  }
  b->kind = blockKind_;
  b->bitsShift = static_cast<uint8_t>(bitsShift_);
  b->containsPointers = containsPointers_;
  b->rcObject = referenceCounted_;
  b->size = itemSize_;
  b->gc = gc_;
  b->alloc = this;
  b->flags = 0;
  uint8_t epoch = gc_->markEpoch() & 1;
  const bool afterPass = gc_->isSweeping() && finalizePassDone_;
  b->epochParity = afterPass ? epoch : epoch ^ 1;
  b->bits = bitsInBlock_ ? b->inlineBits() : bits;

  b->prevBlock = lastBlock_;
  b->next = nullptr;
  if (lastBlock_) {
    lastBlock_->next = b;
  } else {
    firstBlock_ = b;
  }
  lastBlock_ = b;
  pushFree(b);

  const uint32_t size = itemSize_;
  char* const first = reinterpret_cast<char*>(b) + kGCBlockSize - itemsPerBlock_ * size;
  char* const end = reinterpret_cast<char*>(b) + kGCBlockSize;
  b->firstItem = first;
  // The page is seldom in the cache: every line that the threading below writes is asked for at once. Items
  // of up to a line leave no line of the item area without a start; larger ones start on a line each.
  if (size <= 64) {
    for (uintptr_t line = reinterpret_cast<uintptr_t>(first) & ~uintptr_t{63};
         line < reinterpret_cast<uintptr_t>(end); line += 64)
      __builtin_prefetch(reinterpret_cast<void*>(line), 1);
  } else {
    for (char* item = first; item < end; item += size) __builtin_prefetch(item, 1);
  }
  // Every item is linked to the one after it, in address order; the last ends the list.
  b->freeItems = first;
  char* item = first;
  for (char* next = first + size; next < end; next += size) {
    link(item) = next;
    item = next;
  }
  link(item) = nullptr;
  if (gc_->allocationObserver)
    for (uint32_t i = 0; i < itemsPerBlock_; i++)
      gc_->notifyDeallocation(b->firstItem + i * itemSize_, itemSize_);
  b->numFree = static_cast<int16_t>(itemsPerBlock_);
  whollyFreeBlocks_++;
  std::memset(b->bits, kFreeItem, bitsLength_);
  if (afterPass) {
    // Its items are born unmarked, but a barrier in the rest of the sweep scans the container it stores
    // into at once and may mark them: no pass visits this block again, so its marks are cleared with the
    // pending ones.
    b->flags |= SmallBlock::kMarksPending;
    if (marksPending_++ == 0) firstMarksPending_ = b;
  }
  return b;
}

void SmallObjectAllocator::fillQuickList(SmallBlock* b) {
  if (whollyFree(b)) whollyFreeBlocks_--;
  quickList_ = b->freeItems;
  quickBudget_ -= b->numFree;
  usedInBlocks_ += b->numFree;
  b->numFree = 0;
  b->freeItems = nullptr;
  removeFree(b);
}

void* SmallObjectAllocator::allocSlow(uint32_t flags) {
  if (gc_->policy().chargeSmall(itemSize_)) gc_->collectionWork();
  bytesInUse_ += itemSize_;

  void* item = quickList_;
  SmallBlock* from = nullptr;
  if (!item) {
    for (;;) {
      while (!firstFreeBlock_) {
        if (waitingBlocks_ && !gc_->isSweeping()) {
          sweepBlock(waitingBlocks_);
        } else if (!createBlock(flags & kCanFail)) {
          bytesInUse_ -= itemSize_;
          return nullptr;
        }
      }
      from = firstFreeBlock_;
      if (quickBudget_ < from->numFree) {
        // The reserve may flush this allocator too, which can free the wholly free block just chosen.
        reserveOneBlock();
        if (firstFreeBlock_ != from) continue;
      }
      break;
    }
    fillQuickList(from);
    item = quickList_;
  }
  quickList_ = link(item);
  link(item) = nullptr;
  uint8_t* bits = bitsOf(item);
  *bits = static_cast<uint8_t>(flags & (kFinalize | kExactlyTraced));
  quickBudget_ += 1;
  gc_->notifyAllocation(item, itemSize_);
  if (from) {
    if (gc_->isSweeping() && (from->epochParity & 1) != (gc_->markEpoch() & 1)) *bits |= kMarked;
    if (gc_->isSweeping() || gc_->isGreedy()) flushQuickList();
  }
  return item;
}

void SmallObjectAllocator::flushQuickList() {
  void* item = quickList_;
  quickList_ = nullptr;
  while (item) {
    usedInBlocks_--;
    void* next = link(item);
    auto* b = static_cast<SmallBlock*>(blockHeaderOf(item));
    if (b->numFree == 0 && !(b->flags & SmallBlock::kWaiting)) pushFree(b);
    b->numFree++;
    if (whollyFree(b)) whollyFreeBlocks_++;
    link(item) = b->freeItems;
    b->freeItems = item;
    item = next;
  }
  if (quickBudgetReserved_ > static_cast<int32_t>(itemsPerBlock_)) {
    gc_->returnQuickListBytes(uint64_t(quickBudgetReserved_ - static_cast<int32_t>(itemsPerBlock_)) *
                              itemSize_);
    quickBudgetReserved_ = static_cast<int32_t>(itemsPerBlock_);
  }
  quickBudget_ = quickBudgetReserved_;
  // During this allocator's own finalize pass (a destructor allocating) the pass still walks these blocks and
  // releases the empty ones itself.
  if (inFinalize_) return;
  if (whollyFreeBlocks_ == 0) {
#ifndef NDEBUG
    for (SmallBlock* b = firstBlock_; b; b = b->nextBlock())
      if (whollyFree(b)) abortInconsistentHeap("a wholly free block was not counted");
#endif
    return;
  }
  for (SmallBlock* b = firstFreeBlock_; b;) {
    SmallBlock* next = b->nextBlock();
    if (static_cast<uint32_t>(b->numFree) == itemsPerBlock_ && !(b->flags & SmallBlock::kWaiting)) {
      unlinkBlock(b);
      freeBlock(b);
    }
    b = next;
  }
}

void SmallObjectAllocator::free(void* item) {
  release(gc_, item);
}

void SmallObjectAllocator::releaseSlow(void* item) {
  auto* b = static_cast<SmallBlock*>(blockHeaderOf(item));
  uint8_t* bits = itemBits(b, item);
  uint8_t old = *bits;
  if (gc_->isMarking() && (gc_->isSweeping() || (old & kQueued))) {
    gc_->freeWhileCollecting(item);
    return;
  }
  gc_->notifyFinalization(item, itemSize_);
  gc_->notifyDeallocation(item, itemSize_);
  *bits = kFreeItem;
  bytesInUse_ -= itemSize_;

  if (b->flags != 0) {
    if (old & kHasWeakRef) gc_->clearWeakRef(item);
    clearItem(item, itemSize_);
    if (b->flags & SmallBlock::kWaiting) {
      void* aside = quickList_;
      quickList_ = nullptr;
      link(item) = b->freeItems;
      b->freeItems = item;
      b->numFree++;
      usedInBlocks_--;
      sweepBlock(b);
      quickList_ = aside;
      return;
    }
  } else {
    clearItem(item, itemSize_);
    gc_->policy().credit(itemSize_);
  }
  link(item) = quickList_;
  quickList_ = item;
  if (--quickBudget_ <= 0) reserveOneBlock();
}

// ---- sweeping
// ----------------------------------------------------------------------------------------------

void SmallObjectAllocator::clearBlockMarks(SmallBlock* b) {
  b->flags &= ~SmallBlock::kMarksPending;
  // The marked and queued bits of every item go; a free item (low bits 3, and only free items have them)
  // stays free. That is the bits the free items would get back from a walk over the block's free list,
  // without reading the items: only the bytes that belong to no item may keep 3 instead of 0.
  uint8_t* bits = b->bits;
  for (uint32_t i = 0; i + 4 <= bitsLength_; i += 4) {
    uint32_t w;
    std::memcpy(&w, bits + i, 4);
    const uint32_t free = w & (w >> 1) & 0x01010101u;
    w &= ~(0x03030303u & ~(free * 3));
    std::memcpy(bits + i, &w, 4);
  }
#ifndef NDEBUG
  for (void* item = b->freeItems; item; item = link(item))
    if (*itemBits(b, item) != kFreeItem) abortInconsistentHeap("a free item lost its free bits");
#endif
}

void SmallObjectAllocator::finalize() {
  finalizePassDone_ = true;
  inFinalize_ = true;
  uint8_t epoch = gc_->markEpoch() & 1;
  // Blocks created from here on (by destructors that allocate) are already current for this sweep.
  SmallBlock* last = lastBlock_;
  SmallBlock* b = firstBlock_;
  bool pendingFound = false;
  bool more = b != nullptr;
  if (more) prefetchBits(b, bitsLength_);
  while (more) {
    SmallBlock* next = b->nextBlock();
    more = b != last && next;
    // The walk is a chain of misses on headers and bits arrays: the next header is fetched while this
    // block is examined, and the next bits array (and the header after it) once that header is here.
    if (more) __builtin_prefetch(next);
    bool wasFree = onFreeList(b, firstFreeBlock_);
    if (finalized_) {
      if (wasFree) removeFree(b);
      uint32_t live = 0, used = 0;
      GC* const gc = gc_;
      const uint32_t size = itemSize_;
      forEachItem(b, size, bitsShift_, [&](char* item, uint8_t* bits) {
        // The destructors read the items in address order: the lines a few items on are asked for now.
        __builtin_prefetch(item + kFinalizeAhead);
        const uint8_t v = *bits;
        if ((v & kFreeItem) == kFreeItem) return;
        used++;
        if ((v & kFreeItem) == kMarked) {
          live++;
          return;
        }
        if (v & kFinalizable) {
          *bits = static_cast<uint8_t>(v & ~kFinalizable);
          // An object whose construction never ran has no virtual table yet and nothing to destroy.
          if (link(item)) static_cast<GCObject*>(static_cast<void*>(item))->~GCObject();
        }
        gc->notifyFinalization(item, size);
      });
      if (live == 0) {
        unlinkBlock(b);
        // With no free item, the walk has just read every item that had a destructor: the item area is
        // cleared now, while it is in the cache, instead of being fetched again at release.
        if (used == itemsPerBlock_) {
          std::memset(static_cast<void*>(b->firstItem), 0, uint64_t{itemsPerBlock_} * size);
          b->flags |= SmallBlock::kItemsZeroed;
        }
        gc_->pushEmptiedBlock(b);
      } else if (live == used) {
        b->flags |= SmallBlock::kMarksPending;
        marksPending_++;
        // Blocks that destructors of this pass made lie after every block the pass visits.
        if (!pendingFound) firstMarksPending_ = b;
        pendingFound = true;
        if (wasFree) pushFree(b);
      } else if (b->flags & SmallBlock::kWaiting) {
        if (wasFree) pushFree(b);
      } else {
        pushWaiting(b);
      }
    } else {
      if (anyItemMarked(b, bitsLength_)) {
        if (!(b->flags & SmallBlock::kWaiting)) {
          if (wasFree) removeFree(b);
          pushWaiting(b);
        }
      } else {
        unlinkBlock(b);
        gc_->pushEmptiedBlock(b);
      }
    }
    b->epochParity = epoch;
    if (more) {
      prefetchBits(next, bitsLength_);
      __builtin_prefetch(next->next);
      if (finalized_)
        for (uint32_t i = 0; i < kFinalizeAhead; i += 64) __builtin_prefetch(next->firstItem + i);
    }
    b = next;
  }
  inFinalize_ = false;
}

void SmallObjectAllocator::clearPendingMarks() {
  // Nothing unlinks a flagged block before this: a block of survivors keeps them, and a block made during the
  // sweep keeps the item it was made for (an explicit free in the sweep releases nothing). The blocks between
  // are read on the way.
  // The walk is a chain of misses, as in finalize: the next header and an inline bits array (found from the
  // block's address alone) are fetched while this block is cleared, and the header after it once that
  // header is here.
  SmallBlock* b = firstMarksPending_;
  while (marksPending_ != 0 && b) {
    SmallBlock* next = b->nextBlock();
    if (next) {
      __builtin_prefetch(next);
      if (bitsInBlock_) prefetchBits(next->inlineBits(), bitsLength_);
    }
    if (b->flags & SmallBlock::kMarksPending) {
      clearBlockMarks(b);
      marksPending_--;
    }
    if (next && marksPending_ != 0) __builtin_prefetch(next->next);
    b = next;
  }
  marksPending_ = 0;
  firstMarksPending_ = nullptr;
}

void SmallObjectAllocator::releaseEmptiedBlock(SmallBlock* b) {
  // The walk over the items only tells the observer; without one the page goes back at once.
  for (uint32_t i = 0; gc_->allocationObserver && i < itemsPerBlock_; i++) {
    char* item = b->firstItem + i * itemSize_;
    if ((*itemBits(b, item) & kFreeItem) != kFreeItem) gc_->notifyDeallocation(item, itemSize_);
  }
  // The finalize pass cleared the item area while it was in the cache; otherwise the items died untouched
  // since they were written and the page is cold.
  freeBlock(b, b->flags & SmallBlock::kItemsZeroed ? GCHeap::Clearing::kDone : GCHeap::Clearing::kCold);
}

bool SmallObjectAllocator::sweepBlock(SmallBlock* b) {
  removeWaiting(b);
  // The next waiting block is most often the next one swept: its header is here (the link check read
  // it), so its bits array and the header after it are fetched meanwhile.
  if (SmallBlock* n = waitingBlocks_) {
    prefetchBits(n, bitsLength_);
    __builtin_prefetch(n->nextFree);
  }
  uint32_t freed = 0;
  GC* const gc = gc_;
  const uint32_t size = itemSize_;
  forEachItem(b, size, bitsShift_, [&](char* item, uint8_t* bits) {
    const uint8_t v = *bits;
    const uint8_t low = v & kFreeItem;
    if (low == kFreeItem) return;
    if (low != 0) {
      *bits = static_cast<uint8_t>(v & ~kFreeItem);
      return;
    }
    gc->notifyDeallocation(item, size);
    b->numFree++;
    *bits = kFreeItem;
    clearItem(item, size);
    link(item) = b->freeItems;
    b->freeItems = item;
    freed++;
  });
  bytesInUse_ -= uint64_t{freed} * itemSize_;
  usedInBlocks_ -= freed;
  if (static_cast<uint32_t>(b->numFree) == itemsPerBlock_) {
    whollyFreeBlocks_++;  // no longer waiting: counted until the unlink below
    unlinkBlock(b);
    freeBlock(b);
    return true;
  }
  if (b->numFree > 0) pushFree(b);
  return false;
}

void SmallObjectAllocator::sweepWaitingBlocks() {
  while (waitingBlocks_) sweepBlock(waitingBlocks_);
}

void SmallObjectAllocator::clearMarks() {
  for (SmallBlock* b = firstBlock_; b;) {
    SmallBlock* next = b->nextBlock();
    if (!(b->flags & SmallBlock::kWaiting) || !sweepBlock(b)) clearBlockMarks(b);
    b = next;
  }
  marksPending_ = 0;
  firstMarksPending_ = nullptr;
}

uint64_t SmallObjectAllocator::getUsage() const {
#ifndef NDEBUG
  int64_t counted = 0;
  for (SmallBlock* b = firstBlock_; b; b = b->nextBlock()) counted += itemsPerBlock_ - b->numFree;
  if (counted != usedInBlocks_) abortInconsistentHeap("the items used in blocks were miscounted");
#endif
  const int64_t items = usedInBlocks_ + quickBudget_ - quickBudgetReserved_;
  return static_cast<uint64_t>(items) * itemSize_;
}

}  // namespace QZgc
