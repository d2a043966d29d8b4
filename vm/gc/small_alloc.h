// The small-object allocator of one size class and one kind of object (200 per collector). It hands out equal
// items from one-page blocks, serves most allocations from a private quick list of free items, and takes part
// in every sweep: its finalize pass runs the destructors of dead finalizable objects and gives wholly dead
// blocks back, and blocks with survivors wait to be swept lazily when the allocator next needs free items.
// Pages, bits arrays and the quick-list reserve come from the collector (gc.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "vm/gc/clear_item.h"
#include "vm/gc/gc_object.h"
#include "vm/gc/page_heap.h"
#include "vm/gc/size_classes.h"

namespace QZgc {

// A small block: one page, the common header, the fields below, the inline bits array when the allocator
// keeps it inside the block, and the items at the end of the page.
struct SmallBlock : GCBlockHeader {
  // kItemsZeroed: an emptied block whose item area the finalize pass cleared. kMarksPending: a block of a
  // finalized allocator whose items all survived the sweep, or a block made during the sweep after its
  // allocator's pass; its marks are cleared once every finalize pass of the sweep has run
  // (SmallObjectAllocator::clearPendingMarks).
  enum Flags : uint8_t { kWaiting = 1, kHasWeakRefs = 2, kItemsZeroed = 4, kMarksPending = 8 };

  // Kept in the header's first cache line with the fields marking reads, so that designating an item touches
  // one line of its block.
  char* firstItem;
  SmallBlock* prevBlock;
  void* freeItems;  // the block's own free list, linked through each item's first word
  SmallBlock* prevFree;
  SmallBlock* nextFree;  // links in firstFreeBlock or waitingBlocks (never both)
  int16_t numFree;       // items on the block's own free list
  uint8_t flags;
  uint8_t epochParity;  // equals the mark epoch once the current sweep's finalize pass visited the block

  SmallBlock* nextBlock() const { return static_cast<SmallBlock*>(next); }
  uint8_t* inlineBits() { return reinterpret_cast<uint8_t*>(this) + sizeof(SmallBlock); }
};
static_assert(sizeof(SmallBlock) == kSmallBlockHeaderSize);

class SmallObjectAllocator : public GCAllocBase {
 public:
  SmallObjectAllocator(GC* gc, uint32_t requestedSize, bool containsPointers, bool referenceCounted,
                       bool finalized, uint32_t sizeClass, uint32_t second, uint32_t partition,
                       uint8_t blockKind);
  ~SmallObjectAllocator() override;

  // The quick-list pop is inline (gc.h, after the collector it charges); everything else is allocSlow. gc is
  // this allocator's collector, passed by the caller that holds it already: the budget is read from it
  // while the allocator itself is still being loaded. kMayObserve false: the caller has seen that no
  // allocation observer is attached.
  template <bool kMayObserve>
  inline void* alloc(GC* gc, uint32_t flags);
  // alloc's quick-list pop alone: null (nothing done) where alloc would call allocSlow.
  inline void* popQuick(GC* gc, uint32_t flags);
  void free(void* item) override;
  // The explicit free itself, without the virtual call (the reaper frees through it): the common case inline
  // (gc.h), the rest in releaseSlow. gc: this allocator's collector, passed by the caller that holds it
  // already. kCommonSize: an item size the caller frees most (0: none), whose clear is then a fixed one.
  template <uint32_t kCommonSize = 0>
  inline void release(GC* gc, void* item);
  void flushQuickList();
  void finalize();
  // Clears the marks of the blocks whose items all survived this allocator's finalize pass, and of the
  // blocks made after it. The sweep calls it after the last finalize pass: until then destructors that run
  // later in the sweep still find those objects marked, so that they may drop the counts they hold on them.
  void clearPendingMarks();
  bool sweepBlock(SmallBlock* b);
  void sweepWaitingBlocks();
  void clearMarks();
  uint64_t getUsage() const;
  void freeBlock(SmallBlock* b, GCHeap::Clearing clearing = GCHeap::Clearing::kInPlace);
  // A block the finalize pass emptied: its dead items get their release reports, then the page goes back.
  void releaseEmptiedBlock(SmallBlock* b);

  uint32_t itemSize() const { return itemSize_; }
  uint32_t itemsPerBlock() const { return itemsPerBlock_; }
  uint32_t bitsShift() const { return bitsShift_; }
  uint32_t bitsLength() const { return bitsLength_; }
  bool bitsInBlock() const { return bitsInBlock_; }
  uint16_t divMultiplier() const { return divMultiplier_; }
  uint16_t divShift() const { return divShift_; }
  bool containsPointers() const { return containsPointers_; }
  bool referenceCounted() const { return referenceCounted_; }
  bool finalized() const { return finalized_; }
  uint32_t sizeClass() const { return sizeClass_; }
  uint64_t bytesInUse() const { return bytesInUse_; }
  bool finalizePassDone() const { return finalizePassDone_; }
  void clearFinalizePassDone() { finalizePassDone_ = false; }
  SmallBlock* firstBlock() const { return firstBlock_; }
  SmallBlock* firstFreeBlock() const { return firstFreeBlock_; }
  SmallBlock* waitingBlocks() const { return waitingBlocks_; }
  bool quickListEmpty() const { return quickList_ == nullptr; }
  int32_t quickBudget() const { return quickBudget_; }
  int32_t quickBudgetReserved() const { return quickBudgetReserved_; }

  // The start of the item that holds an address of block b (the address must lie at or after firstItem).
  char* itemStart(SmallBlock* b, uintptr_t address) const {
    uintptr_t offset = address - reinterpret_cast<uintptr_t>(b->firstItem);
    return b->firstItem + itemSize_ * ((offset * divMultiplier_) >> divShift_);
  }
  uint8_t* itemBits(SmallBlock* b, const void* item) const {
    return b->bits + ((reinterpret_cast<uintptr_t>(item) & 0xFFF) >> bitsShift_);
  }

 private:
  // Allocation past the quick-list pop: the charge, collection work when it made the budget negative, then
  // the item from the quick list or, when it is empty, from a block.
  void* allocSlow(uint32_t flags);
  // An explicit free while collecting, with an allocation observer, or into a block that waits for its sweep
  // or whose objects were given weak references.
  void releaseSlow(void* item);
  SmallBlock* createBlock(bool mayFail);
  void fillQuickList(SmallBlock* b);
  void unlinkBlock(SmallBlock* b);
  void clearBlockMarks(SmallBlock* b);
  void reserveOneBlock();
  void pushFree(SmallBlock* b);
  void removeFree(SmallBlock* b);
  void pushWaiting(SmallBlock* b);
  void removeWaiting(SmallBlock* b);
  void freeLinksCheck(SmallBlock* b, SmallBlock* head) const;

  SmallBlock* firstBlock_ = nullptr;
  SmallBlock* lastBlock_ = nullptr;
  SmallBlock* firstFreeBlock_ = nullptr;
  SmallBlock* waitingBlocks_ = nullptr;
  void* quickList_ = nullptr;
  int32_t quickBudget_ = 0;
  int32_t quickBudgetReserved_ = 0;
  uint32_t itemSize_;
  uint32_t itemsPerBlock_;
  uint64_t bytesInUse_ = 0;
  uint32_t bitsShift_;
  uint32_t bitsLength_;
  uint32_t sizeClass_;
  [[maybe_unused]] uint32_t second_ = 0;
  uint32_t partition_;
  bool bitsInBlock_;
  uint8_t blockKind_;
  uint16_t divMultiplier_;
  uint16_t divShift_;
  bool containsPointers_;
  bool referenceCounted_;
  bool finalized_;
  bool finalizePassDone_ = false;
  bool inFinalize_ = false;
  GC* gc_;
  // The blocks flagged kMarksPending by the last finalize pass: how many, and the first of them in the block
  // list (the others follow it).
  uint32_t marksPending_ = 0;
  SmallBlock* firstMarksPending_ = nullptr;
  // Linked blocks that are wholly free and not waiting: the ones a flush of the quick list gives back. While
  // there are none, the flush has no blocks to walk.
  uint32_t whollyFreeBlocks_ = 0;
  // Items of linked blocks that are not on their block's own free list (the sum of itemsPerBlock - numFree
  // over the block list), kept as numFree changes so that getUsage needs no walk over the blocks.
  int64_t usedInBlocks_ = 0;
  bool whollyFree(const SmallBlock* b) const {
    return static_cast<uint32_t>(b->numFree) == itemsPerBlock_ && !(b->flags & SmallBlock::kWaiting);
  }
};

}  // namespace QZgc
