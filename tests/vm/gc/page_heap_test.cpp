// The page heap: free-list placement, merging, growth into adjacent reservations, decommitting, the dump
// characters and the page map.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <utility>
#include <vector>

#include "heap_fixture.h"
#include "vm/gc/page_map.h"

namespace QZgc::testing {
namespace {

struct FreeBlock {
  size_t size;
  bool committed;
};

std::vector<FreeBlock> freeList(GCHeap* heap, int index) {
  size_t sizes[64];
  bool committed[64];
  size_t n = heap->freeListContents(index, sizes, committed, 64);
  std::vector<FreeBlock> out;
  for (size_t i = 0; i < n; i++) out.push_back({sizes[i], committed[i]});
  return out;
}

TEST(FreeListIndex, RunSizesMapToTheirLists) {
  const struct {
    size_t pages;
    int list;
  } cases[] = {{1, 0}, {16, 15}, {17, 15}, {23, 15}, {24, 16}, {127, 28}, {128, 29}, {5000, 29}};
  for (const auto& c : cases) EXPECT_EQ(GCHeap::freeListIndex(c.pages), c.list) << c.pages << " pages";
}

using PageHeapTest = HeapTest;

TEST_F(PageHeapTest, ZeroPagesFindNothing) {
  startHeap(smallConfig(64));
  EXPECT_EQ(heap->allocPages(0, 0, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
}

TEST_F(PageHeapTest, SortedListsHoldSmallerBlocksFirst) {
  startHeap(smallConfig(128));
  // Carve the free space into separated 20- and 16-page holes.
  void* a = heap->allocPages(0, 20);
  void* s1 = heap->allocPages(0, 1);
  void* b = heap->allocPages(0, 16);
  void* s2 = heap->allocPages(0, 1);
  ASSERT_TRUE(a && b && s1 && s2);
  heap->freePages(0, a);
  heap->freePages(0, b);
  std::vector<FreeBlock> list = freeList(heap, 15);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].size, 16u);
  EXPECT_EQ(list[1].size, 20u);
}

TEST_F(PageHeapTest, NeighbouringFreeBlocksMerge) {
  startHeap(smallConfig(128));
  char* a = static_cast<char*>(heap->allocPages(0, 3));
  char* b = static_cast<char*>(heap->allocPages(0, 4));
  void* guard = heap->allocPages(0, 1);
  ASSERT_EQ(b, a + 3 * kPageSize);
  heap->freePages(0, a);
  heap->freePages(0, b);
  BlockEntry* merged = heap->findBlockHead(0, a);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->size, 7u);
  ASSERT_EQ(freeList(heap, 6).size(), 1u);
  EXPECT_TRUE(freeList(heap, 2).empty());
  EXPECT_TRUE(freeList(heap, 3).empty());
  heap->freePages(0, guard);
}

TEST_F(PageHeapTest, CommittedBlockDoesNotMergeWithUncommittedNeighbour) {
  HeapConfig config = smallConfig(0);
  config.decommitEnabled = true;
  startHeap(config);
  char* a = static_cast<char*>(heap->allocPages(0, 120));
  heap->freePages(0, a);
  heap->decommit();  // 126 of 129 pages free: 93 go back, a 32-page committed block stays behind them
  ASSERT_EQ(heap->numDecommitted(), 93u);
  ASSERT_FALSE(heap->findBlockHead(0, a)->committed);
  ASSERT_NE(heap->allocPages(0, 32), nullptr);  // first fit takes the committed block
  // Now a 2-page request recommits just 2 pages at the front of the uncommitted block (a run longer than 32
  // pages is cut at the request); freed again, they stay apart from the uncommitted remainder.
  char* b = static_cast<char*>(heap->allocPages(0, 2));
  ASSERT_EQ(b, a);
  EXPECT_EQ(heap->numDecommitted(), 91u);
  std::memset(b, 0xAB, 2 * kPageSize);
  heap->freePages(0, b);
  BlockEntry* freed = heap->findBlockHead(0, b);
  EXPECT_EQ(freed->size, 2u);
  EXPECT_TRUE(freed->committed);
  BlockEntry* next = freed + freed->size;
  EXPECT_TRUE(next->isFree());
  EXPECT_FALSE(next->committed);
  EXPECT_EQ(next->size, 91u);
}

bool refuseDecommits(bool commit, void*, size_t) {
  return !commit;
}

TEST_F(PageHeapTest, AFailedDecommitDropsTheBlockFromTheHeap) {
  HeapConfig config = smallConfig(0);
  config.decommitEnabled = true;
  config.verbose = true;
  startHeap(config);
  char* a = static_cast<char*>(heap->allocPages(0, 120));
  heap->freePages(0, a);
  const uint64_t entries = heap->numBlocks();
  HeapRegion* region = heap->findRegion(0, a);
  ASSERT_NE(region, nullptr);
  char* regionBase = region->baseAddr;
  char* regionTop = region->reserveTop;
  setCommitFailureHookForTesting(refuseDecommits);
  heap->decommit();  // the 93 pages that would go back stay committed and leave the heap
  setCommitFailureHookForTesting(nullptr);
  EXPECT_NE(capturedLog().find("Removing block"), std::string::npos);
  EXPECT_EQ(heap->numDecommitted(), 0u);
  // The block sat between the heap's own pages and the rest of the free space: its first entry stays as the
  // terminator of the part before it, and the part after it is a region of its own.
  EXPECT_EQ(heap->numBlocks(), entries - 92);
  EXPECT_EQ(heap->findRegion(0, a), nullptr);
  EXPECT_EQ(heap->findRegion(0, a + 92 * kPageSize), nullptr);
  HeapRegion* before = heap->findRegion(0, regionBase);
  HeapRegion* after = heap->findRegion(0, a + 93 * kPageSize);
  ASSERT_TRUE(before && after);
  EXPECT_NE(before, after);
  EXPECT_EQ(before->reserveTop, a);
  EXPECT_EQ(after->baseAddr, a + 93 * kPageSize);
  EXPECT_EQ(after->reserveTop, regionTop);
  // What is left serves requests as before and never hands out a dropped page.
  BlockEntry* rest = heap->findBlockHead(0, after->baseAddr);
  ASSERT_NE(rest, nullptr);
  ASSERT_TRUE(rest->isFree());
  size_t restPages = rest->size;
  char* p = static_cast<char*>(heap->allocPages(0, restPages));
  EXPECT_EQ(p, after->baseAddr);
  std::memset(p, 1, restPages * kPageSize);
  std::vector<char*> more;
  for (int i = 0; i < 8; i++) {
    more.push_back(static_cast<char*>(heap->allocPages(0, 16)));
    ASSERT_NE(more.back(), nullptr);
    EXPECT_TRUE(more.back() + 16 * kPageSize <= a || more.back() >= a + 93 * kPageSize) << i;
  }
  for (char* q : more) heap->freePages(0, q);
  heap->freePages(0, p);
}

// An uncommitted block and the committed free block after it together serve a request neither holds alone.
TEST_F(PageHeapTest, RunOfFreeBlocksIsCommittedAsOne) {
  for (bool atOnce : {true, false}) {
    HeapConfig config = smallConfig(0);
    config.decommitEnabled = true;
    config.commitRunsAtOnce = atOnce;
    startHeap(config);
    char* a = static_cast<char*>(heap->allocPages(0, 120));
    heap->freePages(0, a);
    heap->decommit();
    ASSERT_EQ(heap->numDecommitted(), 93u);  // [93 uncommitted][32 committed]
    uint64_t entries = heap->numBlocks();
    char* run = static_cast<char*>(heap->allocPages(0, 100, GCHeap::kExpand | GCHeap::kZero));
    ASSERT_EQ(run, a) << atOnce;
    EXPECT_EQ(heap->numBlocks(), entries);  // no growth
    EXPECT_EQ(heap->numDecommitted(), 0u);
    for (size_t i = 0; i < 100 * kPageSize; i += 512) ASSERT_EQ(run[i], 0) << i;
    std::memset(run, 9, 100 * kPageSize);
    EXPECT_EQ(heap->findBlockHead(0, run + 99 * kPageSize)->size, 100u);
    GCHeap::destroy();
  }
}

TEST_F(PageHeapTest, GrowthIntoTheAdjacentReservationIsContiguous) {
  HeapConfig config = smallConfig(4064);  // one 4096-page reservation, a 32-page reserved tail
  config.verbose = true;
  startHeap(config);
  HeapRegion* first = heap->regions();
  ASSERT_EQ(size_t(first->reserveTop - first->commitTop) / kPageSize, 32u);
  // Take every free page, then ask for more than the tail holds.
  std::vector<void*> taken;
  while (void* p = heap->allocPages(0, 1, GCHeap::kCanFail)) taken.push_back(p);
  // Whether the address space above the reservation is free is the system's choice: a mapping of its own
  // there (mincore answers for mapped pages only) leaves the heap nothing to grow into.
  char* tail = reinterpret_cast<char*>(first->reserveTop);
  std::vector<unsigned char> residency(1);
  bool aboveIsTaken = false;
  for (size_t page = 0; page < 64 && !aboveIsTaken; page++)
    aboveIsTaken = mincore(tail + page * kPageSize, kPageSize, residency.data()) == 0;
  if (aboveIsTaken) GTEST_SKIP() << "another mapping lies right above the heap's reservation";
  capturedLog().clear();
  char* big = static_cast<char*>(heap->allocPages(0, 64));
  ASSERT_NE(big, nullptr);
  EXPECT_NE(capturedLog().find("contiguous\n"), std::string::npos) << capturedLog();
  EXPECT_EQ(capturedLog().find("non-contiguous"), std::string::npos) << capturedLog();
  EXPECT_EQ(first->commitTop, first->reserveTop);
  // The new block starts in the old tail and continues into the new region.
  EXPECT_NE(heap->findRegion(0, first->reserveTop), first);
  std::memset(big, 1, 64 * kPageSize);
}

struct DecommitCase {
  const char* name;
  uint64_t initialSize;
  bool decommitEnabled;
  uint64_t expectDecommitted;
};

class DecommitTest : public HeapTest, public ::testing::WithParamInterface<DecommitCase> {};

// A heap of 129 table entries with 38 free pages asks for a target of 5 pages, raised to 32.
TEST_P(DecommitTest, TargetIsRaisedTo32AndCutAtTheInitialSize) {
  const DecommitCase& c = GetParam();
  HeapConfig config = smallConfig(c.initialSize);
  config.decommitEnabled = c.decommitEnabled;
  startHeap(config);
  void* whole = heap->allocPages(0, 120);
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(heap->numBlocks(), 129u);
  heap->freePages(0, whole);
  ASSERT_NE(heap->allocPages(0, 88), nullptr);
  ASSERT_EQ(heap->numBlocks() - heap->numAlloc(), 38u);
  heap->decommit();
  EXPECT_EQ(heap->numDecommitted(), c.expectDecommitted);
  EXPECT_GE(heap->numBlocks() - heap->numDecommitted(), c.initialSize);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecommitTest,
                         ::testing::Values(DecommitCase{"RaisedTo32", 0, true, 32},
                                           DecommitCase{"NotBelowInitialSize", 128, true, 1},
                                           DecommitCase{"SwitchedOff", 0, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageHeapTest, DumpShowsOneCharacterPerPage) {
  HeapConfig config = smallConfig(0);
  config.decommitEnabled = true;
  startHeap(config);
  void* a = heap->allocPages(0, 120);
  heap->freePages(0, a);
  void* b = heap->allocPages(0, 4);
  ASSERT_NE(b, nullptr);
  capturedLog().clear();
  heap->dumpRegions();
  // Table (2 pages) and region records (1), the 4 allocated pages, 121 free committed pages, and the
  // rest of the 16 MB reservation reserved only.
  std::string expected = std::string(7, '1') + std::string(121, '0') + std::string(4096 - 128, '-') + "\n";
  EXPECT_NE(capturedLog().find(expected), std::string::npos);
  heap->freePages(0, b);
  heap->decommit();
  capturedLog().clear();
  heap->dumpRegions();
  EXPECT_NE(capturedLog().find("111-"), std::string::npos);
}

TEST_F(PageHeapTest, LargeRequestsGetRegionsOfTheirOwn) {
  startHeap(smallConfig(64));
  char* p = static_cast<char*>(heap->allocPages(0, 300, GCHeap::kExpand | GCHeap::kZero));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(heap->largeRegionPages(), 300u);
  EXPECT_EQ(heap->findBlock(0, p), nullptr);
  EXPECT_EQ(heap->allocationPages(p), 300u);
  p[300 * kPageSize - 1] = 1;
  heap->freePages(0, p);
  EXPECT_EQ(heap->largeRegionPages(), 0u);
  EXPECT_EQ(heap->findRegion(0, p), nullptr);
}

// A given-back direct large region stays mapped for the next large request it covers: that request gets
// the same figures, records and (when asked) zeroes as with fresh pages; the part it does not need stays
// retained when a direct region could use it, else goes back.
TEST_F(PageHeapTest, GivenBackLargeRegionsAreTakenAgainAsFreshOnes) {
  startHeap(smallConfig(64));
  const uint32_t zeroed = GCHeap::kExpand | GCHeap::kZero;
  char* p = static_cast<char*>(heap->allocPages(0, 600, zeroed));
  ASSERT_NE(p, nullptr);
  for (size_t i = 0; i < 600 * kPageSize; i += 512) ASSERT_EQ(p[i], 0) << i;
  const uint64_t blocks = heap->numBlocks(), alloc = heap->numAlloc(), size = heap->heapSizePages();
  std::memset(p, 0x5A, 600 * kPageSize);
  heap->freePages(0, p);
  EXPECT_EQ(heap->largeRegionPages(), 0u);
  EXPECT_EQ(heap->findRegion(0, p), nullptr);
  EXPECT_EQ(heap->retainedPages(), 600u);

  char* q = static_cast<char*>(heap->allocPages(0, 300, zeroed));
  ASSERT_EQ(q, p);
  for (size_t i = 0; i < 300 * kPageSize; i++) ASSERT_EQ(q[i], 0) << i;
  EXPECT_EQ(heap->largeRegionPages(), 300u);
  EXPECT_EQ(heap->allocationPages(q), 300u);
  EXPECT_EQ(heap->findRegion(0, q + 300 * kPageSize), nullptr);
  EXPECT_EQ(heap->numBlocks(), blocks);
  EXPECT_EQ(heap->numAlloc(), alloc - 300);
  EXPECT_EQ(heap->heapSizePages(), size - 300);
  EXPECT_EQ(heap->retainedPages(), 300u);  // the other half, a direct region's size

  // 290 of the remaining 300 pages: the 10 left over could serve no direct region and go back.
  char* r = static_cast<char*>(heap->allocPages(0, 290, GCHeap::kExpand));
  ASSERT_EQ(r, p + 300 * kPageSize);
  EXPECT_EQ(heap->retainedPages(), 0u);
  EXPECT_EQ(heap->largeRegionPages(), 590u);
  heap->freePages(0, q);
  heap->freePages(0, r);
  EXPECT_EQ(heap->largeRegionPages(), 0u);
  EXPECT_EQ(heap->numAlloc(), alloc - 600);
  EXPECT_EQ(heap->retainedPages(), 590u);
  EXPECT_EQ(heap->peakCommittedBytes(), size * kPageSize);
}

// Retained pages are bounded (16 ranges, 64 MB, oldest out first), age out after eight quiet sweeps,
// go back at every request for memory, and are never kept while a limit is configured.
TEST_F(PageHeapTest, RetainedLargeRegionsAreBoundedAndGoBackWhenAsked) {
  startHeap(smallConfig(64));
  std::vector<void*> regions;
  for (int i = 0; i < 17; i++) regions.push_back(heap->allocPages(0, 256));
  for (void* p : regions) heap->freePages(0, p);
  EXPECT_EQ(heap->retainedPages(), 16u * 256);
  // The oldest went: a request finds the sixteen later ones only.
  EXPECT_NE(heap->allocPages(0, 256), regions[0]);
  regions.clear();
  for (int i = 0; i < 5; i++) regions.push_back(heap->allocPages(0, 4000));
  for (void* p : regions) heap->freePages(0, p);
  // Over 64 MB the oldest ranges went, the 256-page ones and the first of 4000.
  EXPECT_EQ(heap->retainedPages(), 4u * 4000);

  heap->freeMemoryRequest(kPageSize);
  EXPECT_EQ(heap->retainedPages(), 0u);

  // Ranges age only over quiet calls of decommit, with no direct large request since the call before:
  // while large blocks come and go, a range stays for the requests that follow, also one that none of
  // them takes.
  void* unused = heap->allocPages(0, 300);
  void* used = heap->allocPages(0, 256);
  heap->freePages(0, unused);
  heap->freePages(0, used);
  for (int sweep = 0; sweep < 6; sweep++) {
    heap->decommit();
    EXPECT_EQ(heap->allocPages(0, 256), used) << sweep;
    heap->freePages(0, used);
    EXPECT_EQ(heap->retainedPages(), 556u) << sweep;
  }
  heap->decommit();  // the call right after a request is not quiet
  for (int quiet = 1; quiet < 8; quiet++) {
    heap->decommit();
    EXPECT_EQ(heap->retainedPages(), 556u) << quiet;
  }
  heap->decommit();
  EXPECT_EQ(heap->retainedPages(), 0u);

  GCHeap::destroy();
  HeapConfig limited = smallConfig(64);
  limited.heapLimit = 100000;
  startHeap(limited);
  heap->freePages(0, heap->allocPages(0, 300));
  EXPECT_EQ(heap->retainedPages(), 0u);
}

TEST_F(PageHeapTest, AlignedRequestsStartOnTheirAlignment) {
  startHeap(smallConfig(256));
  heap->allocPages(0, 1);
  for (size_t align : {2, 8, 16}) {
    void* p = heap->allocPages(0, 3, GCHeap::kExpand, align);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (align * kPageSize), 0u) << align;
  }
}

TEST_F(PageHeapTest, ZeroFlagReturnsZeroedPagesAfterReuse) {
  startHeap(smallConfig(64));
  char* p = static_cast<char*>(heap->allocPages(0, 2));
  std::memset(p, 0x5A, 2 * kPageSize);
  heap->freePages(0, p);
  char* q = static_cast<char*>(heap->allocPages(0, 2, GCHeap::kExpand | GCHeap::kZero));
  for (size_t i = 0; i < 2 * kPageSize; i++) ASSERT_EQ(q[i], 0) << i;
}

// A zeroed request with a run of pages its caller fills clears every other page, to its last byte, in a
// block given back dirty (a retained large region) and in one filed clean; a run that does not lie inside
// the block is ignored.
TEST_F(PageHeapTest, ZeroedRequestsClearAllButTheCallersRun) {
  startHeap(smallConfig(64));
  struct Case {
    size_t pages;
    FilledPages run;
    size_t keptFrom, keptTo;  // the pages left as they were
  } cases[] = {{300, {1, 298}, 1, 299}, {300, {0, 300}, 0, 300}, {300, {5, 1}, 5, 6},
               {300, {1, 300}, 0, 0},   {300, {301, 0}, 0, 0},   {4, {1, 2}, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pages << " pages, run " << c.run.first << "+" << c.run.count);
    char* p = static_cast<char*>(heap->allocPages(0, c.pages));
    std::memset(p, 0x5A, c.pages * kPageSize);
    heap->freePages(0, p);
    char* q = static_cast<char*>(heap->allocPages(0, c.pages, GCHeap::kExpand | GCHeap::kZero, 1, c.run));
    ASSERT_EQ(q, p) << "the pages given back";
    // A small block was cleared as it went back: nothing of it is dirty, the run included.
    const bool retained = c.pages >= GCHeap::kLargeRegionMinPages;
    size_t wrong = 0;
    for (size_t page = 0; page < c.pages; page++) {
      const bool kept = retained && page >= c.keptFrom && page < c.keptTo;
      for (size_t i = 0; i < kPageSize; i += 64) wrong += q[page * kPageSize + i] != (kept ? 0x5A : 0);
      wrong += q[page * kPageSize + kPageSize - 1] != (kept ? 0x5A : 0);
    }
    EXPECT_EQ(wrong, 0u);
    heap->freePages(0, q);
  }
}

// A freed block is cleared as it goes back, so it is filed clean and a zeroed request takes it without a
// second clear; fresh memory of an aligned allocation (no virtual memory) is not known to be zero and stays
// dirty, also once a freed block has merged with it. Either way what a zeroed request gets is zero. Cold
// blocks (cleared with streaming stores) and the others are cleared alike, to their last byte; blocks their
// owner zeroed are filed clean as they are.
TEST_F(PageHeapTest, FreedBlocksAreFiledCleanAndZeroedRequestsStillGetZeroes) {
  using Clearing = GCHeap::Clearing;
  for (bool virtualMemory : {true, false})
    for (Clearing clearing : {Clearing::kInPlace, Clearing::kCold, Clearing::kDone}) {
      SCOPED_TRACE(::testing::Message()
                   << "virtual memory " << virtualMemory << " clearing " << static_cast<int>(clearing));
      const char fill = clearing == Clearing::kDone ? 0 : 0x5A;
      HeapConfig config = smallConfig(64);
      config.useVirtualMemory = virtualMemory;
      startHeap(config);
      char* p = static_cast<char*>(heap->allocPages(0, 2));
      char* q = static_cast<char*>(heap->allocPages(0, 2));
      ASSERT_NE(p, nullptr);
      ASSERT_NE(q, nullptr);
      std::memset(p, fill, 2 * kPageSize);
      std::memset(q, fill, 2 * kPageSize);
      heap->freePages(0, p, 0, true, clearing);
      BlockEntry* freed = heap->findBlockHead(0, p);
      ASSERT_NE(freed, nullptr);
      EXPECT_FALSE(freed->dirty);
      for (size_t i = 0; i < 2 * kPageSize; i++) ASSERT_EQ(p[i], 0) << i;
      char* again = static_cast<char*>(heap->allocPages(0, 2, GCHeap::kExpand | GCHeap::kZero));
      ASSERT_EQ(again, p);
      std::memset(again, 0x33, 2 * kPageSize);
      // Freed next to the rest of the first growth, the block merges with it.
      heap->freePages(0, q, 0, true, clearing);
      BlockEntry* merged = heap->findBlockHead(0, q);
      ASSERT_NE(merged, nullptr);
      EXPECT_EQ(merged->dirty, !virtualMemory);
      char* wide = static_cast<char*>(heap->allocPages(0, 6, GCHeap::kExpand | GCHeap::kZero));
      ASSERT_EQ(wide, q);
      for (size_t i = 0; i < 6 * kPageSize; i++) ASSERT_EQ(wide[i], 0) << i;
      heap->freePages(0, wide);
      heap->freePages(0, again);
      GCHeap::destroy();
      heap = nullptr;
    }
}

TEST_F(PageHeapTest, GrowthMovesTheTableAndKeepsEveryBlockFindable) {
  startHeap(smallConfig(32));
  std::vector<char*> blocks;
  for (int i = 0; i < 40; i++) {
    char* p = static_cast<char*>(heap->allocPages(0, 7 + i % 5));
    ASSERT_NE(p, nullptr);
    std::memset(p, i, kPageSize);
    blocks.push_back(p);
  }
  for (size_t i = 0; i < blocks.size(); i++) {
    BlockEntry* b = heap->findBlockHead(0, blocks[i] + 100);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->baseAddr, blocks[i]);
    EXPECT_EQ(b->size, 7 + i % 5);
    EXPECT_EQ(blocks[i][0], char(i));
  }
  uint64_t bookkeeping = heap->numAlloc();
  for (size_t i = 0; i < blocks.size(); i++) bookkeeping -= 7 + i % 5;
  for (char* p : blocks) heap->freePages(0, p);
  EXPECT_EQ(heap->numAlloc(), bookkeeping);
}

TEST(PageMapTest, KindsReadBackAcrossTwoChunks) {
  initEntryLock();
  GCHeap::create(smallConfig(64));
  GCHeap* heap = GCHeap::instance();
  PageMap map;
  const uintptr_t a = uintptr_t(0x7000) << 32;  // chunk-aligned
  const uintptr_t b = a + (uintptr_t(3) << 27) + 5 * kPageSize;
  map.setRange(heap, a, 1, kPageSmallBlock);
  map.setRange(heap, a + kPageSize, 3, kPageLargeTail);
  map.setRange(heap, a + 4 * kPageSize, 1, kPageLargeHead);
  EXPECT_TRUE(map.singleChunk());
  map.setRange(heap, b, 2, kPageLargeHead);
  EXPECT_FALSE(map.singleChunk());
  const struct {
    uintptr_t address;
    PageKind kind;
  } cases[] = {{a, kPageSmallBlock},
               {a + 100, kPageSmallBlock},
               {a + kPageSize, kPageLargeTail},
               {a + 3 * kPageSize, kPageLargeTail},
               {a + 4 * kPageSize, kPageLargeHead},
               {a + 5 * kPageSize, kPageNone},
               {b, kPageLargeHead},
               {b + kPageSize + 7, kPageLargeHead},
               {b + 2 * kPageSize, kPageNone},
               {a - kPageSize, kPageNone}};
  for (const auto& c : cases) EXPECT_EQ(map.kindOf(c.address), c.kind) << std::hex << c.address;
  map.clearRange(a + kPageSize, 3);
  EXPECT_EQ(map.kindOf(a + 2 * kPageSize), kPageNone);
  EXPECT_EQ(map.kindOf(b), kPageLargeHead);
  map.destroy(heap);
  GCHeap::destroy();
}

}  // namespace
}  // namespace QZgc::testing

namespace QZgc::testing {
namespace {

// Without virtual memory every growth is an aligned allocation of its own, and only whole regions can be
// given back.
TEST_F(PageHeapTest, WithoutVirtualMemoryWholeRegionsGoBack) {
  HeapConfig config = smallConfig(0);
  config.useVirtualMemory = false;
  config.decommitEnabled = true;
  startHeap(config);
  auto regionCount = [&] {
    int n = 0;
    for (HeapRegion* r = heap->regions(); r; r = r->next) n++;
    return n;
  };
  // Each request outgrows the free space: five regions; the table moves on into the newest one, so the
  // fourth region holds nothing but its block once that is freed.
  const size_t sizes[] = {100, 90, 40, 40, 40};
  char* blocks[5];
  for (int i = 0; i < 5; i++) {
    blocks[i] = static_cast<char*>(heap->allocPages(0, sizes[i]));
    ASSERT_NE(blocks[i], nullptr);
    std::memset(blocks[i], i + 1, sizes[i] * kPageSize);
  }
  ASSERT_EQ(regionCount(), 5);
  uint64_t entries = heap->numBlocks();
  HeapRegion* fourth = heap->findRegion(0, blocks[3]);
  size_t fourthPages = size_t(fourth->commitTop - fourth->baseAddr) / kPageSize;
  heap->freePages(0, blocks[3]);
  heap->decommit();
  EXPECT_EQ(regionCount(), 4);
  EXPECT_EQ(heap->numBlocks(), entries - fourthPages - 1);  // its pages and its terminator
  EXPECT_EQ(heap->numDecommitted(), 0u);
  // Every other block is still found where it was, with its contents.
  for (int i : {0, 1, 2, 4}) {
    BlockEntry* b = heap->findBlockHead(0, blocks[i] + kPageSize);
    ASSERT_NE(b, nullptr) << i;
    EXPECT_EQ(b->baseAddr, blocks[i]);
    EXPECT_EQ(b->size, sizes[i]);
    EXPECT_EQ(blocks[i][sizes[i] * kPageSize - 1], i + 1);
  }
  char* more = static_cast<char*>(heap->allocPages(0, 150, GCHeap::kExpand | GCHeap::kZero));
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(heap->findBlockHead(0, more + 149 * kPageSize)->baseAddr, more);
}

}  // namespace
}  // namespace QZgc::testing
