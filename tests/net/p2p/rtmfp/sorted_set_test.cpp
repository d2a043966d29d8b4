// Sorted sets and maps: replacement of equal keys, multiset order, byte keys that share a hash, snapshot
// iteration under change, the level bound, and seeded runs against the standard containers.
#include "net/p2p/rtmfp/sorted_set.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "net/p2p/rtmfp/byte_buffer.h"
#include "rtmfp_test_support.h"

namespace {

using rtmfp::ByteBuffer;
using rtmfp::IntKeyMap;
using rtmfp::RefObject;
using rtmfp::SortedMap;
using rtmfp::SortedSet;
using rtmfp_test::Tracked;

// An item keyed by a number, for sets.
class Keyed : public RefObject {
 public:
  Keyed(uint64_t key, int id) : key(key), id(id) {}
  uint64_t key;
  int id;
};

class KeyedSet : public SortedSet {
 public:
  explicit KeyedSet(bool replaceEqual)
      : SortedSet(rtmfp::uint64Less, rtmfp::uint64Equal, rtmfp::retainRef, rtmfp::releaseObject,
                  replaceEqual) {}
  const void* keyOf(RefObject* item) const override { return &static_cast<Keyed*>(item)->key; }
};

TEST(SortedMapTest, EqualKeyReplacesAndReleasesTheOldEntry) {
  int destroyed = 0;
  SortedMap map(rtmfp::byteBufferLess, rtmfp::byteBufferEqual);
  auto* key1 = new ByteBuffer("peer", 4);
  auto* key2 = new ByteBuffer("peer", 4);
  auto* first = new Tracked(&destroyed);
  auto* second = new Tracked(&destroyed);
  ASSERT_TRUE(map.set(first, key1));
  ASSERT_TRUE(map.set(second, key2));
  first->release();
  second->release();
  EXPECT_EQ(map.count(), 1);
  EXPECT_EQ(destroyed, 1);  // the first value went with its entry
  EXPECT_EQ(map.find(key1), second);
  EXPECT_EQ(key1->refCount(), 1);
  EXPECT_TRUE(map.remove(key1));
  EXPECT_EQ(destroyed, 2);
  key1->release();
  key2->release();
}

TEST(SortedSetTest, WithoutReplaceBothEqualItemsStayAndTheNewestIsFound) {
  KeyedSet set(false);
  auto* older = new Keyed(7, 1);
  auto* newer = new Keyed(7, 2);
  set.insert(older);
  set.insert(newer);
  older->release();
  newer->release();
  EXPECT_EQ(set.count(), 2);
  uint64_t key = 7;
  EXPECT_EQ(static_cast<Keyed*>(set.find(&key))->id, 2);
  // removeItem takes that very item even where another orders equal before it.
  EXPECT_TRUE(set.removeItem(older));
  EXPECT_EQ(static_cast<Keyed*>(set.find(&key))->id, 2);
  EXPECT_EQ(set.count(), 1);
}

TEST(SortedMapTest, ByteKeysWithTheSameHashAreBothStored) {
  // Leading zero bytes leave the hash unchanged: 05 and 00 05 collide.
  const uint8_t a[] = {0x05};
  const uint8_t b[] = {0x00, 0x05};
  auto* keyA = new ByteBuffer(a, 1);
  auto* keyB = new ByteBuffer(b, 2);
  ASSERT_EQ(keyA->hash(), keyB->hash());
  int destroyed = 0;
  SortedMap map(rtmfp::byteBufferLess, rtmfp::byteBufferEqual);
  auto* valueA = new Tracked(&destroyed);
  auto* valueB = new Tracked(&destroyed);
  map.set(valueA, keyA);
  map.set(valueB, keyB);
  EXPECT_EQ(map.count(), 2);
  EXPECT_EQ(map.find(keyA), valueA);
  EXPECT_EQ(map.find(keyB), valueB);
  valueA->release();
  valueB->release();
  keyA->release();
  keyB->release();

  // Many keys a peer chose to collide (0 to 63 zero bytes, then 05): all stored, all found, none confused.
  std::vector<ByteBuffer*> keys;
  for (uint32_t zeros = 0; zeros < 64; ++zeros) {
    std::vector<uint8_t> bytes(zeros, 0);
    bytes.push_back(0x05);
    keys.push_back(new ByteBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())));
    map.set(keys.back(), keys.back());
  }
  EXPECT_EQ(map.count(), 64);  // the first two replace 05 and 00 05
  for (ByteBuffer* key : keys) {
    EXPECT_EQ(map.find(key), key);
    key->release();
  }
}

TEST(SortedSetTest, SafeForEachVisitsTheSnapshotWhileTheCallbackRemoves) {
  int destroyed = 0;
  IntKeyMap map;
  for (uint64_t k = 1; k <= 5; ++k) {
    auto* v = new Tracked(&destroyed);
    map.set(k, v);
    v->release();
  }
  struct Visit {
    IntKeyMap* map;
    std::vector<uint64_t> keys;
  } visit{&map, {}};
  map.safeForEach(
      [](const void* key, RefObject*, void* data) {
        auto* v = static_cast<Visit*>(data);
        uint64_t k = *static_cast<const uint64_t*>(key);
        v->keys.push_back(k);
        v->map->remove(k + 1);  // the next item
        return true;
      },
      &visit);
  EXPECT_EQ(visit.keys, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(map.count(), 1);
  EXPECT_NE(map.find(1), nullptr);
  EXPECT_EQ(map.find(2), nullptr);
  // Removed entries were kept alive by the snapshot until it let them go.
  EXPECT_EQ(destroyed, 4);
}

TEST(SortedSetTest, TopLevelIsBoundedGrowsByOneAndFallsBackToZero) {
  int destroyed = 0;
  IntKeyMap map;
  auto* v = new Tracked(&destroyed);
  int previous = 0;
  for (uint64_t k = 0; k < 3000; ++k) {
    map.set(k * 7919 % 3001, v);
    EXPECT_LE(map.topLevel(), SortedSet::kMaxLevel);
    EXPECT_LE(map.topLevel(), previous + 1);
    previous = map.topLevel();
  }
  EXPECT_GT(map.topLevel(), 3);
  for (uint64_t k = 0; k < 3001; ++k) map.remove(k);
  EXPECT_EQ(map.count(), 0);
  EXPECT_EQ(map.topLevel(), 0);
  v->release();
}

// Seeded runs of inserts, finds and removes against std::map and std::multimap.
TEST(SortedSetTest, SeededRunsAgreeWithTheStandardContainers) {
  for (bool replace : {true, false}) {
    SCOPED_TRACE(replace);
    std::mt19937 random(replace ? 11 : 12);
    KeyedSet set(replace);
    std::multimap<uint64_t, int> model;
    for (int step = 0; step < 4000; ++step) {
      uint64_t key = random() % 300;
      int op = static_cast<int>(random() % 3);
      if (op == 0) {
        auto* item = new Keyed(key, step);
        ASSERT_TRUE(set.insert(item));
        item->release();
        if (replace) model.erase(key);
        model.emplace_hint(model.lower_bound(key), key, step);  // the newest first among equals
      } else if (op == 1) {
        auto* found = static_cast<Keyed*>(set.find(&key));
        auto it = model.find(key);
        ASSERT_EQ(found != nullptr, it != model.end());
        if (found) EXPECT_EQ(found->id, it->second);
      } else {
        bool removed = set.remove(&key);
        auto it = model.find(key);
        ASSERT_EQ(removed, it != model.end());
        if (removed) model.erase(it);
      }
      ASSERT_EQ(set.count(), static_cast<int32_t>(model.size()));
    }
    std::vector<std::pair<uint64_t, int>> inSet, inModel(model.begin(), model.end());
    set.forEach(
        [](RefObject* item, void* data) {
          auto* k = static_cast<Keyed*>(item);
          static_cast<std::vector<std::pair<uint64_t, int>>*>(data)->emplace_back(k->key, k->id);
          return true;
        },
        &inSet);
    EXPECT_EQ(inSet, inModel);
  }
}

TEST(SortedSetTest, InsertAllAndCopyTo) {
  KeyedSet a(true), b(true);
  for (uint64_t k : {5, 1, 3}) {
    auto* item = new Keyed(k, 0);
    a.insert(item);
    item->release();
  }
  EXPECT_TRUE(a.insertAll(&a));
  EXPECT_EQ(a.count(), 3);
  EXPECT_TRUE(b.insertAll(&a));
  rtmfp::HandleList list(rtmfp::retainRef, rtmfp::releaseObject);
  EXPECT_TRUE(b.copyTo(&list));
  std::vector<uint64_t> keys;
  for (int32_t h = list.next(0); h > 0; h = list.next(h))
    keys.push_back(static_cast<Keyed*>(list.valueAt(h))->key);
  EXPECT_EQ(keys, (std::vector<uint64_t>{1, 3, 5}));
}

}  // namespace
