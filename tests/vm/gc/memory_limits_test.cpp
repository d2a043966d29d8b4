// Soft and hard limits, the listeners' view of them, and the rotation of free-memory requests.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "heap_fixture.h"

namespace QZgc::testing {
namespace {

struct RecordingListener : OOMListener {
  std::vector<std::pair<int, int>> calls;
  std::function<void()> onRequest;
  void onMemoryStatus(MemoryStatus o, MemoryStatus n) override {
    calls.emplace_back(o, n);
    if (o == kMemoryFreeRequest && n == kMemoryFreeRequest && onRequest) onRequest();
  }
  int requests() const {
    int n = 0;
    for (auto& c : calls) n += c.first == 0 && c.second == 0;
    return n;
  }
  std::vector<std::pair<int, int>> changes() const {
    std::vector<std::pair<int, int>> out;
    for (auto& c : calls)
      if (c.first || c.second) out.push_back(c);
    return out;
  }
};

class LimitsTest : public HeapTest {
 protected:
  void startWithLimits(uint64_t hard, uint64_t soft) {
    HeapConfig config = smallConfig(512);
    config.heapLimit = hard;
    config.heapSoftLimit = soft;
    startHeap(config);
  }
  // External pressure that brings the heap to exactly `pages`.
  void growTo(uint64_t pages) { heap->addExternalPressure((pages - heap->heapSizePages()) * kPageSize); }
  void release(uint64_t pages) { heap->removeExternalPressure(pages * kPageSize); }
};

// Over the soft limit the listeners are asked for the excess; the pass stops once more than that came back.
TEST_F(LimitsTest, SoftLimitAsksForTheExcess) {
  const struct {
    uint64_t releasedByFirst;
    bool secondAsked;
  } cases[] = {{10, true}, {11, false}};
  for (const auto& c : cases) {
    startWithLimits(UINT64_MAX, 1000);
    RecordingListener first, second;
    first.onRequest = [&] { release(c.releasedByFirst); };
    heap->addOOMListener(&first);
    heap->addOOMListener(&second);
    growTo(1010);
    EXPECT_EQ(first.requests(), 1);
    EXPECT_EQ(second.requests(), c.secondAsked ? 1 : 0) << c.releasedByFirst;
    EXPECT_EQ(heap->status(), kMemoryNormal);
    GCHeap::destroy();
  }
}

TEST_F(LimitsTest, SoftLimitStatusGoesUpAndComesBack) {
  startWithLimits(UINT64_MAX, 1000);
  RecordingListener listener;
  heap->addOOMListener(&listener);
  growTo(1010);
  EXPECT_EQ(heap->status(), kMemorySoftLimitExceeded);
  release(5);
  EXPECT_EQ(heap->status(), kMemorySoftLimitExceeded);
  release(5);
  EXPECT_EQ(heap->status(), kMemoryNormal);
  EXPECT_EQ(listener.changes(), (std::vector<std::pair<int, int>>{{1, 2}, {2, 1}}));
}

TEST_F(LimitsTest, HardLimitAsksForTheExcessPlusATenth) {
  const struct {
    uint64_t releasedByFirst;
    bool secondAsked;
  } cases[] = {{120, true}, {121, false}};
  for (const auto& c : cases) {
    startWithLimits(1000, 0);
    RecordingListener first, second;
    first.onRequest = [&] { release(c.releasedByFirst); };
    heap->addOOMListener(&first);
    heap->addOOMListener(&second);
    growTo(1020);
    EXPECT_EQ(second.requests(), c.secondAsked ? 1 : 0) << c.releasedByFirst;
    EXPECT_EQ(heap->status(), kMemoryNormal);
    GCHeap::destroy();
  }
}

// Two requests for one page each, and every listener gives back two: the second request starts with the
// listener after the one that satisfied the first.
TEST_F(LimitsTest, RequestsRotateThroughTheListeners) {
  startWithLimits(UINT64_MAX, 0);
  RecordingListener a, b, c;
  heap->addExternalPressure(100 * kPageSize);
  for (RecordingListener* l : {&a, &b, &c}) {
    l->onRequest = [&] { release(2); };
    heap->addOOMListener(l);
  }
  heap->freeMemoryRequest(kPageSize);
  heap->freeMemoryRequest(kPageSize);
  EXPECT_EQ(a.requests(), 1);
  EXPECT_EQ(b.requests(), 1);
  EXPECT_EQ(c.requests(), 0);
}

TEST_F(LimitsTest, MemoryWarningAsksEveryListenerOnce) {
  startWithLimits(UINT64_MAX, 0);
  RecordingListener a, b, c;
  a.onRequest = [&] { heap->addExternalPressure(0); };
  heap->addOOMListener(&a);
  heap->addOOMListener(&b);
  heap->addOOMListener(&c);
  heap->freeMemoryRequest(0xFFFFFFFFu);
  EXPECT_EQ(a.requests() + b.requests() + c.requests(), 3);
  EXPECT_EQ(a.requests(), 1);
}

TEST_F(LimitsTest, ListenerMayRemoveItselfDuringAPass) {
  startWithLimits(UINT64_MAX, 0);
  RecordingListener a, b, c;
  a.onRequest = [&] { heap->removeOOMListener(&a); };
  heap->addOOMListener(&a);
  heap->addOOMListener(&b);
  heap->addOOMListener(&c);
  heap->freeMemoryRequest(0xFFFFFFFFu);
  EXPECT_EQ(b.requests(), 1);
  EXPECT_EQ(c.requests(), 1);
  heap->freeMemoryRequest(0xFFFFFFFFu);
  EXPECT_EQ(a.requests(), 1);
  EXPECT_EQ(b.requests(), 2);
  EXPECT_EQ(c.requests(), 2);
}

TEST_F(LimitsTest, CanFailAllocationsRefuseAboveTheSoftLimit) {
  startWithLimits(UINT64_MAX, 1000);
  growTo(1001);
  ASSERT_EQ(heap->status(), kMemorySoftLimitExceeded);
  EXPECT_EQ(heap->allocPages(0, 1, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
  EXPECT_NE(heap->allocPages(0, 1, GCHeap::kExpand), nullptr);
}

}  // namespace
}  // namespace QZgc::testing
