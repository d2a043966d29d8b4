// The page heap proper: growth, the block table, the free lists, allocation and release of page blocks,
// direct large regions, decommitting and the dumps. Limits and listeners are in memory_limits.cpp, the
// abort path and the thread keys' users in enter_frame.cpp.
#include "vm/gc/page_heap.h"

#include "vm/gc/enter_frame.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace QZgc {

std::atomic<GCHeap*> GCHeap::instance_{nullptr};
std::atomic<uint64_t> GCHeap::serials_{0};

namespace {

alignas(GCHeap) unsigned char heapStorage[sizeof(GCHeap)];

constexpr size_t kEntrySize = sizeof(BlockEntry);

size_t roundUp(size_t n, size_t m) {
  return (n + m - 1) / m * m;
}
size_t entriesToPages(size_t entries) {
  return (entries * kEntrySize + kPageSize - 1) / kPageSize;
}
char* pageEnd(char* base, size_t pages) {
  return base + pages * kPageSize;
}

// Zero-fills whole pages that have not been touched for a while with streaming stores: their lines are
// not read in first, and the zeroes do not push live data out of the cache.
void clearColdPages(char* base, size_t pages) {
#if defined(__x86_64__)
  const __m128i zero = _mm_setzero_si128();
  for (char *p = base, *end = pageEnd(base, pages); p < end; p += 64) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), zero);
    _mm_stream_si128(reinterpret_cast<__m128i*>(p + 16), zero);
    _mm_stream_si128(reinterpret_cast<__m128i*>(p + 32), zero);
    _mm_stream_si128(reinterpret_cast<__m128i*>(p + 48), zero);
  }
  _mm_sfence();
#else
  std::memset(base, 0, pages * kPageSize);
#endif
}

}  // namespace

int GCHeap::freeListIndex(size_t pages) {
  if (pages <= 16) return pages == 0 ? 0 : int(pages - 1);
  if (pages < 128) return int((pages >> 3) + 13);
  return kNumFreeLists - 1;
}

GCHeap::GCHeap(const HeapConfig& config) : config_(config) {
  serial_ = serials_.fetch_add(1, std::memory_order_relaxed) + 1;
  if (createThreadKey(&enterFrameKey_)) {
    enterFrameKeyCreated_ = true;
    setThreadFrame(nullptr);
  }
  if (createThreadKey(&batchKey_)) {
    batchKeyCreated_ = true;
    setThreadBatch(nullptr);
  }
  for (BlockEntry& list : freeLists_) {
    list = BlockEntry{};
    list.prev = list.next = &list;
    list.committed = list.dirty = true;
  }
  useVirtualMemory_ = config.useVirtualMemory;
}

GCHeap::~GCHeap() = default;

void GCHeap::create(const HeapConfig& config) {
  auto* heap = new (heapStorage) GCHeap(config);
  if (config.initialSize > 0) {
    heap->lock_.lock();
    int code = heap->expand(config.initialSize);
    if (code != kExpandOk) {
      logLineShort("error: failed to create initial heap: %u %u\n", unsigned(code), 0u);
      heap->abortOutOfMemory(true);
    }
    heap->lock_.unlock();
  }
  heap->fixedMalloc_.init(heap, 0);
  instance_.store(heap, std::memory_order_release);
}

size_t GCHeap::destroy() {
  GCHeap* heap = instance();
  if (!heap) return 0;
  heap->collectors_.destroy();
  heap->oomListeners_.destroy();
  size_t leaked = heap->fixedMalloc_.getUsage();
  if (heap->config_.verbose) logLineShort("Leaked %d bytes in FixedMalloc slice %d\n", int(leaked), 0);
  heap->fixedMalloc_.destroy();

  // Unfreed blocks: everything beyond the table and the region-record pages.
  uint64_t tablePages = heap->blocks_ ? heap->tableBlockPages() : 0;
  bool quiet = heap->blockCount_ == 0 || heap->status() == kMemoryAborting ||
               heap->numAlloc_ == tablePages + heap->bookkeepingPages_;
  if (!quiet && heap->config_.verbose) {
    for (size_t i = 0; i < heap->blockCount_; i++) {
      BlockEntry& b = heap->blocks_[i];
      if (b.size > 0 && !b.isFree() && b.baseAddr != reinterpret_cast<char*>(heap->blocks_))
        logLineShort("[%d] Block 0x%llx not freed\n", 0, (unsigned long long)(uintptr_t)b.baseAddr);
    }
  }

  heap->releaseRetained();
  // Release every region. The table and the records live inside the regions, so walk a copy of the list
  // of ranges first.
  struct Range {
    char* base;
    char* top;
    bool large;
  };
  size_t n = 0;
  for (HeapRegion* r = heap->regions_; r; r = r->next) n++;
  Range* ranges = static_cast<Range*>(std::malloc((n ? n : 1) * sizeof(Range)));
  size_t i = 0;
  for (HeapRegion* r = heap->regions_; r && ranges; r = r->next)
    ranges[i++] = Range{r->baseAddr, r->reserveTop, r->blockId == kNoBlockId};
  bool vm = heap->useVirtualMemory_;
  instance_.store(nullptr, std::memory_order_release);
  for (size_t k = 0; ranges && k < i; k++) {
    if (vm || ranges[k].large)
      releaseAddressSpace(ranges[k].base, size_t(ranges[k].top - ranges[k].base));
    else
      alignedFree(ranges[k].base);
  }
  std::free(ranges);
  heap->lock_.clear();
  heap->teardownLock_.clear();
  if (heap->enterFrameKeyCreated_) {
    // A record still active on this thread outlives the heap: it must not leave it again.
    if (EnterFrame* frame = heap->threadFrame()) frame->heap_ = nullptr;
    heap->setThreadFrame(nullptr);
    deleteThreadKey(heap->enterFrameKey_);
  }
  if (heap->batchKeyCreated_) {
    heap->setThreadBatch(nullptr);
    deleteThreadKey(heap->batchKey_);
  }
  heap->~GCHeap();
  return leaked;
}

uint64_t GCHeap::heapSizePages() const {
  return blockCount_ - numDecommitted_ + largeRegionPages_ + externalPressure_ / kPageSize;
}

uint64_t GCHeap::PageCounts::heapSizePages() const {
  return numBlocks - numDecommitted + largeRegionPages + externalPressure / kPageSize;
}

GCHeap::PageCounts GCHeap::pageCounts() {
  SpinLockGuard guard(lock_);
  return {blockCount_, numDecommitted_, largeRegionPages_, numAlloc_, externalPressure_};
}

size_t GCHeap::gap(const char* base, size_t alignment) const {
  if (alignment <= 1) return 0;
  size_t page = reinterpret_cast<uintptr_t>(base) / kPageSize;
  return (alignment - page % alignment) % alignment;
}

size_t GCHeap::tableBlockPages() {
  BlockEntry* b = findBlockHeadLocked(blocks_);
  return b ? b->size : 0;
}

void GCHeap::raisePeak() {
  uint64_t committed = (blockCount_ - numDecommitted_ + largeRegionPages_) * kPageSize;
  if (committed > peakCommittedBytes_) peakCommittedBytes_ = committed;
}

// ---- Free lists -----------------------------------------------------------------------------------------

void GCHeap::unlink(BlockEntry* block) {
  block->prev->next = block->next;
  block->next->prev = block->prev;
  block->prev = block->next = nullptr;
}

void GCHeap::insertFreeBlock(BlockEntry* block) {
  BlockEntry* list;
  BlockEntry* before;
  if (!block->committed) {
    // Uncommitted blocks all go to the last list, placed among the uncommitted ones by size.
    list = &freeLists_[kNumFreeLists - 1];
    before = list->next;
    while (before != list && (before->committed || before->size < block->size)) before = before->next;
  } else {
    int index = freeListIndex(block->size);
    list = &freeLists_[index];
    before = list;
    if (index >= 15) {
      before = list->next;
      while (before != list && before->size < block->size) before = before->next;
    }
  }
  block->next = before;
  block->prev = before->prev;
  before->prev->next = block;
  before->prev = block;
  listsInUse_ |= uint32_t{1} << (list - freeLists_);
}

BlockEntry* GCHeap::nextBlock(BlockEntry* block) {
  BlockEntry* n = block + block->size;
  return n < blocks_ + blockCount_ ? n : nullptr;
}

BlockEntry* GCHeap::prevBlock(BlockEntry* block) {
  return block->sizePrior ? block - block->sizePrior : nullptr;
}

void GCHeap::addToFreeList(BlockEntry* block, bool dirty) {
  if (block->committed) {
    BlockEntry* before = prevBlock(block);
    if (before && before->isFree() && before->committed) {
      unlink(before);
      before->size += block->size;
      dirty |= before->dirty;
      before->dirty = before->dirty || block->dirty;
      *block = BlockEntry{};
      block = before;
    }
    BlockEntry* after = block + block->size;
    if (after < blocks_ + blockCount_ && after->size > 0 && after->isFree() && after->committed) {
      unlink(after);
      block->size += after->size;
      dirty |= after->dirty;
      *after = BlockEntry{};
    }
  }
  BlockEntry* after = block + block->size;
  if (after < blocks_ + blockCount_) after->sizePrior = block->size;
  block->dirty = block->dirty || dirty;
  insertFreeBlock(block);
}

size_t GCHeap::freeListContents(int list, size_t* sizes, bool* committed, size_t max) {
  SpinLockGuard guard(lock_);
  size_t n = 0;
  for (BlockEntry* b = freeLists_[list].next; b != &freeLists_[list] && n < max; b = b->next, n++) {
    sizes[n] = b->size;
    committed[n] = b->committed;
  }
  return n;
}

// ---- Finding blocks -------------------------------------------------------------------------------------

HeapRegion* GCHeap::findRegionLocked(const void* address) {
  const char* a = static_cast<const char*>(address);
  for (HeapRegion* r = regions_; r; r = r->next)
    if (a >= r->baseAddr && a < r->reserveTop) return r;
  return nullptr;
}

BlockEntry* GCHeap::findBlockLocked(const void* address) {
  HeapRegion* r = findRegionLocked(address);
  if (!r || r->blockId == kNoBlockId) return nullptr;
  const char* a = static_cast<const char*>(address);
  if (a >= r->commitTop) return nullptr;
  return &blocks_[r->blockId + size_t(a - r->baseAddr) / kPageSize];
}

BlockEntry* GCHeap::findBlockHeadLocked(const void* address) {
  BlockEntry* b = findBlockLocked(address);
  if (!b) return nullptr;
  while (b->size == 0 && b > blocks_) b--;
  return b;
}

HeapRegion* GCHeap::findRegion(int, const void* address) {
  SpinLockGuard guard(lock_);
  return findRegionLocked(address);
}
BlockEntry* GCHeap::findBlock(int, const void* address) {
  SpinLockGuard guard(lock_);
  return findBlockLocked(address);
}
BlockEntry* GCHeap::findBlockHead(int, const void* address) {
  SpinLockGuard guard(lock_);
  return findBlockHeadLocked(address);
}

size_t GCHeap::allocationPagesLocked(const void* address) {
  if (BlockEntry* b = findBlockLocked(address)) return b->baseAddr == address ? b->size : 0;
  HeapRegion* r = findRegionLocked(address);
  if (r && r->blockId == kNoBlockId && address < r->commitTop)
    return size_t(r->commitTop - static_cast<const char*>(address)) / kPageSize;
  return 0;
}

size_t GCHeap::allocationPages(const void* address) {
  SpinLockGuard guard(lock_);
  return allocationPagesLocked(address);
}

// ---- Region records -------------------------------------------------------------------------------------

HeapRegion* GCHeap::takeRegionRecord() {
  if (HeapRegion* r = freeRegionRecords_) {
    freeRegionRecords_ = r->next;
    return r;
  }
  HeapRegion* r = nextRegionRecord_;
  if (!r) return nullptr;
  uintptr_t next = reinterpret_cast<uintptr_t>(r + 1);
  uintptr_t pageLimit = (reinterpret_cast<uintptr_t>(r) & ~(kPageSize - 1)) + kPageSize;
  nextRegionRecord_ = next + sizeof(HeapRegion) <= pageLimit ? reinterpret_cast<HeapRegion*>(next) : nullptr;
  return r;
}

bool GCHeap::ensureRegionRecord(bool mayExpand) {
  if (freeRegionRecords_ || nextRegionRecord_) return true;
  bool zero = false;
  if (void* page = findFreeBlock(1, zero, 1)) {
    BlockEntry* b = findBlockLocked(page);
    (void)b;
    numAlloc_ += 1;
    bookkeepingPages_ += 1;
    nextRegionRecord_ = static_cast<HeapRegion*>(page);
    return true;
  }
  if (mayExpand && expand(1) == kExpandOk) return freeRegionRecords_ || nextRegionRecord_;
  return false;
}

void GCHeap::removeRegion(HeapRegion* region, bool release) {
  for (HeapRegion** p = &regions_; *p; p = &(*p)->next) {
    if (*p == region) {
      *p = region->next;
      break;
    }
  }
  if (release) {
    if (useVirtualMemory_ || region->blockId == kNoBlockId)
      releaseAddressSpace(region->baseAddr, size_t(region->reserveTop - region->baseAddr));
    else
      alignedFree(region->baseAddr);
  }
  if (config_.verbose) {
    logLineShort("unreserved region 0x%p - 0x%p (commitTop: %p)\n", region->baseAddr, region->reserveTop,
                 region->commitTop);
    dumpRegions();
  }
  region->next = freeRegionRecords_;
  freeRegionRecords_ = region;
}

// ---- Growing ---------------------------------------------------------------------------------------------

int GCHeap::expand(size_t askPages) {
  int code = expandLocked(askPages);
  if (code == kExpandOk) raisePeak();
  return code;
}

int GCHeap::expandLocked(size_t askPages) {
  size_t size = roundUp(askPages, kMinHeapIncrement);

  // Room for the table. The first growth of a heap with an initial size carves the table out of it.
  bool moveTable = blocks_ == nullptr;
  if (!(blockCount_ == 0 && config_.initialSize != 0)) {
    size_t extra = 1 + (nextRegionRecord_ == nullptr ? 1 : 0);
    size_t current = blocks_ ? tableBlockPages() : 0;
    size_t tablePages = entriesToPages(blockCount_ + extra + size);
    while (tablePages > current) {
      moveTable = true;
      size = roundUp(askPages + extra + tablePages, kMinHeapIncrement);
      current = tablePages;
      tablePages = entriesToPages(blockCount_ + extra + size);
    }
  }

  if (blockCount_ + size - numDecommitted_ + largeRegionPages_ + externalPressure_ / kPageSize >
      config_.heapLimit)
    return kHardLimit;

  char* newBase = nullptr;       // start of the new block
  char* reservedBase = nullptr;  // a new reservation, when one was made
  size_t reservedPages = 0;
  size_t tail = 0;            // pages of the newest region's reserved tail that the new block begins with
  bool nextToNewest = false;  // grew in place or into a reservation right after the newest region
  HeapRegion* newest = regions_;
  char* oldCommitTop = nullptr;

  if (useVirtualMemory_) {
    // Only a table region whose entries end the table can be continued: its pages map onto new entries.
    bool usable =
        newest && newest->blockId != kNoBlockId &&
        newest->blockId + size_t(newest->commitTop - newest->baseAddr) / kPageSize == blockCount_ - 1;
    if (usable && size_t(newest->reserveTop - newest->commitTop) / kPageSize >= size) {
      if (!commitPages(newest->commitTop, size * kPageSize)) return kCommitInPlaceFailed;
      oldCommitTop = newest->commitTop;
      newBase = newest->commitTop;
      newest->commitTop += size * kPageSize;
      nextToNewest = true;
    } else {
      if (usable) {
        tail = size_t(newest->reserveTop - newest->commitTop) / kPageSize;
        size_t want = size <= kRegionReservePages - 1 ? kRegionReservePages : size - tail;
        void* p = reserveAddressSpace(newest->reserveTop, want * kPageSize);
        if (!p && want == kRegionReservePages) {
          want = size - tail;
          p = reserveAddressSpace(newest->reserveTop, want * kPageSize);
        }
        if (p) {
          reservedBase = static_cast<char*>(p);
          reservedPages = want;
          if (tail && !commitPages(newest->commitTop, tail * kPageSize)) {
            releaseAddressSpace(p, want * kPageSize);
            return kCommitTailFailed;
          }
          if (!commitPages(p, (size - tail) * kPageSize)) {
            if (tail) decommitPages(newest->commitTop, tail * kPageSize);
            releaseAddressSpace(p, want * kPageSize);
            return kCommitNewRangeFailed;
          }
          oldCommitTop = newest->commitTop;
          newBase = newest->commitTop;
          newest->commitTop = newest->reserveTop;
          nextToNewest = true;
        } else {
          tail = 0;
        }
      }
      if (!newBase) {
        size_t want = size <= kRegionReservePages - 1 ? kRegionReservePages : size;
        void* p = reserveAddressSpace(nullptr, want * kPageSize);
        if (!p && want != size) {
          want = size;
          p = reserveAddressSpace(nullptr, want * kPageSize);
        }
        if (!p) return kReserveFailed;
        if (!commitPages(p, size * kPageSize)) {
          releaseAddressSpace(p, want * kPageSize);
          return kCommitNewRegionFailed;
        }
        reservedBase = newBase = static_cast<char*>(p);
        reservedPages = want;
      }
    }
  } else {
    void* p = alignedAlloc(size * kPageSize);
    if (!p) return kAlignedAllocFailed;
    reservedBase = newBase = static_cast<char*>(p);
    reservedPages = size;
  }

  // Contiguous with the last block of the table: the old terminator becomes the new block's entry.
  size_t sizePrior = 0;
  if (nextToNewest && blockCount_ > 0) {
    BlockEntry& terminator = blocks_[blockCount_ - 1];
    BlockEntry& last = blocks_[blockCount_ - 1 - terminator.sizePrior];
    if (terminator.sizePrior && pageEnd(last.baseAddr, last.size) == oldCommitTop) {
      sizePrior = last.size;
      blockCount_ -= 1;
    }
  }
  bool contiguous = sizePrior != 0;
  size_t index = blockCount_;
  size_t newCount = blockCount_ + size + 1;

  BlockEntry* oldTable = blocks_;
  BlockEntry* oldTableBlock = moveTable && oldTable ? findBlockHeadLocked(oldTable) : nullptr;
  size_t oldTableIndex = oldTableBlock ? size_t(oldTableBlock - oldTable) : 0;
  if (moveTable) {
    BlockEntry* table = reinterpret_cast<BlockEntry*>(newBase);
    if (oldTable) {
      std::memcpy(table, oldTable, blockCount_ * kEntrySize);
      // Rebase every free-list link that pointed into the old table.
      auto rebase = [&](BlockEntry*& p) {
        if (p >= oldTable && p < oldTable + blockCount_ + 1) p = table + (p - oldTable);
      };
      for (size_t i = 0; i < blockCount_; i++) {
        if (table[i].prev) {
          rebase(table[i].prev);
          rebase(table[i].next);
        }
      }
      for (BlockEntry& list : freeLists_) {
        rebase(list.prev);
        rebase(list.next);
      }
    }
    blocks_ = table;
  }
  BlockEntry* block = &blocks_[index];
  *block = BlockEntry{newBase, size, sizePrior, nullptr, nullptr, nullptr, true, !useVirtualMemory_};
  for (size_t i = index + 1; i < newCount; i++) blocks_[i] = BlockEntry{};
  blocks_[newCount - 1].sizePrior = size;
  blocks_[newCount - 1].baseAddr = pageEnd(newBase, size);
  blockCount_ = newCount;

  // Split off the table's new home and, when needed, a page of region records.
  if (moveTable) {
    size_t tablePages = entriesToPages(newCount);
    BlockEntry* rest = splitBlock(block, tablePages);
    numAlloc_ += tablePages;
    block = rest;
  }
  if (nextRegionRecord_ == nullptr && block && block->size > 1) {
    BlockEntry* rest = splitBlock(block, 1);
    numAlloc_ += 1;
    bookkeepingPages_ += 1;
    nextRegionRecord_ = reinterpret_cast<HeapRegion*>(block->baseAddr);
    block = rest;
  }
  if (block) addToFreeList(block, false);
  if (oldTableBlock) {
    BlockEntry* b = &blocks_[oldTableIndex];
    numAlloc_ -= b->size;
    std::memset(b->baseAddr, 0, b->size * kPageSize);
    b->dirty = false;
    addToFreeList(b, false);
  }

  if (reservedBase) {
    HeapRegion* r = takeRegionRecord();
    // A record page was split off above whenever no slot was free, so a record is always available.
    r->baseAddr = reservedBase;
    r->reserveTop = pageEnd(reservedBase, reservedPages);
    r->commitTop = useVirtualMemory_ ? reservedBase + (size - tail) * kPageSize : r->reserveTop;
    r->blockId = index + tail;
    r->next = regions_;
    regions_ = r;
    if (config_.verbose)
      logLineShort("reserved new region, %p - %p %s\n", r->baseAddr, r->reserveTop,
                   contiguous ? "contiguous" : "non-contiguous");
  }
  if (config_.verbose) {
    logLineShort("heap expanded by %d pages\n", int(size));
    dumpRegions();
  }
  return kExpandOk;
}

// ---- Splitting, fitting, committing ---------------------------------------------------------------------

BlockEntry* GCHeap::splitBlock(BlockEntry* block, size_t n) {
  if (n >= block->size) return nullptr;
  BlockEntry* rest = block + n;
  *rest = BlockEntry{block->baseAddr + n * kPageSize,
                     block->size - n,
                     n,
                     nullptr,
                     nullptr,
                     nullptr,
                     block->committed,
                     block->dirty};
  block->size = n;
  BlockEntry* after = rest + rest->size;
  if (after < blocks_ + blockCount_) after->sizePrior = rest->size;
  return rest;
}

BlockEntry* GCHeap::fitBlock(BlockEntry* block, size_t pages, bool& zero, size_t alignment) {
  size_t g = gap(block->baseAddr, alignment);
  if (g) {
    BlockEntry* rest = splitBlock(block, g);
    addToFreeList(block, false);
    block = rest;
  }
  if (block->size > pages) addToFreeList(splitBlock(block, pages), false);
  if (!block->dirty) zero = false;
  return block;
}

bool GCHeap::commitBlock(BlockEntry* block) {
  if (!commitPages(block->baseAddr, block->size * kPageSize)) return false;
  if (config_.verbose) {
    logLineShort("recommitted %d pages\n", int(block->size));
    dumpRegions();
  }
  numDecommitted_ -= block->size;
  block->committed = true;
  block->dirty = false;
  return true;
}

void GCHeap::trimRunExcess(BlockEntry* block, size_t runSize, size_t need) {
  size_t keep = need > kMinHeapIncrement ? need : kMinHeapIncrement;
  if (runSize != need && runSize > keep) {
    // The run ends at `need`: cut the block where the run's end falls inside it.
    size_t cut = block->size - (runSize - need);
    addToFreeList(splitBlock(block, cut), false);
  }
}

BlockEntry* GCHeap::commitRun(BlockEntry* start, size_t pages, size_t alignment) {
  unlink(start);
  size_t need = pages + gap(start->baseAddr, alignment);
  bool dirty = start->committed && start->dirty;
  size_t uncommitted = 0;
  if (start->size >= need) {
    trimRunExcess(start, start->size, need);
    if (!start->committed) {
      uncommitted = start->size;
      if (!commitPages(start->baseAddr, start->size * kPageSize)) {
        insertFreeBlock(start);
        return nullptr;
      }
      numDecommitted_ -= uncommitted;
      start->committed = true;
      start->dirty = false;
      if (config_.verbose) {
        logLineShort("recommitted %d pages\n", int(start->size));
        dumpRegions();
      }
    }
    return start;
  }
  if (!config_.commitRunsAtOnce && !start->committed) {
    if (!commitBlock(start)) {
      insertFreeBlock(start);
      return nullptr;
    }
  }
  if (!start->committed) uncommitted += start->size;
  bool allCommitted = start->committed;
  while (start->size < need) {
    BlockEntry* b = start + start->size;
    unlink(b);
    if (b->committed) {
      dirty |= b->dirty;
    } else {
      if (start->size + b->size > need) trimRunExcess(b, start->size + b->size, need);
      if (!config_.commitRunsAtOnce) {
        if (!commitBlock(b)) {
          // Keep what was absorbed so far as one committed free block and leave b uncommitted.
          insertFreeBlock(b);
          BlockEntry* after = start + start->size;
          if (after < blocks_ + blockCount_) after->sizePrior = start->size;
          start->dirty = dirty;
          insertFreeBlock(start);
          return nullptr;
        }
      } else {
        uncommitted += b->size;
        allCommitted = false;
      }
    }
    start->size += b->size;
    *b = BlockEntry{};
  }
  BlockEntry* after = start + start->size;
  if (after < blocks_ + blockCount_) after->sizePrior = start->size;
  if (config_.commitRunsAtOnce && !allCommitted) {
    if (!commitPages(start->baseAddr, start->size * kPageSize)) {
      // The kernel would not back the run: file it again as one uncommitted block. Its committed pieces
      // count as decommitted now; committing them later maps them afresh.
      numDecommitted_ += start->size - uncommitted;
      start->committed = false;
      start->dirty = false;
      insertFreeBlock(start);
      return nullptr;
    }
    numDecommitted_ -= uncommitted;
    if (config_.verbose) {
      logLineShort("recommitted %d pages\n", int(start->size));
      dumpRegions();
    }
  }
  start->committed = true;
  start->dirty = dirty;
  return start;
}

BlockEntry* GCHeap::findFreeBlock(size_t pages, bool& zero, size_t alignment) {
  if (pages == 0) return nullptr;
  BlockEntry* candidate = nullptr;
  static_assert(kNumFreeLists <= 32, "one bit a list");
  for (int index = freeListIndex(pages); index < kNumFreeLists; index++) {
    // The next list that may hold a block, in the same order.
    const uint32_t ahead = listsInUse_ >> index;
    if (!ahead) break;
    index += __builtin_ctz(ahead);
    BlockEntry* list = &freeLists_[index];
    if (list->next == list) listsInUse_ &= ~(uint32_t{1} << index);
    for (BlockEntry* b = list->next; b != list; b = b->next) {
      size_t need = pages + gap(b->baseAddr, alignment);
      if (b->committed) {
        if (b->size >= need) {
          unlink(b);
          return fitBlock(b, pages, zero, alignment);
        }
        continue;
      }
      if (!useVirtualMemory_ || candidate) continue;
      // An uncommitted block starts a candidate run, extended backwards and then forwards over free blocks.
      BlockEntry* start = b;
      size_t total = b->size;
      need = pages + gap(start->baseAddr, alignment);
      while (total < need) {
        BlockEntry* before = prevBlock(start);
        if (!before || !before->isFree() || before->size == 0) break;
        start = before;
        total += before->size;
        need = pages + gap(start->baseAddr, alignment);
      }
      BlockEntry* end = start + total;
      while (total < need) {
        if (end >= blocks_ + blockCount_ || end->size == 0 || !end->isFree()) break;
        total += end->size;
        end = start + total;
      }
      if (total >= need) candidate = start;
    }
  }
  if (!candidate) return nullptr;
  BlockEntry* run = commitRun(candidate, pages, alignment);
  if (!run) return nullptr;
  return fitBlock(run, pages, zero, alignment);
}

// ---- Allocation and release -----------------------------------------------------------------------------

void* GCHeap::allocPagesLocked(size_t pages, bool expand, bool& zero, size_t alignment, bool& prefault) {
  BlockEntry* block = findFreeBlock(pages, zero, alignment);
  if (!block) {
    if (!expand || pages == 0) return nullptr;
    uint64_t size = blockCount_ + pages - numDecommitted_ + largeRegionPages_ + externalPressure_ / kPageSize;
    if (size > config_.heapLimit || (config_.heapSoftLimit && size > config_.heapSoftLimit)) {
      requestMemoryRelease(pages);
      size = blockCount_ + pages - numDecommitted_ + largeRegionPages_ + externalPressure_ / kPageSize;
      if (size > config_.heapLimit) return nullptr;
    }
    if (useVirtualMemory_ && pages >= kLargeRegionMinPages)
      return allocLargeRegion(pages, alignment, zero, prefault);
    this->expand(pages + (alignment > 1 ? alignment - 1 : 0));
    block = findFreeBlock(pages, zero, alignment);
    if (!block) return nullptr;
  }
  block->allocTrace = nullptr;
  return block->baseAddr;
}

void* GCHeap::allocPages(int, size_t pages, uint32_t flags, size_t alignment, FilledPages filled) {
  bool zero = flags & kZero;
  bool prefault = false;
  lock_.lock();
  bool savedOOM = oomHandling_;
  if (flags & kNoOOMHandling) oomHandling_ = false;
  void* p = allocPagesLocked(pages, flags & kExpand, zero, alignment, prefault);
  if (!p && pages > 0) {
    requestMemoryRelease(pages);
    p = allocPagesLocked(pages, flags & kExpand, zero, alignment, prefault);
  }
  if (!p) {
    if (!(flags & kCanFail) && pages > 0) abortOutOfMemory(true);
    oomHandling_ = savedOOM;
    lock_.unlock();
    return nullptr;
  }
  numAlloc_ += pages;
  if (oomHandling_) checkLimits();
  oomHandling_ = savedOOM;
  // The size is read under the lock: the collectors of other threads (script workers) grow the heap too.
  bool overLimit = false;
  if (flags & kCanFail) {
    const uint64_t size = heapSizePages();
    overLimit = status() == kMemorySoftLimitExceeded ||
                (config_.heapSoftLimit && size > config_.heapSoftLimit) || size > config_.heapLimit;
  }
  lock_.unlock();
  if (overLimit) {
    freePages(0, p, 0, true);
    return nullptr;
  }
  if (zero) {
    // The caller's run is cleared only when it does not lie inside the block (it is then ignored).
    const bool inside = filled.count && filled.first <= pages && filled.count <= pages - filled.first;
    const size_t from = inside ? filled.first : pages;
    const size_t to = inside ? filled.first + filled.count : pages;
    std::memset(p, 0, from * kPageSize);
    std::memset(pageEnd(static_cast<char*>(p), to), 0, (pages - to) * kPageSize);
  } else if (prefault) {
    // Fresh pages already read as zeroes: they are only faulted in, in one step, where clearing them would
    // have touched them one by one. A system that cannot leaves them to their first use.
    populatePages(p, pages * kPageSize);
  }
  return p;
}

void GCHeap::freePages(int, void* address, size_t, bool notify, Clearing clearing) {
  lock_.lock();
  bool savedOOM = oomHandling_;
  if (!notify) oomHandling_ = false;
  BlockEntry* block = findBlockLocked(address);
  if (block) {
    // Cleared here (or by the caller), the pages are known to be zero: the block is filed clean, so that a
    // later request for zeroed pages takes them without clearing them again.
    if (clearing == Clearing::kCold) {
      clearColdPages(block->baseAddr, block->size);
    } else if (clearing == Clearing::kInPlace) {
      std::memset(block->baseAddr, 0, block->size * kPageSize);
    }
    numAlloc_ -= block->size;
    block->dirty = false;
    addToFreeList(block, false);
  } else if (HeapRegion* r = findRegionLocked(address)) {
    size_t pages = size_t(r->commitTop - static_cast<char*>(address)) / kPageSize;
    numAlloc_ -= pages;
    freeLargeRegion(r, address);
  }
  oomHandling_ = savedOOM;
  lock_.unlock();
}

// ---- Direct large regions -------------------------------------------------------------------------------

void* GCHeap::allocLargeRegion(size_t pages, size_t alignment, bool& zero, bool& prefault) {
  largeRequested_ = true;
  if (!ensureRegionRecord(true)) return nullptr;
  char* base = alignment <= 1 ? takeRetained(pages) : nullptr;
  size_t reserved = pages;
  char* start = base;
  if (!base) {
    base = static_cast<char*>(reserveAddressSpace(nullptr, pages * kPageSize));
    if (!base && retainedCount_) {
      releaseRetained();
      base = static_cast<char*>(reserveAddressSpace(nullptr, pages * kPageSize));
    }
    if (!base) return nullptr;
    start = base;
    if (gap(base, alignment)) {
      releaseAddressSpace(base, pages * kPageSize);
      reserved = pages + alignment - 1;
      base = static_cast<char*>(reserveAddressSpace(nullptr, reserved * kPageSize));
      if (!base) return nullptr;
      start = base + gap(base, alignment) * kPageSize;
    }
    if (!commitPages(start, pages * kPageSize)) {
      releaseAddressSpace(base, reserved * kPageSize);
      return nullptr;
    }
    prefault = zero;
    zero = false;
  }
  HeapRegion* r = takeRegionRecord();
  r->baseAddr = base;
  r->reserveTop = pageEnd(base, reserved);
  r->commitTop = pageEnd(start, pages);
  r->blockId = kNoBlockId;
  r->next = regions_;
  regions_ = r;
  largeRegionPages_ += pages;
  raisePeak();
  return start;
}

void GCHeap::freeLargeRegion(HeapRegion* region, const void* address) {
  size_t pages = size_t(region->commitTop - static_cast<const char*>(address)) / kPageSize;
  largeRegionPages_ -= pages;
  const bool whole = region->baseAddr == address && region->commitTop == region->reserveTop;
  if (!whole || !retainRange(region->baseAddr, pages))
    releaseAddressSpace(region->baseAddr, size_t(region->reserveTop - region->baseAddr));
  removeRegion(region, false);
}

// ---- Retained ranges ------------------------------------------------------------------------------------
// A given-back direct large region is released as far as every figure, list and record of the heap goes,
// but its pages may stay mapped: up to kRetainedRangesMax ranges and kRetainedPagesMax pages, oldest out
// first. The next direct large request that one of them covers takes it instead of mapping fresh pages
// (which the system would fault in and clear one by one); the part it does not need stays retained when a
// direct region could use it, else goes back at once. Nothing is retained while a limit is configured or
// the memory status is not normal, and every retained range goes back when memory is requested, the status
// changes, a reservation fails, the heap decommits or it is destroyed. A range not taken again within
// kRetainedSweeps quiet calls of decommit (every collector's sweep makes one; quiet: no direct large request
// came since the call before) goes back then.

bool GCHeap::mayRetain() const {
  return useVirtualMemory_ && config_.heapLimit == ~uint64_t{0} && config_.heapSoftLimit == 0 &&
         status() == kMemoryNormal;
}

bool GCHeap::retainRange(char* base, size_t pages) {
  if (!mayRetain() || pages > kRetainedPagesMax) return false;
  size_t drop = 0;
  size_t keptPages = retainedPages_;
  while (drop < retainedCount_ &&
         (keptPages + pages > kRetainedPagesMax || retainedCount_ - drop >= kRetainedRangesMax)) {
    releaseAddressSpace(retained_[drop].base, retained_[drop].pages * kPageSize);
    keptPages -= retained_[drop].pages;
    drop++;
  }
  if (drop) {
    for (size_t i = drop; i < retainedCount_; i++) retained_[i - drop] = retained_[i];
    retainedCount_ -= drop;
  }
  retained_[retainedCount_++] = RetainedRange{base, pages, retainEpoch_};
  retainedPages_ = keptPages + pages;
  return true;
}

char* GCHeap::takeRetained(size_t pages) {
  size_t best = retainedCount_;
  for (size_t i = 0; i < retainedCount_; i++) {
    if (retained_[i].pages >= pages && (best == retainedCount_ || retained_[i].pages < retained_[best].pages))
      best = i;
  }
  if (best == retainedCount_) return nullptr;
  RetainedRange& range = retained_[best];
  char* base = range.base;
  const size_t rest = range.pages - pages;
  retainedPages_ -= pages;
  if (rest >= kLargeRegionMinPages) {
    range = RetainedRange{pageEnd(base, pages), rest, range.epoch};
    return base;
  }
  if (rest) releaseAddressSpace(pageEnd(base, pages), rest * kPageSize);
  retainedPages_ -= rest;
  for (size_t i = best + 1; i < retainedCount_; i++) retained_[i - 1] = retained_[i];
  retainedCount_--;
  return base;
}

void GCHeap::ageRetained() {
  if (largeRequested_) {
    largeRequested_ = false;
    return;
  }
  retainEpoch_++;
  size_t kept = 0;
  for (size_t i = 0; i < retainedCount_; i++) {
    if (retainEpoch_ - retained_[i].epoch >= kRetainedSweeps) {
      releaseAddressSpace(retained_[i].base, retained_[i].pages * kPageSize);
      retainedPages_ -= retained_[i].pages;
    } else {
      retained_[kept++] = retained_[i];
    }
  }
  retainedCount_ = kept;
}

void GCHeap::releaseRetained() {
  for (size_t i = 0; i < retainedCount_; i++)
    releaseAddressSpace(retained_[i].base, retained_[i].pages * kPageSize);
  retainedCount_ = 0;
  retainedPages_ = 0;
}

// ---- Decommitting ---------------------------------------------------------------------------------------

void GCHeap::decommit() {
  lock_.lock();
  ageRetained();
  decommitLocked();
  lock_.unlock();
}

void GCHeap::removeBlock(BlockEntry* block, bool release) {
  HeapRegion* region = findRegionLocked(block->baseAddr);
  removeBlockEntries(block);
  if (region) removeRegion(region, release);
}

void GCHeap::removeBlockEntries(BlockEntry* block) {
  size_t from = size_t(block - blocks_);
  size_t count = block->size;
  BlockEntry* after = block + block->size;  // always inside the table: the table ends with a terminator
  bool hadPrior = block->sizePrior != 0;
  size_t priorSize = block->sizePrior;
  if (!hadPrior) {
    after->sizePrior = 0;
    if (after->size == 0) count += 1;  // the region's terminator goes with it
  } else if (after->size == 0) {
    after->sizePrior = priorSize;
  } else {
    // Between two blocks: the first entry stays behind as the terminator of the earlier part.
    after->sizePrior = 0;
    char* base = block->baseAddr;
    *block = BlockEntry{};
    block->baseAddr = base;
    block->sizePrior = priorSize;
    from += 1;
    count -= 1;
  }
  size_t to = from + count;
  auto adjust = [&](BlockEntry*& p) {
    if (p >= blocks_ + to && p < blocks_ + blockCount_) p -= count;
  };
  std::memmove(blocks_ + from, blocks_ + to, (blockCount_ - to) * kEntrySize);
  blockCount_ -= count;
  for (size_t i = 0; i < blockCount_; i++) {
    if (blocks_[i].prev) {
      adjust(blocks_[i].prev);
      adjust(blocks_[i].next);
    }
  }
  for (BlockEntry& list : freeLists_) {
    adjust(list.prev);
    adjust(list.next);
  }
  for (HeapRegion* r = regions_; r; r = r->next)
    if (r->blockId != kNoBlockId && r->blockId >= to) r->blockId -= count;
}

bool GCHeap::dropBlock(BlockEntry* block) {
  if (config_.verbose) {
    logLineShort("Removing block %p %d\n", block->baseAddr, int(block->size));
    dumpRegions();
  }
  HeapRegion* region = findRegionLocked(block->baseAddr);
  if (!region) return false;
  char* base = block->baseAddr;
  char* end = pageEnd(base, block->size);
  if (end > region->commitTop) {
    // Across two regions: each part on its own, the later first (its entries come after the earlier's).
    BlockEntry* rest = splitBlock(block, size_t(region->commitTop - base) / kPageSize);
    return dropBlock(rest) && dropBlock(block);
  }
  if (base == region->baseAddr && end == region->commitTop) {
    removeBlock(block, false);
    return true;
  }
  size_t index = size_t(block - blocks_);
  if (base == region->baseAddr) {
    region->baseAddr = end;
    region->blockId = index + block->size;
  } else if (end == region->commitTop) {
    region->reserveTop = base;
    region->commitTop = base;
  } else {
    // In the middle: the part after the block becomes a region of its own.
    if (!ensureRegionRecord(false)) return false;
    HeapRegion* after = takeRegionRecord();
    *after = HeapRegion{regions_, end, region->reserveTop, region->commitTop, index + block->size};
    regions_ = after;
    region->reserveTop = base;
    region->commitTop = base;
  }
  removeBlockEntries(block);
  return true;
}

void GCHeap::decommitLocked() {
  if (!config_.decommitEnabled || !oomHandling_) return;
  releaseRetained();
  uint64_t size = blockCount_ - numDecommitted_ + largeRegionPages_;
  uint64_t free = size - numAlloc_;
  uint64_t target;
  if (free * 100 > size * 25) {
    target = (free * 100 - size * 25) / 100;
  } else if (size > config_.heapLimit && numAlloc_ < config_.heapLimit) {
    target = size - config_.heapLimit + 1;
  } else if (config_.heapSoftLimit && numAlloc_ < config_.heapSoftLimit && size > config_.heapSoftLimit) {
    target = size - config_.heapSoftLimit + 1;
  } else {
    return;
  }
  if (target < kMinHeapIncrement && free > kMinHeapIncrement) target = kMinHeapIncrement;
  if (size - target < config_.initialSize)
    target = size > config_.initialSize ? size - config_.initialSize : 0;

  for (int index = kNumFreeLists - 1; index >= 0 && target > 0; index--) {
    if (!ensureRegionRecord(false)) break;
    BlockEntry* list = &freeLists_[index];
    BlockEntry* b = list->prev;
    while (b != list && target > 0) {
      if (!b->committed) {
        b = b->prev;
        continue;
      }
      HeapRegion* region = findRegionLocked(b->baseAddr);
      if (!useVirtualMemory_) {
        if (region && b->baseAddr == region->baseAddr && pageEnd(b->baseAddr, b->size) == region->commitTop) {
          unlink(b);
          target = target > b->size ? target - b->size : 0;
          removeBlock(b, true);
          index = kNumFreeLists;  // restart at the last list
          break;
        }
        b = b->prev;
        continue;
      }
      unlink(b);
      if (b->size > target) addToFreeList(splitBlock(b, size_t(target)), false);
      if (config_.releaseWholeRegions && free * 2 > size && region && b->baseAddr == region->baseAddr &&
          pageEnd(b->baseAddr, b->size) >= region->reserveTop) {
        // Whatever of the block lies beyond the region is filed again; the region goes back whole.
        size_t inside = size_t(region->commitTop - b->baseAddr) / kPageSize;
        if (b->size > inside) addToFreeList(splitBlock(b, inside), false);
        target = target > b->size ? target - b->size : 0;
        removeBlock(b, true);
        index = kNumFreeLists;
        break;
      }
      if (!decommitPages(b->baseAddr, b->size * kPageSize)) {
        // Pages that could not be given back are dropped from the heap: never handed out again, the heap
        // goes on with less address space. Without a region record for the split, keep the block and stop
        // giving memory back for now.
        size_t pages = b->size;
        if (!dropBlock(b)) {
          addToFreeList(b, b->dirty);
          target = 0;
          break;
        }
        target = target > pages ? target - pages : 0;
        index = kNumFreeLists;  // restart at the last list
        break;
      }
      b->committed = false;
      b->dirty = false;
      if (config_.verbose) logLineShort("decommitted %d page block from %p\n", int(b->size), b->baseAddr);
      numDecommitted_ += b->size;
      target = target > b->size ? target - b->size : 0;
      BlockEntry* before = prevBlock(b);
      if (before && before->isFree() && !before->committed) {
        unlink(before);
        before->size += b->size;
        *b = BlockEntry{};
        b = before;
      }
      BlockEntry* after = b + b->size;
      if (after < blocks_ + blockCount_ && after->size > 0 && after->isFree() && !after->committed) {
        unlink(after);
        b->size += after->size;
        *after = BlockEntry{};
      }
      after = b + b->size;
      if (after < blocks_ + blockCount_) after->sizePrior = b->size;
      insertFreeBlock(b);
      b = list->prev;
    }
  }
  if (config_.verbose) dumpHeap();
  checkReturnToNormal();
}

// ---- Dumps ----------------------------------------------------------------------------------------------

void GCHeap::dumpHeap() {
  logLineShort("Heap representation format: \n");
  logLineShort("region base address - commitTop/reserveTop\n");
  logLineShort("[0 == free, 1 == committed, - = uncommitted]*\n");
  logLineShort("PARTITION %d\n", 0);
  size_t total = dumpRegions();
  logLineShort("Total heap reservation: %llu bytes\n", (unsigned long long)total);
}

size_t GCHeap::dumpRegions() {
  size_t n = 0;
  for (HeapRegion* r = regions_; r; r = r->next) n++;
  auto** sorted = static_cast<HeapRegion**>(std::malloc((n ? n : 1) * sizeof(HeapRegion*)));
  if (!sorted) return 0;
  size_t k = 0;
  for (HeapRegion* r = regions_; r; r = r->next) {
    size_t j = k++;
    while (j > 0 && sorted[j - 1]->baseAddr > r->baseAddr) {
      sorted[j] = sorted[j - 1];
      j--;
    }
    sorted[j] = r;
  }
  size_t total = 0;
  for (size_t i = 0; i < n; i++) {
    HeapRegion* r = sorted[i];
    size_t reserved = size_t(r->reserveTop - r->baseAddr);
    total += reserved;
    logLineShort("0x%p -  0x%p/0x%p [%llu]\n", r->baseAddr, r->commitTop, r->reserveTop,
                 (unsigned long long)reserved);
    size_t pages = reserved / kPageSize;
    char stackBuffer[100];
    char* line = pages + 2 <= sizeof stackBuffer ? stackBuffer : static_cast<char*>(std::malloc(pages + 2));
    if (!line) continue;
    for (size_t p = 0; p < pages; p++) {
      char* page = r->baseAddr + p * kPageSize;
      char c = '-';
      if (r->blockId == kNoBlockId) {
        c = page < r->commitTop ? '1' : '-';
      } else if (page < r->commitTop) {
        BlockEntry* head = findBlockHeadLocked(page);
        if (head) c = !head->isFree() ? '1' : (head->committed ? '0' : '-');
      }
      line[p] = c;
    }
    line[pages] = '\n';
    line[pages + 1] = '\0';
    // Long lines go out in pieces that fit the log-line buffer.
    for (size_t off = 0; off < pages + 1; off += 1000) logLineShort("%.1000s", line + off);
    if (line != stackBuffer) std::free(line);
  }
  logLineShort("%llu bytes reserved\n", (unsigned long long)total);
  std::free(sorted);
  return total;
}

}  // namespace QZgc
