// FixedMalloc size classes, blocks, zeroing on release, the C-style entry points, findAllocation and the
// allocation observer's reports.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "heap_fixture.h"
#include "vm/gc/fixed_malloc.h"

namespace QZgc::testing {
namespace {

class FixedMallocTest : public FixedMallocHeapTest {};

size_t itemSize(void* p) {
  return FixedAlloc::blockOf(p)->itemSize;
}

TEST_F(FixedMallocTest, RequestsGoToTheSmallestClassThatFits) {
  const struct {
    size_t request;
    size_t item;
  } cases[] = {{0, 8}, {1, 8}, {8, 8}, {9, 16}, {177, 192}, {300, 304}, {2016, 2016}};
  for (const auto& c : cases) {
    void* p = fm->alloc(c.request);
    EXPECT_EQ(itemSize(p), c.item) << c.request;
    EXPECT_NE(reinterpret_cast<uintptr_t>(p) % kPageSize, 0u);
    fm->free(p);
  }
  void* large = fm->alloc(2017);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % kPageSize, 0u);
  EXPECT_EQ(fm->largeSize(large), kPageSize);
  EXPECT_EQ(fm->largePages(), 1u);
  fm->free(large);
  EXPECT_EQ(fm->largePages(), 0u);
}

TEST_F(FixedMallocTest, BlocksOpenWhenFullAndCloseWhenEmpty) {
  FixedAlloc& eight = fm->sizeClass(0);
  ASSERT_EQ(eight.itemsPerBlock(), 504u);
  std::vector<void*> items;
  for (int i = 0; i < 504; i++) items.push_back(fm->alloc(8));
  EXPECT_EQ(eight.heldBlocks(), 1u);
  void* extra = fm->alloc(8);
  EXPECT_EQ(eight.heldBlocks(), 2u);
  EXPECT_NE(FixedAlloc::blockOf(extra), FixedAlloc::blockOf(items[0]));
  uint64_t pagesBefore = GCHeap::instance()->numAlloc();
  for (void* p : items) fm->free(p);
  EXPECT_EQ(eight.heldBlocks(), 1u);
  EXPECT_EQ(GCHeap::instance()->numAlloc(), pagesBefore - 1);
  fm->free(extra);
  EXPECT_EQ(eight.heldBlocks(), 0u);
}

TEST_F(FixedMallocTest, ReleasedItemsReadZero) {
  auto* p = static_cast<unsigned char*>(fm->alloc(100));
  std::memset(p, 0xEE, 100);
  fm->free(p);
  for (size_t i = 0; i < 104; i++) ASSERT_EQ(p[i], 0) << i;
  // The same item comes back next, zeroed on request whatever its history.
  auto* q = static_cast<unsigned char*>(fm->alloc(100, FixedMalloc::kZero));
  EXPECT_EQ(q, p);
  for (size_t i = 0; i < 104; i++) ASSERT_EQ(q[i], 0) << i;
  fm->free(q);
}

// A block whose last item is released goes back to the page heap as a page of zeroes, whatever its items
// held, however many were handed out, and whether the free list had taken some of them back in between.
TEST_F(FixedMallocTest, AnEmptiedBlockGoesBackAsZeroes) {
  const struct {
    size_t size;
    int items;   // handed out, all written over
    bool reuse;  // half of them released and taken again before the end
  } cases[] = {{8, 3, false},   {8, 504, true},  {40, 7, true},   {64, 2, false},
               {200, 19, true}, {200, 1, false}, {2016, 2, true}, {1344, 3, false}};
  for (const auto& c : cases) {
    std::vector<void*> items;
    for (int i = 0; i < c.items; i++) items.push_back(fm->alloc(c.size));
    FixedBlock* block = FixedAlloc::blockOf(items[0]);
    for (void* p : items) ASSERT_EQ(FixedAlloc::blockOf(p), block) << c.size;
    if (c.reuse) {
      for (size_t i = 0; i < items.size(); i += 2) fm->free(items[i]);
      for (size_t i = 0; i < items.size(); i += 2) items[i] = fm->alloc(c.size);
    }
    for (void* p : items) std::memset(p, 0xCD, c.size);
    // Released out of order: the free list links run through the whole block.
    for (size_t i = 1; i < items.size(); i += 2) fm->free(items[i]);
    for (size_t i = 0; i < items.size(); i += 2) fm->free(items[i]);
    EXPECT_EQ(fm->sizeClass(FixedMalloc::sizeClassIndex(c.size)).heldBlocks(), 0u) << c.size;
    const auto* page = reinterpret_cast<const unsigned char*>(block);
    size_t nonZero = 0;
    for (size_t i = 0; i < kPageSize; i++) nonZero += page[i] != 0;
    EXPECT_EQ(nonZero, 0u) << c.size << " bytes, " << c.items << " items";
  }
}

TEST_F(FixedMallocTest, ReallocCopiesTheSmallerOfBothSizes) {
  const struct {
    size_t from;
    size_t to;
    size_t copied;
  } cases[] = {{100, 20, 20}, {20, 100, 24}, {3000, 5000, 4096}, {5000, 10, 10}};
  for (const auto& c : cases) {
    auto* old = static_cast<unsigned char*>(qzMalloc(c.from));
    size_t oldSize = c.from > 2016 ? fm->largeSize(old) : itemSize(old);
    for (size_t i = 0; i < oldSize; i++) old[i] = static_cast<unsigned char>(i % 250 + 1);
    auto* fresh = static_cast<unsigned char*>(qzRealloc(old, c.to));
    size_t newSize = c.to > 2016 ? fm->largeSize(fresh) : itemSize(fresh);
    size_t copied = 0;
    while (copied < newSize && fresh[copied] == static_cast<unsigned char>(copied % 250 + 1)) copied++;
    EXPECT_EQ(copied, c.copied) << c.from << " -> " << c.to;
    qzFree(fresh);
  }
  void* fromNull = qzRealloc(nullptr, 40);
  EXPECT_EQ(itemSize(fromNull), 40u);
  qzFree(fromNull);
}

TEST_F(FixedMallocTest, CallocZeroesAndTakesAtLeastOneByte) {
  auto* p = static_cast<unsigned char*>(qzCalloc(10, 30));
  EXPECT_EQ(itemSize(p), 304u);
  for (int i = 0; i < 300; i++) ASSERT_EQ(p[i], 0);
  void* none = qzCalloc(0, 5);
  EXPECT_EQ(itemSize(none), 8u);
  qzFree(p);
  qzFree(none);
}

TEST_F(FixedMallocTest, CallocOverflowIsTooLarge) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setLogSink(nullptr);
  EXPECT_DEATH(qzCalloc(size_t(1) << 33, size_t(1) << 33),
               "Implementation limit exceeded: attempting to allocate too-large object");
}

TEST_F(FixedMallocTest, LargeAllocationAboveFourGigabytesIsTooLarge) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setLogSink(nullptr);
  EXPECT_DEATH(fm->alloc(size_t(1) << 32), "Implementation limit exceeded");
}

TEST_F(FixedMallocTest, FindAllocationGivesStartAndItemSize) {
  auto* item = static_cast<char*>(fm->alloc(300));
  auto* large = static_cast<char*>(fm->alloc(9000));
  const void* start = nullptr;
  size_t size = 0;
  ASSERT_TRUE(fm->findAllocation(item + 123, &start, &size));
  EXPECT_EQ(start, item);
  EXPECT_EQ(size, 304u);
  ASSERT_TRUE(fm->findAllocation(large + 8500, &start, &size));
  EXPECT_EQ(start, large);
  EXPECT_EQ(size, 3 * kPageSize);
  int local = 0;
  EXPECT_FALSE(fm->findAllocation(&local, &start, &size));
  // The last-allocation record answers first.
  char outside[64];
  fm->recordAllocation(outside, sizeof outside);
  ASSERT_TRUE(fm->findAllocation(outside + 10, &start, &size));
  EXPECT_EQ(start, outside);
  fm->clearRecord(outside);
  EXPECT_FALSE(fm->findAllocation(outside + 10, &start, &size));
  fm->free(item);
  fm->free(large);
}

TEST_F(FixedMallocTest, UsageCountsItemsByClassAndLargeByPages) {
  size_t base = fm->getUsage();
  void* a = fm->alloc(9);
  void* b = fm->alloc(5000);
  EXPECT_EQ(fm->getUsage(), base + 16 + 2 * kPageSize);
  fm->free(a);
  fm->free(b);
  EXPECT_EQ(fm->getUsage(), base);
}

// The teardown flag is set once per process, so the check runs in a child process.
TEST_F(FixedMallocTest, ReleasesAreIgnoredAfterTeardown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto check = [&] {
    void* p = fm->alloc(64);
    FixedAlloc& c = fm->sizeClass(FixedMalloc::sizeClassIndex(64));
    uint64_t blocks = c.heldBlocks();
    setFixedMallocTeardown();
    fm->free(p);
    bool ignored = c.heldBlocks() == blocks && FixedAlloc::blockOf(p)->numAlloc == 1;
    std::_Exit(ignored ? 0 : 1);
  };
  EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FixedMallocTest, PrivateAllocatorServesOneItemSize) {
  FixedAlloc own(GCHeap::instance(), 64);
  void* a = own.alloc();
  void* b = own.alloc(FixedMalloc::kZero);
  EXPECT_TRUE(own.contains(a));
  EXPECT_FALSE(own.contains(&own));
  EXPECT_EQ(own.getUsage(), 128u);
  EXPECT_EQ(FixedAlloc::findItemStart(static_cast<char*>(b) + 63), b);
  FixedAlloc::free(a);
  FixedAlloc::free(b);
  EXPECT_EQ(own.heldBlocks(), 0u);
}

struct CountingObserver : AllocationObserver {
  int allocations = 0, deallocations = 0;
  size_t lastSize = 0;
  void allocation(const void*, size_t size) override {
    allocations++;
    lastSize = size;
  }
  void deallocation(const void*, size_t) override { deallocations++; }
};

TEST_F(FixedMallocTest, ObserverHearsOneAllocationAndTwoReleases) {
  CountingObserver observer;
  CollectorLink collector;
  collector.allocationObserver = &observer;
  runEntry([&] {
    EnterFrame::current()->setCollector(&collector);
    DeferredFreeBatch* batch = nullptr;
    MemProtectScope::suspend(&batch);  // immediate releases
    void* p = fm->alloc(50);
    EXPECT_EQ(observer.lastSize, 56u);
    fm->free(p);
    void* large = fm->alloc(5000);
    EXPECT_EQ(observer.lastSize, 2 * kPageSize);
    fm->free(large);
    MemProtectScope::resume(&batch);
    EnterFrame::current()->setCollector(nullptr);
  });
  EXPECT_EQ(observer.allocations, 2);
  EXPECT_EQ(observer.deallocations, 4);
}

}  // namespace
}  // namespace QZgc::testing

namespace QZgc::testing {
namespace {

struct AskedListener : OOMListener {
  int requests = 0;
  void onMemoryStatus(MemoryStatus o, MemoryStatus n) override { requests += o == 0 && n == 0; }
};

TEST_F(FixedMallocTest, FirstSystemAllocFailureAsksListenersTheSecondAborts) {
  AskedListener listener;
  GCHeap::instance()->addOOMListener(&listener);
  GCHeap::instance()->handleSystemAllocFailure(10000, 0);
  EXPECT_EQ(listener.requests, 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setLogSink(nullptr);
  EXPECT_DEATH(GCHeap::instance()->handleSystemAllocFailure(10000, 1), "error: out of memory");
}

TEST_F(FixedMallocTest, ThreadsShareTheSizeClasses) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  std::atomic<int> corrupt{0};
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      std::vector<unsigned char*> live;
      for (int i = 0; i < 20000; i++) {
        size_t size = 8 + size_t((i * 37 + t * 11) % 600);
        auto* p = static_cast<unsigned char*>(fm->alloc(size));
        std::memset(p, t + 1, size);
        live.push_back(p);
        if (live.size() > 64) {
          unsigned char* q = live[size_t(i * 7) % live.size()];
          if (q[0] != t + 1) corrupt++;
          fm->free(q);
          live[size_t(i * 7) % live.size()] = live.back();
          live.pop_back();
        }
      }
      for (unsigned char* p : live) fm->free(p);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(corrupt.load(), 0);
  for (int c = 0; c < FixedMalloc::kNumSizeClasses; c++) EXPECT_EQ(fm->sizeClass(c).heldBlocks(), 0u) << c;
}

}  // namespace
}  // namespace QZgc::testing
