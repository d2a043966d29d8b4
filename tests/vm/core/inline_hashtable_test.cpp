#include "vm/core/inline_hashtable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_fixture.h"
#include "vm/gc/gc_root.h"

namespace korvex {
namespace {

class HashtableTest : public testing::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    root = std::make_unique<QZgc::GCRoot>(gc.get(), slots, sizeof slots);
  }
  void TearDown() override {
    root.reset();
    CoreTest::TearDown();
  }
  HeapHashtable* table(uint32_t capacity = 2) {
    HeapHashtable* t = HeapHashtable::create(gc.get(), capacity);
    slots[used++] = reinterpret_cast<uintptr_t>(t);
    return t;
  }
  Atom name(const char* s) { return core->internStringLatin1(s)->toAtom(); }

  uintptr_t slots[8] = {};
  int used = 0;
  std::unique_ptr<QZgc::GCRoot> root;
};

TEST_F(HashtableTest, InitialSizes) {
  struct Case {
    uint32_t capacity, pairs;
    int32_t exponent;
  } cases[] = {{0, 2, 3}, {1, 2, 3}, {2, 2, 3}, {3, 4, 4}, {5, 8, 5}};
  for (const Case& c : cases) {
    HeapHashtable* t = HeapHashtable::create(gc.get(), c.capacity);
    EXPECT_EQ(t->table().pairs(), c.pairs);
    EXPECT_EQ(t->table().exponent(), c.exponent);
  }
}

TEST_F(HashtableTest, GrowthAtFourFifthsAndRehashAtTheSameSize) {
  HeapHashtable* t = table(2);
  t->add(intToAtom(1), intToAtom(10));
  EXPECT_EQ(t->table().pairs(), 4u);  // the first new key grows P = 2
  t->add(intToAtom(2), intToAtom(20));
  EXPECT_EQ(t->table().pairs(), 4u);
  t->add(intToAtom(3), intToAtom(30));
  EXPECT_EQ(t->table().pairs(), 8u);    // the third at P = 4
  t->add(intToAtom(3), intToAtom(31));  // a replaced value is no new entry
  EXPECT_EQ(t->table().count(), 3);
  EXPECT_EQ(t->get(intToAtom(3)), intToAtom(31));
  t->add(intToAtom(4), intToAtom(40));
  t->add(intToAtom(5), intToAtom(50));
  EXPECT_EQ(t->table().pairs(), 8u);
  EXPECT_EQ(t->remove(intToAtom(1)), intToAtom(10));
  EXPECT_EQ(t->table().count(), 5);  // the tombstone still counts
  EXPECT_TRUE(t->table().flags() & InlineHashtable::kHasDeleted);
  t->add(intToAtom(6), intToAtom(60));  // the sixth entry at P = 8: rehash in place
  EXPECT_EQ(t->table().pairs(), 8u);
  EXPECT_EQ(t->table().count(), 5);
  EXPECT_FALSE(t->table().flags() & InlineHashtable::kHasDeleted);
  for (int i = 2; i <= 6; i++) EXPECT_EQ(t->get(intToAtom(i)), intToAtom(i == 3 ? 31 : i * 10));
  EXPECT_EQ(t->get(intToAtom(1)), kUndefinedAtom);
  t->add(intToAtom(7), intToAtom(70));
  EXPECT_EQ(t->table().pairs(), 16u);  // and without tombstones it doubles
}

// Growth and the enumeration cache move the words to a new block; the old one is left to the collector, and a
// stale stack word may still designate it. It keeps no copy of a moved atom: tracing it would mark objects
// the table no longer holds, which may have been freed by then.
TEST_F(HashtableTest, AReplacedBlockKeepsNoCopyOfTheMovedWords) {
  HeapHashtable* t = table(2);
  auto anyWord = [](const Atom* a, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
      if (a[i]) return true;
    return false;
  };
  for (int i = 0; i < 2; i++) t->add(name(("k" + std::to_string(i)).c_str()), intToAtom(i));
  const Atom* before = t->table().entries();
  const uint32_t words = t->table().words();
  t->add(name("k2"), intToAtom(2));
  ASSERT_NE(t->table().entries(), before) << "the third key grows the table";
  EXPECT_FALSE(anyWord(before, words)) << "growth";
  before = t->table().entries();
  const uint32_t grown = t->table().words();
  EXPECT_NE(t->next(0), 0);  // the first step of an enumeration gives the table its cache
  ASSERT_NE(t->table().entries(), before);
  EXPECT_FALSE(anyWord(before, grown)) << "the enumeration cache";
  for (int i = 0; i < 3; i++) EXPECT_EQ(t->get(name(("k" + std::to_string(i)).c_str())), intToAtom(i));
}

TEST_F(HashtableTest, EnumerationListsIntegerKeysFirst) {
  HeapHashtable* t = table(8);
  t->add(name("b"), intToAtom(1));
  t->add(name("a"), intToAtom(2));
  t->add(intToAtom(2), intToAtom(3));
  t->add(intToAtom(1), intToAtom(4));
  std::vector<Atom> keys;
  for (int32_t i = t->next(0); i; i = t->next(i)) keys.push_back(t->keyAt(i));
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_TRUE(isInteger(keys[0]) && isInteger(keys[1]));
  EXPECT_TRUE(isString(keys[2]) && isString(keys[3]));
  EXPECT_EQ(t->keyAt(5), kNullStringAtom);
  EXPECT_EQ(t->valueAt(5), kUndefinedAtom);
  EXPECT_TRUE(t->table().flags() & InlineHashtable::kHasIterCache);
}

// Scripts see the enumeration order, and a run must see it alike every time: it follows the names' text, not
// where their strings lie. The same names added in the same order enumerate alike after they died and were
// made again at other places.
TEST_F(HashtableTest, NamesEnumerateAlikeWhereverTheirStringsLie) {
  auto round = [&](int junk, uintptr_t* firstName) {
    // Strings made first take the places the names would have had.
    std::vector<Atom> kept;
    for (int i = 0; i < junk; i++) kept.push_back(latin1(numbered("junk", i).c_str())->toAtom());
    QZgc::GCRoot keep(gc.get(), kept.data(), kept.size() * sizeof(Atom));
    HeapHashtable* t = table(2);
    for (int i = 0; i < 40; i++) t->add(name(numbered("k", i).c_str()), intToAtom(i));
    *firstName = name("k0");
    std::vector<std::string> order;
    for (int32_t i = t->next(0); i; i = t->next(i))
      order.push_back(text(reinterpret_cast<String*>(QZgc::atomPointer(t->keyAt(i)))));
    // The table and its names die.
    slots[--used] = 0;
    gc->collect(false, false);
    return order;
  };
  uintptr_t first = 0, again = 0;
  const std::vector<std::string> order = round(0, &first);
  EXPECT_EQ(order.size(), 40u);
  EXPECT_EQ(round(333, &again), order);
  EXPECT_NE(first, again) << "the names were made again at other places";
}

TEST_F(HashtableTest, DontEnumKeys) {
  HeapHashtable* t = table(4);
  t->table().setDontEnumSupport();
  Atom hidden = name("hidden"), shown = name("shown");
  t->add(hidden, intToAtom(1));
  t->add(shown, intToAtom(2));
  t->table().setPropertyIsEnumerable(hidden, false);
  EXPECT_FALSE(t->table().propertyIsEnumerable(hidden));
  EXPECT_TRUE(t->table().propertyIsEnumerable(shown));
  EXPECT_TRUE(t->contains(hidden));
  EXPECT_EQ(t->get(hidden), kUndefinedAtom);  // get compares exactly, mark included
  std::vector<Atom> keys;
  for (int32_t i = t->next(0); i; i = t->next(i)) keys.push_back(t->keyAt(i));
  EXPECT_EQ(keys, std::vector<Atom>{shown});
  EXPECT_EQ(t->remove(hidden), intToAtom(1));
  EXPECT_FALSE(t->contains(hidden));
}

TEST_F(HashtableTest, ValuesStayAliveThroughTheTable) {
  HeapHashtable* t = table();
  t->add(intToAtom(1), core->newStringLatin1("value kept by the table")->toAtom());
  t->add(intToAtom(2), core->doubleToAtom(0.25));
  gc->collect(false, false);
  gc->reapZeroCountTable(false);
  EXPECT_EQ(text(core->atomToString(t->get(intToAtom(1)))), "value kept by the table");
  EXPECT_EQ(atomDouble(t->get(intToAtom(2))), 0.25);
}

TEST_F(HashtableTest, WeakKeysDieWithTheirObjects) {
  WeakKeyHashtable* t = WeakKeyHashtable::create(gc.get());
  slots[used++] = reinterpret_cast<uintptr_t>(t);
  String* keep = core->newStringLatin1("kept key");
  slots[used++] = reinterpret_cast<uintptr_t>(keep);
  t->add(keep->toAtom(), intToAtom(1));
  [&]() __attribute__((noinline)) {
    t->add(core->newStringLatin1("lost key")->toAtom(), intToAtom(2));
  }
  ();
  t->add(intToAtom(7), intToAtom(3));
  EXPECT_EQ(t->get(keep->toAtom()), intToAtom(1));
  gc->collect(false, false);
  int n = 0;
  for (int32_t i = t->next(0); i; i = t->next(i)) n++;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(t->get(keep->toAtom()), intToAtom(1));
  EXPECT_EQ(t->get(intToAtom(7)), intToAtom(3));
}

TEST_F(HashtableTest, WeakValuesAnswerUndefinedOnceDead) {
  WeakValueHashtable* t = WeakValueHashtable::create(gc.get());
  slots[used++] = reinterpret_cast<uintptr_t>(t);
  String* keep = core->newStringLatin1("kept value");
  slots[used++] = reinterpret_cast<uintptr_t>(keep);
  t->add(intToAtom(1), keep->toAtom());
  [&]() __attribute__((noinline)) {
    t->add(intToAtom(2), core->newStringLatin1("lost value")->toAtom());
  }
  ();
  gc->collect(false, false);
  EXPECT_EQ(t->get(intToAtom(1)), keep->toAtom());
  EXPECT_EQ(t->get(intToAtom(2)), kUndefinedAtom);
  EXPECT_FALSE(t->contains(intToAtom(2)));
}

// A table made at once from a list of pairs holds every word where add one by one puts it: colliding
// integer keys (their first pair is their value modulo the size), names, repeated keys, with and without
// the don't-enumerate mark, from several first sizes, and across several growths.
TEST_F(HashtableTest, ATableMadeFromPairsIsTheTableTheAddsMake) {
  std::vector<Atom> names;
  for (int i = 0; i < 40; i++) names.push_back(name(("k" + std::to_string(i)).c_str()));
  // The names live through every case: a table probes from its keys' own words.
  HeapHashtable* held = table(64);
  for (size_t i = 0; i < names.size(); i++) held->add(intToAtom(int32_t(i)), names[i]);
  std::vector<std::vector<Atom>> sequences;
  sequences.push_back({});
  for (int n : {1, 2, 3, 6, 13, 50}) {
    std::vector<Atom> keys;
    for (int i = 0; i < n; i++) keys.push_back(intToAtom(i * 16 + (i % 3)));  // collide at every size
    sequences.push_back(keys);
  }
  // Keys whose first pairs at the final size are all apart (placed there directly), across growths and up
  // to the largest such table.
  for (int n : {1, 3, 7, 20, 51, 52}) {
    std::vector<Atom> keys;
    for (int i = 0; i < n; i++) keys.push_back(intToAtom(n - 1 - i));
    sequences.push_back(keys);
  }
  {
    std::vector<Atom> mixed;
    for (int i = 0; i < 40; i++) {
      mixed.push_back(names[size_t(i * 7 % 40)]);
      if (i % 4 == 0) mixed.push_back(intToAtom(i * 32));
      if (i % 5 == 0) mixed.push_back(names[size_t(i / 5)]);  // met again: its value is replaced
    }
    sequences.push_back(mixed);
  }
  // Distinct keys that collide, up to the most a layout keeps and one more, and a list that differs from
  // another only inside (the same count, first and last key), so a kept layout must not serve it.
  for (size_t n : {2u, 5u, 12u, 32u, 33u}) {
    std::vector<Atom> keys;
    for (size_t i = 0; i < n; i++) keys.push_back(i % 3 ? names[i] : intToAtom(int32_t(i * 16)));
    sequences.push_back(keys);
    std::swap(keys[n / 2], keys[n / 2 - 1]);
    sequences.push_back(keys);
  }
  // Each list is made three times: without layouts, then twice through layouts shared by every case (the
  // place found first, then the kept places), and each time the table must be the one the adds make.
  HashtableLayouts layouts;
  for (int round = 0; round < 3; round++) {
    for (uintptr_t flags : {uintptr_t{0}, uintptr_t{InlineHashtable::kDontEnumSupport}}) {
      for (uint32_t capacity : {0u, 2u, 5u, 64u}) {
        for (const std::vector<Atom>& keys : sequences) {
          SCOPED_TRACE(::testing::Message() << "round " << round << " flags " << flags << " capacity "
                                            << capacity << " keys " << keys.size());
          std::vector<Atom> pairs;
          for (size_t i = 0; i < keys.size(); i++) {
            pairs.push_back(keys[i]);
            pairs.push_back(intToAtom(int32_t(i + 100 * round)));
          }
          HeapHashtable* added = table(capacity);
          if (flags) added->table().setDontEnumSupport();
          for (size_t i = 0; i < keys.size(); i++) added->add(pairs[2 * i], pairs[2 * i + 1]);
          auto* made = new (gc->alloc(sizeof(HashtableHolder), HeapHashtable::kHolderFlags)) HashtableHolder;
          slots[used++] = reinterpret_cast<uintptr_t>(made);
          ASSERT_TRUE(made->table.initializeWith(gc.get(), capacity, flags, pairs.data(),
                                                 uint32_t(keys.size()), round ? &layouts : nullptr));
          EXPECT_EQ(made->table.words(), added->table().words());
          EXPECT_EQ(made->table.count(), added->table().count());
          EXPECT_EQ(made->table.flags(), added->table().flags());
          EXPECT_EQ(
              std::vector<Atom>(made->table.entries(), made->table.entries() + made->table.words()),
              std::vector<Atom>(added->table().entries(), added->table().entries() + added->table().words()));
          used -= 2;
        }
      }
    }
  }
}

// Pairs that would grow the table past its largest size are refused and leave it uninitialized.
TEST_F(HashtableTest, ATableMadeFromTooManyPairsIsRefused) {
  std::vector<Atom> pairs;
  for (int i = 0; i < 20; i++) {
    pairs.push_back(intToAtom(i));
    pairs.push_back(intToAtom(i));
  }
  auto* made = new (gc->alloc(sizeof(HashtableHolder), HeapHashtable::kHolderFlags)) HashtableHolder;
  slots[used++] = reinterpret_cast<uintptr_t>(made);
  InlineHashtable::setMaxWordsForTesting(32);
  // The twelfth key would double 16 pairs.
  EXPECT_FALSE(made->table.initializeWith(gc.get(), 2, 0, pairs.data(), 12));
  EXPECT_FALSE(made->table.isInitialized());
  EXPECT_TRUE(made->table.initializeWith(gc.get(), 2, 0, pairs.data(), 11));
  EXPECT_EQ(made->table.words(), 32u);
  InlineHashtable::setMaxWordsForTesting(0);
  // A layout kept while the largest size allowed them is refused as the adds are once it does not.
  HashtableLayouts layouts;
  made->table.destroy();
  ASSERT_TRUE(made->table.initializeWith(gc.get(), 2, 0, pairs.data(), 12, &layouts));
  EXPECT_EQ(made->table.words(), 64u);
  made->table.destroy();
  InlineHashtable::setMaxWordsForTesting(32);
  EXPECT_FALSE(made->table.initializeWith(gc.get(), 2, 0, pairs.data(), 12, &layouts));
  EXPECT_FALSE(made->table.isInitialized());
  InlineHashtable::setMaxWordsForTesting(0);
}

// A table made from pairs counts every key and value it holds once, as adds do, and, made while the
// collector marks, keeps values nothing else holds through the rest of the collection.
TEST_F(HashtableTest, ATableMadeFromPairsHoldsItsAtomsAsAddsDo) {
  // The test steps the collection itself: a collection inside the loop below would end the marking early
  // and take the values the pair list (which the collector does not scan) only holds.
  gc->testKnobs().stressInterval = 0;
  String* key = core->internStringLatin1("a key made from pairs");
  String* shared = core->newStringLatin1("a value in both tables");
  uint32_t keyCount = key->refCount();
  HeapHashtable* added = table();
  added->add(key->toAtom(), shared->toAtom());
  gc->startIncrementalMark();
  gc->drainMarkStack();
  ASSERT_TRUE(gc->isMarking());
  auto* made = new (gc->alloc(sizeof(HashtableHolder), HeapHashtable::kHolderFlags)) HashtableHolder;
  slots[used++] = reinterpret_cast<uintptr_t>(made);
  std::vector<Atom> pairs;
  for (int i = 0; i < 9; i++) {
    std::string text = "value " + std::to_string(i) + " held only by the table";
    pairs.push_back(i == 0 ? key->toAtom() : intToAtom(i));
    pairs.push_back(i == 0 ? shared->toAtom() : core->newStringLatin1(text.c_str())->toAtom());
  }
  // The table is made from places kept for the same keys (a table made before and destroyed).
  HashtableLayouts layouts;
  {
    std::vector<Atom> same(pairs);
    for (int i = 0; i < 9; i++) same[size_t(2 * i + 1)] = intToAtom(i);
    auto* before = new (gc->alloc(sizeof(HashtableHolder), HeapHashtable::kHolderFlags)) HashtableHolder;
    slots[used++] = reinterpret_cast<uintptr_t>(before);
    ASSERT_TRUE(before->table.initializeWith(gc.get(), 2, 0, same.data(), 9, &layouts));
    before->table.destroy();
    used--;
  }
  ASSERT_TRUE(made->table.initializeWith(gc.get(), 2, 0, pairs.data(), 9, &layouts));
  EXPECT_EQ(key->refCount(), keyCount + 2);
  EXPECT_EQ(shared->refCount(), 2u);
  pairs.clear();
  gc->finishIncrementalMark(false, false);
  gc->finishLazySweep();
  gc->reapZeroCountTable(false);
  for (int i = 1; i < 9; i++) {
    SCOPED_TRACE(i);
    Atom v = made->table.get(intToAtom(i));
    ASSERT_TRUE(isString(v));
    EXPECT_EQ(reinterpret_cast<String*>(atomPointer(v))->refCount(), 1u);
    EXPECT_EQ(text(core->atomToString(v)), "value " + std::to_string(i) + " held only by the table");
  }
  made->table.destroy();
  EXPECT_EQ(key->refCount(), keyCount + 1);
  EXPECT_EQ(shared->refCount(), 1u);
}

// A table made from pairs in an object that marking has scanned already keeps its new block through the
// rest of the collection, whether the caller names the owner or the barrier finds it from the table's
// address, and whether the places come from the replayed adds or from layouts kept for the same keys.
TEST_F(HashtableTest, ATableMadeInAScannedObjectKeepsItsBlock) {
  gc->testKnobs().stressInterval = 0;
  std::vector<Atom> pairs;
  for (int i = 0; i < 6; i++) {
    pairs.push_back(intToAtom(3 * i));
    pairs.push_back(intToAtom(i));
  }
  HashtableLayouts layouts;
  for (bool named : {false, true}) {
    for (bool kept : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "owner named " << named << " layouts kept " << kept);
      auto* made = new (gc->alloc(sizeof(HashtableHolder), HeapHashtable::kHolderFlags)) HashtableHolder;
      slots[used++] = reinterpret_cast<uintptr_t>(made);
      gc->startIncrementalMark();
      gc->drainMarkStack();
      ASSERT_TRUE(gc->isMarking());
      ASSERT_EQ(*QZgc::bitsOf(made) & QZgc::kFreeItem, QZgc::kMarked);
      ASSERT_TRUE(made->table.initializeWith(gc.get(), 2, 0, pairs.data(), 6, kept ? &layouts : nullptr,
                                             named ? made : nullptr));
      const void* block = reinterpret_cast<const char*>(made->table.entries()) - sizeof(void*);
      gc->finishIncrementalMark(false, false);
      gc->finishLazySweep();
      // Still an item of a block of the heap, and not a free one.
      ASSERT_EQ(gc->containerOfSlot(made->table.entries()), block);
      ASSERT_NE(*QZgc::bitsOf(block) & QZgc::kFreeItem, QZgc::kFreeItem);
      for (int i = 0; i < 6; i++) EXPECT_EQ(made->table.get(intToAtom(3 * i)), intToAtom(i));
      made->table.destroy();
      slots[--used] = 0;
    }
  }
}

bool isMarked(Atom a) {
  return (*QZgc::bitsOf(reinterpret_cast<void*>(atomPointer(a))) & QZgc::kFreeItem) == QZgc::kMarked;
}

// A store of each kind of word over each kind (through add and through put, at the key's first pair and
// past it): strings are counted once and released when replaced, and a word that holds a pointer stored
// into a table the collector has already traced is traced before the marking ends.
TEST_F(HashtableTest, EveryStoreKeepsCountsAndTheMarkingInvariant) {
  gc->testKnobs().stressInterval = 0;
  enum Kind { kInt, kTrue, kUndefined, kNull, kString, kDouble, kNone };
  struct Case {
    Kind key, before, after;  // before: the key's value before the store (kNone: a new key)
    bool collides;            // another key holds the key's first pair
    bool usePut;
  } cases[] = {
      {kInt, kNone, kInt, false, false},        {kInt, kNone, kString, false, false},
      {kInt, kNone, kDouble, false, false},     {kInt, kNone, kTrue, false, true},
      {kInt, kInt, kString, false, false},      {kInt, kString, kInt, false, false},
      {kInt, kString, kUndefined, false, true}, {kInt, kString, kString, false, false},
      {kInt, kDouble, kTrue, false, false},     {kInt, kNull, kString, false, true},
      {kInt, kUndefined, kNull, false, false},  {kString, kNone, kInt, false, false},
      {kString, kNone, kInt, false, true},      {kString, kInt, kInt, false, false},
      {kInt, kNone, kInt, true, false},         {kInt, kNone, kString, true, true},
      {kInt, kInt, kInt, true, false},          {kInt, kString, kInt, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n++);
    if (gc->isMarking()) gc->collect(false, false);
    String* oldString = nullptr;
    auto make = [&](Kind k, const char* tag) -> Atom {
      switch (k) {
        case kInt:
          return intToAtom(40 + n);
        case kTrue:
          return kTrueAtom;
        case kUndefined:
          return kUndefinedAtom;
        case kNull:
          return kNullObjectAtom;
        case kString:
          return core->newStringLatin1(numbered(tag, n).c_str())->toAtom();
        case kDouble:
          return core->doubleToAtom(n + 0.5);
        case kNone:
          break;
      }
      return kUndefinedAtom;
    };
    HeapHashtable* t = HeapHashtable::create(gc.get(), 8);
    slots[0] = reinterpret_cast<uintptr_t>(t);
    Atom key = c.key == kInt ? intToAtom(c.collides ? 8 + 8 * n : 8 * n) : make(kString, "key ");
    if (c.collides) t->add(intToAtom(8 * n), intToAtom(1));
    if (c.before != kNone) {
      Atom old = make(c.before, "old value ");
      t->add(key, old);
      if (c.before == kString) oldString = reinterpret_cast<String*>(atomPointer(old));
    }
    const uint32_t oldCount = oldString ? oldString->refCount() : 0;
    const int32_t entries = t->table().count();
    Atom value = make(c.after, "new value ");
    gc->startIncrementalMark();
    gc->drainMarkStack();
    ASSERT_TRUE(gc->isMarking());
    if (c.usePut)
      EXPECT_EQ(t->table().put(key, value), c.before == kNone);
    else
      t->add(key, value);
    gc->flushBarrierStack();
    gc->drainMarkStack();
    EXPECT_EQ(t->get(key), value);
    EXPECT_EQ(t->table().count(), entries + (c.before == kNone ? 1 : 0));
    if (c.after == kString || c.after == kDouble) EXPECT_TRUE(isMarked(value));
    if (c.key == kString && c.before == kNone) EXPECT_TRUE(isMarked(key));
    if (c.after == kString) EXPECT_EQ(reinterpret_cast<String*>(atomPointer(value))->refCount(), 1u);
    if (c.key == kString) EXPECT_EQ(reinterpret_cast<String*>(atomPointer(key))->refCount(), 1u);
    if (oldString && value != oldString->toAtom()) EXPECT_EQ(oldString->refCount(), oldCount - 1);
    gc->finishIncrementalMark(false, false);
    gc->finishLazySweep();
    gc->reapZeroCountTable(false);
    EXPECT_EQ(t->get(key), value);
    if (c.after == kString) EXPECT_EQ(text(core->atomToString(value)), numbered("new value ", n));
    if (c.after == kDouble) EXPECT_EQ(atomDouble(value), n + 0.5);
  }
  slots[0] = 0;
}

// The tracer of a table's words finds every object among integer words: a key or a value alone in each
// place of a group of four words, and in the two words after the last group of each 250-word step.
TEST_F(HashtableTest, MarkingFindsEveryObjectAmongIntegerWords) {
  gc->testKnobs().stressInterval = 0;
  HeapHashtable* t = table(1024);
  const uint32_t pairs = t->table().pairs();
  ASSERT_EQ(pairs, 1024u);
  constexpr uint32_t kStep = 250;
  std::vector<bool> taken(pairs, false);
  std::vector<Atom> objects;
  // Key words are even: the first pair of a key string is where its address puts it. Strings are made
  // (and kept by a pool) until one sits alone in each even place of a group and in the word after the
  // groups, among the steps.
  HeapHashtable* pool = table();
  std::vector<bool> placed(3, false);  // group places 0 and 2, the word after the groups
  for (int32_t i = 0; i < 20000 && !(placed[0] && placed[1] && placed[2]); i++) {
    Atom key = core->newStringLatin1(numbered("key ", i).c_str())->toAtom();
    pool->add(intToAtom(i), key);
    uint32_t q = (static_cast<uint32_t>(key) >> 3) & (pairs - 1);
    uint32_t rel = (2 * q) % kStep, place = rel == kStep - 2 ? 2 : rel < 124 ? rel % 4 / 2 : 3;
    if (place == 3 || placed[place] || (2 * q) / kStep == 2 * pairs / kStep) continue;
    // Alone in its group: no other key in it.
    uint32_t group = 2 * q - rel % 4;
    if (taken[group / 2] || taken[group / 2 + 1]) continue;
    t->add(key, intToAtom(int32_t(q)));
    taken[q] = placed[place] = true;
    objects.push_back(key);
  }
  ASSERT_TRUE(placed[0] && placed[1] && placed[2]);
  slots[--used] = 0;
  // Values: odd places of a group in each step, and the last word of each step and of the block.
  std::vector<uint32_t> valuePairs = {pairs - 1};
  for (uint32_t begin = 0; begin + kStep <= 2 * pairs; begin += kStep)
    for (uint32_t at : {161u, 167u, 249u}) valuePairs.push_back((begin + at) / 2);
  for (size_t i = 0; i < valuePairs.size(); i++) {
    uint32_t q = valuePairs[i];
    Atom value = i % 2 ? core->doubleToAtom(q + 0.5)
                       : core->newStringLatin1(numbered("value ", int32_t(q)).c_str())->toAtom();
    t->add(intToAtom(int32_t(q)), value);
    taken[q] = true;
    objects.push_back(value);
  }
  // Integer words everywhere else, as far as the growth limit allows.
  for (uint32_t q = 0; q < pairs && !hashtable::reachesGrowthLimit(t->table().count() + 1, pairs); q++)
    if (!taken[q]) t->add(intToAtom(int32_t(q)), intToAtom(int32_t(q) * 3));
  ASSERT_EQ(t->table().pairs(), pairs);
  if (gc->isMarking()) gc->collect(false, false);
  gc->startIncrementalMark();
  gc->drainMarkStack();
  for (Atom a : objects) EXPECT_TRUE(isMarked(a)) << std::hex << a;
  gc->finishIncrementalMark(false, false);
  gc->finishLazySweep();
}

// ---- the one-pass walk against the step-by-step enumeration

struct Entry {
  Atom key, value;
  bool operator==(const Entry& o) const { return key == o.key && value == o.value; }
};

// What a walk saw and the cache words it left.
struct Walk {
  std::vector<Entry> seen;
  Atom cachedIndex, cachedPosition;
  bool operator==(const Walk& o) const {
    return seen == o.seen && cachedIndex == o.cachedIndex && cachedPosition == o.cachedPosition;
  }
};

// Run after the visit of the n-th entry (1-based); it may change or enumerate the table.
using Change = void (*)(InlineHashtable& t, size_t n, const std::vector<Atom>& keys);

Walk cacheOf(InlineHashtable& t, std::vector<Entry> seen) {
  return {std::move(seen), t.entries()[t.words()], t.entries()[t.words() + 1]};
}

// The reference: next, keyAt and valueAt index by index.
Walk stepWalk(InlineHashtable& t, Change change, const std::vector<Atom>& keys, size_t stopAfter) {
  std::vector<Entry> seen;
  for (int32_t i = t.next(0); i; i = t.next(i)) {
    seen.push_back({t.keyAt(i), t.valueAt(i)});
    if (seen.size() == stopAfter) break;
    if (change) change(t, seen.size(), keys);
  }
  return cacheOf(t, std::move(seen));
}

Walk oneWalk(InlineHashtable& t, Change change, const std::vector<Atom>& keys, size_t stopAfter) {
  std::vector<Entry> seen;
  t.enumerate([&](Atom key, Atom value) {
    seen.push_back({key, value});
    if (seen.size() == stopAfter) return false;
    if (change) change(t, seen.size(), keys);
    return true;
  });
  return cacheOf(t, std::move(seen));
}

class EnumerationWalkTest : public HashtableTest {
 protected:
  void SetUp() override {
    HashtableTest::SetUp();
    // The names stay alive through a table of their own.
    HeapHashtable* held = table(64);
    for (int i = 0; i < 300; i++) {
      Atom k = name(("n" + std::to_string(i)).c_str());
      held->add(k, intToAtom(i));
      keys.push_back(k);
      // Integer keys out of slot order, some colliding.
      keys.push_back(intToAtom((i * 37) % 1021 * (i % 3 == 0 ? 16 : 1)));
    }
  }
  // A table of the first n keys, less every `deleteEvery`-th and with every `hideEvery`-th marked
  // don't-enumerate (0: none).
  InlineHashtable& build(size_t n, bool dontEnum, size_t deleteEvery, size_t hideEvery) {
    HeapHashtable* t = table();
    if (dontEnum) t->table().setDontEnumSupport();
    for (size_t i = 0; i < n; i++) t->add(keys[i], intToAtom(int32_t(i) + 5000));
    for (size_t i = 0; i < n; i++) {
      if (deleteEvery && i % deleteEvery == 1) t->remove(keys[i]);
      if (dontEnum && hideEvery && i % hideEvery == 2) t->table().setPropertyIsEnumerable(keys[i], false);
    }
    return t->table();
  }
  std::vector<Atom> keys;
};

// Every size from empty to several growths, with and without tombstones and don't-enumerate marks, walked
// to the end and stopped part way: the same entries, the same order, the same cache words.
TEST_F(EnumerationWalkTest, VisitsWhatTheStepByStepEnumerationVisits) {
  for (size_t n : {0, 1, 2, 3, 4, 5, 7, 12, 13, 25, 51, 100, 300, 600}) {
    for (bool dontEnum : {false, true}) {
      for (size_t deleteEvery : {0, 2, 5}) {
        for (size_t hideEvery : {0, 3}) {
          for (size_t stopAfter : {size_t{0}, size_t{1}, n / 2}) {
            SCOPED_TRACE(::testing::Message()
                         << "n " << n << " dontEnum " << dontEnum << " delete " << deleteEvery << " hide "
                         << hideEvery << " stop " << stopAfter);
            used = 1;
            InlineHashtable& a = build(n, dontEnum, deleteEvery, hideEvery);
            InlineHashtable& b = build(n, dontEnum, deleteEvery, hideEvery);
            Walk expected = stepWalk(a, nullptr, keys, stopAfter);
            Walk got = oneWalk(b, nullptr, keys, stopAfter);
            EXPECT_EQ(got, expected);
          }
        }
      }
    }
  }
}

// A visitor that changes the table, or enumerates it itself, sees what the step-by-step loop sees then.
TEST_F(EnumerationWalkTest, ATableChangedDuringTheWalkIsWalkedAsTheStepsWalkIt) {
  struct Case {
    const char* what;
    Change change;
  } cases[] = {
      {"removes the entries around the one visited",
       [](InlineHashtable& t, size_t n, const std::vector<Atom>& keys) {
         if (n == 2)
           for (size_t i = 0; i < 20; i += 3) t.remove(keys[i]);
       }},
      {"adds entries until the table grows",
       [](InlineHashtable& t, size_t n, const std::vector<Atom>& keys) {
         if (n == 3)
           for (size_t i = 40; i < 120; i++) t.add(keys[i], intToAtom(int32_t(i)));
       }},
      {"removes and adds at every step (rehash in place)",
       [](InlineHashtable& t, size_t n, const std::vector<Atom>& keys) {
         t.remove(keys[n]);
         t.add(keys[100 + n], intToAtom(int32_t(n)));
       }},
      {"hides and shows entries",
       [](InlineHashtable& t, size_t n, const std::vector<Atom>& keys) {
         for (size_t i = 0; i < 30; i += 2) t.setPropertyIsEnumerable(keys[i], n % 2 == 0);
       }},
      {"enumerates itself to the end",
       [](InlineHashtable& t, size_t n, const std::vector<Atom>&) {
         if (n == 2)
           for (int32_t i = t.next(0); i; i = t.next(i)) {
           }
       }},
      {"enumerates itself part way",
       [](InlineHashtable& t, size_t n, const std::vector<Atom>&) {
         if (n == 1) t.next(t.next(t.next(0)));
       }},
      {"removes entries, then starts an enumeration of its own (the index is found again)",
       [](InlineHashtable& t, size_t n, const std::vector<Atom>& keys) {
         if (n != 3) return;
         for (size_t i = 0; i < 20; i++) t.remove(keys[i]);
         t.next(0);
       }},
      {"removes the entry visited next",
       [](InlineHashtable& t, size_t n, const std::vector<Atom>&) {
         if (n == 4) t.removeAt(5);
       }},
  };
  for (const Case& c : cases) {
    for (size_t n : {6, 30, 90}) {
      for (bool dontEnum : {false, true}) {
        SCOPED_TRACE(::testing::Message() << c.what << " n " << n << " dontEnum " << dontEnum);
        used = 1;
        InlineHashtable& a = build(n, dontEnum, 0, 0);
        InlineHashtable& b = build(n, dontEnum, 0, 0);
        Walk expected = stepWalk(a, c.change, keys, 0);
        Walk got = oneWalk(b, c.change, keys, 0);
        EXPECT_EQ(got, expected);
        EXPECT_FALSE(expected.seen.empty());
      }
    }
  }
}

// The cache words a table has, (0, 0) when it has none (which every step reads as no cache).
std::pair<Atom, Atom> cacheWordsOf(InlineHashtable& t) {
  if (!(t.flags() & InlineHashtable::kHasIterCache)) return {0, 0};
  return {t.entries()[t.words()], t.entries()[t.words() + 1]};
}

// A lazy walk: the cache is given (as before anything script may do) at the visit of entry `cacheAt`, which
// then runs change.
Walk lazyWalk(InlineHashtable& t, Change change, const std::vector<Atom>& keys, size_t stopAfter,
              size_t cacheAt) {
  InlineHashtable::LazyWalks walks;
  std::vector<Entry> seen;
  {
    InlineHashtable::LazyWalks::Entry walking(&walks, &t);
    walking.walk.run([&](Atom key, Atom value) {
      seen.push_back({key, value});
      if (seen.size() == stopAfter) return false;
      if (seen.size() == cacheAt) {
        walks.cacheAll();
        if (change) change(t, seen.size(), keys);
      }
      return true;
    });
  }
  auto [index, position] = cacheWordsOf(t);
  return {std::move(seen), index, position};
}

// A lazy walk over tables without a cache, small ones (read at once) and larger ones, to the end, stopped
// part way, and given the cache part way before the table changes: what the step-by-step loop sees and
// leaves.
TEST_F(EnumerationWalkTest, ALazyWalkVisitsWhatTheStepByStepEnumerationVisits) {
  const Change changes[] = {
      nullptr,
      [](InlineHashtable& t, size_t, const std::vector<Atom>& keys) {
        for (size_t i = 0; i < 20; i += 3) t.remove(keys[i]);
      },
      [](InlineHashtable& t, size_t, const std::vector<Atom>& keys) {
        for (size_t i = 40; i < 160; i++) t.add(keys[i], intToAtom(int32_t(i)));
      },
      [](InlineHashtable& t, size_t n, const std::vector<Atom>&) { t.removeAt(int32_t(n) + 1); },
  };
  bool sawLargestRead = false, sawLarger = false;
  for (size_t n : {0, 1, 2, 3, 7, 13, 25, 40, 50, 51, 100, 300}) {
    for (bool dontEnum : {false, true}) {
      for (size_t deleteEvery : {0, 3}) {
        for (size_t hideEvery : {0, 3}) {
          for (size_t stopAfter : {size_t{0}, size_t{1}, n / 2}) {
            for (size_t c = 0; c < std::size(changes); c++) {
              for (size_t cacheAt : {size_t{0}, size_t{1}, n / 3 + 1}) {
                SCOPED_TRACE(::testing::Message() << "n " << n << " dontEnum " << dontEnum << " delete "
                                                  << deleteEvery << " hide " << hideEvery << " stop "
                                                  << stopAfter << " change " << c << " cache at " << cacheAt);
                if (changes[c] && cacheAt == 0) continue;
                used = 1;
                InlineHashtable& a = build(n, dontEnum, deleteEvery, hideEvery);
                InlineHashtable& b = build(n, dontEnum, deleteEvery, hideEvery);
                ASSERT_FALSE(b.flags() & InlineHashtable::kHasIterCache);
                sawLargestRead |= b.pairs() == hashtable::kOrderBitsPairs;
                sawLarger |= b.pairs() > hashtable::kOrderBitsPairs;
                // The reference runs the change at the same entry.
                Change atCacheStep = changes[c];
                std::vector<Entry> expectedSeen;
                for (int32_t i = a.next(0); i; i = a.next(i)) {
                  expectedSeen.push_back({a.keyAt(i), a.valueAt(i)});
                  if (expectedSeen.size() == stopAfter) break;
                  if (atCacheStep && expectedSeen.size() == cacheAt)
                    atCacheStep(a, expectedSeen.size(), keys);
                }
                auto [index, position] = cacheWordsOf(a);
                Walk expected{std::move(expectedSeen), index, position};
                Walk got = lazyWalk(b, changes[c], keys, stopAfter, cacheAt);
                EXPECT_EQ(got, expected);
              }
            }
          }
        }
      }
    }
  }
  EXPECT_TRUE(sawLargestRead);
  EXPECT_TRUE(sawLarger);
  // The smallest tables (two pairs, which put does not grow) with one entry in either pair.
  for (size_t k = 0; k < 8; k++) {
    for (bool hide : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "key " << k << " hidden " << hide);
      used = 1;
      InlineHashtable* t[2];
      for (InlineHashtable*& one : t) {
        one = &table(2)->table();
        one->setDontEnumSupport();
        one->put(keys[k], intToAtom(7));
        if (hide) one->setPropertyIsEnumerable(keys[k], false);
      }
      ASSERT_EQ(t[1]->pairs(), 2u);
      Walk expected = stepWalk(*t[0], nullptr, keys, 0);
      EXPECT_EQ(lazyWalk(*t[1], nullptr, keys, 0, 0), expected);
      EXPECT_EQ(expected.seen.size(), hide ? 0u : 1u);
    }
  }
}

}  // namespace
}  // namespace korvex
