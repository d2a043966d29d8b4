// GCHeap: the single process-wide source of 4096-byte pages. It reserves address ranges from the system,
// commits and decommits them, keeps one table entry per page and hands out runs of pages ("blocks") from
// 30 segregated free lists. It also owns the memory limits, the memory status and the OOM listeners
// (memory_limits.cpp), the thread keys of the entry records and the out-of-memory abort (enter_frame.cpp),
// and the process-wide FixedMalloc. Collectors and FixedMalloc take all their memory from here.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "diag/pointer_list.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/heap_config.h"
#include "vm/gc/platform.h"
#include "vm/gc/spin_lock.h"

namespace QZgc {

struct CollectorLink;
class EnterFrame;
struct DeferredFreeBatch;

// What the calling thread's entry record and deferred-free batch keys hold, for the heap of serial number
// `heap` (every heap built gets a new one; 0 is none). The thread's values live here alone: every read and
// store of them is one thread-local access, and the keys' own slots are never asked.
struct ThreadEntryState {
  uint64_t heap;
  EnterFrame* frame;
  DeferredFreeBatch* batch;
};
inline constinit thread_local ThreadEntryState threadEntryState{0, nullptr, nullptr};

// Process-wide memory status (the values are part of the listener interface).
enum MemoryStatus : int32_t {
  kMemoryFreeRequest = 0,  // only ever passed as (0, 0): please free memory
  kMemoryNormal = 1,
  kMemorySoftLimitExceeded = 2,
  kMemoryAborting = 3,
};

// Told about status changes (old, new) and asked for memory with (0, 0). Called without the heap lock.
class OOMListener {
 public:
  virtual ~OOMListener() = default;
  virtual void onMemoryStatus(MemoryStatus oldStatus, MemoryStatus newStatus) = 0;
};

// One entry per page of the table. The entry of a block's first page describes the block; the entries of
// its other pages and the terminator after each region's last block have size 0.
struct BlockEntry {
  char* baseAddr;
  size_t size;
  size_t sizePrior;  // size of the block that ends right before this one in the same region, else 0
  BlockEntry* prev;  // free-list links; both null while the block is allocated
  BlockEntry* next;
  void* allocTrace;
  bool committed;
  bool dirty;  // the pages may hold non-zero bytes
  bool isFree() const { return prev != nullptr; }
};
static_assert(sizeof(BlockEntry) == 56, "the table's page count is computed with 56-byte entries");

struct HeapRegion {
  HeapRegion* next;
  char* baseAddr;
  char* reserveTop;
  char* commitTop;
  size_t blockId;  // table index of the entry for baseAddr; kNoBlockId for a direct large region
};

// A run of a block's pages that its caller overwrites, to the last byte, before anything reads them: a
// request for zeroed pages (GCHeap::allocPages) leaves the run as it finds it.
struct FilledPages {
  size_t first = 0;
  size_t count = 0;

  // The whole pages below byte `end` of a block, after its first page (which its callers always have
  // cleared).
  static FilledPages afterFirstPageBelow(size_t end) {
    const size_t pages = end / kPageSize;
    return {1, pages > 1 ? pages - 1 : 0};
  }
};

class GCHeap {
 public:
  // allocPages flags.
  enum : uint32_t { kExpand = 1, kZero = 2, kProfile = 4, kCanFail = 8, kNoOOMHandling = 16 };
  // How freed pages become zero before they are filed clean: cleared in place (they were just used), with
  // streaming stores (untouched for a while, so not read into the cache first), or not at all (the caller
  // has zeroed them to their last byte).
  enum class Clearing : uint8_t { kInPlace, kCold, kDone };
  static constexpr int kNumFreeLists = 30;
  static constexpr size_t kMinHeapIncrement = 32;
  static constexpr size_t kRegionReservePages = 4096;  // 16 MB reserved at a time for small growth
  static constexpr size_t kLargeRegionMinPages = 256;
  static constexpr size_t kNoBlockId = ~size_t(0);

  // Growth error codes.
  enum ExpandError : int {
    kExpandOk = 0,
    kReserveFailed = 1,
    kAlignedAllocFailed = 2,
    kCommitInPlaceFailed = 3,
    kCommitTailFailed = 4,
    kCommitNewRangeFailed = 5,
    kCommitNewRegionFailed = 6,
    kHardLimit = 7,
  };

  // Builds the heap in static storage and publishes it; fails only through the out-of-memory path.
  static void create(const HeapConfig& config);
  // Tears the heap down and answers the bytes FixedMalloc still held.
  static size_t destroy();
  static GCHeap* instance() { return instance_.load(std::memory_order_acquire); }

  // Pages, blocks and regions. `partition` is always 0.
  void* allocPages(int partition, size_t pages, uint32_t flags = kExpand, size_t alignment = 1,
                   FilledPages filled = {});
  // The pages are filed clean, zeroed as `clearing` says.
  void freePages(int partition, void* address, size_t ignored = 0, bool notify = true,
                 Clearing clearing = Clearing::kInPlace);
  BlockEntry* findBlock(int partition, const void* address);
  BlockEntry* findBlockHead(int partition, const void* address);
  HeapRegion* findRegion(int partition, const void* address);
  // Pages of the block (or direct large region) that `address` starts, looked up under the heap lock;
  // 0 when the heap holds no such allocation.
  size_t allocationPages(const void* address);
  void dumpHeap();
  size_t dumpRegions();

  // Limits, status and listeners (memory_limits.cpp).
  void addOOMListener(OOMListener* listener);
  void removeOOMListener(OOMListener* listener);
  void addCollector(CollectorLink* gc);
  void removeCollector(CollectorLink* gc);
  void addExternalPressure(size_t bytes);
  void removeExternalPressure(size_t bytes);
  void freeMemoryRequest(size_t bytes);
  // Checks whether a raised status can return to normal now (a client that freed memory outside the
  // heap's own paths asks this when its cleanup is over).
  void recheckMemoryStatus();
  void decommit();
  MemoryStatus status() const { return status_.load(std::memory_order_acquire); }
  // numBlocks - numDecommitted + largeRegionPages + externalPressure / 4096 (the heap lock held).
  uint64_t heapSizePages() const;
  // The page counters as one consistent reading, taken under the heap lock: what readers outside the heap
  // (script figures, the play tick's statistics, telemetry) use, since another thread's collector may be
  // moving them.
  struct PageCounts {
    uint64_t numBlocks = 0;
    uint64_t numDecommitted = 0;
    uint64_t largeRegionPages = 0;
    uint64_t numAlloc = 0;
    uint64_t externalPressure = 0;
    uint64_t heapSizePages() const;
  };
  PageCounts pageCounts();
  HeapConfig& config() { return config_; }

  // Entry records and aborts (enter_frame.cpp).
  static bool isAbortPendingForThread();
  [[noreturn]] void abortOutOfMemory(bool heapLockHeld);
  void handleSystemAllocFailure(size_t size, int attempt);
  void leaveFrame(EnterFrame* frame);
  void addHolder();
  void removeHolder();
  ThreadKey enterFrameKey() const { return enterFrameKey_; }
  ThreadKey batchKey() const { return batchKey_; }
  // What the two keys hold for the calling thread, and their stores (the key and the thread's copy).
  EnterFrame* threadFrame() const {
    const ThreadEntryState& s = threadEntryState;
    return s.heap == serial_ ? s.frame : nullptr;
  }
  DeferredFreeBatch* threadBatch() const {
    const ThreadEntryState& s = threadEntryState;
    return s.heap == serial_ ? s.batch : nullptr;
  }
  void setThreadFrame(EnterFrame* frame) { threadState().frame = frame; }
  void setThreadBatch(DeferredFreeBatch* batch) { threadState().batch = batch; }
  uint32_t entryCount() const { return entryCount_; }

  FixedMalloc& fixedMalloc() { return fixedMalloc_; }

  // Figures for reports and tests, read without the lock (the heap's own thread; others use pageCounts).
  uint64_t numBlocks() const { return blockCount_; }
  uint64_t numDecommitted() const { return numDecommitted_; }
  uint64_t largeRegionPages() const { return largeRegionPages_; }
  uint64_t numAlloc() const { return numAlloc_; }
  uint64_t bookkeepingPages() const { return bookkeepingPages_; }
  uint64_t peakCommittedBytes() const { return peakCommittedBytes_; }
  uint64_t externalPressure() const { return externalPressure_; }
  HeapRegion* regions() const { return regions_; }
  // Pages of given-back direct large regions still mapped for reuse (counted in none of the figures above).
  uint64_t retainedPages() const { return retainedPages_; }
  // Free-list index for a block of `pages` pages.
  static int freeListIndex(size_t pages);
  // The blocks of one free list, head first, as (size, committed) pairs written into `out`.
  size_t freeListContents(int list, size_t* sizes, bool* committed, size_t max);

 private:
  friend class EnterFrame;
  friend class FixedMalloc;
  friend class MemProtectScope;

  explicit GCHeap(const HeapConfig& config);
  ~GCHeap();

  // Page heap internals; all run with the heap lock held.
  // `zero` in: the caller wants zeroes; out: the pages must still be cleared. `prefault` out: fresh pages
  // that read as zeroes, to be faulted in ahead instead.
  void* allocPagesLocked(size_t pages, bool expand, bool& zero, size_t alignment, bool& prefault);
  int expandLocked(size_t askPages);
  int expand(size_t askPages);
  BlockEntry* findFreeBlock(size_t pages, bool& zero, size_t alignment);
  BlockEntry* fitBlock(BlockEntry* block, size_t pages, bool& zero, size_t alignment);
  BlockEntry* splitBlock(BlockEntry* block, size_t n);
  BlockEntry* commitRun(BlockEntry* start, size_t pages, size_t alignment);
  void trimRunExcess(BlockEntry* block, size_t runSize, size_t need);
  bool commitBlock(BlockEntry* block);
  void addToFreeList(BlockEntry* block, bool dirty);
  void insertFreeBlock(BlockEntry* block);
  static void unlink(BlockEntry* block);
  BlockEntry* nextBlock(BlockEntry* block);
  BlockEntry* prevBlock(BlockEntry* block);
  BlockEntry* findBlockLocked(const void* address);
  BlockEntry* findBlockHeadLocked(const void* address);
  HeapRegion* findRegionLocked(const void* address);
  size_t allocationPagesLocked(const void* address);
  void* allocLargeRegion(size_t pages, size_t alignment, bool& zero, bool& prefault);
  void freeLargeRegion(HeapRegion* region, const void* address);
  // Retained ranges: see page_heap.cpp.
  bool mayRetain() const;
  bool retainRange(char* base, size_t pages);
  char* takeRetained(size_t pages);
  void ageRetained();
  void releaseRetained();
  bool ensureRegionRecord(bool mayExpand);
  HeapRegion* takeRegionRecord();
  void removeRegion(HeapRegion* region, bool release);
  void removeBlock(BlockEntry* block, bool release);
  // The table part of removeBlock: the block's entries go, its neighbours' links are mended.
  void removeBlockEntries(BlockEntry* block);
  // A free block whose decommit failed leaves the heap for good (its range is neither used nor released);
  // false when no region record is left for a split of its region (the block is then left as it is).
  bool dropBlock(BlockEntry* block);
  void decommitLocked();
  void raisePeak();
  size_t gap(const char* base, size_t alignment) const;
  size_t tableBlockPages();

  // Limits (memory_limits.cpp).
  void requestMemoryRelease(uint64_t pages);
  void checkLimits();
  void checkHardLimit();
  void checkSoftLimit();
  void checkReturnToNormal();
  void changeStatus(MemoryStatus newStatus);

  static std::atomic<GCHeap*> instance_;

  // Page counters (with one partition the heap's and the partition's counters are the same numbers).
  uint64_t numDecommitted_ = 0;
  uint64_t largeRegionPages_ = 0;
  uint64_t numAlloc_ = 0;
  uint64_t bookkeepingPages_ = 0;
  uint64_t externalPressure_ = 0;
  FixedMalloc fixedMalloc_;
  SpinLock lock_;
  HeapConfig config_;
  PointerList collectors_;
  PointerList oomListeners_;
  ThreadKey enterFrameKey_{};
  ThreadKey batchKey_{};
  uint64_t serial_ = 0;
  static std::atomic<uint64_t> serials_;
  // The thread's copy, made this heap's (both values null, as the keys of a thread that never set them)
  // when it still held another heap's.
  ThreadEntryState& threadState() const {
    ThreadEntryState& s = threadEntryState;
    if (s.heap != serial_) s = {serial_, nullptr, nullptr};
    return s;
  }
  bool enterFrameKeyCreated_ = false;
  bool batchKeyCreated_ = false;
  std::atomic<MemoryStatus> status_{kMemoryNormal};
  uint32_t entryCount_ = 0;
  uint32_t holderCount_ = 0;
  bool oomHandling_ = true;
  bool notifying_ = false;
  uint64_t peakCommittedBytes_ = 0;
  bool abortNotified_ = false;
  SpinLock teardownLock_;

  // The partition.
  HeapRegion* freeRegionRecords_ = nullptr;
  HeapRegion* nextRegionRecord_ = nullptr;
  HeapRegion* regions_ = nullptr;
  BlockEntry* blocks_ = nullptr;
  size_t blockCount_ = 0;
  BlockEntry freeLists_[kNumFreeLists];
  // Bit i clear: free list i is empty (every insertion sets its list's bit; a search clears the bit of a
  // list it finds empty), so that a search passes over the empty lists without reading them.
  uint32_t listsInUse_ = 0;
  bool useVirtualMemory_ = true;

  // Given-back direct large regions whose pages stay mapped, oldest first.
  struct RetainedRange {
    char* base;
    size_t pages;
    uint64_t epoch;  // retainEpoch_ when it was retained
  };
  // A range goes back after this many quiet calls of decommit: calls with no direct large request since
  // the previous one (while large blocks come and go, their ranges are what the next requests take). A
  // small heap sweeps several times while a list grows to its first large block.
  static constexpr size_t kRetainedRangesMax = 16;
  static constexpr size_t kRetainedPagesMax = 16384;  // 64 MB
  static constexpr uint64_t kRetainedSweeps = 8;
  RetainedRange retained_[kRetainedRangesMax] = {};
  size_t retainedCount_ = 0;
  size_t retainedPages_ = 0;
  uint64_t retainEpoch_ = 0;     // quiet calls of decommit so far
  bool largeRequested_ = false;  // a direct large region was asked for since the last call of decommit
};

}  // namespace QZgc
