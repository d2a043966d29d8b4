// FixedAlloc and FixedMalloc (see fixed_malloc.h). A size class keeps its blocks with free items on a list
// whose head serves every allocation, so allocation never scans; a full block leaves the list and comes
// back when one of its items is released; an empty block goes back to the page heap at once. A locked class
// never holds its spin lock while the page heap works, so a class lock and the heap lock are never held
// together.
#include "vm/gc/fixed_malloc.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "vm/gc/alloc_observer.h"
#include "vm/gc/clear_item.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/page_heap.h"

namespace QZgc {

namespace {

constexpr uint16_t kClassSizes[FixedMalloc::kNumSizeClasses] = {
    8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,  104, 112, 120, 128, 136, 144,  152,  160, 168,
    176, 192, 208, 224, 232, 248, 264, 288, 304, 336, 360, 400, 448, 504, 576, 672, 800, 1008, 1344, 2016};

// Class index by (size + 7) >> 3, built from the rule "smallest class at least as large as the request".
struct ClassTable {
  uint8_t index[253];
  ClassTable() {
    for (size_t i = 0; i < 253; i++) {
      size_t bytes = i * 8;
      uint8_t c = 0;
      while (kClassSizes[c] < bytes) c++;
      index[i] = c;
    }
  }
};
const ClassTable classTable;

std::atomic<bool> teardown{false};

// Zeroed system blocks from this size on come from calloc.
constexpr size_t kCallocBytes = size_t{1} << 17;

size_t pagesFor(size_t bytes) {
  return (bytes + kPageSize - 1) / kPageSize;
}

}  // namespace

void setFixedMallocTeardown() {
  teardown.store(true, std::memory_order_release);
}
bool fixedMallocTearingDown() {
  return teardown.load(std::memory_order_acquire);
}

// ---- FixedAlloc -----------------------------------------------------------------------------------------

void FixedAlloc::init(GCHeap* heap, uint32_t itemSize, int partition, bool locked) {
  heap_ = heap;
  partition_ = partition;
  itemSize_ = itemSize;
  itemsPerBlock_ = uint32_t(kBlockPayload / itemSize);
  firstBlock_ = lastBlock_ = firstFreeBlock_ = nullptr;
  heldBlocks_ = 0;
  locked_ = locked;
  lock_.clear();
}

void FixedAlloc::destroy() {
  if (!heap_) return;
  for (FixedBlock* b = firstBlock_; b;) {
    FixedBlock* next = b->next;
    heap_->freePages(partition_, b, 0, true);
    b = next;
  }
  firstBlock_ = lastBlock_ = firstFreeBlock_ = nullptr;
  heldBlocks_ = 0;
  heap_ = nullptr;
  lock_.clear();
}

void FixedAlloc::verifyFreeLinks(FixedBlock* b) {
  if ((b->prevFree && b->prevFree->nextFree != b) || (b->nextFree && b->nextFree->prevFree != b)) {
    logLineShort("Inconsistent heap state: %s\n", "corrupted FixedAlloc free-block list");
    std::abort();
  }
}

bool FixedAlloc::createBlock(bool mayFail) {
  if (locked_) lock_.unlock();
  // Zeroed pages (the heap's free pages are zero already and are not cleared again): every byte of a block
  // that no item has used stays zero, which lets the block's release clear only what was used.
  uint32_t flags = mayFail ? uint32_t(GCHeap::kExpand | GCHeap::kZero | GCHeap::kCanFail)
                           : uint32_t(GCHeap::kExpand | GCHeap::kZero);
  void* page = heap_->allocPages(partition_, 1, flags, 1);
  if (locked_) lock_.lock();
  if (!page) return false;
  heldBlocks_ += 1;
  auto* b = static_cast<FixedBlock*>(page);
  b->numAlloc = 0;
  b->itemSize = uint16_t(itemSize_);
  b->firstFree = nullptr;
  b->nextItem = reinterpret_cast<char*>(b) + kBlockHeader;
  b->allocator = this;
  b->next = nullptr;
  b->prev = lastBlock_;
  if (lastBlock_)
    lastBlock_->next = b;
  else
    firstBlock_ = b;
  lastBlock_ = b;
  b->prevFree = nullptr;
  b->nextFree = firstFreeBlock_;
  if (firstFreeBlock_) firstFreeBlock_->prevFree = b;
  firstFreeBlock_ = b;
  return true;
}

// allocLocked where the head block has an item to spare after this one: no block is made and none leaves
// the free-block list.
inline void* FixedAlloc::takeItem(uint32_t flags) {
  FixedBlock* b = firstFreeBlock_;
  if (__builtin_expect(!b || b->numAlloc + 1u >= itemsPerBlock_, 0)) return allocLocked(flags);
  b->numAlloc += 1;
  void* item = b->firstFree;
  if (item) {
    b->firstFree = *static_cast<void**>(item);
  } else {
    item = b->nextItem;
    b->nextItem += itemSize_;
  }
  if (flags & FixedMalloc::kZero)
    std::memset(item, 0, itemSize_);
  else
    *static_cast<void**>(item) = nullptr;
  return item;
}

void* FixedAlloc::allocLocked(uint32_t flags) {
  if (!firstFreeBlock_) {
    if (!createBlock(flags & FixedMalloc::kCanFail) || !firstFreeBlock_) {
      if (flags & FixedMalloc::kCanFail) return nullptr;
      if (locked_) lock_.unlock();
      abortInconsistentHeap("Failed to abort");
    }
  }
  FixedBlock* b = firstFreeBlock_;
  b->numAlloc += 1;
  void* item;
  if (b->firstFree) {
    item = b->firstFree;
    b->firstFree = *static_cast<void**>(item);
  } else {
    item = b->nextItem;
    b->nextItem = b->numAlloc == itemsPerBlock_ ? nullptr : b->nextItem + itemSize_;
  }
  if (b->numAlloc == itemsPerBlock_) {
    verifyFreeLinks(b);
    firstFreeBlock_ = b->nextFree;
    if (firstFreeBlock_) firstFreeBlock_->prevFree = nullptr;
    b->nextFree = b->prevFree = nullptr;
  }
  if (flags & FixedMalloc::kZero)
    std::memset(item, 0, itemSize_);
  else
    *static_cast<void**>(item) = nullptr;
  return item;
}

void FixedAlloc::freeBlock(FixedBlock* b) {
  verifyFreeLinks(b);
  heldBlocks_ -= 1;
  if (b->prev)
    b->prev->next = b->next;
  else
    firstBlock_ = b->next;
  if (b->next)
    b->next->prev = b->prev;
  else
    lastBlock_ = b->prev;
  if (b->prevFree)
    b->prevFree->nextFree = b->nextFree;
  else if (firstFreeBlock_ == b)
    firstFreeBlock_ = b->nextFree;
  if (b->nextFree) b->nextFree->prevFree = b->prevFree;
  clearReleasedBlock(b);
  if (locked_) lock_.unlock();
  heap_->freePages(partition_, b, 0, true, GCHeap::Clearing::kDone);
  if (locked_) lock_.lock();
}

// Every item of an empty block was cleared when it was released but for its free-list link, and no byte
// past the items ever handed out was written: the header, the links (or, for small items, the whole run of
// items handed out) are all that is left to clear before the page goes back zeroed.
void FixedAlloc::clearReleasedBlock(FixedBlock* b) {
  char* items = reinterpret_cast<char*>(b) + kBlockHeader;
  if (itemSize_ < 64) {
    const char* end = b->nextItem ? b->nextItem : items + size_t(itemsPerBlock_) * itemSize_;
    std::memset(static_cast<void*>(b), 0, size_t(end - reinterpret_cast<char*>(b)));
  } else {
    for (void* item = b->firstFree; item;) {
      void* next = *static_cast<void**>(item);
      *static_cast<void**>(item) = nullptr;
      item = next;
    }
    std::memset(static_cast<void*>(b), 0, kBlockHeader);
  }
#ifndef NDEBUG
  const char* page = reinterpret_cast<const char*>(b);
  for (size_t i = 0; i < kPageSize; i++)
    if (page[i]) abortInconsistentHeap("a released FixedAlloc block was not zero");
#endif
}

void FixedAlloc::freeLocked(void* item) {
  FixedBlock* b = blockOf(item);
  clearItem(item, itemSize_);
  *static_cast<void**>(item) = b->firstFree;
  b->firstFree = item;
  if (b->numAlloc == itemsPerBlock_) {
    b->prevFree = nullptr;
    b->nextFree = firstFreeBlock_;
    if (firstFreeBlock_) firstFreeBlock_->prevFree = b;
    firstFreeBlock_ = b;
  }
  b->numAlloc -= 1;
  if (b->numAlloc == 0) freeBlock(b);
}

void* FixedAlloc::alloc(uint32_t flags) {
  return takeItem(flags);
}

void FixedAlloc::free(void* item) {
  if (!item) return;
  blockOf(item)->allocator->freeLocked(item);
}

bool FixedAlloc::contains(const void* address) const {
  const char* a = static_cast<const char*>(address);
  for (FixedBlock* b = firstBlock_; b; b = b->next) {
    const char* items = reinterpret_cast<const char*>(b) + kBlockHeader;
    if (a >= items && a < items + size_t(itemsPerBlock_) * itemSize_) return true;
  }
  return false;
}

void* FixedAlloc::findItemStart(const void* address) {
  FixedBlock* b = blockOf(address);
  char* item = reinterpret_cast<char*>(b) + kBlockHeader;
  const char* a = static_cast<const char*>(address);
  uint32_t perBlock = b->allocator->itemsPerBlock_;
  for (uint32_t i = 0; i < perBlock; i++, item += b->itemSize)
    if (a >= item && a < item + b->itemSize) return item;
  return nullptr;
}

size_t FixedAlloc::getUsage() const {
  size_t bytes = 0;
  for (FixedBlock* b = firstBlock_; b; b = b->next) bytes += size_t(b->numAlloc) * itemSize_;
  return bytes;
}

// ---- FixedMalloc ----------------------------------------------------------------------------------------

FixedMalloc* FixedMalloc::instance() {
  GCHeap* heap = GCHeap::instance();
  return heap ? &heap->fixedMalloc() : nullptr;
}

int FixedMalloc::sizeClassIndex(size_t size) {
  return classTable.index[(size + 7) >> 3];
}
uint32_t FixedMalloc::sizeClassBytes(int index) {
  return kClassSizes[index];
}

void FixedMalloc::init(GCHeap* heap, int) {
  heap_ = heap;
  partition_ = 0;
  largePages_ = 0;
  recordAddress_ = nullptr;
  recordSize_ = 0;
  for (int i = 0; i < kNumSizeClasses; i++) classes_[i].init(heap, kClassSizes[i], 0, true);
}

void FixedMalloc::destroy() {
  for (FixedAlloc& c : classes_) c.destroy();
  recordLock_.clear();
  largeLock_.clear();
  heap_ = nullptr;
}

void* FixedMalloc::alloc(size_t size, uint32_t flags, size_t filled) {
  if (size > kLargestItem) return largeAlloc(size, flags, filled);
  FixedAlloc& c = classes_[sizeClassIndex(size)];
  c.lock_.lock();
  void* item = c.takeItem(flags);
  c.lock_.unlock();
  if (item) notifyAllocation(item, c.itemSize_);
  return item;
}

void FixedMalloc::free(void* p) {
  if (!p) return;
  if (DeferredFreeBatch* batch = MemProtectScope::currentBatch()) {
    MemProtectScope::deferFree(batch, p, this);
    return;
  }
  if (fixedMallocTearingDown()) return;
  releaseNow(p);
}

void FixedMalloc::releaseNow(void* p) {
  if ((reinterpret_cast<uintptr_t>(p) & 4095) == 0) {
    largeFree(p);
    return;
  }
  FixedBlock* b = FixedAlloc::blockOf(p);
  FixedAlloc* c = b->allocator;
  notifyRelease(p, c->itemSize_);
  c->lock_.lock();
  c->freeLocked(p);
  c->lock_.unlock();
}

void* FixedMalloc::largeAlloc(size_t size, uint32_t flags, size_t filled) {
  if (size > kLargestLarge) abortTooLargeAllocation();
  size_t pages = pagesFor(size);
  uint32_t heapFlags = (flags & kZero) ? uint32_t(GCHeap::kZero) : 0u;
  heapFlags |= (flags & kCanFail) ? uint32_t(GCHeap::kExpand | GCHeap::kCanFail) : uint32_t(GCHeap::kExpand);
  // The first page is always cleared: the caller's data need not start at the block's start.
  const FilledPages run = FilledPages::afterFirstPageBelow(std::min(filled, size));
  void* p = heap_->allocPages(partition_, pages, heapFlags, 1, run);
  if (!p) return nullptr;
  notifyAllocation(p, pages * kPageSize);
  SpinLockGuard guard(largeLock_);
  largePages_ += pages;
  return p;
}

void FixedMalloc::largeFree(void* p) {
  size_t size = largeSize(p);
  {
    SpinLockGuard guard(largeLock_);
    largePages_ -= pagesFor(size);
  }
  notifyRelease(p, size);
  heap_->freePages(partition_, p, 0, true);
}

size_t FixedMalloc::largeSize(const void* p) {
  return heap_->allocationPages(p) * kPageSize;
}

void FixedMalloc::recordAllocation(const void* p, size_t size) {
  SpinLockGuard guard(recordLock_);
  recordAddress_.store(p, std::memory_order_release);
  recordSize_ = size;
}

void FixedMalloc::clearRecord(const void* p) {
  if (recordAddress_.load(std::memory_order_acquire) != p) return;
  SpinLockGuard guard(recordLock_);
  if (recordAddress_.load(std::memory_order_relaxed) == p) {
    recordAddress_.store(nullptr, std::memory_order_release);
    recordSize_ = 0;
  }
}

bool FixedMalloc::findAllocation(const void* address, const void** start, size_t* size) {
  const char* a = static_cast<const char*>(address);
  {
    SpinLockGuard guard(recordLock_);
    const char* r = static_cast<const char*>(recordAddress_.load(std::memory_order_relaxed));
    if (r && a >= r && a < r + recordSize_) {
      *start = r;
      *size = recordSize_;
      return true;
    }
  }
  for (FixedAlloc& c : classes_) {
    SpinLockGuard guard(c.lock_);
    if (c.contains(address)) {
      *start = FixedAlloc::findItemStart(address);
      *size = c.itemSize_;
      return *start != nullptr;
    }
  }
  BlockEntry* head = heap_->findBlockHead(partition_, address);
  if (head && !head->isFree()) {
    *start = head->baseAddr;
    *size = largeSize(head->baseAddr);
    return true;
  }
  return false;
}

size_t FixedMalloc::getUsage() {
  size_t bytes = 0;
  for (FixedAlloc& c : classes_) {
    SpinLockGuard guard(c.lock_);
    bytes += c.getUsage();
  }
  SpinLockGuard guard(largeLock_);
  return bytes + largePages_ * kPageSize;
}

void* FixedMalloc::operatorNew(size_t size) {
  return instance()->alloc(size, 0);
}
void FixedMalloc::operatorDelete(void* p) {
  if (FixedMalloc* fm = instance()) fm->free(p);
}

// ---- System allocation ----------------------------------------------------------------------------------

void* systemAlloc(size_t size, uint32_t flags) {
  // A large zeroed block comes from calloc: its fresh pages are zero already and are not touched here, so
  // a picture's storage is faulted in once, by whoever writes it first. Small ones are cleared here: the
  // system's calloc passes by its per-thread cache of small blocks.
  const bool fromCalloc = (flags & 1) && size >= kCallocBytes;
  auto take = [size, fromCalloc] { return fromCalloc ? std::calloc(1, size) : std::malloc(size ? size : 1); };
  void* p = take();
  if (!p) {
    if (flags & 2) return nullptr;
    for (int attempt = 0; !p; attempt++) {
      GCHeap* heap = GCHeap::instance();
      if (!heap) abortTooLargeAllocation();
      heap->handleSystemAllocFailure(size, attempt);
      p = take();
    }
  }
  if ((flags & 1) && !fromCalloc) std::memset(p, 0, size);
  return p;
}

void systemFree(void* p) {
  std::free(p);
}

void* mallocOrAbort(size_t size, uint32_t flags) {
  void* p = std::malloc(size ? size : 1);
  if (!p && !(flags & 1)) {
    if (GCHeap* heap = GCHeap::instance()) heap->abortOutOfMemory(false);
    logLineShort("error: out of memory\n");
    std::abort();
  }
  return p;
}

void* allocOptional(size_t size, bool mayFail) {
  if (size == 0) return nullptr;
  return systemAlloc(size, mayFail ? 2 : 0);
}

void freeOptional(void* p) {
  if (p) systemFree(p);
}

}  // namespace QZgc

// ---- C-style entry points -------------------------------------------------------------------------------

extern "C" void* qzMalloc(size_t size) {
  return QZgc::FixedMalloc::instance()->alloc(size ? size : 1, 0);
}

extern "C" void* qzRealloc(void* p, size_t size) {
  QZgc::FixedMalloc* fm = QZgc::FixedMalloc::instance();
  void* fresh = fm->alloc(size ? size : 1, 0);
  if (p) {
    size_t old = (reinterpret_cast<uintptr_t>(p) & 4095) == 0 ? fm->largeSize(p)
                                                              : QZgc::FixedAlloc::blockOf(p)->itemSize;
    std::memcpy(fresh, p, old < size ? old : size);
    fm->free(p);
  }
  return fresh;
}

extern "C" void* qzCalloc(size_t count, size_t size) {
  size_t n;
  if (__builtin_mul_overflow(count, size, &n)) QZgc::abortTooLargeAllocation();
  if (n == 0) n = 1;
  void* p = QZgc::FixedMalloc::instance()->alloc(n, 0);
  std::memset(p, 0, n);
  return p;
}

extern "C" void qzFree(void* p) {
  if (QZgc::FixedMalloc* fm = QZgc::FixedMalloc::instance()) fm->free(p);
}
