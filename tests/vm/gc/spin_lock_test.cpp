// The biased spin lock of FixedMalloc's size classes: the thread that takes it first and the threads that
// come later exclude each other, and a size class that one thread owns serves another thread's releases and
// allocations without losing an item or a block.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "heap_fixture.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/spin_lock.h"

namespace QZgc::testing {
namespace {

// A read, a pause and a write back: an increment that two holders at once would lose.
void slowIncrement(volatile uint64_t& counter) {
  uint64_t v = counter;
  for (int i = 0; i < 8; i++) cpuRelax();
  counter = v + 1;
}

TEST(BiasedSpinLockTest, TheOwnerAndLaterThreadsExcludeEachOther) {
  constexpr int kThreads = 3;
  constexpr int kRounds = 20000;
  // Taken alone first (the main thread owns it), then by all at once; and again from a fresh state with a
  // worker as the owner.
  for (bool mainOwns : {true, false}) {
    BiasedSpinLock lock;
    volatile uint64_t counter = 0;
    if (mainOwns) {
      lock.lock();
      slowIncrement(counter);
      lock.unlock();
    } else {
      std::thread([&] {
        lock.lock();
        slowIncrement(counter);
        lock.unlock();
      }).join();
    }
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
      threads.emplace_back([&] {
        while (!go.load()) cpuRelax();
        for (int i = 0; i < kRounds; i++) {
          SpinLockGuard guard(lock);
          slowIncrement(counter);
        }
      });
    }
    go = true;
    for (int i = 0; i < kRounds; i++) {
      SpinLockGuard guard(lock);
      slowIncrement(counter);
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(counter, uint64_t{1} + uint64_t{kThreads + 1} * kRounds) << (mainOwns ? "main" : "worker");
  }
}

class FixedMallocThreadsTest : public FixedMallocHeapTest {};

// The main thread fills blocks of one class (and so owns it); a worker releases every other item, checks
// the rest and takes items of its own; the main thread releases what is left, and every block goes back.
TEST_F(FixedMallocThreadsTest, ReleasesOnAnotherThreadReturnItemsToTheirBlocks) {
  constexpr size_t kSize = 48;
  constexpr int kItems = 600;  // more than one block of 48-byte items (84 a block)
  FixedAlloc& c = fm->sizeClass(FixedMalloc::sizeClassIndex(kSize));
  std::vector<unsigned char*> items;
  for (int i = 0; i < kItems; i++) {
    auto* p = static_cast<unsigned char*>(fm->alloc(kSize));
    std::memset(p, i & 0xFF, kSize);
    items.push_back(p);
  }
  ASSERT_GT(c.heldBlocks(), 1u);
  std::vector<unsigned char*> theirs;
  int damaged = 0;
  std::thread worker([&] {
    for (int i = 0; i < kItems; i += 2) fm->free(items[size_t(i)]);
    for (int i = 1; i < kItems; i += 2)
      for (size_t k = 0; k < kSize; k++) damaged += items[size_t(i)][k] != (i & 0xFF);
    for (int i = 0; i < kItems / 2; i++) {
      auto* p = static_cast<unsigned char*>(fm->alloc(kSize, FixedMalloc::kZero));
      for (size_t k = 0; k < kSize; k++) damaged += p[k] != 0;
      theirs.push_back(p);
    }
  });
  worker.join();
  EXPECT_EQ(damaged, 0);
  for (int i = 1; i < kItems; i += 2) fm->free(items[size_t(i)]);
  for (unsigned char* p : theirs) fm->free(p);
  EXPECT_EQ(c.heldBlocks(), 0u);
  EXPECT_EQ(c.getUsage(), 0u);
}

}  // namespace
}  // namespace QZgc::testing
