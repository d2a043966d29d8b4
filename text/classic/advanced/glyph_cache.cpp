#include "text/classic/advanced/glyph_cache.h"

#include <cstring>

#include "vm/gc/fixed_malloc.h"

namespace textclassic::advanced {

namespace {

inline void mix(uint32_t& a, uint32_t& b, uint32_t& c) {
  a -= b;
  a -= c;
  a ^= (c >> 13);
  b -= c;
  b -= a;
  b ^= (a << 8);
  c -= a;
  c -= b;
  c ^= (b >> 13);
  a -= b;
  a -= c;
  a ^= (c >> 12);
  b -= c;
  b -= a;
  b ^= (a << 16);
  c -= a;
  c -= b;
  c ^= (b >> 5);
  a -= b;
  a -= c;
  a ^= (c >> 3);
  b -= c;
  b -= a;
  b ^= (a << 10);
  c -= a;
  c -= b;
  c ^= (b >> 15);
}

void releaseValue(uint32_t mode, void* value) {
  if (mode == 0) {
    freeNormalizedGlyph(static_cast<NormalizedGlyph*>(value));
  } else {
    releaseGlyphImage(static_cast<GlyphImage*>(value));
  }
}

void unlinkRecent(GlyphCache* cache, GlyphCacheNode* node) {
  if (node->newer)
    node->newer->older = node->older;
  else
    cache->newest = node->older;
  if (node->older)
    node->older->newer = node->newer;
  else
    cache->oldest = node->newer;
  node->newer = node->older = nullptr;
}

void makeNewest(GlyphCache* cache, GlyphCacheNode* node) {
  node->older = cache->newest;
  node->newer = nullptr;
  if (cache->newest)
    cache->newest->newer = node;
  else
    cache->oldest = node;
  cache->newest = node;
}

}  // namespace

uint32_t hashKeyWords(const uint32_t* k, uint32_t length, uint32_t initial) {
  uint32_t a = 0x9e3779b9, b = 0x9e3779b9, c = initial;
  uint32_t len = length;
  while (len >= 3) {
    a += k[0];
    b += k[1];
    c += k[2];
    mix(a, b, c);
    k += 3;
    len -= 3;
  }
  c += length;
  switch (len) {
    case 2:
      b += k[1];
      [[fallthrough]];
    case 1:
      a += k[0];
  }
  mix(a, b, c);
  return c;
}

uint32_t glyphCacheValueBytes(uint32_t mode, const void* value) {
  if (!value) return 0;
  if (mode == 0) return static_cast<const NormalizedGlyph*>(value)->totalSize;
  const auto* image = static_cast<const GlyphImage*>(value);
  return glyphImagePixelBytes(*image) + 4u * image->metricCount + 32u;
}

GlyphCache* createGlyphCache(const GlyphCacheConfig& config) {
  if (config.mode >= 2 || config.budget == 0 || config.entryLimit == 0 || config.keyWords == 0)
    return nullptr;
  if (config.hashBits > 24 || config.keyWords > 64) return nullptr;
  auto* cache = static_cast<GlyphCache*>(QZgc::systemAlloc(sizeof(GlyphCache)));
  *cache = GlyphCache{};
  cache->budget = config.budget;
  cache->entryLimit = config.entryLimit;
  cache->mode = config.mode;
  cache->keyWords = config.keyWords;
  uint32_t bucketCount = 1u << config.hashBits;
  cache->mask = bucketCount - 1;
  cache->buckets = static_cast<GlyphCacheNode**>(QZgc::systemAlloc(sizeof(GlyphCacheNode*) * bucketCount, 1));
  cache->nodeSize = 4 * config.keyWords + 48;
  return cache;
}

void destroyGlyphCache(GlyphCache* cache) {
  if (!cache) return;
  GlyphCacheNode* node = cache->newest;
  while (node) {
    GlyphCacheNode* older = node->older;
    releaseValue(cache->mode, node->value);
    QZgc::systemFree(node);
    node = older;
  }
  QZgc::systemFree(cache->buckets);
  QZgc::systemFree(cache);
}

CacheLookup cacheLookup(GlyphCache* cache, const uint32_t* key, bool touch, int32_t stamp) {
  CacheLookup result;
  if (!cache) return result;
  GlyphCacheNode** link = &cache->buckets[hashKeyWords(key, cache->keyWords) & cache->mask];
  while (GlyphCacheNode* node = *link) {
    if (std::memcmp(node->key, key, 4u * cache->keyWords) == 0) {
      result.value = node->value;
      result.found = true;
      result.entry = node;
      if (touch) {
        unlinkRecent(cache, node);
        makeNewest(cache, node);
        node->stamp = stamp;
        cache->hits += 1;
      }
      return result;
    }
    link = &node->next;
  }
  if (touch) cache->misses += 1;
  result.insertionPoint = link;
  return result;
}

int cacheInsert(GlyphCache* cache, GlyphCacheNode** insertionPoint, const uint32_t* key, void* value,
                int32_t stamp) {
  if (!cache || !insertionPoint || (cache->mode == 1 && !value)) return 1;
  uint32_t valueBytes = glyphCacheValueBytes(cache->mode, value);
  if (valueBytes > cache->budget) return 1;
  uint32_t countBefore = cache->count;
  uint64_t usedBefore = cache->used;
  size_t bytes = offsetof(GlyphCacheNode, key) + 4u * cache->keyWords;
  auto* node = static_cast<GlyphCacheNode*>(QZgc::systemAlloc(bytes));
  node->next = nullptr;
  node->backLink = insertionPoint;
  *insertionPoint = node;
  node->value = value;
  node->stamp = stamp;
  std::memcpy(node->key, key, 4u * cache->keyWords);
  node->newer = node->older = nullptr;
  makeNewest(cache, node);
  if (cache->mode == 1) static_cast<GlyphImage*>(value)->refCount += 1;
  uint64_t used = uint64_t{cache->used} + cache->nodeSize + valueBytes;
  cache->used = used > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(used);
  cache->count += 1;
  // The entry just added is never evicted by its own insertion: the caller was told it is cached.
  if (countBefore >= cache->entryLimit && cache->oldest != node) cacheEvict(cache, cache->oldest);
  if (usedBefore + valueBytes > cache->budget) {
    while (cache->used > cache->budget && cache->oldest && cache->oldest != node) {
      if (!cacheEvict(cache, cache->oldest)) break;
    }
  }
  return 0;
}

bool cacheEvict(GlyphCache* cache, GlyphCacheNode* entry) {
  if (!cache || !entry) return false;
  if (cache->mode == 1 && static_cast<GlyphImage*>(entry->value)->refCount > 1) return false;
  *entry->backLink = entry->next;
  if (entry->next) entry->next->backLink = entry->backLink;
  unlinkRecent(cache, entry);
  uint32_t charged = cache->nodeSize + glyphCacheValueBytes(cache->mode, entry->value);
  cache->used = cache->used > charged ? cache->used - charged : 0;
  cache->count -= 1;
  releaseValue(cache->mode, entry->value);
  QZgc::systemFree(entry);
  return true;
}

void cachePurgeOlderThan(GlyphCache* cache, int32_t limit) {
  if (!cache) return;
  while (cache->oldest && cache->oldest->stamp <= limit) {
    if (!cacheEvict(cache, cache->oldest)) break;
  }
}

void cacheRestamp(GlyphCache* cache, int32_t stamp) {
  if (!cache) return;
  for (GlyphCacheNode* n = cache->newest; n; n = n->older) n->stamp = stamp;
}

void releaseGlyphImage(GlyphImage* image) {
  if (!image) return;
  if (image->refCount <= 1) {
    freeGlyphImage(image);
  } else {
    image->refCount -= 1;
  }
}

}  // namespace textclassic::advanced
