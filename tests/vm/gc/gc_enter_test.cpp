// Entering and leaving a collector, the exit housekeeping, the memory-release request, root memory, letting
// another thread collect while this one waits, the alloca stack and the stress mode.
#include <atomic>
#include <cstdlib>
#include <thread>

#include "gc_fixture.h"

namespace QZgc::testing {
namespace {

struct CountingClient : GCClient {
  int enters = 0, exits = 0;
  uintptr_t savedSeen = 0;
  uintptr_t gcSaveOnEnter() override { return 42; }
  void gcEnter() override { enters++; }
  void gcExit(uintptr_t saved) override {
    exits++;
    savedSeen = saved;
  }
};

TEST_F(CollectorTest, GuardForTheCurrentCollectorDoesNothing) {
  makeCollector();
  EXPECT_EQ(GC::current(), gc.get());
  EXPECT_EQ(gc->entryCount(), 1);
  {
    GCEnterGuard nested(gc.get());
    EXPECT_EQ(nested.entered(), nullptr);
    EXPECT_EQ(gc->entryCount(), 1);
  }
  EXPECT_EQ(gc->entryCount(), 1);
  EXPECT_EQ(GC::current(), gc.get());
}

TEST_F(CollectorTest, ClientHooksRunAtTheOutermostEntryOnly) {
  makeCollector();
  guard.reset();
  CountingClient client;
  gc->setClient(&client);
  {
    GCEnterGuard outer(gc.get());
    GCEnterGuard inner(gc.get());
    EXPECT_EQ(client.enters, 1);
  }
  EXPECT_EQ(client.exits, 1);
  EXPECT_EQ(client.savedSeen, 42u);
  EXPECT_EQ(GC::current(), nullptr);
  gc->setClient(nullptr);
}

TEST_F(CollectorTest, TryOnlyGuardOnAHeldCollectorHoldsNothing) {
  makeCollector();
  GC* entered = gc.get();
  std::thread other([&] {
    GCEnterGuard attempt(gc.get(), true);
    entered = attempt.entered();
  });
  other.join();
  EXPECT_EQ(entered, nullptr);
  guard.reset();  // released: now the other thread gets in
  std::thread again([&] {
    GCEnterGuard attempt(gc.get(), true);
    entered = attempt.entered();
  });
  again.join();
  EXPECT_EQ(entered, gc.get());
  guard = std::make_unique<GCEnterGuard>(gc.get());
}

TEST_F(CollectorTest, RequestedCollectionRunsAtTheLastExit) {
  makeCollector();
  int sweeps = gc->sweeps();
  gc->policy().setCollectionRequested(true);
  guard.reset();
  EXPECT_EQ(gc->sweeps(), sweeps + 1);
  EXPECT_FALSE(gc->policy().collectionRequested());
  guard = std::make_unique<GCEnterGuard>(gc.get());
}

TEST_F(CollectorTest, OnlyAMemoryRequestMakesTheCollectorCollect) {
  makeCollector();
  int sweeps = gc->sweeps();
  gc->onMemoryStatus(kMemoryNormal, kMemorySoftLimitExceeded);
  EXPECT_EQ(gc->sweeps(), sweeps);
  gc->onMemoryStatus(kMemoryFreeRequest, kMemoryFreeRequest);
  EXPECT_EQ(gc->sweeps(), sweeps + 1);
}

TEST_F(CollectorTest, RootMemoryIsScannedInTheFinalMark) {
  makeCollector();
  auto* memory = static_cast<void**>(gc->allocRootMemory(64));
  EXPECT_EQ(memory[3], nullptr);
  memory[3] = new (gc->alloc(sizeof(Finalized), kFinalize | kExactlyTraced)) Finalized;
  gc->collect(false, true);
  EXPECT_EQ(Finalized::destroyed, 0);
  gc->freeRootMemory(memory);
  gc->collect(false, true);
  EXPECT_EQ(Finalized::destroyed, 1);
}

TEST_F(CollectorTest, AllocaPushesAndPopsExactly) {
  makeCollector();
  AllocaMark zero;
  void* top = gc->allocaTop();
  EXPECT_EQ(gc->allocaPush(0, zero), top);
  EXPECT_EQ(gc->allocaTop(), top);

  AllocaMark small;
  void* a = gc->allocaPush(100, small);
  EXPECT_EQ(a, top);
  EXPECT_EQ(gc->allocaTop(), static_cast<char*>(top) + 104);

  AllocaMark big;
  auto* b = static_cast<char*>(gc->allocaPush(2001, big));  // its own segment of exactly 2008 bytes
  EXPECT_EQ(gc->allocaTop(), b + 2008);
  EXPECT_EQ(big.top, static_cast<char*>(top) + 104);
  TracedNode* n = node();
  reinterpret_cast<TracedNode**>(b)[200] = n;
  gc->collect(false, true);
  EXPECT_FALSE(isFree(n));  // alloca memory is a root

  gc->allocaPopTo(big.top);
  EXPECT_EQ(gc->allocaTop(), big.top);
  gc->allocaPopTo(small.top);
  EXPECT_EQ(gc->allocaTop(), top);
}

struct WaitArgs {
  GC* gc;
  std::atomic<bool> done{false};
};

__attribute__((noinline)) void holdOnStackAndRunUnlocked(GC* gc, TracedNode* volatile* slot, WaitArgs* args) {
  gc->runUnlocked(
      [](void* p) {
        auto* a = static_cast<WaitArgs*>(p);
        std::thread other([a] {
          GCEnterGuard g(a->gc);
          a->gc->collect(false, true);  // this thread's stack is not scanned, the waiting one's is
        });
        other.join();
        a->done = true;
      },
      args);
  asm volatile("" : : "r"(*slot) : "memory");
}

TEST_F(CollectorTest, RunUnlockedLetsAnotherThreadCollectWhileTheStackStaysARoot) {
  makeCollector();
  TracedNode* volatile held = node(node());
  void* child = held->left;
  WaitArgs args{gc.get()};
  int sweeps = gc->sweeps();
  holdOnStackAndRunUnlocked(gc.get(), &held, &args);
  EXPECT_TRUE(args.done);
  EXPECT_EQ(gc->sweeps(), sweeps + 1);
  EXPECT_FALSE(isFree(child));
  EXPECT_EQ(gc->entryCount(), 1);
  EXPECT_EQ(GC::current(), gc.get());
}

TEST_F(CollectorTest, StressModeCollectsAtEveryNthAllocation) {
  makeCollector();
  gc->testKnobs().stressInterval = 10;
  int sweeps = gc->sweeps();
  WordRoot root(gc.get());
  TracedNode* chain = nullptr;
  for (int i = 0; i < 100; i++) {
    chain = node(chain);
    root.set(0, chain);
  }
  EXPECT_EQ(gc->sweeps(), sweeps + 10);
  for (TracedNode* n = chain; n; n = n->left) ASSERT_FALSE(isFree(n));
}

TEST_F(CollectorTest, StressModeFromTheEnvironment) {
  setenv("TARRO_GC_STRESS", "3", 1);
  makeCollector();
  unsetenv("TARRO_GC_STRESS");
  EXPECT_EQ(gc->testKnobs().stressInterval, 3u);
}

}  // namespace
}  // namespace QZgc::testing
