// Sweeping: finalizers, objects born during a sweep, lazy sweeping of blocks with survivors, explicit frees
// against waiting blocks, and abandoning a collection through a fatal unwind.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "gc_fixture.h"

namespace QZgc::testing {
namespace {

// A finalizable object whose destructor allocates, recording what it got while the sweep runs.
struct Allocating : GCObject {
  static inline GC* gc = nullptr;
  static inline size_t size = 0;
  static inline uint32_t flags = 0;
  static inline void* made = nullptr;
  static inline uint8_t bits = 0;
  static inline bool quickListEmpty = false;
  ~Allocating() override {
    made = gc->alloc(size, flags);
    bits = *bitsOf(made);
    if (size <= kLargestSmallObject) quickListEmpty = gc->allocatorFor(flags, size)->quickListEmpty();
  }
};

class SweepTest : public CollectorTest {
 protected:
  void dropAllocating(size_t ownSize, size_t madeSize, uint32_t madeFlags) {
    Allocating::gc = gc.get();
    Allocating::size = madeSize;
    Allocating::flags = madeFlags;
    Allocating::made = nullptr;
    new (gc->alloc(ownSize, kFinalize | kExactlyTraced)) Allocating;
  }
  // Marks and sweeps without finishing the lazy sweep, so that blocks with survivors stay waiting.
  void markAndSweepOnly() {
    gc->startIncrementalMark();
    gc->finishIncrementalMark(false, true);
  }
};

TEST_F(SweepTest, FinalizerRunsExactlyOnce) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  std::vector<void*> dead;
  for (int i = 0; i < 10; i++) {
    void* p = gc->alloc(sizeof(Finalized), kFinalize | kExactlyTraced);
    new (p) Finalized;
    if (i == 3) {
      root.set(0, p);  // a survivor keeps the block waiting for its lazy sweep
    } else {
      dead.push_back(p);
    }
  }
  markAndSweepOnly();
  EXPECT_EQ(Finalized::destroyed, 9);
  EXPECT_NE(gc->allocatorFor(kFinalize | kExactlyTraced, sizeof(Finalized))->waitingBlocks(), nullptr);
  gc->finishLazySweep();
  gc->collect(false, true);
  EXPECT_EQ(Finalized::destroyed, 9);
  for (void* p : dead) EXPECT_TRUE(isFree(p));
  root.set(0, nullptr);
  gc->collect(false, true);
  EXPECT_EQ(Finalized::destroyed, 10);
}

// The finalize pass of a finalized allocator destroys each dead item of a block once, from the block's first
// item to its last, and keeps the block by its survivors: none (given back), one at either end (it waits for
// the lazy sweep, which destroys nothing again), every item (its marks cleared, no wait).
TEST_F(SweepTest, TheFinalizePassDestroysEveryDeadItemOfABlockOnce) {
  enum Survivors { kNone, kFirst, kLast, kAll };
  for (uint32_t size : {8u, 40u, 64u, 72u, 200u, 1968u}) {
    for (Survivors survivors : {kNone, kFirst, kLast, kAll}) {
      SCOPED_TRACE(::testing::Message() << size << " bytes, survivors " << survivors);
      makeCollector(GC::kModeIncremental, false);
      {
        const uint32_t flags = kFinalize | kExactlyTraced;
        SmallObjectAllocator* a = gc->allocatorFor(flags, size);
        const uint32_t n = a->itemsPerBlock();
        WordRoot earlier(gc.get(), n + 1);
        // Up to the first item of a block opened for these objects; anything before it stays alive.
        char* first = nullptr;
        for (uint32_t i = 0; !first && i <= n; i++) {
          char* p = static_cast<char*>(gc->alloc(size, flags));
          new (p) Finalized;
          if (p == static_cast<SmallBlock*>(blockHeaderOf(p))->firstItem) {
            first = p;
          } else {
            earlier.set(i, p);
          }
        }
        ASSERT_NE(first, nullptr);
        std::vector<char*> own{first};
        for (uint32_t i = 1; i < n; i++) {
          own.push_back(static_cast<char*>(gc->alloc(size, flags)));
          new (own.back()) Finalized;
        }
        for (char* p : own) ASSERT_EQ(blockHeaderOf(p), blockHeaderOf(first));
        WordRoot kept(gc.get(), n);
        if (survivors == kFirst) kept.set(0, own.front());
        if (survivors == kLast) kept.set(0, own.back());
        if (survivors == kAll)
          for (uint32_t i = 0; i < n; i++) kept.set(i, own[i]);
        const int dying = survivors == kNone ? int(n) : survivors == kAll ? 0 : int(n) - 1;
        auto* block = static_cast<SmallBlock*>(blockHeaderOf(first));
        Finalized::destroyed = 0;
        markAndSweepOnly();
        EXPECT_EQ(Finalized::destroyed, dying);
        if (survivors == kNone) {
          EXPECT_NE(gc->pageKind(block), kPageSmallBlock);
        } else if (survivors == kAll) {
          EXPECT_FALSE(block->flags & SmallBlock::kWaiting);
          for (char* p : own) EXPECT_FALSE(*bitsOf(p) & kFreeItem);
        } else {
          EXPECT_TRUE(block->flags & SmallBlock::kWaiting);
          for (char* p : own)
            if (p != reinterpret_cast<char*>(kept.slots[0])) EXPECT_FALSE(*bitsOf(p) & kFinalizable);
        }
        gc->finishLazySweep();
        EXPECT_EQ(Finalized::destroyed, dying);
        if (survivors == kFirst || survivors == kLast)
          for (char* p : own) EXPECT_EQ(isFree(p), p != reinterpret_cast<char*>(kept.slots[0]));
      }
      guard.reset();
      gc.reset();
    }
  }
}

// A finalizable object whose constructor throws after its base was built: the unwinding destroys the base,
// and the sweep must not destroy the object again (an optimised build may leave the derived table in it).
struct ThrowingConstruction : Finalized {
  ThrowingConstruction() { throw 1; }
};

TEST_F(SweepTest, AnObjectWhoseConstructorThrewIsNotDestroyedAgain) {
  makeCollector(GC::kModeIncremental, false);
  const int before = Finalized::destroyed;
  void* p = gc->alloc(sizeof(ThrowingConstruction), kFinalize | kExactlyTraced);
  EXPECT_THROW(new (p) ThrowingConstruction, int);
  EXPECT_EQ(Finalized::destroyed, before + 1) << "the unwinding destroyed the base";
  EXPECT_EQ(*static_cast<void**>(p), nullptr) << "no table left for the sweep";
  gc->collect(false, true);
  gc->finishLazySweep();
  EXPECT_EQ(Finalized::destroyed, before + 1);
}

TEST_F(SweepTest, AllocationFromAnUnvisitedBlockIsBornMarked) {
  makeCollector();
  struct Case {
    size_t own, made;
    bool blockExists, marked;
  };
  // The finalize passes go size class by size class: a destructor in the 16-byte class allocating 500 bytes
  // reaches a block the sweep has not visited; one in the 1968-byte class allocating 24 bytes does not. A
  // block created during the sweep counts as visited once its allocator's pass has run.
  const Case cases[] = {
      {16, 500, true, true}, {1968, 24, true, false}, {16, 1312, false, true}, {1968, 40, false, false}};
  for (const auto& c : cases) {
    WordRoot root(gc.get());
    if (c.blockExists) root.set(0, gc->alloc(c.made, kContainsPointers));
    dropAllocating(c.own, c.made, kContainsPointers);
    gc->collect(false, true);
    ASSERT_NE(Allocating::made, nullptr);
    EXPECT_EQ((Allocating::bits & kMarked) != 0, c.marked) << c.own;
    EXPECT_TRUE(Allocating::quickListEmpty);
    EXPECT_FALSE(isMarked(Allocating::made));  // a born-marked item loses its mark in the lazy sweep
  }
}

TEST_F(SweepTest, LargeObjectBornBeforeTheLargePassSurvivesIt) {
  makeCollector();
  dropAllocating(64, 6000, kZero);  // a small destructor: runs before the large pass
  gc->collect(false, true);
  ASSERT_NE(Allocating::made, nullptr);
  EXPECT_TRUE(Allocating::bits & kMarked);
  EXPECT_EQ(gc->findObjectStart(Allocating::made), Allocating::made);
  EXPECT_FALSE(isMarked(Allocating::made));
  dropAllocating(3000, 6000, kZero);  // a large destructor: runs during the large pass
  gc->collect(false, true);
  EXPECT_FALSE(Allocating::bits & kMarked);
}

// A dying object whose destructor builds a container holding a child and stores it, through the barrier, into
// a container that survives the sweep: while sweeping, the barrier scans that container at once.
struct Storing : GCObject {
  static inline GC* gc = nullptr;
  static inline TracedNode* into = nullptr;
  static inline size_t size = 0;
  static inline uint32_t flags = 0;
  static inline TracedNode* made = nullptr;
  static inline TracedNode* child = nullptr;
  ~Storing() override {
    child = new (gc->alloc(size, flags)) TracedNode;
    made = new (gc->alloc(size, flags)) TracedNode;
    gc->writeBarrier(made, &made->left, child);
    gc->writeBarrier(into, &into->left, made);
  }
};

// Whatever place the sweep finds for the new container and its child — a block made after its allocator's
// pass (by a destructor of a later class or of the same allocator), a free item of a finalized block whose
// pass kept all its items, a block the sweep has yet to visit and then leaves waiting, a large object made
// before or during the large pass — no mark that the barrier gave them outlasts the sweep. A mark left
// behind would make the next marking skip the container, and a child stored into it after the sweep would
// be freed while the container still holds it.
TEST_F(SweepTest, MarksTheBarrierGivesDuringTheSweepDoNotOutlastIt) {
  const uint32_t node = kZero | kContainsPointers | kExactlyTraced;
  const uint32_t finalizedNode = node | kFinalize;
  enum Neighbours {
    kNone,
    kOneLive,         // one survivor in the new objects' allocator
    kLiveAndDead,     // a survivor and garbage in it
    kFullBlockAfter,  // the dying object shares the allocator: survivors fill its block and one after it
  };
  struct Case {
    const char* name;
    size_t dying;
    size_t size;
    uint32_t flags;
    Neighbours neighbours;
  } cases[] = {
      {"a block made after the pass of its allocator", 1968, 40, node, kNone},
      {"a block of a finalized allocator made after its pass", 1968, 40, finalizedNode, kNone},
      {"a block made during the pass of its own allocator", 40, 40, finalizedNode, kFullBlockAfter},
      {"a free item of a visited block whose items all survived", 1968, 40, finalizedNode, kOneLive},
      {"a block visited later, left waiting", 16, 40, node, kLiveAndDead},
      {"a large object made before the large pass", 16, 6000, node, kNone},
      {"a large object made during the large pass", 3000, 6000, node, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    guard.reset();
    gc.reset();
    makeCollector(GC::kModeIncremental, false);
    {
      WordRoot root(gc.get(), 256);
      TracedNode* into = this->node();
      root.set(0, into);
      std::vector<const void*> survivors{into};
      auto survivor = [&](size_t size, uint32_t flags) {
        void* p = new (gc->alloc(size, flags)) TracedNode;
        root.set(survivors.size(), p);
        survivors.push_back(p);
      };
      Storing::gc = gc.get();
      Storing::into = into;
      Storing::size = c.size;
      Storing::flags = c.flags;
      Storing::made = Storing::child = nullptr;
      new (gc->alloc(c.dying, kZero | kContainsPointers | kFinalize | kExactlyTraced)) Storing;
      if (c.neighbours == kOneLive || c.neighbours == kLiveAndDead) survivor(c.size, c.flags);
      if (c.neighbours == kLiveAndDead) new (gc->alloc(c.size, c.flags)) TracedNode;
      if (c.neighbours == kFullBlockAfter) {
        SmallObjectAllocator* a = gc->allocatorFor(c.flags, c.size);
        for (uint32_t i = 1; i < 2 * a->itemsPerBlock(); i++) survivor(c.size, c.flags);
        ASSERT_NE(a->firstBlock()->nextBlock(), nullptr);
        ASSERT_EQ(a->firstBlock()->nextBlock()->nextBlock(), nullptr);
      }
      gc->collect(false, true);
      ASSERT_NE(Storing::made, nullptr);
      ASSERT_EQ(into->left, Storing::made);
      TracedNode* made = Storing::made;
      TracedNode* child = Storing::child;
      ASSERT_EQ(made->left, child);
      EXPECT_FALSE(gc->isSweeping());
      EXPECT_EQ(*bitsOf(made) & kFreeItem, 0);
      EXPECT_EQ(*bitsOf(child) & kFreeItem, 0);
      for (const void* s : survivors) EXPECT_EQ(*bitsOf(s) & kFreeItem, 0) << s;
      // After the sweep: a new child stored while no collection runs, then a collection that must find it.
      TracedNode* later = this->node();
      gc->writeBarrier(made, &made->right, later);
      gc->collect(false, true);
      EXPECT_FALSE(isFree(made));
      EXPECT_FALSE(isFree(child));
      EXPECT_FALSE(isFree(later));
      EXPECT_EQ(made->right, later);
      EXPECT_EQ(made->left, child);
      into->left = nullptr;
    }
  }
}

// A dying object that hands what it held, through the barrier, to a container that survives the sweep.
struct Handing : GCObject {
  static inline int destroyed = 0;
  static inline TracedNode* into = nullptr;
  FanOut* held = nullptr;
  bool gcTrace(GC* gc, size_t) override {
    gc->markItem(held);
    return false;
  }
  ~Handing() override {
    destroyed++;
    GC::current()->writeBarrier(into, &into->right, held);
  }
};

// The barrier marks the handed fan-out directly while the finalize pass runs, and its thousands of children
// overflow a mark stack that cannot grow: the store does not return before the overflow is rescanned, or the
// finalize passes of the later size classes would free children that the survivor still reaches.
TEST_F(SweepTest, AnOverflowInTheSweepingBarrierIsRescannedBeforeThePassEnds) {
  makeCollector();
  gc->testKnobs().stressInterval = 50;  // collections from allocation all along, as under TARRO_GC_STRESS
  WordRoot root(gc.get());
  TracedNode* into = node();
  root.set(0, into);
  Handing::destroyed = 0;
  Handing::into = into;
  auto* dying =
      new (gc->alloc(sizeof(Handing), kZero | kContainsPointers | kFinalize | kExactlyTraced)) Handing;
  root.set(1, dying);
  // The dying object sits in a smaller size class than the nodes, so its destructor runs before their pass.
  ASSERT_LT(sizeClassIndex(sizeof(Handing)), sizeClassIndex(sizeof(TracedNode)));
  dying->held = fanOut(3000);
  dying = nullptr;
  root.set(1, nullptr);
  // All children in one trace: the barrier's drain pushes 3000 entries at once, far beyond two segments.
  FanOut::perCursor = 3000;

  int failures = 0;
  gc->testKnobs().failPageRequest = [&](PageRequest kind) {
    return kind == PageRequest::kMarkStack && ++failures;
  };
  gc->collect(false, true);
  gc->testKnobs().failPageRequest = nullptr;
  FanOut::perCursor = 250;
  ASSERT_EQ(Handing::destroyed, 1);
  EXPECT_GT(failures, 0);
  EXPECT_FALSE(gc->overflowed());
  gc->finishLazySweep();
  auto* f = reinterpret_cast<FanOut*>(into->right);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(isFree(f));
  for (uint32_t i = 0; i < f->count; i++) {
    ASSERT_FALSE(isFree(f->children[i])) << i;
    ASSERT_FALSE(isFree(f->children[i]->left)) << i;
    ASSERT_FALSE(isFree(f->children[i]->right)) << i;
  }
}

TEST_F(SweepTest, FullyLiveFinalizedBlockDoesNotWait) {
  makeCollector();
  WordRoot root(gc.get(), 64);
  for (int i = 0; i < 20; i++) root.set(i, new (gc->alloc(200, kFinalize | kExactlyTraced)) Finalized);
  markAndSweepOnly();
  SmallObjectAllocator* a = gc->allocatorFor(kFinalize | kExactlyTraced, 200);
  EXPECT_EQ(a->waitingBlocks(), nullptr);
  EXPECT_FALSE(isMarked(reinterpret_cast<void*>(root.slots[0])));
  EXPECT_EQ(Finalized::destroyed, 0);
}

// Clearing a block's marks drops the marked and queued bits of every item and keeps the other bits, and a
// free item (freed explicitly, or never used) stays free, for bits arrays of 512 down to 4 bytes.
TEST_F(SweepTest, ClearingMarksKeepsFreeItemsFreeAndOtherBits) {
  for (uint32_t size : {8u, 24u, 40u, 96u, 200u, 1968u}) {
    for (uint32_t flags : {0u, uint32_t{kContainsPointers}}) {
      SCOPED_TRACE(::testing::Message() << size << " bytes, flags " << flags);
      guard.reset();
      gc.reset();
      makeCollector(GC::kModeIncremental, false);
      SmallObjectAllocator* a = gc->allocatorFor(flags, size);
      std::vector<char*> items;
      for (uint32_t i = 0; i + 1 < a->itemsPerBlock(); i++)
        items.push_back(static_cast<char*>(gc->alloc(size, flags)));
      const uint8_t states[] = {kMarked, kQueued, 0, kMarked | kFinalizable | kExact, kQueued | kHasWeakRef};
      auto isFreed = [](size_t i) { return i % 3 == 1; };
      for (size_t i = 0; i < items.size(); i++) {
        if (isFreed(i)) {
          a->free(items[i]);
        } else {
          *bitsOf(items[i]) = states[i % 5];
        }
      }
      a->flushQuickList();
      a->clearMarks();
      for (size_t i = 0; i < items.size(); i++)
        EXPECT_EQ(*bitsOf(items[i]), isFreed(i) ? kFreeItem : states[i % 5] & ~kFreeItem) << i;
      for (size_t i = 0; i < items.size(); i++)
        if (!isFreed(i)) *bitsOf(items[i]) = 0;  // plain live items for the teardown
    }
  }
}

// The finalize pass of an allocator without finalizers keeps a block that has one marked item, wherever
// that item lies (the first, the last, with bits arrays of 512 down to 4 bytes, inside or outside the block),
// and gives back a block without one.
TEST_F(SweepTest, ABlockWaitsWhenAnyOneItemIsMarkedAndGoesBackWhenNoneIs) {
  for (uint32_t size : {8u, 24u, 96u, 104u, 1312u, 1968u}) {
    for (uint32_t flags : {0u, uint32_t{kContainsPointers}}) {
      for (int survivor : {-1, 0, 1}) {  // none, the first item, the last item
        SCOPED_TRACE(::testing::Message() << size << " bytes, flags " << flags << ", survivor " << survivor);
        makeCollector(GC::kModeIncremental, false);
        {
          WordRoot root(gc.get());
          SmallObjectAllocator* a = gc->allocatorFor(flags, size);
          // The block of the last item holds only these items and free ones.
          std::vector<char*> items;
          for (uint32_t i = 0; i < a->itemsPerBlock(); i++)
            items.push_back(static_cast<char*>(gc->alloc(size, flags)));
          GCBlockHeader* block = blockHeaderOf(items.back());
          std::vector<char*> own;
          for (char* item : items)
            if (blockHeaderOf(item) == block) own.push_back(item);
          std::sort(own.begin(), own.end());
          char* kept = survivor < 0 ? nullptr : survivor == 0 ? own.front() : own.back();
          root.set(0, kept);
          markAndSweepOnly();
          if (kept) {
            EXPECT_EQ(gc->pageKind(block), kPageSmallBlock);
            EXPECT_TRUE(static_cast<SmallBlock*>(block)->flags & SmallBlock::kWaiting);
            EXPECT_FALSE(isFree(kept));
          } else {
            EXPECT_NE(gc->pageKind(block), kPageSmallBlock);
          }
        }
        guard.reset();
        gc.reset();
      }
    }
  }
}

// Dead items are zero-filled when the lazy sweep takes them and when they are freed explicitly, every byte
// of every size class (the short sizes are cleared with fixed-size stores that may overlap).
TEST_F(SweepTest, FreedAndSweptItemsOfEverySizeComeBackZero) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  for (uint32_t size : kSizeClasses) {
    SCOPED_TRACE(size);
    SmallObjectAllocator* a = gc->allocatorFor(0, size);
    std::vector<char*> items;
    for (uint32_t i = 0; i < a->itemsPerBlock(); i++) {
      items.push_back(static_cast<char*>(gc->alloc(size, 0)));
      std::memset(items.back(), 0xA5, size);
    }
    // One survivor makes the last item's block wait for the lazy sweep; its neighbours die there.
    char* kept = items.back();
    root.set(0, kept);
    markAndSweepOnly();
    gc->finishLazySweep();
    for (char* item : items) {
      if (item == kept || blockHeaderOf(item) != blockHeaderOf(kept)) continue;
      ASSERT_TRUE(isFree(item));
      for (uint32_t i = sizeof(void*); i < size; i++) ASSERT_EQ(item[i], 0) << i;
    }
    a->free(kept);
    root.set(0, nullptr);
    if (gc->pageKind(kept) == kPageSmallBlock && isFree(kept))
      for (uint32_t i = sizeof(void*); i < size; i++) ASSERT_EQ(kept[i], 0) << i;
    // What the allocator hands out again is zero throughout.
    for (uint32_t i = 0; i < a->itemsPerBlock(); i++) {
      char* again = static_cast<char*>(gc->alloc(size, kZero));
      for (uint32_t j = 0; j < size; j++) ASSERT_EQ(again[j], 0) << j;
    }
  }
}

// Blocks the sweep finds wholly dead, and dead large objects, go back to the page heap cleared to the last
// byte of their last page (cleared without being read in first, or, for finalized items the pass has just
// destroyed, by the pass itself), and what is allocated from those pages again is zero.
TEST_F(SweepTest, BlocksTheSweepGivesBackAreClearedToTheirLastByte) {
  makeCollector(GC::kModeIncremental, false);
  struct Case {
    uint32_t size;
    uint32_t flags;
    bool freeOne = false;  // one item of the block freed before the sweep
  };
  constexpr uint32_t kFinalized = kFinalize | kExactlyTraced;
  // External and inline bits arrays, the last size class, large objects of one and three pages (the first
  // class holds the collector's own empty weak reference); finalized blocks wholly used and with a free item.
  const Case cases[] = {{16, 0},
                        {96, kContainsPointers},
                        {48, kContainsPointers},
                        {1968, 0},
                        {2500, 0},
                        {3 * 4096 - 48, kContainsPointers},
                        {40, kFinalized},
                        {96, kFinalized | kContainsPointers},
                        {1968, kFinalized},
                        {64, kFinalized, true},
                        {200, kFinalized | kContainsPointers, true}};
  std::vector<std::pair<char*, size_t>> blocks;  // first page, pages
  Finalized::destroyed = 0;
  int finalized = 0;
  for (const Case& c : cases) {
    bool small = c.size <= kLargestSmallObject;
    uint32_t count = small ? gc->allocatorFor(c.flags, c.size)->itemsPerBlock() : 1;
    char* second = nullptr;
    for (uint32_t i = 0; i < count; i++) {
      char* p = static_cast<char*>(gc->alloc(c.size, c.flags));
      if (i == 1) second = p;
      if (c.flags & kFinalize) {
        new (p) Finalized;
        std::memset(p + sizeof(Finalized), 0xA5, c.size - sizeof(Finalized));
        finalized++;
      } else {
        std::memset(p, 0xA5, c.size);
      }
      char* page = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t{kPageSize - 1});
      size_t pages = small ? 1 : (c.size + kLargeHeaderSize + kPageSize - 1) / kPageSize;
      if (blocks.empty() || blocks.back().first != page) blocks.emplace_back(page, pages);
    }
    if (c.freeOne) {
      gc->allocatorFor(c.flags, c.size)->free(second);
      finalized--;
    }
  }
  markAndSweepOnly();
  EXPECT_EQ(Finalized::destroyed, finalized);
  size_t checked = 0;
  for (auto [page, pages] : blocks) {
    BlockEntry* b = heap->findBlockHead(0, page);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isFree()) << static_cast<void*>(page);
    EXPECT_FALSE(b->dirty);
    if (!b->committed) continue;
    for (size_t i = 0; i < pages * kPageSize; i++)
      ASSERT_EQ(page[i], 0) << static_cast<void*>(page) << " + " << i;
    checked++;
  }
  EXPECT_GT(checked, 0u);
  for (const Case& c : cases) {
    char* again = static_cast<char*>(gc->alloc(c.size, c.flags | kZero));
    for (uint32_t j = 0; j < c.size; j++) ASSERT_EQ(again[j], 0) << c.size << " + " << j;
  }
}

TEST_F(SweepTest, FreeingTheLastSurvivorOfAWaitingBlockFreesTheBlock) {
  makeCollector();
  WordRoot root(gc.get());
  void* survivor = gc->alloc(600, 0);
  gc->alloc(600, 0);
  root.set(0, survivor);
  markAndSweepOnly();
  SmallObjectAllocator* a = gc->allocatorFor(0, 600);
  ASSERT_NE(a->waitingBlocks(), nullptr);
  root.set(0, nullptr);
  a->free(survivor);
  EXPECT_EQ(a->firstBlock(), nullptr);
  EXPECT_EQ(a->waitingBlocks(), nullptr);
}

TEST_F(SweepTest, ExplicitFreeWhileQueuedIsDeferredToTheSweep) {
  makeCollector();
  WordRoot root(gc.get());
  auto* big = static_cast<uint64_t*>(gc->alloc(5000, kZero | kContainsPointers));
  big[0] = 7;
  big[10] = 9;
  root.set(0, big);
  gc->startIncrementalMark();  // roots marked: the object is queued
  *bitsOf(big) |= kQueued;
  gc->largeAllocator()->free(big);
  EXPECT_EQ(gc->findObjectStart(big), big);  // still allocated
  EXPECT_EQ(big[0], 7u);                     // its first byte kept, the rest cleared
  EXPECT_EQ(big[10], 0u);
  gc->resetMarking();
}

TEST_F(SweepTest, AbortWhileMarkingLeavesNoMarks) {
  makeCollector();
  guard.reset();
  heap->addHolder();  // keeps the aborted heap alive for the checks and the teardown
  std::vector<void*> objects;
  WordRoot root(gc.get(), 64);
  bool finished = runEntry([&] {
    GCEnterGuard g(gc.get());
    for (int i = 0; i < 50; i++) {
      objects.push_back(node(node()));
      root.set(i, objects.back());
    }
    objects.push_back(gc->alloc(9000, kContainsPointers));
    root.set(50, objects.back());
    gc->startIncrementalMark();
    gc->drainMarkStack();
    ASSERT_TRUE(isMarked(objects[0]));
    abortTooLargeAllocation();
  });
  EXPECT_FALSE(finished);
  EXPECT_FALSE(gc->isMarking());
  EXPECT_EQ(gc->entryCount(), 0);
  for (void* p : objects) EXPECT_FALSE(*bitsOf(p) & kFreeItem);
}

}  // namespace
}  // namespace QZgc::testing

namespace QZgc::testing {
namespace {

TEST_F(CollectorTest, VerboseCollectionsReportMarkSlicesAndSweeps) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  root.set(0, node(node()));
  heap->config().verbose = true;
  capturedLog().clear();
  gc->collect(false, true);
  const std::string& log = capturedLog();
  EXPECT_NE(log.find("[mem] mark(1) "), std::string::npos) << log;
  EXPECT_NE(log.find("[mem] sweep-start\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[mem] sweep(1) reclaimed "), std::string::npos) << log;
  heap->config().verbose = false;
}

}  // namespace
}  // namespace QZgc::testing

namespace QZgc::testing {
namespace {

struct AbortingFinalizer : GCObject {
  static inline int runs = 0;
  ~AbortingFinalizer() override {
    if (runs++ == 0) abortTooLargeAllocation();
  }
};

TEST_F(CollectorTest, AbortDuringTheSweepLeavesAConsistentHeap) {
  makeCollector(GC::kModeIncremental, false);
  guard.reset();
  heap->addHolder();
  AbortingFinalizer::runs = 0;
  WordRoot root(gc.get(), 64);
  bool finished = runEntry([&] {
    GCEnterGuard g(gc.get());
    for (int i = 0; i < 40; i++) root.set(i, node(node()));
    // Survivors that fill a finalized block of an earlier class: their marks wait for the end of the passes.
    for (int i = 40; i < 60; i++) root.set(i, new (gc->alloc(200, kFinalize | kExactlyTraced)) Finalized);
    for (int i = 0; i < 30; i++) gc->alloc(64, kContainsPointers);  // garbage in an earlier class
    new (gc->alloc(600, kFinalize | kExactlyTraced)) AbortingFinalizer;
    new (gc->alloc(sizeof(Finalized), kFinalize | kExactlyTraced)) Finalized;
    gc->collect(false, true);
  });
  EXPECT_FALSE(finished);
  EXPECT_FALSE(gc->isMarking());
  EXPECT_FALSE(gc->isSweeping());
  for (int i = 0; i < 40; i++) {
    auto* n = reinterpret_cast<TracedNode*>(root.slots[i]);
    ASSERT_EQ(*bitsOf(n) & kFreeItem, 0) << i;
    ASSERT_EQ(*bitsOf(n->left) & kFreeItem, 0) << i;
  }
  auto survivorsUnmarked = [&] {
    for (int i = 40; i < 60; i++) {
      const void* f = reinterpret_cast<const void*>(root.slots[i]);
      ASSERT_EQ(*bitsOf(f) & kFreeItem, 0) << i;
      ASSERT_FALSE(static_cast<SmallBlock*>(blockHeaderOf(f))->flags & SmallBlock::kMarksPending) << i;
    }
  };
  survivorsUnmarked();
  // The next collection starts from scratch and finishes the work.
  GCEnterGuard again(gc.get());
  gc->collect(false, true);
  EXPECT_EQ(AbortingFinalizer::runs, 1);
  EXPECT_EQ(Finalized::destroyed, 1);
  for (int i = 0; i < 40; i++) ASSERT_FALSE(isFree(reinterpret_cast<TracedNode*>(root.slots[i])->left));
  survivorsUnmarked();
  gc->collect(false, true);
  survivorsUnmarked();
  EXPECT_EQ(Finalized::destroyed, 1);
}

}  // namespace
}  // namespace QZgc::testing
