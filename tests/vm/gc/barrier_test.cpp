// Write barriers: a store of an unmarked object into an object that marking has already scanned must not
// lose it, whatever form the store takes; range moves queue a marked large object again; and incremental
// marking stays exact while a mutator keeps rewiring old objects between mark steps.
#include <random>
#include <vector>

#include "gc_fixture.h"
#include "vm/gc/atom_bits.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/rc_object.h"

namespace QZgc::testing {
namespace {

struct Counted : RCObject {
  static inline int destroyed = 0;
  ~Counted() override { destroyed++; }
};

// A container with one field of every kind; `raw` is the field the explicit barrier calls store into.
struct Holder : GCObject {
  GCMember<GCObject> ptr;
  RCMember<Counted> rc;
  AtomMember atom;
  void* raw = nullptr;
  bool gcTrace(GC* gc, size_t) override {
    ptr.trace(gc);
    rc.trace(gc);
    atom.trace(gc);
    gc->markItem(raw);
    return false;
  }
};

constexpr uint32_t kHolderFlags = kZero | kContainsPointers | kFinalize | kExactlyTraced;

enum class Store {
  kRaw,
  kBarrier,
  kSlot,
  kMember,
  kMemberIn,
  kRC,
  kRCSlot,
  kRCMember,
  kRCMemberIn,
  kAtom,
  kRequeue
};

class BarrierTest : public CollectorTest, public ::testing::WithParamInterface<Store> {};

// A is rooted and scanned; B is new and unmarked; B is stored into A and every other reference dropped.
TEST_P(BarrierTest, StoreIntoScannedObjectKeepsTheStoredObject) {
  makeCollector(GC::kModeIncremental, false);
  Counted::destroyed = 0;
  WordRoot root(gc.get());
  auto* a = new (gc->alloc(sizeof(Holder), kHolderFlags)) Holder;
  root.set(0, a);
  gc->startIncrementalMark();
  gc->drainMarkStack();
  ASSERT_TRUE(isMarked(a));
  ASSERT_TRUE(gc->isMarking());

  Counted* b = newRC<Counted>(gc.get());
  b->incrementRef();  // the reaper plays no part here
  ASSERT_FALSE(isMarked(b));
  switch (GetParam()) {
    case Store::kRaw:
      a->raw = b;
      break;
    case Store::kBarrier:
      gc->writeBarrier(a, &a->raw, b);
      break;
    case Store::kSlot:
      GC::writeBarrierSlot(&a->raw, b);
      break;
    case Store::kMember:
      a->ptr = b;
      break;
    case Store::kMemberIn:
      a->ptr.setIn(a, b);
      break;
    case Store::kRC:
      gc->writeBarrierRC(a, &a->raw, b);
      break;
    case Store::kRCSlot:
      GC::writeBarrierRCSlot(&a->raw, b);
      break;
    case Store::kRCMember:
      a->rc = b;
      break;
    case Store::kRCMemberIn:
      a->rc.setIn(a, b);
      break;
    case Store::kAtom:
      a->atom = reinterpret_cast<uintptr_t>(b) | kAtomObject;
      break;
    case Store::kRequeue:
      a->raw = b;
      gc->requeueContainerOfSlot(&a->raw);
      break;
  }
  void* address = b;
  b = nullptr;
  gc->finishIncrementalMark(false, false);
  gc->finishLazySweep();
  if (GetParam() == Store::kRaw) {
    // Without a barrier the object is lost: what the other cases guard against.
    EXPECT_EQ(Counted::destroyed, 1);
  } else {
    EXPECT_EQ(Counted::destroyed, 0);
    EXPECT_FALSE(isFree(address));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, BarrierTest,
                         ::testing::Values(Store::kRaw, Store::kBarrier, Store::kSlot, Store::kMember,
                                           Store::kMemberIn, Store::kRC, Store::kRCSlot, Store::kRCMember,
                                           Store::kRCMemberIn, Store::kAtom, Store::kRequeue));

// A large exactly traced array of collected pointers.
struct Table : GCObject {
  static constexpr size_t kSlots = 16;  // byte offset of slots[0]
  size_t n;
  void* slots[1];
  // Slot i of the n the allocation made room for.
  void** at(size_t i) { return slots + i; }
  bool gcTrace(GC* gc, size_t) override {
    for (size_t i = 0; i < n; i++) gc->markItem(*at(i));
    return false;
  }
  static Table* make(GC* gc, size_t n) {
    auto* t = new (gc->allocExtra(sizeof(Table), (n - 1) * sizeof(void*),
                                  kZero | kContainsPointers | kExactlyTraced)) Table;
    t->n = n;
    static_assert(sizeof(GCObject) + sizeof(size_t) == kSlots);
    return t;
  }
};

TEST_F(CollectorTest, SlotBarrierFindsALargeContainerFromAnyOfItsPages) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  Table* t = Table::make(gc.get(), 2000);  // four pages
  root.set(0, t);
  gc->startIncrementalMark();
  gc->drainMarkStack();
  ASSERT_TRUE(isMarked(t));
  EXPECT_EQ(gc->containerOfSlot(t->at(1500)), t);
  GC::writeBarrierSlot(t->at(1500), node());
  EXPECT_EQ(*bitsOf(t) & kFreeItem, kQueued);
  void* stored = *t->at(1500);
  gc->finishIncrementalMark(false, false);
  gc->finishLazySweep();
  EXPECT_FALSE(isFree(stored));
}

TEST_F(CollectorTest, MoveInsideMarkedLargeObjectQueuesItAgainSmallNot) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  Table* large = Table::make(gc.get(), 400);
  Table* small = Table::make(gc.get(), 8);
  root.set(0, large);
  root.set(1, small);
  gc->startIncrementalMark();
  gc->drainMarkStack();
  ASSERT_TRUE(isMarked(large) && isMarked(small));
  gc->moveWithBarrier(large, Table::kSlots, Table::kSlots + 8, 10, true);
  gc->moveWithBarrier(small, Table::kSlots, Table::kSlots + 8, 3, true);
  EXPECT_EQ(*bitsOf(large) & kFreeItem, kQueued);
  EXPECT_EQ(*bitsOf(small) & kFreeItem, kMarked);
  gc->reverseWithBarrier(small, Table::kSlots, 4);
  EXPECT_EQ(*bitsOf(small) & kFreeItem, kMarked);
  gc->finishIncrementalMark(false, false);
}

TEST_F(CollectorTest, RangeMovesClearExactlyWhatTheyLeftBehind) {
  makeCollector(GC::kModeIncremental, false);
  struct Case {
    size_t dst, src, count;
    std::vector<uintptr_t> after;
  };
  const Case cases[] = {
      {0, 2, 4, {3, 4, 5, 6, 0, 0, 7, 8}},  // down by 2
      {2, 0, 4, {0, 0, 1, 2, 3, 4, 7, 8}},  // up by 2
      {0, 1, 1, {2, 0, 3, 4, 5, 6, 7, 8}},  // down by one element
      {1, 1, 4, {1, 2, 3, 4, 5, 6, 7, 8}},  // no move
  };
  for (const Case& c : cases) {
    Table* t = Table::make(gc.get(), 8);
    for (uintptr_t i = 0; i < 8; i++) t->slots[i] = reinterpret_cast<void*>(i + 1);
    gc->moveWithBarrier(t, Table::kSlots + c.dst * 8, Table::kSlots + c.src * 8, c.count, true);
    std::vector<uintptr_t> got(reinterpret_cast<uintptr_t*>(t->slots),
                               reinterpret_cast<uintptr_t*>(t->slots) + 8);
    EXPECT_EQ(got, c.after) << c.dst << " <- " << c.src;
    t->n = 0;  // the fake words are not pointers
  }
  Table* t = Table::make(gc.get(), 5);
  for (uintptr_t i = 0; i < 5; i++) t->slots[i] = reinterpret_cast<void*>(i + 1);
  gc->reverseWithBarrier(t, Table::kSlots + 8, 4);
  std::vector<uintptr_t> got(reinterpret_cast<uintptr_t*>(t->slots),
                             reinterpret_cast<uintptr_t*>(t->slots) + 5);
  EXPECT_EQ(got, (std::vector<uintptr_t>{1, 5, 4, 3, 2}));
  t->n = 0;
}

struct Node : GCObject {
  static constexpr uint32_t kMagic = 0x5EED;
  uint32_t magic = kMagic;
  GCMember<Node> left;
  GCMember<Node> right;
  bool gcTrace(GC* gc, size_t) override {
    left.trace(gc);
    right.trace(gc);
    return false;
  }
};

struct Slots : GCObject {
  GCMember<Node> slot[64];
  bool gcTrace(GC* gc, size_t) override {
    for (auto& s : slot) s.trace(gc);
    return false;
  }
};

void checkReachable(Node* n, int depth = 0) {
  for (; n; n = n->left) {
    ASSERT_FALSE(isFree(n));
    ASSERT_EQ(n->magic, Node::kMagic);
    if (depth < 64) checkReachable(n->right, depth + 1);
  }
}

// Many small mark steps with a mutator in between that moves subtrees from not-yet-scanned objects into
// scanned ones, drops the old links and allocates new nodes: nothing reachable may be reclaimed.
TEST_F(CollectorTest, IncrementalMarkingWithMutatorStoringIntoOldObjects) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  auto* table = new (gc->alloc(sizeof(Slots), kZero | kContainsPointers | kExactlyTraced)) Slots;
  root.set(0, table);
  auto make = [&] { return new (gc->alloc(sizeof(Node), kZero | kContainsPointers | kExactlyTraced)) Node; };
  std::mt19937 random(7);
  for (auto& s : table->slot) {
    Node* chain = nullptr;
    for (int i = 0; i < 40; i++) {
      Node* n = make();
      n->left = chain;
      chain = n;
    }
    s = chain;
  }
  for (int cycle = 0; cycle < 3; cycle++) {
    gc->startIncrementalMark();
    int steps = 0;
    while (!gc->markStack().isEmpty() || !gc->barrierStack().isEmpty()) {
      gc->processMarkItems(8);
      if (gc->markStack().isEmpty()) gc->flushBarrierStack();
      for (int k = 0; k < 4; k++) {
        Node* from = table->slot[random() % 64];
        Node* to = table->slot[random() % 64];
        if (!from || !to || from == to) continue;
        // Move from's tail under a node of to (scanned or not), then cut it from from.
        Node* tail = from->left;
        if (!tail) continue;
        Node* fresh = make();
        fresh->left = to->right;
        fresh->right = tail;
        to->right = fresh;
        from->left = tail->left;
        tail->left = nullptr;
      }
      steps++;
    }
    EXPECT_GT(steps, 10);
    gc->finishIncrementalMark(false, false);
    gc->finishLazySweep();
    for (auto& s : table->slot) checkReachable(s);
  }
}

}  // namespace
}  // namespace QZgc::testing
