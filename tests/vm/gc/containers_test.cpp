// Collected containers: traced element arrays in slices of 250 and their four layouts, u32 arrays, flags
// records, buffer holders, byte-buffer growth and the index hash table.
#include <cstring>
#include <vector>

#include "gc_fixture.h"
#include "vm/gc/containers.h"
#include "vm/gc/rc_object.h"

namespace QZgc::testing {
namespace {

struct Counted : RCObject {
  static inline int destroyed = 0;
  ~Counted() override { destroyed++; }
};

using ArrayA = TracedElementArray<ElementLayout::kA>;
using ArrayB = TracedElementArray<ElementLayout::kB>;
using ArrayC = TracedElementArray<ElementLayout::kC>;
using ArrayD = TracedElementArray<ElementLayout::kD>;

TEST_F(CollectorTest, TracedArraysAreTracedIn250ElementSteps) {
  makeCollector(GC::kModeIncremental, false);
  struct Case {
    uint32_t length;
    std::vector<bool> answers;  // what the calls with cursor 0, 1, ... answer
  };
  for (const Case& c :
       {Case{0, {false}}, Case{250, {false}}, Case{251, {true, false}}, Case{600, {true, true, false}}}) {
    ArrayB* a = ArrayB::create(gc.get(), nullptr, c.length);
    EXPECT_EQ(a->length(), c.length);
    std::vector<bool> answers;
    for (size_t cursor = 0;; cursor++) {
      answers.push_back(a->gcTrace(gc.get(), cursor));
      if (!answers.back()) break;
    }
    EXPECT_EQ(answers, c.answers) << c.length;
    EXPECT_FALSE(a->gcTrace(gc.get(), 10));
  }
}

TEST_F(CollectorTest, EachLayoutMarksItsTracedWords) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  ArrayA* a = ArrayA::create(gc.get(), nullptr, 2);
  ArrayC* c = ArrayC::create(gc.get(), nullptr, 2);
  ArrayD* d = ArrayD::create(gc.get(), nullptr, 3);
  root.set(0, a);
  root.set(1, c);
  root.set(2, d);
  auto obj = [&] { return reinterpret_cast<uintptr_t>(node()); };
  std::vector<uintptr_t> kept, lost;
  auto keep = [&](uintptr_t p) { return kept.push_back(p & ~uintptr_t{7}), p; };
  auto lose = [&](uintptr_t p) { return lost.push_back(p & ~uintptr_t{7}), p; };
  a->element(0)[1] = keep(obj());
  a->element(0)[0] = lose(obj());
  c->element(0)[0] = keep(obj());
  c->element(1)[0] = 1;                // not a pointer
  c->element(1)[1] = keep(obj()) + 8;  // conservative: start + 8 designates the object
  d->element(0)[0] = keep(obj() | 4);  // a legacy value with bit 2
  d->element(1)[0] = lose(obj() | 2);  // bits 0 and 2 clear: not a pointer
  d->element(2)[2] = keep(obj() | 3);  // tagged pointer
  gc->collect(false, true);
  for (uintptr_t p : kept) EXPECT_FALSE(isFree(reinterpret_cast<void*>(p)));
  for (uintptr_t p : lost) EXPECT_TRUE(isFree(reinterpret_cast<void*>(p)));
  a->element(0)[0] = 0;
  d->element(1)[0] = legacy_value::kUndefined;
}

TEST_F(CollectorTest, TracedArrayDestructorRunsTheFinalizerAndReleasesCounts) {
  makeCollector(GC::kModeIncremental, false);
  Counted::destroyed = 0;
  static int finalized = 0;
  ArrayA* a = ArrayA::create(
      gc.get(), [](ArrayA*) { finalized++; }, 2);
  EXPECT_TRUE(*bitsOf(a) & kFinalizable);
  Counted* c = newRC<Counted>(gc.get());
  for (uint32_t i = 0; i < 2; i++) {
    a->element(i)[1] = reinterpret_cast<uintptr_t>(c);
    c->incrementRef();
  }
  delete a;
  EXPECT_EQ(finalized, 1);
  EXPECT_TRUE(c->inZeroCountTable());
  gc->reapZeroCountTable(false);
  EXPECT_EQ(Counted::destroyed, 1);
}

using ContainerDeathTest = CollectorTest;

TEST_F(ContainerDeathTest, TooLargeArraysAbort) {
  makeCollector(GC::kModeIncremental, false);
  EXPECT_EQ(blockHeaderOf(allocU32Array(4, gc.get(), 0))->size, 8u);  // n = 0 counts as 1 (size class 8)
  EXPECT_DEATH(allocU32Array(4, gc.get(), (uint64_t{1} << 30) + 1), "");
  EXPECT_DEATH(ArrayA::create(gc.get(), nullptr, ArrayA::kMaxLength + 1), "");
  EXPECT_DEATH(ArrayB::create(gc.get(), nullptr, ArrayB::kMaxLength + 1), "");
}

TEST_F(CollectorTest, FlagsRecordStandsInForItsPointer) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  TracedNode* target = node();
  uintptr_t* field = &root.slots[0];
  *field = reinterpret_cast<uintptr_t>(target) | 2;
  FlagsRecord::setAllFlags(gc.get(), field, 0);
  EXPECT_EQ(*field, reinterpret_cast<uintptr_t>(target) | 2) << "no record for flags 0";
  EXPECT_FALSE(FlagsRecord::bit0(*field));
  FlagsRecord::setBit0(gc.get(), field);
  EXPECT_EQ(*field & 7, 6u);  // bit 2 for the record, the low two bits kept
  EXPECT_TRUE(FlagsRecord::bit0(*field));
  EXPECT_FALSE(FlagsRecord::bit1(*field));
  EXPECT_EQ(FlagsRecord::target(*field), target);
  FlagsRecord::setAllFlags(gc.get(), field, 3);
  EXPECT_EQ(FlagsRecord::allFlags(*field), 3u);
  void* address = target;
  target = nullptr;
  gc->collect(false, true);
  EXPECT_FALSE(isFree(address)) << "the record marks its pointer";
}

TEST_F(CollectorTest, BufferHoldersChargeOwnedDataToTheirCollector) {
  makeCollector(GC::kModeIncremental, false);
  BufferHolder* slot = nullptr;
  static const uint8_t bytes[4] = {1, 2, 3, 4};
  BufferHolder::assign(&slot, bytes, 4);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->refCount, 1);
  EXPECT_FALSE(slot->ownsData);
  slot->gc = gc.get();
  BufferHolder* first = slot;
  BufferHolder::assign(&slot, bytes, -1);
  EXPECT_EQ(slot, first) << "a negative length does nothing";
  auto* owned = static_cast<uint8_t*>(systemAlloc(1000));
  BufferHolder::assignOwned(&slot, owned, 1000);
  EXPECT_NE(slot, first);
  EXPECT_EQ(slot->gc, gc.get());
  EXPECT_TRUE(slot->ownsData);
  EXPECT_EQ(gc->externalBytes(1), 1000u);
  BufferHolder::retain(slot);
  BufferHolder* shared = slot;
  BufferHolder::freeData(&slot);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(gc->externalBytes(1), 1000u);
  BufferHolder::release(shared);
  EXPECT_EQ(gc->externalBytes(1), 0u);
}

TEST_F(HeapTest, ByteBufferGrowth) {
  startHeap(smallConfig(256));
  struct Case {
    uint32_t capacity, length, more, grown;
  };
  for (const Case& c : {Case{100000, 100000, 1, 165536}, Case{10, 10, 5000, 6034}, Case{100, 50, 10, 100},
                        Case{300, 300, 1, 600}, Case{0, 0, 1, 256}}) {
    ByteBuffer b;
    b.init(c.capacity);
    b.length = int32_t(c.length);
    if (c.length) std::memset(b.data, 7, c.length);
    EXPECT_TRUE(b.reserve(c.more));
    EXPECT_EQ(uint32_t(b.capacity), c.grown) << c.capacity << " + " << c.more;
    if (c.length) {
      EXPECT_EQ(b.data[c.length - 1], 7);
    }
    b.release();
  }
}

using HeapDeathTest = HeapTest;

TEST_F(HeapDeathTest, ByteBufferBeyondInt32MaxAborts) {
  startHeap(smallConfig(256));
  ByteBuffer b;
  b.init(16);
  EXPECT_DEATH(b.reserve(uint64_t{1} << 31), "");
  EXPECT_DEATH(b.reserve(uint64_t{1} << 40), "");
  EXPECT_DEATH(ByteBuffer().init(0xFFFFFFFFu), "");
  b.release();
}

// Name objects with their hash in the fourth word, and property records naming them in their third word.
struct Names {
  explicit Names(size_t n) : objects(n * 4), records(n * 3) {
    for (size_t i = 0; i < n; i++) {
      objects[i * 4 + 3] = (i * 2654435761u) << 3;
      records[i * 3 + 2] = reinterpret_cast<uintptr_t>(&objects[i * 4]);
    }
  }
  const void* name(size_t i) const { return &objects[i * 4]; }
  std::vector<uintptr_t> objects;
  std::vector<uintptr_t> records;
};

TEST_F(CollectorTest, IndexHashTableFindsInsertsAndRehashes) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  IndexHashTable* t = IndexHashTable::create(gc.get(), 3);
  root.set(0, t);
  EXPECT_EQ(t->capacity(), 4u);
  Names names(40);
  for (uint32_t i = 0; i < 40; i++) t->insert(names.records.data(), i, true);
  EXPECT_EQ(t->used(), 40u);
  EXPECT_EQ(t->capacity(), 64u);
  gc->collect(false, true);  // the slot array is kept by the table
  for (uint32_t i = 0; i < 40; i++) EXPECT_EQ(t->slot(t->find(names.records.data(), names.name(i), true)), i);
  // A name found through a record that points to an object holding it in its second word.
  uintptr_t holder[2] = {0, reinterpret_cast<uintptr_t>(names.name(5))};
  names.records[5 * 3 + 2] = reinterpret_cast<uintptr_t>(holder) | 4;
  EXPECT_EQ(t->slot(t->find(names.records.data(), names.name(5), true)), 5u);
  // A different key object with the same hash matches only when not exact.
  uintptr_t twin[4] = {0, 0, 0, names.objects[7 * 4 + 3]};
  EXPECT_EQ(t->slot(t->find(names.records.data(), twin, true)), IndexHashTable::kEmpty);
  EXPECT_EQ(t->slot(t->find(names.records.data(), twin, false)), 7u);
  // Five deleted slots: the next rehash keeps the capacity.
  for (uint32_t i = 0; i < 5; i++) EXPECT_TRUE(t->remove(names.records.data(), names.name(i)));
  EXPECT_EQ(t->deleted(), 5u);
  t->rehash(names.records.data());
  EXPECT_EQ(t->capacity(), 64u);
  EXPECT_EQ(t->used(), 35u);
  EXPECT_EQ(t->deleted(), 0u);
  t->rehash(names.records.data());
  EXPECT_EQ(t->capacity(), 128u);
}

}  // namespace
}  // namespace QZgc::testing
