// Collected allocation: size classes and large objects, the allocation flags and the kind of block they pick,
// interior-address lookup, the quick list, explicit frees and the too-large aborts.
#include <vector>

#include "gc_fixture.h"

namespace QZgc::testing {
namespace {

TEST_F(CollectorTest, RequestSizesPickTheirClassOrPages) {
  makeCollector();
  const std::pair<size_t, uint32_t> small[] = {{1, 8}, {8, 8}, {129, 144}, {1968, 1968}};
  for (auto [request, itemSize] : small) {
    void* p = gc->alloc(request, 0);
    EXPECT_EQ(gc->pageKind(p), kPageSmallBlock) << request;
    EXPECT_EQ(blockHeaderOf(p)->size, itemSize) << request;
  }
  struct Large {
    size_t request;
    uint32_t stored, pages;
  };
  const Large large[] = {{1969, 4048, 1}, {4048, 4048, 1}, {4049, 8144, 2}};
  for (const auto& c : large) {
    void* p = gc->alloc(c.request, kZero);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) & 0xFFF, 48u);
    EXPECT_EQ(gc->pageKind(p), kPageLargeHead);
    EXPECT_EQ(blockHeaderOf(p)->size, c.stored) << c.request;
    EXPECT_EQ(LargeBlock::of(p)->pages(), c.pages);
    if (c.pages > 1) {
      EXPECT_EQ(gc->pageKind(static_cast<char*>(p) + 4096), kPageLargeTail);
    }
  }
}

TEST_F(CollectorTest, FlagsChooseTheKindOfBlockAndTheBits) {
  makeCollector();
  struct Case {
    uint32_t flags;
    bool pointers, rc, finalized;
    uint8_t bits;
  };
  const Case cases[] = {
      {0x17, true, false, true, 0x14}, {0x1F, true, true, true, 0x14},   {0x13, true, false, false, 0x10},
      {0x0F, true, true, true, 0x04},  {0x07, true, false, true, 0x04},  {0x03, true, false, false, 0},
      {0x02, true, false, false, 0},   {0x01, false, false, false, 0},   {0x00, false, false, false, 0},
      {0x20, false, false, false, 0},  {0x04, false, false, true, 0x04}, {0x06, true, false, true, 0x04},
      {0x0A, true, true, true, 0},     {0x0E, true, true, true, 0x04},
  };
  for (const auto& c : cases) {
    // The first, a middle and the last size class, and a large object.
    for (size_t size : {size_t{8}, size_t{40}, size_t{1968}, size_t{3000}}) {
      SCOPED_TRACE(::testing::Message() << "flags " << c.flags << " size " << size);
      void* p = gc->alloc(size, c.flags);
      ASSERT_NE(p, nullptr);
      GCBlockHeader* h = blockHeaderOf(p);
      EXPECT_EQ(h->containsPointers, c.pointers);
      EXPECT_EQ(h->rcObject, c.rc);
      EXPECT_EQ(*bitsOf(p), c.bits);
      if (size <= kLargestSmallObject) {
        auto* a = static_cast<SmallObjectAllocator*>(h->alloc);
        EXPECT_EQ(a->finalized(), c.finalized);
        EXPECT_EQ(a->itemSize(), size);
        EXPECT_EQ(gc->allocatorFor(c.flags, size), a);
      }
      EXPECT_EQ(gc->findObjectStart(p), p);
    }
  }
}

TEST_F(CollectorTest, MayFailReturnsNullWhenNoPageCanBeHad) {
  makeCollector(GC::kModeIncremental, false);
  gc->testKnobs().failPageRequest = [](PageRequest kind) { return kind == PageRequest::kBlock; };
  EXPECT_EQ(gc->alloc(5000, kCanFail), nullptr);
  int32_t budget = gc->policy().budget();
  // The 1312-byte class has no block yet: the may-fail request gets nothing and keeps its debit.
  EXPECT_EQ(gc->alloc(1000, kCanFail), nullptr);
  EXPECT_EQ(gc->policy().budget(), budget - 1312);
  gc->testKnobs().failPageRequest = nullptr;
  EXPECT_NE(gc->alloc(1000, kCanFail), nullptr);
}

TEST_F(CollectorTest, The502ndEightByteItemOpensASecondBlock) {
  makeCollector();
  SmallObjectAllocator* a = gc->allocator(GC::kGroupNoPointers, 0);
  std::vector<void*> items;
  items.reserve(501);
  GCRoot root(gc.get(), items.data(), 501 * sizeof(void*));  // kept alive under the stress mode too
  for (int i = 0; i < 501; i++) items.push_back(gc->alloc(8, 0));
  // The collector's own empty weak reference came from this allocator's first block too.
  int blocks = 0;
  for (SmallBlock* b = a->firstBlock(); b; b = b->nextBlock()) blocks++;
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(a->itemsPerBlock(), 501u);
  EXPECT_FALSE(a->bitsInBlock());
  EXPECT_NE(blockHeaderOf(items.front()), blockHeaderOf(items.back()));
}

// A new block hands out each of its items once, in address order from its first item to the end of the page,
// before the allocator takes another block: every size class, with and without pointers (items of up to a
// cache line and larger ones are prepared apart).
TEST_F(CollectorTest, ANewBlockHandsOutEachOfItsItemsOnceInAddressOrder) {
  for (uint32_t size : kSizeClasses) {
    for (uint32_t flags : {0u, uint32_t{kContainsPointers}}) {
      SCOPED_TRACE(::testing::Message() << size << " bytes, flags " << flags);
      makeCollector(GC::kModeIncremental, false);
      {
        SmallObjectAllocator* a = gc->allocatorFor(flags, size);
        const uint32_t n = a->itemsPerBlock();
        std::vector<void*> items;
        items.reserve(2 * n + 1);
        GCRoot root(gc.get(), items.data(), (2 * n + 1) * sizeof(void*));
        char* first = nullptr;
        while (!first && items.size() <= n) {
          char* p = static_cast<char*>(gc->alloc(size, flags));
          items.push_back(p);
          if (p == static_cast<SmallBlock*>(blockHeaderOf(p))->firstItem) first = p;
        }
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first + uintptr_t{n} * size, reinterpret_cast<char*>(blockHeaderOf(first)) + kGCBlockSize);
        for (uint32_t i = 1; i < n; i++) {
          items.push_back(gc->alloc(size, flags));
          ASSERT_EQ(items.back(), first + uintptr_t{i} * size) << i;
        }
        items.push_back(gc->alloc(size, flags));
        EXPECT_NE(blockHeaderOf(items.back()), blockHeaderOf(first));
      }
      guard.reset();
      gc.reset();
    }
  }
}

TEST_F(CollectorTest, FindObjectStartMapsInteriorAddresses) {
  makeCollector();
  char* small = static_cast<char*>(gc->alloc(100, 0));  // 104-byte class
  EXPECT_EQ(gc->findObjectStart(small + 103), small);
  EXPECT_EQ(gc->findObjectStart(small + 104), small + 104);
  char* big = static_cast<char*>(gc->alloc(3 * 4096, 0));
  EXPECT_EQ(gc->findObjectStart(big - 8), nullptr);  // inside the 48-byte header
  EXPECT_EQ(gc->findObjectStart(big - 48), nullptr);
  EXPECT_EQ(gc->findObjectStart(big), big);
  EXPECT_EQ(gc->findObjectStart(big + 4096 + 5), big);      // a continuation page
  EXPECT_EQ(gc->findObjectStart(big + 2 * 4096 + 1), big);  // the last page
  int local = 0;
  EXPECT_EQ(gc->findObjectStart(&local), nullptr);
  auto* first = reinterpret_cast<SmallBlock*>(blockHeaderOf(small));
  EXPECT_EQ(gc->findObjectStart(reinterpret_cast<char*>(first) + 8), nullptr);  // before the first item
}

TEST_F(CollectorTest, ExplicitFreeReturnsTheItemZeroed) {
  makeCollector();
  auto* p = static_cast<uint64_t*>(gc->alloc(32, kContainsPointers));
  SmallObjectAllocator* a = gc->allocatorFor(kContainsPointers, 32);
  uint64_t used = a->bytesInUse();
  p[1] = 0x1234;
  a->free(p);
  EXPECT_TRUE(isFree(p));
  EXPECT_EQ(p[1], 0u);
  EXPECT_EQ(a->bytesInUse(), used - 32);
  EXPECT_EQ(gc->alloc(32, kContainsPointers), p);  // the quick list hands it out again
}

// A flush of the quick list gives back the wholly free blocks from the first free block on, in creation
// order: one left wholly free before that point stays, and a later flush that starts at it gives it back,
// even with nothing on the quick list.
TEST_F(CollectorTest, AFlushGivesBackTheWhollyFreeBlocksFromTheFirstFreeBlockOn) {
  makeCollector(GC::kModeIncremental, false);
  SmallObjectAllocator* a = gc->allocatorFor(0, 1312);
  ASSERT_EQ(a->itemsPerBlock(), 3u);
  void* items[6];
  for (void*& item : items) item = gc->alloc(1312, 0);
  GCBlockHeader* first = blockHeaderOf(items[0]);
  GCBlockHeader* second = blockHeaderOf(items[3]);
  ASSERT_NE(first, second);
  ASSERT_EQ(blockHeaderOf(items[2]), first);
  ASSERT_EQ(blockHeaderOf(items[5]), second);
  a->free(items[3]);
  for (int i = 0; i < 3; i++) a->free(items[i]);
  a->flushQuickList();  // the second block heads the free blocks: the first, wholly free, stays
  EXPECT_EQ(gc->pageKind(first), kPageSmallBlock);
  EXPECT_EQ(gc->alloc(1312, 0), items[3]);  // takes the second block's item: the first heads the free blocks
  a->flushQuickList();
  EXPECT_NE(gc->pageKind(first), kPageSmallBlock);
  EXPECT_EQ(a->firstBlock(), second);
}

// The quick-list pop charges the budget itself only while the charge leaves it at 0 or above; at or past
// that edge the allocation charges once and runs collection work, as with an empty quick list.
TEST_F(CollectorTest, SmallAllocationsRunCollectionWorkOnceTheChargeTakesTheBudgetBelowZero) {
  struct Case {
    int32_t budget;  // before the allocation, relative to the item size when relative is set
    bool relative, emptyQuickList, work;
  };
  const Case cases[] = {
      {1, true, false, false},
      {0, true, false, false},
      {-1, true, false, true},
      {0, false, false, true},
      {INT32_MIN + 5, false, false, true},
      {0, true, true, false},
      {-1, true, true, true},
  };
  for (const auto& c : cases) {
    guard.reset();
    gc.reset();
    makeCollector(GC::kModeIncremental, false);
    SCOPED_TRACE(::testing::Message() << "budget " << c.budget << (c.relative ? " + item" : "")
                                      << (c.emptyQuickList ? ", empty quick list" : ""));
    // 40 bytes with pointers (its quick list filled by a first allocation) or 984 bytes without (none yet).
    const uint32_t flags = c.emptyQuickList ? 0 : kZero | kContainsPointers;
    const size_t size = c.emptyQuickList ? 984 : 40;
    if (!c.emptyQuickList) gc->alloc(size, flags);
    ASSERT_EQ(gc->allocatorFor(flags, size)->quickListEmpty(), c.emptyQuickList);
    ASSERT_FALSE(gc->isMarking());
    const int32_t budget = c.relative ? c.budget + static_cast<int32_t>(size) : c.budget;
    gc->policy().setBudgetForTesting(budget, gc->policy().increment(), gc->policy().remainder());
    EXPECT_NE(gc->alloc(size, flags), nullptr);
    EXPECT_EQ(gc->isMarking(), c.work);  // the work of an idle incremental collector starts marking
    if (!c.work) EXPECT_EQ(gc->policy().budget(), budget - static_cast<int32_t>(size));
  }
}

// Allocations take the checked path while an allocation-check word is given, the stress knob is set or an
// observer is attached; each of them alone still allocates, and every new object is reported to the
// observer, whether it came from the quick list, a new block or the large allocator.
TEST_F(CollectorTest, EachReasonForTheCheckedPathIsHonouredAlone) {
  struct Reports : AllocationObserver {
    std::vector<std::pair<const void*, size_t>> made;
    void allocation(const void* address, size_t size) override { made.emplace_back(address, size); }
    void deallocation(const void*, size_t) override {}
  };
  struct Client : GCClient {
    int checks = 0;
    void allocationCheck() override { checks++; }
  };
  enum Reason { kObserver, kWordRaised, kWordLowered, kStress };
  for (Reason reason : {kObserver, kWordRaised, kWordLowered, kStress}) {
    SCOPED_TRACE(::testing::Message() << "reason " << reason);
    guard.reset();
    gc.reset();
    makeCollector(GC::kModeIncremental, false);
    Reports reports;
    Client client;
    std::atomic<int32_t> word{reason == kWordRaised ? 1 : 0};
    gc->setClient(&client);
    if (reason == kObserver) gc->allocationObserver = &reports;
    if (reason == kWordRaised || reason == kWordLowered) gc->setAllocationCheck(&word);
    if (reason == kStress) gc->testKnobs().stressInterval = 2;
    WordRoot root(gc.get());
    // A new block's first item, a quick-list item, and a large object.
    const size_t sizes[] = {56, 56, 5000};
    for (size_t i = 0; i < 3; i++) {
      void* p = gc->alloc(sizes[i], kZero | kContainsPointers);
      EXPECT_NE(p, nullptr);
      root.set(i, p);
      if (reason == kObserver) {
        EXPECT_EQ(reports.made.size(), i + 1);
        if (reports.made.size() == i + 1) {
          EXPECT_EQ(reports.made.back().first, p);
          EXPECT_EQ(reports.made.back().second, i < 2 ? 56u : 8144u);
        }
      }
    }
    EXPECT_EQ(client.checks, reason == kWordRaised ? 3 : 0);
    if (reason == kStress) EXPECT_EQ(gc->sweeps(), 1);  // the second allocation collected
    EXPECT_EQ(reports.made.empty(), reason != kObserver);
    gc->allocationObserver = nullptr;
    gc->setAllocationCheck(nullptr);
    gc->testKnobs().stressInterval = 0;
    gc->setClient(nullptr);
  }
}

TEST_F(CollectorTest, ExternalMemoryIsChargedToTheBudget) {
  makeCollector(GC::kModeIncremental, false);
  int32_t budget = gc->policy().budget();
  gc->signalExternalAlloc(1000, 0);
  gc->signalExternalAlloc(500, 1);
  gc->signalExternalAlloc(7, 2);  // no counter of its own
  EXPECT_EQ(gc->externalBytes(0), 1000u);
  EXPECT_EQ(gc->externalBytes(1), 500u);
  EXPECT_EQ(gc->policy().externalBytes(), 1507u);
  EXPECT_EQ(gc->policy().budget(), budget - 1507);
  gc->signalExternalFree(1000, 0);
  EXPECT_EQ(gc->externalBytes(0), 0u);
  EXPECT_EQ(gc->policy().budget(), budget - 507);
}

TEST_F(CollectorTest, BytesInUseCountsFromBlocksAndRunningTotals) {
  makeCollector(GC::kModeIncremental, false);
  uint64_t base = gc->computeBytesInUse();
  gc->alloc(24, 0);
  gc->alloc(5000, 0);
  EXPECT_EQ(gc->computeBytesInUse(), base + 24 + 8144);
  EXPECT_EQ(gc->getBytesInUse(), gc->computeBytesInUse());
}

using CollectorDeathTest = CollectorTest;

TEST_F(CollectorDeathTest, TooLargeRequestsAbort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  makeCollector();
  setLogSink(nullptr);  // the message goes to standard error
  EXPECT_DEATH(gc->allocExtra(uint64_t{1} << 31, uint64_t{1} << 31, 0), "Implementation limit exceeded");
  EXPECT_DEATH(gc->alloc((uint64_t{1} << 32) - 7, 0), "Implementation limit exceeded");
  AllocaMark mark;
  EXPECT_DEATH(gc->allocaPush(~size_t{0} - 3, mark), "Implementation limit exceeded");
}

}  // namespace
}  // namespace QZgc::testing
