// The status FIFO: records come out in the order they went in, clear drops them all (a long chain too), and
// producers on other threads append while the main thread drains (run under ThreadSanitizer as well).
#include "net/rtmp/connection/status_fifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/player/core/string_heap_fixture.h"

namespace coreplayer {
namespace {

using StatusFifoTest = testing::PageHeapTest;

std::unique_ptr<StatusRecord> record(uint64_t index,
                                     const char* code = "NetConnection.Connect.NetworkChange") {
  auto r = std::make_unique<StatusRecord>();
  r->code.assignCString(code);
  r->level.assignCString("status");
  r->index = index;
  return r;
}

TEST_F(StatusFifoTest, PopsInPostingOrderAndEmptiesAfterTheLast) {
  StatusFifo fifo;
  EXPECT_TRUE(fifo.empty());
  EXPECT_EQ(fifo.pop(), nullptr);
  for (uint64_t i = 0; i < 3; i++) fifo.push(record(i));
  for (uint64_t i = 0; i < 2; i++) {
    auto r = fifo.pop();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->index, i);
    EXPECT_EQ(r->next, nullptr);
  }
  // A push after the queue ran down to one record links behind it, not behind a popped one.
  fifo.push(record(3));
  EXPECT_EQ(fifo.pop()->index, 2u);
  EXPECT_EQ(fifo.pop()->index, 3u);
  EXPECT_EQ(fifo.pop(), nullptr);
  fifo.push(record(4));
  EXPECT_EQ(fifo.pop()->index, 4u);
  EXPECT_TRUE(fifo.empty());
}

TEST_F(StatusFifoTest, ClearDropsEveryRecordAndTheFifoStaysUsable) {
  StatusFifo fifo;
  // Long enough that freeing the chain link by link through the records' own destructors would overflow
  // the stack.
  for (uint64_t i = 0; i < 200000; i++) fifo.push(record(i));
  fifo.clear();
  EXPECT_TRUE(fifo.empty());
  EXPECT_EQ(fifo.pop(), nullptr);
  fifo.push(record(7));
  EXPECT_EQ(fifo.pop()->index, 7u);
}

TEST_F(StatusFifoTest, ProducerThreadsAppendWhileTheMainThreadDrains) {
  constexpr int kProducers = 3;
  constexpr uint64_t kEach = 2000;
  StatusFifo fifo;
  std::atomic<int> running{kProducers};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; p++) {
    producers.emplace_back([&fifo, &running, p] {
      for (uint64_t i = 0; i < kEach; i++) {
        auto r = record(i);
        r->requestId = static_cast<uint32_t>(p);
        fifo.push(std::move(r));
      }
      running--;
    });
  }
  // Each producer's records arrive in its own order, whatever the interleaving.
  uint64_t nextOf[kProducers] = {};
  uint64_t taken = 0;
  while (taken < kProducers * kEach) {
    auto r = fifo.pop();
    if (!r) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_LT(r->requestId, static_cast<uint32_t>(kProducers));
    EXPECT_EQ(r->index, nextOf[r->requestId]++);
    EXPECT_STREQ(r->code.c_str(), "NetConnection.Connect.NetworkChange");
    taken++;
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(running.load(), 0);
  EXPECT_TRUE(fifo.empty());
}

}  // namespace
}  // namespace coreplayer
