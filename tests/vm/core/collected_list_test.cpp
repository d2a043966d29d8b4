// Guarded lists in collected storage: block sizes and growth, clearing, the elements' barriers and counts,
// atom resizing, splicing and appends, weak lists dropping collected elements, tracing
// in slices of 250, and the process ending on a corrupted length.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vm/core/guarded_list.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"

namespace korvex {
namespace {

using QZgc::Atom;
using QZgc::GC;

struct Item : QZgc::GCObject {
  static inline int destroyed = 0;
  ~Item() override { destroyed++; }
};
struct CountedItem : QZgc::RCObject {
  static inline int destroyed = 0;
  ~CountedItem() override { destroyed++; }
};

template <class List>
struct Exposed : List {
  using List::header;
  using List::List;
};

class CollectedList : public testing::Test {
 protected:
  void SetUp() override {
    initRandomCookies();
    QZgc::initEntryLock();
    QZgc::HeapConfig config;
    config.heapLimit = UINT64_MAX;
    config.heapSoftLimit = 0;
    QZgc::GCHeap::create(config);
    QZgc::CollectorConfig gcConfig;
    gcConfig.mode = GC::kModeIncremental;
    gc = std::make_unique<GC>(QZgc::GCHeap::instance(), gcConfig);
    gc->testKnobs().stressInterval = 0;  // the tests below control every collection
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    Item::destroyed = CountedItem::destroyed = 0;
  }
  void TearDown() override {
    guard.reset();
    gc.reset();
    QZgc::GCHeap::destroy();
  }
  Item* item() { return new (gc->alloc(sizeof(Item), QZgc::kZero | QZgc::kFinalize)) Item; }
  CountedItem* counted() { return QZgc::newRC<CountedItem>(gc.get()); }
  // Full collection without the stack scan: only what the roots and the owners hold survives.
  void collect() { gc->collect(false, true); }
  static size_t blockSize(const void* data) { return QZgc::blockHeaderOf(data)->size; }

  std::unique_ptr<GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
};

TEST_F(CollectedList, CapacityBlocksGrowthAndClear) {
  for (uint32_t capacity : {0u, 1u, 2u, 3u, 4u}) {
    Exposed<GCList<Item>> list(gc.get(), capacity);
    EXPECT_EQ(list.capacity(), 4u);
    EXPECT_EQ(blockSize(list.header().data), 48u);
  }
  Item* two[2] = {item(), item()};
  GCList<Item> initial(gc.get(), 2, two);
  EXPECT_EQ(initial.length(), 2u);
  EXPECT_EQ(initial.get(1), two[1]);

  Exposed<GCList<Item>> list(gc.get());
  std::vector<std::pair<uint32_t, size_t>> steps;  // capacity and block size after each growth
  for (int i = 0; i < 9; i++) {
    uint32_t before = list.capacity();
    list.add(nullptr);
    if (list.capacity() != before) steps.emplace_back(list.capacity(), blockSize(list.header().data));
  }
  EXPECT_EQ(steps, (std::vector<std::pair<uint32_t, size_t>>{{6, 64}, {8, 80}, {11, 104}}));
  list.clear();
  EXPECT_EQ(list.length(), 0u);
  EXPECT_EQ(list.capacity(), 4u);
  TracedListData* small = list.header().data;
  list.clear();
  EXPECT_EQ(list.header().data, small) << "storage of capacity 4 stays";
}

TEST_F(CollectedList, PointerListOperations) {
  GCList<Item> list(gc.get());
  Item* a = item();
  Item* b = item();
  list.add(a);
  list.add(b);
  list.insert(5, a, 2);  // beyond the length: appended
  EXPECT_EQ(list.length(), 4u);
  EXPECT_EQ(list.lastIndexOf(a), 3);
  EXPECT_EQ(list.indexOf(b), 1);
  EXPECT_EQ(list.lastIndexOf(item()), -1);
  EXPECT_EQ(list.removeAt(0), a);
  EXPECT_EQ(list.get(0), b);
  EXPECT_EQ(list.lastIndexOf(b), 0);
  EXPECT_EQ(list.removeLast(), a);
  EXPECT_EQ(list.length(), 2u);
}

// An owner that is a collected object: its tracer marks the list's storage.
template <class List>
struct Owner : QZgc::GCObject {
  explicit Owner(GC* gc) : list(gc) {}
  List list;
  bool gcTrace(GC* gc, size_t) override {
    list.gcTrace(gc);
    return false;
  }
};

TEST_F(CollectedList, ElementsAndStorageStoredWhileMarkingAreNotLost) {
  using O = Owner<GCList<Item>>;
  auto* owner = new (gc->alloc(
      sizeof(O), QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced)) O(gc.get());
  QZgc::GCRoot root(gc.get(), &owner, sizeof owner);
  owner->list.add(item());
  gc->startIncrementalMark();
  gc->drainMarkStack();
  // Both the owner and its storage are scanned; growth replaces the storage, and the new elements are
  // unmarked objects.
  for (int i = 0; i < 20; i++) owner->list.add(item());
  gc->finishIncrementalMark(false, false);
  gc->finishLazySweep();
  EXPECT_EQ(Item::destroyed, 0);
  EXPECT_EQ(owner->list.length(), 21u);
  owner->list.clear();
  collect();
  EXPECT_EQ(Item::destroyed, 21);
}

// Elements handed over with their references: unmarked objects stored into storage already scanned, after
// an integer and between old elements, are neither counted twice nor lost (the one barrier queues the storage
// again).
struct HeldItem : QZgc::RCObject {
  static inline int destroyed = 0;
  HeldItem() : RCObject(Held{}) {}
  ~HeldItem() override { destroyed++; }
};

TEST_F(CollectedList, AdoptedElementsStoredWhileMarkingAreNotLost) {
  using O = Owner<AtomList>;
  auto* owner = new (gc->alloc(
      sizeof(O), QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced)) O(gc.get());
  QZgc::GCRoot root(gc.get(), &owner, sizeof owner);
  const Atom integerAtom = (42 << 3) | QZgc::kAtomInteger;
  owner->list.setCapacity(16);  // no growth while marking (it would queue the owner again)
  owner->list.add(integerAtom);
  owner->list.add(integerAtom);
  HeldItem::destroyed = 0;
  // Made before marking starts and kept only in unscanned memory until inserted: marking leaves them
  // unmarked.
  std::vector<Atom> values = {integerAtom};
  for (int i = 0; i < 3; i++)
    values.push_back(reinterpret_cast<uintptr_t>(QZgc::newRC<HeldItem>(gc.get())) | QZgc::kAtomObject);
  gc->startIncrementalMark();
  gc->drainMarkStack();
  owner->list.insertArrayAdopting(1, values.data(), uint32_t(values.size()));
  gc->finishIncrementalMark(false, false);
  gc->finishLazySweep();
  EXPECT_EQ(HeldItem::destroyed, 0);
  ASSERT_EQ(owner->list.length(), 6u);
  EXPECT_EQ(owner->list.get(0), integerAtom);
  EXPECT_EQ(owner->list.get(5), integerAtom);
  for (uint32_t i = 1; i < 5; i++) EXPECT_EQ(owner->list.get(i), values[i - 1]) << i;
  for (uint32_t i = 2; i < 5; i++) {
    auto* item = reinterpret_cast<HeldItem*>(QZgc::atomPointer(owner->list.get(i)));
    EXPECT_EQ(item->refCount(), 1u) << i;
    EXPECT_FALSE(item->inZeroCountTable()) << i;
  }
  // The list's references are the only ones: cleared, every element goes with the next reap.
  values.clear();
  owner->list.clear();
  gc->reapZeroCountTable(false);
  EXPECT_EQ(HeldItem::destroyed, 3);
}

TEST_F(CollectedList, CountedListHoldsOneReferencePerElement) {
  Exposed<RCList<CountedItem>> list(gc.get());
  CountedItem* a = counted();
  list.add(a);
  list.add(a);
  EXPECT_EQ(a->refCount(), 2u);
  EXPECT_FALSE(a->inZeroCountTable());
  EXPECT_EQ(list.removeAt(0), a);
  EXPECT_EQ(a->refCount(), 1u);
  list.clear();
  EXPECT_EQ(a->refCount(), 0u);
  EXPECT_TRUE(a->inZeroCountTable());
  gc->reapZeroCountTable(false);
  EXPECT_EQ(CountedItem::destroyed, 1);
  EXPECT_FALSE(list.isDestroyed());
  list.destroy();
  EXPECT_TRUE(list.isDestroyed());
}

TEST_F(CollectedList, AtomListCountsResizesAndSplices) {
  Exposed<AtomList> list(gc.get());
  CountedItem* o = counted();
  const Atom objectAtom = reinterpret_cast<uintptr_t>(o) | QZgc::kAtomObject;
  const Atom integerAtom = (42 << 3) | QZgc::kAtomInteger;
  list.add(objectAtom);
  list.add(integerAtom);
  EXPECT_EQ(o->refCount(), 1u);
  list.resize(5);
  EXPECT_EQ(list.get(2), 1u);
  EXPECT_EQ(list.get(3), 1u);
  EXPECT_EQ(list.get(4), 1u);
  list.splice(1, 3, 1, nullptr);  // the integer goes, three empty atoms come
  EXPECT_EQ(list.length(), 7u);
  EXPECT_EQ(list.get(1), 0u);
  EXPECT_EQ(list.get(3), 0u);
  EXPECT_EQ(list.get(4), 1u);
  list.set(0, integerAtom);  // the atom barrier releases what it overwrites
  EXPECT_EQ(o->refCount(), 0u);
  EXPECT_TRUE(o->inZeroCountTable());
  list.insertArray(0, &objectAtom, 1);
  EXPECT_EQ(o->refCount(), 1u);
  list.reverse();
  EXPECT_EQ(list.get(7), objectAtom);
  EXPECT_EQ(o->refCount(), 1u);
  list.resize(1);
  EXPECT_EQ(o->refCount(), 0u);
}

TEST_F(CollectedList, AtomListAppendsGrowByAQuarter) {
  Exposed<AtomList> list(gc.get());
  CountedItem* o = counted();
  const Atom objectAtom = reinterpret_cast<uintptr_t>(o) | QZgc::kAtomObject;
  std::vector<uint32_t> capacities;  // after each growth
  for (uint32_t i = 0; i < 40; i++) {
    uint32_t before = list.capacity();
    TracedListData* old = list.header().data;
    list.add(i == 17 ? objectAtom : Atom((i << 3) | QZgc::kAtomInteger));
    if (list.capacity() != before) {
      capacities.push_back(list.capacity());
      EXPECT_EQ(old->check, listCookie()) << "the storage let go holds no elements";
    }
  }
  // The needed length and a quarter more each time (and the size class's slack): 5 + 1, 7 + 1, 9 + 2,
  // 12 + 3 (144 bytes), 17 + 4, 22 + 5 (240), 29 + 7 (328), 40 + 10 (432).
  EXPECT_EQ(capacities, (std::vector<uint32_t>{6, 8, 11, 16, 21, 28, 39, 52}));
  EXPECT_EQ(list.length(), 40u);
  EXPECT_EQ(list.get(17), objectAtom);
  EXPECT_EQ(list.get(39), Atom((39 << 3) | QZgc::kAtomInteger));
  EXPECT_EQ(o->refCount(), 1u) << "the reference moved with its word";
  Atom run[20] = {};
  list.insertArray(40, run, 13);  // 53 needed: 53 + 13 (560 bytes)
  EXPECT_EQ(list.capacity(), 68u);
  list.resize(0);
  EXPECT_EQ(o->refCount(), 0u);
}

TEST_F(CollectedList, AtomListStorageMarksThePointersOfItsAtoms) {
  using O = Owner<AtomList>;
  auto* owner = new (gc->alloc(
      sizeof(O), QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced)) O(gc.get());
  QZgc::GCRoot root(gc.get(), &owner, sizeof owner);
  Item* kept = item();
  owner->list.add(reinterpret_cast<uintptr_t>(kept) | QZgc::kAtomDouble);
  owner->list.add((7 << 3) | QZgc::kAtomBoolean);
  collect();
  EXPECT_EQ(Item::destroyed, 0);
  owner->list.set(0, QZgc::kNullObjectAtom);
  collect();
  EXPECT_EQ(Item::destroyed, 1);
}

// Among numbers, one atom of each kind that holds a pointer keeps its target, wherever it lies in a traced
// slice of 250 (the tracer passes over slices of numbers alone); overwritten by a number, the target goes.
// A slice of pointer atoms alone keeps theirs too.
TEST_F(CollectedList, AtomListStorageMarksAPointerAmongNumbersAnywhereInASlice) {
  using O = Owner<AtomList>;
  auto* owner = new (gc->alloc(
      sizeof(O), QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced)) O(gc.get());
  QZgc::GCRoot root(gc.get(), &owner, sizeof owner);
  const Atom number = (5 << 3) | QZgc::kAtomInteger;
  for (int i = 0; i < 500; i++) owner->list.add(number + (Atom(i) << 3));
  for (Atom tag : {QZgc::kAtomObject, QZgc::kAtomString, QZgc::kAtomNamespace, QZgc::kAtomDouble}) {
    for (uint32_t at : {0u, 137u, 249u, 250u, 499u}) {
      SCOPED_TRACE(::testing::Message() << "tag " << tag << " at " << at);
      const bool isCounted = tag != QZgc::kAtomDouble;
      const uintptr_t target =
          isCounted ? reinterpret_cast<uintptr_t>(counted()) : reinterpret_cast<uintptr_t>(item());
      const int before = isCounted ? CountedItem::destroyed : Item::destroyed;
      owner->list.set(at, target | tag);
      collect();
      EXPECT_EQ(isCounted ? CountedItem::destroyed : Item::destroyed, before) << "kept";
      owner->list.set(at, number);
      collect();
      EXPECT_EQ(isCounted ? CountedItem::destroyed : Item::destroyed, before + 1) << "gone";
    }
  }
  const Atom kept = reinterpret_cast<uintptr_t>(item()) | QZgc::kAtomDouble;
  for (uint32_t i = 250; i < 500; i++) owner->list.set(i, kept);
  collect();
  EXPECT_EQ(Item::destroyed, 5);
  for (uint32_t i = 250; i < 500; i++) owner->list.set(i, number);
  collect();
  EXPECT_EQ(Item::destroyed, 6);
}

TEST_F(CollectedList, RemoveCollectedKeepsTheLiveElementsInOrder) {
  auto** rooted = static_cast<Item**>(gc->allocRootMemory(4 * sizeof(Item*)));
  rooted[0] = item();
  rooted[1] = item();
  Item* a = rooted[0];
  Item* c = rooted[1];
  using O = Owner<WeakRefList<Item>>;
  auto* owner = new (gc->alloc(
      sizeof(O), QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced)) O(gc.get());
  QZgc::GCRoot root(gc.get(), &owner, sizeof owner);
  WeakRefList<Item>& list = owner->list;
  list.add(a);
  list.add(nullptr);
  list.add(item());  // B: held by nothing else
  list.add(c);
  collect();
  EXPECT_EQ(Item::destroyed, 1);
  EXPECT_EQ(list.get(2), nullptr);
  EXPECT_EQ(list.indexOf(c), 3);
  EXPECT_EQ(list.removeCollected(), 2u);
  ASSERT_EQ(list.length(), 2u);
  EXPECT_EQ(list.get(0), a);
  EXPECT_EQ(list.get(1), c);
  WeakRefList<Item> other(gc.get());
  other.addAll(list);
  EXPECT_EQ(other.get(1), c);
  EXPECT_EQ(other.removeAt(0), a);
  gc->freeRootMemory(rooted);
}

TEST_F(CollectedList, StorageIsTracedInSlicesOf250) {
  for (uint32_t n : {0u, 250u, 251u, 501u}) {
    Exposed<GCList<Item>> list(gc.get(), n);
    for (uint32_t i = 0; i < n; i++) list.add(nullptr);
    TracedListData* d = list.header().data;
    uint32_t calls = 1;
    for (size_t cursor = 0; d->gcTrace(gc.get(), cursor); cursor++) calls++;
    EXPECT_EQ(calls, n <= 250 ? 1u : (n + 249) / 250) << n;
  }
  // A block let go by growth traces nothing more.
  Exposed<GCList<Item>> list(gc.get());
  for (int i = 0; i < 4; i++) list.add(item());
  TracedListData* old = list.header().data;
  list.add(item());
  EXPECT_EQ(old->tracedCount(), 0u);
}

// Growth copies the elements into new storage that is not cleared first where the copy lands: storage
// taken from pages given back full of other data still holds the elements and, past them, zeroes only
// (as it would cleared whole), for a copy ending anywhere in a page.
TEST_F(CollectedList, GrowthIntoReusedLargeStorageHoldsTheElementsAndZeroesOnly) {
  for (uint32_t extra : {0u, 1u, 255u, 511u, 512u}) {
    SCOPED_TRACE(extra);
    Exposed<AtomList> list(gc.get(), 200000 + extra);
    for (uint32_t i = 0; list.length() < list.capacity(); i++) list.add(Atom((i << 3) | QZgc::kAtomInteger));
    const uint32_t length = list.length();
    // Pages of exactly the size the next growth asks for, filled with garbage and given back: the heap
    // keeps them mapped as they are for that request.
    const uint64_t needed = uint64_t(length) + 1;
    const size_t bytes = 16 + 8 * (needed + needed / 4);
    void* junk = gc->alloc(bytes, QZgc::kZero);
    std::memset(junk, 0xA5, blockSize(junk));
    QZgc::blockHeaderOf(junk)->alloc->free(junk);
    list.add(QZgc::kNullObjectAtom);
    TracedListData* d = list.header().data;
    ASSERT_EQ(static_cast<void*>(d), junk) << "the growth took the pages given back";
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < length; i++) wrong += d->elements()[i] != Atom((i << 3) | QZgc::kAtomInteger);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(d->elements()[length], QZgc::kNullObjectAtom);
    uint32_t dirty = 0;
    for (uint32_t i = length + 1; i < list.capacity(); i++) dirty += d->elements()[i] != 0;
    EXPECT_EQ(dirty, 0u);
    EXPECT_EQ(d->unused, 0u);
    EXPECT_EQ(list.length(), length + 1);
  }
}

struct ResizeObserver : QZgc::AllocationObserver {
  int resizes = 0, destroyed = 0;
  void allocation(const void*, size_t) override {}
  void deallocation(const void*, size_t size) override { destroyed += size == 0; }
  void resize(const void*) override { resizes++; }
};

TEST_F(CollectedList, ObserverLearnsOfReplacedAndDestroyedStorage) {
  ResizeObserver observer;
  gc->allocationObserver = &observer;
  {
    GCList<Item> list(gc.get());
    for (int i = 0; i < 5; i++) list.add(nullptr);
    EXPECT_EQ(observer.resizes, 1);
    DataList<int32_t> plain(gc.get());
    const uint64_t external = gc->externalBytes(1);
    EXPECT_GT(external, 0u);
    for (int i = 0; i < 100; i++) plain.add(i);
    EXPECT_GT(gc->externalBytes(1), external);
    EXPECT_GT(observer.resizes, 2);  // the plain list grew several times
  }
  EXPECT_EQ(observer.destroyed, 2);
  EXPECT_EQ(gc->externalBytes(1), 0u);
  gc->allocationObserver = nullptr;
}

using CollectedListDeathTest = CollectedList;

TEST_F(CollectedListDeathTest, ACorruptedLengthEndsTheProcess) {
  Exposed<GCList<Item>> list(gc.get());
  list.add(nullptr);
  list.header().length = 7;
  EXPECT_DEATH(list.add(nullptr), "");
  EXPECT_DEATH(list.length(), "");
  list.header().length = 1;
  Exposed<AtomList> atoms(gc.get());
  atoms.add(QZgc::kNullObjectAtom);
  atoms.header().length = 9;
  EXPECT_DEATH(atoms.add(QZgc::kNullObjectAtom), "");
  atoms.header().length = 1;
}

}  // namespace
}  // namespace korvex
