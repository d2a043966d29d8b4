// Allocation, explicit free and the sweep pass of large objects; see large_alloc.h.
#include "vm/gc/large_alloc.h"

#include <algorithm>

#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"

namespace QZgc {

LargeObjectAllocator::~LargeObjectAllocator() {
  while (blocks_) {
    LargeBlock* b = blocks_;
    blocks_ = b->nextBlock();
    gc_->freeBlock(b, b->pages(), partition_);
  }
}

void* LargeObjectAllocator::alloc(size_t size, uint32_t flags, size_t filled) {
  if (size > (uint64_t{1} << 32) - 1 - 4144) abortTooLargeAllocation();
  uint32_t pages = static_cast<uint32_t>((size + 4143) >> 12);
  uint32_t stored = pages * kGCBlockSize - kLargeHeaderSize;
  if (gc_->policy().charge(stored)) gc_->collectionWork();

  // The first page holds the header written below: it is always cleared.
  const FilledPages run = FilledPages::afterFirstPageBelow(kLargeHeaderSize + std::min<size_t>(filled, size));
  auto* b = static_cast<LargeBlock*>(
      gc_->newBlock(pages, partition_, kPageLargeHead, (flags & 3) != 0, (flags & kCanFail) != 0, run));
  if (!b) return nullptr;
  b->kind = 0;
  b->bitsShift = 12;
  b->containsPointers = (flags & kContainsPointers) ? 1 : 0;
  b->rcObject = (flags & kRCObject) ? 1 : 0;
  b->size = stored;
  b->gc = gc_;
  b->alloc = this;
  b->next = blocks_;
  b->bits = &b->objectBits;
  blocks_ = b;
  uint8_t bits = static_cast<uint8_t>(flags & (kFinalize | kExactlyTraced));
  // During a sweep an object born before the large pass must survive it, one born during the pass must not.
  if (gc_->isSweeping()) bits = static_cast<uint8_t>((bits | finalizing_) ^ kMarked);
  b->objectBits = bits;
  b->tracedInPieces = 0;
  gc_->notifyAllocation(b->object(), stored);
  totalBytes_ += stored;
  return b->object();
}

bool LargeObjectAllocator::unlink(LargeBlock* b) {
  for (GCBlockHeader** link = reinterpret_cast<GCBlockHeader**>(&blocks_); *link; link = &(*link)->next) {
    if (*link == b) {
      *link = b->next;
      b->next = nullptr;
      return true;
    }
  }
  return false;
}

void LargeObjectAllocator::free(void* object) {
  LargeBlock* b = LargeBlock::of(object);
  if (gc_->isMarking() && (gc_->isSweeping() || (b->objectBits & kQueued) || (b->tracedInPieces & 1))) {
    gc_->freeWhileCollecting(object);
    return;
  }
  gc_->policy().credit(b->size);
  gc_->notifyFinalization(object, b->size);
  gc_->notifyDeallocation(object, b->size);
  if (b->objectBits & kHasWeakRef) gc_->clearWeakRef(object);
  if (unlink(b)) {
    totalBytes_ -= b->size;
    gc_->freeBlock(b, b->pages(), partition_);
  }
}

void LargeObjectAllocator::finalize() {
  finalizing_ = 1;
  // Destructors may allocate large objects (pushed at the head) while the old list is walked, so the old list
  // is taken off first and its survivors are put back behind whatever was born meanwhile.
  LargeBlock* old = blocks_;
  blocks_ = nullptr;
  LargeBlock* survivors = nullptr;
  LargeBlock** tail = &survivors;  // survivors keep their order
  while (old) {
    LargeBlock* b = old;
    old = b->nextBlock();
    b->next = nullptr;
    if (b->objectBits & kMarked) {
      *tail = b;
      tail = reinterpret_cast<LargeBlock**>(&b->next);
      continue;
    }
    if (b->objectBits & kFinalizable) {
      b->objectBits &= ~kFinalizable;
      if (*static_cast<void**>(b->object())) static_cast<GCObject*>(b->object())->~GCObject();
    }
    gc_->notifyFinalization(b->object(), b->size);
    totalBytes_ -= b->size;
    gc_->pushDeadLargeBlock(b);
  }
  // The survivors lose their marks only now: the destructors above may still release what they hold. The
  // objects those destructors made were born unmarked, but a barrier may have marked them since.
  for (LargeBlock* b = survivors; b; b = b->nextBlock()) b->objectBits &= ~kFreeItem;
  LargeBlock** end = &blocks_;
  for (; *end; end = reinterpret_cast<LargeBlock**>(&(*end)->next)) (*end)->objectBits &= ~kFreeItem;
  *end = survivors;
  finalizing_ = 0;
}

void LargeObjectAllocator::clearMarks() {
  for (LargeBlock* b = blocks_; b; b = b->nextBlock()) b->objectBits &= ~kFreeItem;
}

}  // namespace QZgc
