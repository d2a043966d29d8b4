// The glyph caches: byte budgets, recently-used eviction, ageing by stamp, key comparison past hash
// collisions and the refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "text/classic/advanced/glyph_cache.h"

namespace textclassic::advanced {
namespace {

GlyphCacheConfig outlineConfig() {
  return {3145728, 13631488, 0, 13, 3};
}

NormalizedGlyph* glyphOf(uint32_t points) {
  EmOutline outline;
  OutlinePoint* p = allocateOutlinePoints(static_cast<int32_t>(points));
  outline.points = p;
  outline.pointCount = static_cast<int32_t>(points);
  NormalizedGlyph* g = buildNormalizedGlyph(outline);
  freeEmOutlinePoints(outline);
  return g;
}

// An image of `bytes` pixels (charged bytes + 48 + 32 with 12 metrics).
GlyphImage* imageOf(uint16_t width) {
  return allocateGlyphImage(0, width, 1, 12);
}

bool insert(GlyphCache* cache, const uint32_t* key, void* value, int32_t stamp) {
  CacheLookup miss = cacheLookup(cache, key, true, stamp);
  if (miss.found) return false;
  return cacheInsert(cache, miss.insertionPoint, key, value, stamp) == 0;
}

TEST(GlyphCacheTest, ChargesFindsAndRefusesTooLargeOutlines) {
  GlyphCache* cache = createGlyphCache(outlineConfig());
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->nodeSize, 60u);
  EXPECT_EQ(cache->mask, 8191u);
  uint32_t key[3] = {0x1D272C17, 'a', 0};
  NormalizedGlyph* g = glyphOf(4);
  ASSERT_TRUE(insert(cache, key, g, 100));
  EXPECT_EQ(cache->used, 60u + 160);
  EXPECT_EQ(cache->count, 1u);
  CacheLookup hit = cacheLookup(cache, key, true, 200);
  EXPECT_TRUE(hit.found);
  EXPECT_EQ(hit.value, g);
  EXPECT_EQ(hit.entry->stamp, 200);
  EXPECT_EQ(cache->hits, 1u);
  EXPECT_EQ(cache->misses, 1u);

  // Larger than the whole budget: refused, and the caller still owns it.
  NormalizedGlyph header{};
  header.magic = kNormalizedGlyphMagic;
  header.totalSize = 3145729;
  uint32_t big[3] = {1, 2, 3};
  CacheLookup miss = cacheLookup(cache, big, true, 300);
  EXPECT_EQ(cacheInsert(cache, miss.insertionPoint, big, &header, 300), 1);
  EXPECT_EQ(cache->count, 1u);
  EXPECT_EQ(cache->used, 220u);
  destroyGlyphCache(cache);
}

TEST(GlyphCacheTest, KeysDifferingInTheLastWordAreApartWhenTheirHashesCollide) {
  // One bucket: every key collides.
  GlyphCache* cache = createGlyphCache({100000, 100, 0, 0, 3});
  ASSERT_NE(cache, nullptr);
  uint32_t a[3] = {7, 8, 9}, b[3] = {7, 8, 10};
  NormalizedGlyph* ga = glyphOf(1);
  NormalizedGlyph* gb = glyphOf(2);
  ASSERT_TRUE(insert(cache, a, ga, 1));
  ASSERT_TRUE(insert(cache, b, gb, 1));
  EXPECT_EQ(cacheLookup(cache, a, false, 0).value, ga);
  EXPECT_EQ(cacheLookup(cache, b, false, 0).value, gb);
  EXPECT_EQ(cache->count, 2u);
  // Evicting the first of the chain leaves the second findable.
  ASSERT_TRUE(cacheEvict(cache, cacheLookup(cache, a, false, 0).entry));
  EXPECT_FALSE(cacheLookup(cache, a, false, 0).found);
  EXPECT_EQ(cacheLookup(cache, b, false, 0).value, gb);
  destroyGlyphCache(cache);

  // The word hash itself: the length in words takes part, so a key and its zero-extended twin differ.
  uint32_t k[2] = {5, 0};
  EXPECT_NE(hashKeyWords(k, 1), hashKeyWords(k, 2));
  EXPECT_EQ(hashKeyWords(k, 2), hashKeyWords(k, 2, 0x12311998));
}

TEST(GlyphCacheTest, AFullImageCacheEvictsTheOldestUpToAShownImage) {
  // Each 100-pixel image is charged 100 + 48 + 32 = 180 bytes plus the 92-byte node: 272. Three fit in 900.
  GlyphCache* cache = createGlyphCache({900, 13631488, 1, 13, 11});
  ASSERT_NE(cache, nullptr);
  uint32_t keys[5][11] = {};
  GlyphImage* images[5];
  for (int i = 0; i < 5; ++i) {
    keys[i][10] = i;
    images[i] = imageOf(100);
  }
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(insert(cache, keys[i], images[i], i));
  EXPECT_EQ(images[0]->refCount, 1);
  EXPECT_EQ(cache->used, 3u * 272);
  // Image 1 is shown by a glyph record; image 0 is the least recently used.
  images[1]->refCount += 1;
  ASSERT_TRUE(insert(cache, keys[3], images[3], 3));
  EXPECT_FALSE(cacheLookup(cache, keys[0], false, 0).found);
  EXPECT_TRUE(cacheLookup(cache, keys[1], false, 0).found);
  EXPECT_EQ(cache->count, 3u);
  // The next insertion stops at the shown image: nothing older can go, the cache stays over budget.
  ASSERT_TRUE(insert(cache, keys[4], images[4], 4));
  EXPECT_EQ(cache->count, 4u);
  EXPECT_GT(cache->used, cache->budget);
  EXPECT_TRUE(cacheLookup(cache, keys[1], false, 0).found);
  // The glyph record goes: the image is the cache's alone again and the next purge can take it.
  releaseGlyphImage(images[1]);
  EXPECT_EQ(images[1]->refCount, 1);
  cachePurgeOlderThan(cache, 1);
  EXPECT_FALSE(cacheLookup(cache, keys[1], false, 0).found);
  EXPECT_EQ(cache->count, 3u);
  destroyGlyphCache(cache);
}

TEST(GlyphCacheTest, TheEntryLimitEvictsOnceAndAgeingFollowsTheStamps) {
  GlyphCache* cache = createGlyphCache({1 << 20, 2, 0, 13, 3});
  uint32_t k1[3] = {1}, k2[3] = {2}, k3[3] = {3};
  ASSERT_TRUE(insert(cache, k1, glyphOf(0), 0));
  ASSERT_TRUE(insert(cache, k2, glyphOf(0), 0));
  // Used again at 20 s: k1 becomes the newest.
  EXPECT_TRUE(cacheLookup(cache, k1, true, 20000).found);
  ASSERT_TRUE(insert(cache, k3, glyphOf(0), 25000));
  EXPECT_FALSE(cacheLookup(cache, k2, false, 0).found);  // the limit of two evicted the oldest
  EXPECT_EQ(cache->count, 2u);
  cachePurgeOlderThan(cache, 20000);
  EXPECT_FALSE(cacheLookup(cache, k1, false, 0).found);
  EXPECT_TRUE(cacheLookup(cache, k3, false, 0).found);
  cachePurgeOlderThan(cache, 30000);
  EXPECT_EQ(cache->count, 0u);
  EXPECT_EQ(cache->used, 0u);
  EXPECT_EQ(cache->oldest, nullptr);
  EXPECT_EQ(cache->newest, nullptr);
  destroyGlyphCache(cache);
}

TEST(GlyphCacheTest, NoCacheForABadConfigurationMissesAndRefusesEverything) {
  GlyphCacheConfig mode2 = outlineConfig();
  mode2.mode = 2;
  GlyphCacheConfig noKey = outlineConfig();
  noKey.keyWords = 0;
  GlyphCacheConfig noBudget = outlineConfig();
  noBudget.budget = 0;
  EXPECT_EQ(createGlyphCache(mode2), nullptr);
  EXPECT_EQ(createGlyphCache(noKey), nullptr);
  EXPECT_EQ(createGlyphCache(noBudget), nullptr);
  uint32_t key[3] = {1, 2, 3};
  CacheLookup miss = cacheLookup(nullptr, key, true, 0);
  EXPECT_FALSE(miss.found);
  NormalizedGlyph* g = glyphOf(1);
  EXPECT_EQ(cacheInsert(nullptr, miss.insertionPoint, key, g, 0), 1);
  freeNormalizedGlyph(g);
  cachePurgeOlderThan(nullptr, 0);
  destroyGlyphCache(nullptr);
  // A null image is refused by an image cache.
  GlyphCache* images = createGlyphCache({1000, 10, 1, 4, 11});
  uint32_t ikey[11] = {};
  CacheLookup m = cacheLookup(images, ikey, false, 0);
  EXPECT_EQ(cacheInsert(images, m.insertionPoint, ikey, nullptr, 0), 1);
  destroyGlyphCache(images);
}

}  // namespace
}  // namespace textclassic::advanced
