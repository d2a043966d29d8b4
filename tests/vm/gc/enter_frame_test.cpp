// Entry records, the out-of-memory abort and deferred frees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "heap_fixture.h"
#include "vm/gc/fixed_malloc.h"

namespace QZgc::testing {
namespace {

struct StatusListener : OOMListener {
  std::vector<std::pair<int, int>> changes;
  void onMemoryStatus(MemoryStatus o, MemoryStatus n) override {
    if (o || n) changes.emplace_back(o, n);
  }
};

// Stands in for a held platform lock: registered while held, released by the abort.
struct HeldLock : AbortUnwindObject {
  int unwound = 0;
  void unwind() override {
    unwound++;
    owner->removeAbortUnwindObject(this);
  }
};

class EntryTest : public HeapTest {
 protected:
  void startWithHardLimit(uint64_t limit, int exitCode = 0) {
    HeapConfig config = smallConfig(512);
    config.heapLimit = limit;
    config.oomExitCode = exitCode;
    startHeap(config);
  }
  void pressTo(uint64_t pages) { heap->addExternalPressure((pages - heap->heapSizePages()) * kPageSize); }
};

TEST_F(EntryTest, NestedEntriesAreNoOps) {
  startHeap(smallConfig(64));
  bool ran = false;
  runEntry([&] {
    EnterFrame* outer = EnterFrame::current();
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(heap->entryCount(), 1u);
    runEntry([&] {
      EXPECT_EQ(EnterFrame::current(), outer);
      EXPECT_EQ(heap->entryCount(), 1u);
      ran = true;
    });
    EXPECT_EQ(EnterFrame::current(), outer);
    EXPECT_EQ(heap->entryCount(), 1u);
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(EnterFrame::current(), nullptr);
  EXPECT_EQ(heap->entryCount(), 0u);
}

TEST_F(EntryTest, RemovingTheCurrentCollectorClearsItFromTheRecord) {
  startHeap(smallConfig(64));
  CollectorLink gc, other;
  heap->addCollector(&gc);
  heap->addCollector(&other);
  runEntry([&] {
    EnterFrame::current()->setCollector(&gc);
    heap->removeCollector(&other);
    EXPECT_EQ(EnterFrame::current()->collector(), &gc);
    heap->removeCollector(&gc);
    EXPECT_EQ(EnterFrame::current()->collector(), nullptr);
  });
}

TEST_F(EntryTest, OutOfMemoryUnwindsToTheEntryAndStaysAborting) {
  startWithHardLimit(1000);
  StatusListener listener;
  heap->addOOMListener(&listener);
  heap->addHolder();  // keep the aborted heap for inspection
  HeldLock lock;
  bool pastAbort = false;
  bool completed = runEntry([&] {
    EnterFrame::current()->addAbortUnwindObject(&lock);
    pressTo(1020);  // nobody gives memory back
    pastAbort = true;
  });
  EXPECT_FALSE(completed);
  EXPECT_FALSE(pastAbort);
  EXPECT_EQ(lock.unwound, 1);
  EXPECT_EQ(lock.owner, nullptr);
  EXPECT_EQ(heap->status(), kMemoryAborting);
  EXPECT_EQ(listener.changes, (std::vector<std::pair<int, int>>{{3, 3}}));
  EXPECT_NE(capturedLog().find("error: out of memory\n"), std::string::npos);
  // Later entries do nothing; the listeners are not told again.
  EXPECT_TRUE(GCHeap::isAbortPendingForThread());
  bool ranAgain = false;
  EXPECT_FALSE(runEntry([&] { ranAgain = true; }));
  EXPECT_FALSE(ranAgain);
  EXPECT_EQ(listener.changes.size(), 1u);
  EXPECT_EQ(heap->status(), kMemoryAborting);
  heap->removeHolder();
}

TEST_F(EntryTest, AbortInANestedEntryUnwindsToTheOuterOne) {
  startWithHardLimit(1000);
  heap->addHolder();
  bool outerResumed = false;
  bool completed = runEntry([&] {
    runEntry([&] { pressTo(1020); });
    outerResumed = true;
  });
  EXPECT_FALSE(completed);
  EXPECT_FALSE(outerResumed);
  EXPECT_EQ(heap->entryCount(), 0u);
  heap->removeHolder();
}

TEST_F(EntryTest, LastRecordLeavingAnAbortedHeapDestroysIt) {
  startWithHardLimit(1000);
  EXPECT_FALSE(runEntry([&] { pressTo(1020); }));
  EXPECT_EQ(GCHeap::instance(), nullptr);
  EXPECT_TRUE(GCHeap::isAbortPendingForThread());
}

TEST_F(EntryTest, OutOfMemoryExitsWithTheConfiguredCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setLogSink(nullptr);
  startWithHardLimit(1000, 128);
  EXPECT_EXIT(pressTo(1020), ::testing::ExitedWithCode(128), "error: out of memory");
}

TEST_F(EntryTest, OutOfMemoryWithoutAnEntryAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setLogSink(nullptr);
  startWithHardLimit(1000);
  EXPECT_DEATH(pressTo(1020), "error: out of memory");
}

TEST_F(EntryTest, InconsistentHeapPrintsItsText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setLogSink(nullptr);
  startHeap(smallConfig(64));
  EXPECT_DEATH(abortInconsistentHeap("Failed to abort"), "Inconsistent heap state: Failed to abort");
}

// ---- Deferred frees ----

// A released item is zero-filled except for its first word, which may link it to the next free item.
bool isZero(const void* p, size_t n) {
  auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = sizeof(void*); i < n; i++)
    if (b[i]) return false;
  return true;
}

class DeferredFreeTest : public HeapTest {
 protected:
  void SetUp() override {
    HeapTest::SetUp();
    startHeap(smallConfig(256));
    fm = FixedMalloc::instance();
  }
  void* filled(size_t size) {
    void* p = fm->alloc(size);
    std::memset(p, 0xAA, size);
    return p;
  }
  FixedMalloc* fm = nullptr;
};

TEST_F(DeferredFreeTest, ReleasesWaitForTheEndOfTheScope) {
  void* p = filled(40);
  runEntry([&] {
    fm->free(p);
    EXPECT_FALSE(isZero(p, 40));
    EXPECT_EQ(MemProtectScope::currentBatch()->count, 1u);
  });
  EXPECT_TRUE(isZero(p, 40));
}

// Entry after entry, each scope starts with an empty batch of the first capacity, defers its own releases
// and carries them out at its end, also after one whose batch grew.
TEST_F(DeferredFreeTest, EveryEntryStartsWithAnEmptyBatch) {
  for (int round = 0; round < 3; round++) {
    void* p = filled(40);
    runEntry([&] {
      DeferredFreeBatch* batch = MemProtectScope::currentBatch();
      ASSERT_NE(batch, nullptr);
      EXPECT_EQ(batch->count, 0u) << round;
      EXPECT_EQ(batch->bytes, 0u) << round;
      EXPECT_EQ(batch->nesting, 1u) << round;
      EXPECT_EQ(batch->capacity, 1024u) << round;
      fm->free(p);
      EXPECT_FALSE(isZero(p, 40));
      if (round == 1) {
        void* volatile keep[1025];
        for (auto& k : keep) k = filled(16);
        for (auto& k : keep) fm->free(k);
        EXPECT_EQ(batch->capacity, 2048u);
      }
    });
    EXPECT_TRUE(isZero(p, 40)) << round;
    EXPECT_EQ(MemProtectScope::currentBatch(), nullptr);
  }
}

// The entry record and the batch are the calling thread's and the current heap's: another thread sees
// neither, and a heap built after the first one was torn down starts with none on this thread.
TEST_F(DeferredFreeTest, RecordAndBatchBelongToOneThreadAndOneHeap) {
  runEntry([&] {
    ASSERT_NE(EnterFrame::current(), nullptr);
    ASSERT_NE(MemProtectScope::currentBatch(), nullptr);
    EnterFrame* otherFrame = EnterFrame::current();
    DeferredFreeBatch* otherBatch = MemProtectScope::currentBatch();
    bool otherRan = false;
    std::thread other([&] {
      otherFrame = EnterFrame::current();
      otherBatch = MemProtectScope::currentBatch();
      otherRan = runEntry([&] {
        void* p = filled(24);
        fm->free(p);
        EXPECT_FALSE(isZero(p, 24));
        EXPECT_EQ(MemProtectScope::currentBatch()->count, 1u);
      });
    });
    other.join();
    EXPECT_EQ(otherFrame, nullptr);
    EXPECT_EQ(otherBatch, nullptr);
    EXPECT_TRUE(otherRan);
    EXPECT_EQ(MemProtectScope::currentBatch()->count, 0u);
  });
  GCHeap::destroy();
  startHeap(smallConfig(256));
  fm = FixedMalloc::instance();
  EXPECT_EQ(EnterFrame::current(), nullptr);
  EXPECT_EQ(MemProtectScope::currentBatch(), nullptr);
  void* p = filled(40);
  runEntry([&] {
    EXPECT_NE(EnterFrame::current(), nullptr);
    EXPECT_EQ(MemProtectScope::currentBatch()->count, 0u);
    fm->free(p);
    EXPECT_FALSE(isZero(p, 40));
  });
  EXPECT_TRUE(isZero(p, 40));
  EXPECT_EQ(EnterFrame::current(), nullptr);
}

TEST_F(DeferredFreeTest, SuspendedBatchMakesReleasesImmediate) {
  runEntry([&] {
    DeferredFreeBatch* held = nullptr;
    MemProtectScope::suspend(&held);
    void* p = filled(40);
    fm->free(p);
    EXPECT_TRUE(isZero(p, 40));
    MemProtectScope::resume(&held);
    void* q = filled(40);
    fm->free(q);
    EXPECT_FALSE(isZero(q, 40));
  });
}

TEST_F(DeferredFreeTest, StackReferencedItemSurvivesTheSweep) {
  runEntry([&] {
    void* volatile kept = filled(24);
    // Interior pointers keep an item too.
    char* volatile interior = static_cast<char*>(filled(200)) + 150;
    std::vector<void*> dropped;  // the vector's storage is not on the stack
    for (int i = 0; i < 1030; i++) dropped.push_back(filled(24));
    fm->free(kept);
    fm->free(interior - 150);
    fm->free(dropped[0]);
    fm->free(dropped[0]);  // twice: released once
    for (int i = 1; i < 1030; i++) fm->free(dropped[i]);
    DeferredFreeBatch* batch = MemProtectScope::currentBatch();
    EXPECT_EQ(batch->capacity, 1024u);
    EXPECT_LT(batch->count, 1024u);  // a sweep ran and released the unreferenced entries
    EXPECT_FALSE(isZero(kept, 24));
    EXPECT_FALSE(isZero(interior - 150, 200));
    // Stale stack words may keep one or two more alive; the rest went back.
    int released = 0;
    for (int i = 0; i < 1020; i++) released += isZero(dropped[i], 24);
    EXPECT_GE(released, 1010);
  });
}

TEST_F(DeferredFreeTest, FullyReferencedBatchDoublesItsCapacity) {
  runEntry([&] {
    void* volatile keep[1025];
    for (auto& k : keep) k = filled(16);
    for (int i = 0; i < 1024; i++) fm->free(keep[i]);
    DeferredFreeBatch* batch = MemProtectScope::currentBatch();
    EXPECT_EQ(batch->count, 1024u);
    fm->free(keep[1024]);  // the 1025th deferral sweeps first, keeps all 1024, and grows the array
    EXPECT_EQ(batch->capacity, 2048u);
    EXPECT_EQ(batch->count, 1025u);
    EXPECT_FALSE(isZero(keep[0], 16));
  });
}

}  // namespace
}  // namespace QZgc::testing
