// The page heap's counters read from one thread while another thread's collector takes and gives back pages:
// each reading is one consistent set (the thread-checking build runs this against a racing worker).
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "gc_fixture.h"

namespace QZgc::testing {
namespace {

TEST_F(CollectorTest, PageCountsReadWhileAWorkerCollectorMovesThem) {
  makeCollector(GC::kModeIncremental, false);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    GC other(heap, baseConfig);
    GCEnterGuard entered(&other);
    WordRoot root(&other, 8);
    for (int round = 0; round < 40; round++) {
      // Large objects come and go a block each; small ones fill and free whole blocks.
      for (int i = 0; i < 8; i++) root.set(i, other.alloc(size_t(20000 + 4096 * (round % 5)), kZero));
      for (int i = 0; i < 400; i++) other.alloc(96, kZero | kContainsPointers);
      for (int i = 0; i < 8; i++) root.set(i, nullptr);
      other.collect(false, true);
      other.finishLazySweep();
      heap->decommit();
    }
    done = true;
  });
  int readings = 0;
  uint64_t peak = 0;
  while (!done.load()) {
    const GCHeap::PageCounts c = heap->pageCounts();
    // Pages handed out lie in the table or in direct large regions; the decommitted ones are table pages.
    ASSERT_LE(c.numAlloc, c.numBlocks + c.largeRegionPages);
    ASSERT_LE(c.numDecommitted, c.numBlocks);
    peak = std::max(peak, c.heapSizePages());
    readings++;
  }
  worker.join();
  EXPECT_GT(readings, 0);
  EXPECT_GT(peak, 0u);
}

}  // namespace
}  // namespace QZgc::testing
