#include "vm/core/bounded_cache.h"

#include <gtest/gtest.h>

#include <new>
#include <set>

#include "core_fixture.h"

namespace korvex::testing {
namespace {

class BoundedCacheTest : public CoreTest {
 protected:
  CachedRecord* record() {
    return new (gc->alloc(sizeof(CachedRecord), QZgc::kZero | QZgc::kContainsPointers | QZgc::kExactlyTraced))
        CachedRecord();
  }
  static std::set<CachedRecord*> members(BoundedCache* c) {
    std::set<CachedRecord*> out;
    for (CachedRecord* r = c->head(); r; r = r->cacheNext()) out.insert(r);
    return out;
  }
};

TEST_F(BoundedCacheTest, EvictsAnOlderRecordWhenFull) {
  for (int round = 0; round < 20; round++) {
    BoundedCache* cache = BoundedCache::create(gc.get(), 3);
    CachedRecord* r[4] = {record(), record(), record(), record()};
    for (int i = 0; i < 3; i++) EXPECT_EQ(cache->add(r[i]), nullptr);
    CachedRecord* evicted = cache->add(r[3]);
    ASSERT_NE(evicted, nullptr);
    EXPECT_NE(evicted, r[3]);
    EXPECT_EQ(evicted->cacheNext(), nullptr);
    EXPECT_EQ(cache->count(), 3u);
    std::set<CachedRecord*> m = members(cache);
    EXPECT_EQ(m.size(), 3u);
    EXPECT_TRUE(m.count(r[3]));
    EXPECT_FALSE(m.count(evicted));
  }
}

TEST_F(BoundedCacheTest, NoLimitAndFlush) {
  BoundedCache* cache = BoundedCache::create(gc.get(), 0);
  for (int i = 0; i < 10; i++) EXPECT_EQ(cache->add(record()), nullptr);
  EXPECT_EQ(cache->count(), 10u);
  CachedRecord* first = cache->head();
  cache->setLimit(2);
  EXPECT_EQ(cache->count(), 0u);
  EXPECT_EQ(cache->head(), nullptr);
  EXPECT_EQ(first->cacheNext(), nullptr);
}

}  // namespace
}  // namespace korvex::testing
