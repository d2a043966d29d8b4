// Character render caches: entries kept under their keys in the character's table and in the renderer's
// size-accounted list, eviction of the least recently used, and release from either side.
#include "player/movie/timeline/render_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "player/movie/timeline/character_def.h"

namespace coreplayer {
namespace {

struct Sized : CachedRenderObject {
  Sized(uint64_t bytes, std::vector<uint64_t>* gone) : bytes(bytes), gone(gone) {}
  ~Sized() override { gone->push_back(bytes); }
  uint64_t sizeFor(uint32_t key) const override { return bytes; }
  uint64_t bytes;
  std::vector<uint64_t>* gone;
};

class RenderCacheTest : public ::testing::Test {
 protected:
  bool store(CharacterDef* c, RenderCacheList* list, uint32_t key, uint64_t bytes) {
    return RenderCache::store(c, list, key, std::make_unique<Sized>(bytes, &destroyed));
  }
  void TearDown() override {
    a.destroy();
    b.destroy();
  }
  std::vector<uint64_t> destroyed;
  CharacterDef a, b;
};

TEST_F(RenderCacheTest, EntriesAreFoundByKeyAndAccountedInTheList) {
  RenderCacheList list;
  EXPECT_EQ(RenderCache::find(&a, 1), nullptr);
  EXPECT_TRUE(store(&a, &list, 1, 10));
  EXPECT_TRUE(store(&a, &list, 2, 20));
  EXPECT_TRUE(store(&b, &list, 1, 30));
  // A taken key keeps its object; the new one is destroyed.
  EXPECT_FALSE(store(&a, &list, 1, 5));
  EXPECT_EQ(destroyed, std::vector<uint64_t>{5});
  EXPECT_EQ(list.totalSize(), 60u);
  EXPECT_EQ(list.count(), 3u);
  EXPECT_EQ(RenderCache::count(&a), 2u);

  auto* first = static_cast<Sized*>(RenderCache::find(&a, 1));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->bytes, 10u);
  EXPECT_EQ(static_cast<Sized*>(RenderCache::find(&b, 1))->bytes, 30u);
  // The hits made a:1 and then b:1 the most recent: a:2 is the least recently used now.
  ASSERT_NE(list.leastRecent(), nullptr);
  EXPECT_EQ(list.leastRecent()->size, 20u);

  // Clearing a character destroys its objects and gives their sizes back.
  RenderCache::clear(&a);
  EXPECT_EQ(RenderCache::find(&a, 1), nullptr);
  EXPECT_EQ(list.totalSize(), 30u);
  EXPECT_EQ(destroyed.size(), 3u);
}

TEST_F(RenderCacheTest, TheListEvictsTheLeastRecentlyUsedButNeverTheNewestEntry) {
  RenderCacheList list(100);
  store(&a, &list, 1, 40);
  store(&a, &list, 2, 40);
  RenderCache::find(&a, 1);  // a:2 becomes the least recently used
  store(&b, &list, 7, 40);
  EXPECT_EQ(RenderCache::find(&a, 2), nullptr);
  EXPECT_NE(RenderCache::find(&a, 1), nullptr);
  EXPECT_EQ(destroyed, std::vector<uint64_t>{40});
  EXPECT_EQ(list.totalSize(), 80u);

  // An entry larger than the limit is kept while its caller uses it; the others make room.
  store(&b, &list, 8, 500);
  EXPECT_NE(RenderCache::find(&b, 8), nullptr);
  EXPECT_EQ(list.count(), 1u);
  EXPECT_EQ(RenderCache::count(&a), 0u);
  // Lowering the limit evicts down to it.
  list.setLimit(10);
  EXPECT_EQ(list.count(), 0u);
  EXPECT_EQ(RenderCache::find(&b, 8), nullptr);
}

TEST_F(RenderCacheTest, EntriesGoWithTheirCharacterOrWithTheirList) {
  RenderCacheList kept;
  store(&a, &kept, 1, 10);
  a.destroy();
  EXPECT_EQ(kept.totalSize(), 0u);
  EXPECT_EQ(kept.count(), 0u);
  {
    RenderCacheList gone;
    store(&b, &gone, 1, 10);
    store(&b, &gone, 2, 10);
  }
  EXPECT_EQ(RenderCache::count(&b), 0u);
  EXPECT_EQ(destroyed.size(), 3u);
  // The character can cache again afterwards.
  EXPECT_TRUE(store(&b, &kept, 1, 10));
  EXPECT_EQ(kept.count(), 1u);
}

}  // namespace
}  // namespace coreplayer
