// The glyph caches of advanced anti-aliased text: byte-budgeted hash tables whose entries also form a
// recently-used list and carry a time stamp. Mode 0 holds NormalizedGlyphs owned by the cache; mode 1 holds
// GlyphImages shared through their reference count (the cache holds one reference). The caches have no lock
// of their own: their owner guards them.
#pragma once

#include <cstdint>

#include "text/classic/advanced/glyph_raster.h"

namespace textclassic::advanced {

struct GlyphCacheConfig {
  uint32_t budget = 0;      // bytes
  uint32_t entryLimit = 0;  // entries
  uint32_t mode = 0;        // 0 NormalizedGlyphs, 1 GlyphImages
  uint32_t hashBits = 0;
  uint32_t keyWords = 0;  // the key length in 32-bit words
};

struct GlyphCacheNode {
  GlyphCacheNode* next;       // in the bucket's chain
  GlyphCacheNode** backLink;  // the link that points at this node
  GlyphCacheNode* newer;
  GlyphCacheNode* older;
  void* value;
  int32_t stamp;
  uint32_t key[1];  // keyWords words
};

struct GlyphCache {
  uint32_t budget = 0;
  uint32_t used = 0;
  uint32_t entryLimit = 0;
  uint32_t count = 0;
  uint32_t mode = 0;
  uint32_t keyWords = 0;
  GlyphCacheNode** buckets = nullptr;
  uint32_t mask = 0;
  uint32_t nodeSize = 0;  // charged per entry besides the value
  GlyphCacheNode* newest = nullptr;
  GlyphCacheNode* oldest = nullptr;
  uint32_t hits = 0, misses = 0;
};

// The word hash of the keys (lookup2's hash2 over 32-bit words, initial value 0x12311998).
uint32_t hashKeyWords(const uint32_t* key, uint32_t words, uint32_t initial = 0x12311998);

// Null when the mode is 2 or more, or the budget, the entry limit or the key length is 0.
GlyphCache* createGlyphCache(const GlyphCacheConfig& config);
void destroyGlyphCache(GlyphCache* cache);

struct CacheLookup {
  void* value = nullptr;
  bool found = false;
  GlyphCacheNode* entry = nullptr;            // the hit
  GlyphCacheNode** insertionPoint = nullptr;  // on a miss, the last link of the chain
};
// With touch, a hit becomes the newest entry with this stamp and counts a hit; a miss counts a miss.
CacheLookup cacheLookup(GlyphCache* cache, const uint32_t* key, bool touch, int32_t stamp);
// 0 added, 1 refused (null cache, a null image in mode 1, a value larger than the budget): the caller keeps
// the value then. The insertion point is the one a miss of the same key just returned.
int cacheInsert(GlyphCache* cache, GlyphCacheNode** insertionPoint, const uint32_t* key, void* value,
                int32_t stamp);
// False when the entry's image is still shown elsewhere (mode 1, refCount above 1).
bool cacheEvict(GlyphCache* cache, GlyphCacheNode* entry);
// Evicts from the oldest end while the oldest stamp is at most `limit`, up to the first that cannot go.
void cachePurgeOlderThan(GlyphCache* cache, int32_t limit);
// Gives every entry the stamp.
void cacheRestamp(GlyphCache* cache, int32_t stamp);
// Drops one reference of an image, freeing it with the last.
void releaseGlyphImage(GlyphImage* image);
// The bytes a value is charged: a GlyphImage's pixels, metrics and 32; a NormalizedGlyph's total size.
uint32_t glyphCacheValueBytes(uint32_t mode, const void* value);

}  // namespace textclassic::advanced
