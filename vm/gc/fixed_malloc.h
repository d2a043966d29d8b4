// FixedMalloc: the allocator for plain (not collected) memory. Requests up to 2016 bytes are served from 41
// size classes, each a FixedAlloc carving equal items out of one-page blocks from the page heap; larger
// requests take whole pages. FixedAlloc is also usable on its own as a private allocator for one item size.
// Also here: the C-style entry points and the system-allocation wrappers tied into out-of-memory handling.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vm/gc/spin_lock.h"

namespace QZgc {

class GCHeap;
class FixedAlloc;

// The header in the first 64 bytes of every FixedAlloc block; the block of an item is its page.
struct FixedBlock {
  void* firstFree;  // released items, linked through their first word
  char* nextItem;   // the next never-used item, null once all were handed out
  FixedBlock* next;
  FixedBlock* prev;
  uint16_t numAlloc;
  uint16_t itemSize;
  FixedBlock* nextFree;
  FixedBlock* prevFree;
  FixedAlloc* allocator;
};
static_assert(sizeof(FixedBlock) == 64, "items start 64 bytes into the block");

class FixedAlloc {
 public:
  static constexpr size_t kBlockHeader = 64;
  static constexpr size_t kBlockPayload = 4032;

  FixedAlloc() = default;
  FixedAlloc(GCHeap* heap, uint32_t itemSize, int partition = 0, bool locked = false) {
    init(heap, itemSize, partition, locked);
  }
  ~FixedAlloc() { destroy(); }
  FixedAlloc(const FixedAlloc&) = delete;
  FixedAlloc& operator=(const FixedAlloc&) = delete;

  void init(GCHeap* heap, uint32_t itemSize, int partition, bool locked);
  // Returns every block to the page heap.
  void destroy();

  // Unlocked use (one thread at a time). Flags: 1 zero, 2 may fail.
  void* alloc(uint32_t flags = 0);
  static void free(void* item);

  bool contains(const void* address) const;
  static void* findItemStart(const void* address);
  size_t getUsage() const;

  uint32_t itemSize() const { return itemSize_; }
  uint32_t itemsPerBlock() const { return itemsPerBlock_; }
  uint64_t heldBlocks() const { return heldBlocks_; }
  static FixedBlock* blockOf(const void* item) {
    return reinterpret_cast<FixedBlock*>(reinterpret_cast<uintptr_t>(item) & ~uintptr_t(4095));
  }

 private:
  friend class FixedMalloc;
  void* allocLocked(uint32_t flags);
  inline void* takeItem(uint32_t flags);
  void freeLocked(void* item);
  bool createBlock(bool mayFail);
  void freeBlock(FixedBlock* block);
  void clearReleasedBlock(FixedBlock* block);
  static void verifyFreeLinks(FixedBlock* block);

  GCHeap* heap_ = nullptr;
  int partition_ = 0;
  uint32_t itemsPerBlock_ = 0;
  uint32_t itemSize_ = 0;
  FixedBlock* firstBlock_ = nullptr;
  FixedBlock* lastBlock_ = nullptr;
  FixedBlock* firstFreeBlock_ = nullptr;
  uint64_t heldBlocks_ = 0;
  bool locked_ = false;
  BiasedSpinLock lock_;
};

class FixedMalloc {
 public:
  static constexpr int kNumSizeClasses = 41;
  static constexpr size_t kLargestItem = 2016;
  static constexpr size_t kLargestLarge = 4294963199u;  // 2^32 - 4097
  enum : uint32_t { kZero = 1, kCanFail = 2 };

  static FixedMalloc* instance();

  void init(GCHeap* heap, int slice);
  void destroy();

  // filled: the block's first bytes that the caller overwrites at once (a copy into new storage); with
  // kZero, whole pages of a large block after its first that lie inside them are not cleared first.
  void* alloc(size_t size, uint32_t flags = 0, size_t filled = 0);
  void free(void* p);
  void* largeAlloc(size_t size, uint32_t flags, size_t filled = 0);
  void largeFree(void* p);
  size_t largeSize(const void* p);
  bool findAllocation(const void* address, const void** start, size_t* size);
  // Bytes allocated (items by class size, large allocations by whole pages).
  size_t getUsage();

  // The last-allocation record: allocation sites of root-holding objects store the item here before its
  // constructor runs, so that findAllocation can answer while the object is being built.
  // clearRecord clears the record only while it names p: a first look without the lock, then the test again
  // under it.
  void recordAllocation(const void* p, size_t size);
  void clearRecord(const void* p);
  bool recordNames(const void* p) const { return p && recordAddress_.load(std::memory_order_acquire) == p; }

  // Releases an item or large allocation now, reporting it to the allocation observer (the deferred-free
  // sweep and free() share it).
  void releaseNow(void* p);

  static void* operatorNew(size_t size);
  static void operatorDelete(void* p);

  // Size class of a request of `size` bytes (0 to 2016).
  static int sizeClassIndex(size_t size);
  static uint32_t sizeClassBytes(int index);
  FixedAlloc& sizeClass(int index) { return classes_[index]; }
  uint64_t largePages() const { return largePages_; }

 private:
  GCHeap* heap_ = nullptr;
  int partition_ = 0;
  FixedAlloc classes_[kNumSizeClasses];
  SpinLock recordLock_;
  // Written only under recordLock_; atomic so that clearRecord's first look, without the lock, races with no
  // writer.
  std::atomic<const void*> recordAddress_{nullptr};
  size_t recordSize_ = 0;
  SpinLock largeLock_;
  uint64_t largePages_ = 0;
};

// Set once by the application runtime at shutdown: from then on FixedMalloc releases are ignored.
void setFixedMallocTeardown();
bool fixedMallocTearingDown();

// System allocation tied into the page heap's out-of-memory handling. systemAlloc flags: 1 zero, 2 may fail.
void* systemAlloc(size_t size, uint32_t flags = 0);
void systemFree(void* p);
// One try; without flag 1 a failure is the out-of-memory abort.
void* mallocOrAbort(size_t size, uint32_t flags = 0);
void* allocOptional(size_t size, bool mayFail);
void freeOptional(void* p);

}  // namespace QZgc

// C-style entry points on the process-wide FixedMalloc (the speech codec and the peer-to-peer library).
extern "C" {
void* qzMalloc(size_t size);
void* qzRealloc(void* p, size_t size);
void* qzCalloc(size_t count, size_t size);
void qzFree(void* p);
}
