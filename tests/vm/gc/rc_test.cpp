// Reference counts and the zero-count reaper: the count word, the sticky state, table entries that a new
// reference clears, pinning from the stack and from root memory, destructor chains reaped in one pass, the
// sweep's filter, an abandoned reap, and counting switched off.
#include <vector>

#include "gc_fixture.h"
#include "vm/gc/alloca_array.h"
#include "vm/gc/gc_callback.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/rc_object.h"

namespace QZgc::testing {
namespace {

struct Counted : RCObject {
  static inline int destroyed = 0;
  RCMember<Counted> next;
  ~Counted() override { destroyed++; }
  bool gcTrace(GC* gc, size_t) override {
    next.trace(gc);
    return false;
  }
};

class RCTest : public CollectorTest {
 protected:
  void SetUp() override {
    CollectorTest::SetUp();
    Counted::destroyed = 0;
  }
  Counted* counted() { return newRC<Counted>(gc.get()); }
};

TEST_F(RCTest, CountWordLayout) {
  makeCollector(GC::kModeIncremental, false);
  EXPECT_EQ(rc_word::kIndexMask, 0x0FFFFF00u);
  EXPECT_EQ(rc_word::kPinned, 1u << 29);
  EXPECT_EQ(rc_word::kSticky, 1u << 30);
  EXPECT_EQ(rc_word::kInTable, 1u << 31);
  const uint32_t before = gc->zct().entryCount();
  Counted* a = counted();
  // A new object: count byte 1, in the table at the next index (slot in bits 8-16, block in 17-27).
  EXPECT_EQ(a->countWord(), 1u | (before << 8) | rc_word::kInTable);
  Counted* many[600];
  for (auto& m : many) m = counted();
  const uint32_t index = before + 600;
  EXPECT_EQ((many[599]->countWord() >> 8) & 0x1FF, index % 512);
  EXPECT_EQ((many[599]->countWord() >> 17) & 0x7FF, index / 512);
  a->incrementRef();
  EXPECT_EQ(a->countWord(), 2u);  // out of the table, index bits cleared
  EXPECT_EQ(a->refCount(), 1u);
  a->decrementRef();
  EXPECT_TRUE(a->inZeroCountTable());
  EXPECT_EQ(a->countWord() & 0xFF, 1u);
}

TEST_F(RCTest, The254thReferenceMakesTheCountSticky) {
  makeCollector(GC::kModeIncremental, false);
  Counted* a = counted();
  for (int i = 0; i < 253; i++) a->incrementRef();
  EXPECT_EQ(a->countWord() & 0xFF, 254u);
  EXPECT_FALSE(a->isSticky());
  a->incrementRef();
  EXPECT_TRUE(a->isSticky());
  EXPECT_EQ(a->countWord() & 0xFF, 255u);
  for (int i = 0; i < 400; i++) a->decrementRef();
  EXPECT_TRUE(a->isSticky());
  EXPECT_FALSE(a->inZeroCountTable());
  gc->reapZeroCountTable(false);
  EXPECT_EQ(Counted::destroyed, 0);
  // Only the sweep reclaims it.
  gc->collect(false, true);
  EXPECT_EQ(Counted::destroyed, 1);
}

// A release drops one reference from a counted word and leaves every other word as it is: not counted,
// without references, or sticky with any count byte (the constant pool makes strings sticky at count 1).
TEST_F(RCTest, AReleaseChangesOnlyWordsThatHoldReferences) {
  makeCollector(GC::kModeIncremental, false);
  struct Case {
    uint32_t word, after;
    bool entered;
  };
  const uint32_t pin = rc_word::kPinned, unused = rc_word::kUnused, sticky = rc_word::kSticky;
  const Case cases[] = {
      {0, 0, false},
      {1, 1, false},
      {1 | unused | pin, 1 | unused | pin, false},
      {2, 1, true},
      {2 | unused, 1 | unused, true},
      {3, 2, false},
      {3 | unused, 2 | unused, false},
      {0x80, 0x7F, false},
      {0xFE, 0xFD, false},
      {0xFF | sticky, 0xFF | sticky, false},
      {1 | sticky, 1 | sticky, false},
      {2 | sticky, 2 | sticky, false},
      {3 | sticky | unused, 3 | sticky | unused, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Counted* a = counted();
    a->incrementRef();  // out of the table
    uint32_t* word = RCObject::wordOf(a);
    *word = c.word;
    const uint32_t entries = gc->zct().entryCount();
    RCObject::decrement(a);
    EXPECT_EQ(*word & ~(rc_word::kInTable | rc_word::kIndexMask), c.after);
    EXPECT_EQ(a->inZeroCountTable(), c.entered);
    EXPECT_EQ(gc->zct().entryCount(), entries + (c.entered ? 1 : 0));
    if (!c.entered) *word = 2;  // an ordinary counted word again, for the release below
    RCObject::decrement(a);
  }
  gc->reapZeroCountTable(false);
  EXPECT_EQ(Counted::destroyed, static_cast<int>(std::size(cases)));
}

TEST_F(RCTest, ReleasedThenReferencedAgainLeavesANullEntryTheReaperSkips) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  Counted* a = counted();  // entry e
  a->incrementRef();       // entry e cleared
  a->decrementRef();       // entry e + 1
  a->incrementRef();       // entry e + 1 cleared
  root.set(0, a);          // the collector must not take it either
  gc->reapZeroCountTable(false);
  EXPECT_EQ(Counted::destroyed, 0);
  EXPECT_EQ(gc->zct().entryCount(), 0u);
  a->decrementRef();
  gc->reapZeroCountTable(false);
  EXPECT_EQ(Counted::destroyed, 1);
}

__attribute__((noinline)) void reapWithStackScan(GC* gc) {
  gc->reapZeroCountTable(true);
}

TEST_F(RCTest, ObjectHeldOnlyFromTheStackIsPinnedAndStaysInTheTable) {
  makeCollector(GC::kModeIncremental, false);
  Counted* volatile held = counted();
  Counted* other = counted();
  for (int i = 0; i < 1100; i++) counted();  // more than two blocks of entries, unreferenced
  other->incrementRef();
  reapWithStackScan(gc.get());
  // A few stale stack words may pin some of the garbage as well: the scan is conservative.
  EXPECT_GE(Counted::destroyed, 1090);
  Counted* h = held;
  EXPECT_TRUE(h->inZeroCountTable());
  EXPECT_FALSE(h->isPinned());
  EXPECT_GE(gc->zct().entryCount(), 2u);  // the pinned page's null first entry and the pinned objects
  // Its entry was renumbered into the new table: a new reference clears it, a release enters it again.
  h->incrementRef();
  EXPECT_FALSE(h->inZeroCountTable());
  h->decrementRef();
  held = nullptr;
  gc->reapZeroCountTable(false);
  EXPECT_EQ(Counted::destroyed, 1101);
  other->decrementRef();
}

TEST_F(RCTest, RootMemoryPinsToo) {
  makeCollector(GC::kModeIncremental, false);
  auto** memory = static_cast<Counted**>(gc->allocRootMemory(64));
  memory[3] = counted();
  gc->reapZeroCountTable(false);
  EXPECT_EQ(Counted::destroyed, 0);
  memory[3] = nullptr;
  gc->reapZeroCountTable(false);
  EXPECT_EQ(Counted::destroyed, 1);
  gc->freeRootMemory(memory);
}

// Root memory is scanned in groups of sixteen words and of four: blocks of every length up to two groups of
// sixteen, one of four and a tail, the object designated from each word (by its start, with tag bits, from
// inside) is pinned and garbage is not.
TEST_F(RCTest, RootMemoryPinsFromEveryWordOfEveryLength) {
  makeCollector(GC::kModeIncremental, false);
  for (size_t words = 1; words <= 39; words++) {
    for (size_t at = 0; at < words; at++) {
      for (uintptr_t offset : {uintptr_t{0}, uintptr_t{3}, uintptr_t{12}}) {
        auto* memory = static_cast<uintptr_t*>(gc->allocRootMemory(words * sizeof(void*)));
        for (size_t k = 0; k < words; k++) memory[k] = k * 0x1000 + 7;  // outside the collector's range
        Counted* held = counted();
        memory[at] = reinterpret_cast<uintptr_t>(held) + offset;
        Counted::destroyed = 0;
        counted();
        gc->reapZeroCountTable(false);
        // Reaped, the held object would be gone: the checks below would read freed memory.
        ASSERT_EQ(Counted::destroyed, 1) << words << " words, at " << at << ", offset " << offset;
        EXPECT_TRUE(held->inZeroCountTable());
        memory[at] = 0;
        gc->reapZeroCountTable(false);
        EXPECT_EQ(Counted::destroyed, 2) << words << " words, at " << at << ", offset " << offset;
        gc->freeRootMemory(memory);
      }
    }
  }
}

TEST_F(RCTest, DestructorChainsAreReapedInTheSamePass) {
  makeCollector(GC::kModeIncremental, false);
  Counted* head = counted();
  Counted* n = head;
  for (int i = 0; i < 700; i++) {  // the chain's releases need more than one block
    n->next = counted();
    n = n->next;
  }
  EXPECT_EQ(gc->zct().entryCount() >= 1u, true);
  gc->reapZeroCountTable(false);
  EXPECT_EQ(Counted::destroyed, 701);
  EXPECT_EQ(gc->zct().entryCount(), 0u);
}

// The reaper steps back from a block's first entry to the previous (full) block while that entry's
// destructor releases objects: they take a block again at the top and are reaped in the same pass, before
// the entries below.
TEST_F(RCTest, ObjectsReleasedAtABlockStartAreReapedInTheSamePass) {
  makeCollector(GC::kModeIncremental, false);
  for (uint32_t i = 0; i < ZeroCountTable::kEntriesPerBlock; i++) counted();
  const uint32_t below = gc->zct().entryCount();  // the first block is full from here on
  ASSERT_EQ(below % ZeroCountTable::kEntriesPerBlock, 0u);
  Counted* head = counted();  // the next block's first entry
  Counted* n = head;
  for (int i = 0; i < 300; i++) {  // their entries were cleared: null entries above the head
    n->next = counted();
    n = n->next;
  }
  n = nullptr;
  ASSERT_EQ(gc->zct().entryCount(), below + 301);  // two blocks, no forced reap on the way
  gc->reapZeroCountTable(false);
  EXPECT_EQ(Counted::destroyed, static_cast<int>(below) + 301);
  EXPECT_EQ(gc->zct().entryCount(), 0u);
  // The table takes new entries as before.
  for (int i = 0; i < 3; i++) counted();
  EXPECT_EQ(gc->zct().entryCount(), 3u);
  gc->reapZeroCountTable(false);
  EXPECT_EQ(Counted::destroyed, static_cast<int>(below) + 304);
}

struct Holder : GCObject {
  RCMember<Counted> member;
  bool gcTrace(GC* gc, size_t) override {
    member.trace(gc);
    return false;
  }
};

TEST_F(RCTest, ReleaseDuringSweepEntersOnlyMarkedObjects) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  auto holder = [&](Counted* c) {
    auto* h = new (gc->alloc(sizeof(Holder), kZero | kContainsPointers | kFinalize | kExactlyTraced)) Holder;
    h->member = c;
    return h;
  };
  Counted* dying = counted();
  Counted* live = counted();
  root.set(0, live);
  holder(dying);
  holder(live);
  EXPECT_FALSE(dying->inZeroCountTable());
  EXPECT_FALSE(live->inZeroCountTable());
  gc->collect(false, true);
  // The unmarked object released by its dying holder was left to the sweep, the marked one entered.
  EXPECT_EQ(Counted::destroyed, 1);
  EXPECT_TRUE(live->inZeroCountTable());
  root.set(0, nullptr);
  gc->reapZeroCountTable(false);
  EXPECT_EQ(Counted::destroyed, 2);
}

TEST_F(RCTest, WithCountingOffOnlyTheSweepReclaims) {
  baseConfig.referenceCountingEnabled = false;
  makeCollector(GC::kModeIncremental, false);
  Counted* a = counted();
  a->incrementRef();
  a->decrementRef();
  EXPECT_FALSE(a->inZeroCountTable());
  EXPECT_EQ(gc->zct().entryCount(), 0u);
  gc->reapZeroCountTable(false);
  EXPECT_EQ(Counted::destroyed, 0);
  gc->collect(false, true);
  EXPECT_EQ(Counted::destroyed, 1);
}

struct Thrower : RCObject {
  static inline bool armed = true;
  ~Thrower() noexcept(false) override {
    if (armed) {
      armed = false;
      throw 42;
    }
  }
};

TEST_F(RCTest, AbandonedReapEntersThePinnedObjectsAgain) {
  makeCollector(GC::kModeIncremental, false);
  newRC<Thrower>(gc.get());  // visited last: its destructor ends the reap
  auto** memory = static_cast<Counted**>(gc->allocRootMemory(64));
  memory[0] = counted();  // visited first: pinned
  Counted* pinned = memory[0];
  EXPECT_THROW(gc->reapZeroCountTable(false), int);
  gc->zct().abandon();
  EXPECT_FALSE(gc->isReaping());
  ASSERT_TRUE(pinned->inZeroCountTable());
  // Its entry is a live one of the main table: a reference clears it and a release enters it again.
  pinned->incrementRef();
  pinned->decrementRef();
  memory[0] = nullptr;
  gc->reapZeroCountTable(false);
  EXPECT_EQ(Counted::destroyed, 1);
  EXPECT_EQ(gc->zct().entryCount(), 0u);
  gc->freeRootMemory(memory);
}

struct ReapCallback : GCCallback {
  using GCCallback::GCCallback;
  int pre = 0, post = 0, objects = 0;
  void prereap() override { pre++; }
  void postreap() override { post++; }
  void prereapObject(void*) override { objects++; }
};

TEST_F(RCTest, CallbacksAroundAReapAndTheVerboseLine) {
  makeCollector(GC::kModeIncremental, false);
  ReapCallback callback(gc.get());
  heap->config().verbose = true;
  counted();
  counted();
  gc->reapZeroCountTable(false);
  heap->config().verbose = false;
  EXPECT_EQ(callback.pre, 1);
  EXPECT_EQ(callback.post, 1);
  EXPECT_EQ(callback.objects, 2);
  EXPECT_NE(capturedLog().find("[mem] DRC reaped 2 objects"), std::string::npos) << capturedLog();
}

// A callback that only watches the reap's ends takes itself off the per-object calls; one that watches the
// objects is told of every one, whichever callbacks come and go around it, and before or after it.
struct EndsOnly : GCCallback {
  using GCCallback::GCCallback;
  int pre = 0;
  void prereap() override { pre++; }
};

TEST_F(RCTest, ObjectCallbacksAreToldOfEveryObjectBesideCallbacksThatIgnoreThem) {
  enum Step { kEndsOnlyFirst, kEndsOnlyAfter, kEndsOnlyGoneAfterAReap, kEndsOnlyGoneBeforeAReap };
  for (Step step : {kEndsOnlyFirst, kEndsOnlyAfter, kEndsOnlyGoneAfterAReap, kEndsOnlyGoneBeforeAReap}) {
    SCOPED_TRACE(step);
    makeCollector(GC::kModeIncremental, false);
    Counted::destroyed = 0;
    auto ends = std::make_unique<EndsOnly>(gc.get());
    // The ignoring callback has met an object before the watching one is registered.
    counted();
    gc->reapZeroCountTable(false);
    std::unique_ptr<ReapCallback> watcher;
    if (step != kEndsOnlyAfter) watcher = std::make_unique<ReapCallback>(gc.get());
    if (step == kEndsOnlyGoneBeforeAReap) ends.reset();
    for (int round = 0; round < 2; round++) {
      if (step == kEndsOnlyAfter && !watcher) watcher = std::make_unique<ReapCallback>(gc.get());
      counted();
      counted();
      gc->reapZeroCountTable(false);
      if (step == kEndsOnlyGoneAfterAReap) ends.reset();
      if (step == kEndsOnlyAfter) ends = std::make_unique<EndsOnly>(gc.get());
    }
    EXPECT_EQ(Counted::destroyed, 5);
    EXPECT_EQ(watcher->pre, 2);
    EXPECT_EQ(watcher->objects, 4);
    watcher.reset();
    ends.reset();
    guard.reset();
    gc.reset();
  }
}

}  // namespace
}  // namespace QZgc::testing

namespace QZgc::testing {
namespace {

TEST_F(RCTest, AFullTableForcesAReap) {
  makeCollector(GC::kModeIncremental, false);
  for (int i = 0; i < 5000; i++) counted();
  // One block and one more were allowed before each forced reap.
  EXPECT_GT(Counted::destroyed, 3000);
  EXPECT_LE(gc->zct().entryCount(), 2 * ZeroCountTable::kEntriesPerBlock + 64);
}

}  // namespace
}  // namespace QZgc::testing

namespace QZgc::testing {
namespace {

struct Toucher : RCObject {
  static inline Counted* touched = nullptr;
  ~Toucher() override {
    touched->incrementRef();
    touched->decrementRef();
  }
};

// A pinned object that a destructor references and releases again within the same reap is still pinned.
TEST_F(RCTest, PinnedObjectReleasedAgainDuringTheReapStaysPinned) {
  makeCollector(GC::kModeIncremental, false);
  newRC<Toucher>(gc.get());  // visited after the pinned object
  auto** memory = static_cast<Counted**>(gc->allocRootMemory(64));
  memory[0] = counted();
  Toucher::touched = memory[0];
  gc->reapZeroCountTable(false);
  EXPECT_EQ(Counted::destroyed, 0);
  EXPECT_TRUE(memory[0]->inZeroCountTable());
  EXPECT_FALSE(memory[0]->isPinned());
  memory[0] = nullptr;
  gc->reapZeroCountTable(false);
  EXPECT_EQ(Counted::destroyed, 1);
  gc->freeRootMemory(memory);
}

// A native argument list of new objects that nothing else references: an AllocaArray keeps them through
// reaps and collections, in the holder on the stack or, when long, in the alloca area, and gives the area
// back when it goes.
TEST_F(RCTest, AnAllocaArrayKeepsItsObjectsThroughReapsAndCollections) {
  makeCollector(GC::kModeIncremental, false);
  for (size_t count : {size_t{3}, size_t{40}}) {
    Counted::destroyed = 0;
    void* top = gc->allocaTop();
    {
      AllocaArray<Counted*> held(gc.get(), count);
      EXPECT_EQ(held.size(), count);
      for (Counted*& c : held) EXPECT_EQ(c, nullptr);
      for (Counted*& c : held) c = counted();
      EXPECT_EQ(gc->allocaTop() != top, count > 16) << count;
      reapWithStackScan(gc.get());
      gc->collect(true, true);
      reapWithStackScan(gc.get());
      EXPECT_EQ(Counted::destroyed, 0) << count;
      for (Counted* c : held) EXPECT_FALSE(isFree(c)) << count;
      for (Counted*& c : held) c = nullptr;
    }
    EXPECT_EQ(gc->allocaTop(), top);
    gc->reapZeroCountTable(false);
    EXPECT_EQ(Counted::destroyed, int(count));
  }
}

}  // namespace
}  // namespace QZgc::testing

namespace QZgc::testing {
namespace {

struct LargeCounted : RCObject {
  char pad[3000];
  ~LargeCounted() override { Counted::destroyed++; }
};

struct CountingObserver : AllocationObserver {
  int reports = 0;
  void allocation(const void*, size_t) override { reports++; }
  void deallocation(const void*, size_t) override { reports++; }
};

// The reaper gives back what it destroys as the object's delete does, calling the small allocator's free
// directly where it can. Each case runs twice, the object reaped once and deleted once, and both must leave
// the same allocator, budget, bits, memory and next allocation: a plain block, an allocation observer, a
// block that waits for its sweep, marking with the object queued, and a large object. The deleted run always
// has an observer, which takes every free through its general path.
TEST_F(RCTest, TheReaperGivesBackWhatItDestroysAsDeleteDoes) {
  enum Case { kPlain, kObserved, kWaiting, kQueued, kLarge };
  struct Outcome {
    int destroyed;
    uint64_t bytes;
    int32_t budget;
    uint8_t bits;
    std::vector<char> memory;
    int reports;
    bool nextIsTheSame;
  };
  auto run = [&](Case c, bool reap) {
    guard.reset();
    gc.reset();
    makeCollector(GC::kModeIncremental, false);
    Counted::destroyed = 0;
    CountingObserver observer;
    WordRoot root(gc.get());
    RCObject* o = c == kLarge ? static_cast<RCObject*>(newRC<LargeCounted>(gc.get())) : counted();
    const size_t size = c == kLarge ? sizeof(LargeCounted) : sizeof(Counted);
    if (c == kWaiting) {
      // A counted survivor and a dead neighbour in the object's block: the block waits for its lazy sweep.
      Counted* survivor = counted();
      survivor->incrementRef();
      counted();
      root.set(0, o);
      root.set(1, survivor);
      gc->startIncrementalMark();
      gc->finishIncrementalMark(false, true);
      EXPECT_TRUE(static_cast<SmallBlock*>(blockHeaderOf(o))->flags & SmallBlock::kWaiting);
      root.set(0, nullptr);
    }
    if (c == kQueued) {
      gc->startIncrementalMark();
      *bitsOf(o) |= kQueued;
    }
    if (c == kObserved || !reap) gc->allocationObserver = &observer;
    Counted::destroyed = 0;
    if (reap) {
      gc->reapZeroCountTable(false);
    } else {
      delete o;
    }
    gc->allocationObserver = nullptr;
    Outcome out{Counted::destroyed,
                c == kLarge ? gc->largeAllocator()->totalBytes()
                            : gc->allocatorFor(kRCObjectFlags, size)->bytesInUse(),
                gc->policy().budget(),
                0,
                {},
                observer.reports,
                false};
    if (c != kLarge) {
      out.bits = *bitsOf(o);
      out.memory.assign(reinterpret_cast<char*>(o), reinterpret_cast<char*>(o) + size);
      out.nextIsTheSame = gc->alloc(size, kRCObjectFlags) == o;
    }
    if (c == kQueued) gc->resetMarking();
    return out;
  };
  for (Case c : {kPlain, kObserved, kWaiting, kQueued, kLarge}) {
    SCOPED_TRACE(c);
    const Outcome reaped = run(c, true), deleted = run(c, false);
    EXPECT_EQ(reaped.destroyed, 1);
    EXPECT_EQ(reaped.destroyed, deleted.destroyed);
    EXPECT_EQ(reaped.bytes, deleted.bytes);
    EXPECT_EQ(reaped.budget, deleted.budget);
    EXPECT_EQ(reaped.bits, deleted.bits);
    EXPECT_EQ(reaped.memory, deleted.memory);
    if (c == kObserved) EXPECT_EQ(reaped.reports, deleted.reports);
    EXPECT_EQ(reaped.nextIsTheSame, deleted.nextIsTheSame);
  }
}

// A finalizable object holding N counted references (its size, and so its place in the sweep, follows N).
template <size_t N>
struct Holding : GCObject {
  RCMember<RCObject> members[N];
};

// A dying holder drops its counts on survivors wherever the sweep visits them: before the holder (an earlier
// size class, the same class's counted allocator, small survivors of a large holder, large survivors found
// before a large holder) or after it. Every survivor stays marked for the destructor, so each one whose count
// reaches zero enters the table, and the reaper takes it once nothing else designates it. The survivors fill
// their blocks, whose marks the sweep clears without a lazy sweep; after the sweep none is left marked.
TEST_F(RCTest, SurvivorsReleasedByAHolderDyingInTheSweepEnterTheTable) {
  enum Holder { kSmall, kSameClass, kLarge };
  struct Case {
    const char* name;
    bool largeSurvivors;
    Holder holder;
    bool holderFirst;  // allocated before the survivors
  } cases[] = {
      {"small survivors, a holder of a later size class", false, kSmall, false},
      {"small survivors, a holder of their own size class", false, kSameClass, false},
      {"small survivors, a large holder", false, kLarge, false},
      {"large survivors, a large holder made before them", true, kLarge, true},
      {"large survivors, a large holder made after them", true, kLarge, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    guard.reset();
    gc.reset();
    makeCollector(GC::kModeIncremental, false);
    Counted::destroyed = 0;
    const size_t count = c.largeSurvivors ? 4 : 400;  // 400 small ones fill two blocks and part of a third
    WordRoot root(gc.get(), count);
    const uint32_t flags = kZero | kContainsPointers | kFinalize | kExactlyTraced;
    std::vector<RCMember<RCObject>*> slots;
    auto makeHolders = [&] {
      for (size_t made = 0; made < count;) {
        RCMember<RCObject>* members;
        size_t n;
        if (c.holder == kSmall) {
          members = (new (gc->alloc(sizeof(Holding<20>), flags)) Holding<20>)->members, n = 20;
        } else if (c.holder == kSameClass) {
          members = (new (gc->alloc(sizeof(Holding<2>), flags)) Holding<2>)->members, n = 2;
        } else {
          members = (new (gc->alloc(sizeof(Holding<400>), flags)) Holding<400>)->members, n = 400;
        }
        for (size_t i = 0; i < n; i++) slots.push_back(members + i);
        made += n;
      }
    };
    if (c.holderFirst) makeHolders();
    std::vector<RCObject*> survivors;
    for (size_t i = 0; i < count; i++) {
      survivors.push_back(c.largeSurvivors ? static_cast<RCObject*>(newRC<LargeCounted>(gc.get()))
                                           : counted());
      root.set(i, survivors.back());
    }
    if (!c.holderFirst) makeHolders();
    if (!c.largeSurvivors) {
      ASSERT_EQ(gc->allocatorFor(kRCObjectFlags, sizeof(Counted))->itemSize(), 24u);
      ASSERT_LT(sizeof(Holding<20>), sizeof(LargeCounted));
      EXPECT_EQ(gc->allocatorFor(flags, sizeof(Holding<2>))->itemSize(), 24u);
    }
    for (size_t i = 0; i < count; i++) *slots[i] = survivors[i];
    for (RCObject* s : survivors) ASSERT_FALSE(s->inZeroCountTable());
    gc->collect(false, true);
    EXPECT_EQ(Counted::destroyed, 0);
    size_t entered = 0;
    for (RCObject* s : survivors) {
      entered += s->inZeroCountTable();
      EXPECT_FALSE(*bitsOf(s) & kFreeItem);
    }
    EXPECT_EQ(entered, count);
    for (size_t i = 0; i < count; i++) root.set(i, nullptr);
    gc->reapZeroCountTable(false);
    EXPECT_EQ(Counted::destroyed, static_cast<int>(count));
  }
}

}  // namespace
}  // namespace QZgc::testing
