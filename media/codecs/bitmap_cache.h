// BitmapCache: the core player's least-recently-used account of data it can throw away and rebuild:
// decoded image pixels, their half-size levels and other purgeable buffers whose owners register item kinds.
// Each piece is one BitmapCacheItem. The cache counts bytes and items per category, keeps the items newest
// first, purges those unused for 300 frames, purges everything on request and frees a number of bytes when a
// rebuild fails. It owns no data: purging asks each item to drop its own; the item's owner rebuilds later.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>

#include "platform/host/threads/critical_section.h"

namespace coreplayer {

class BitmapBits;
class BitmapCache;
class ImageHost;
class JpegDecoder;

class BitmapCacheItem {
 public:
  BitmapCacheItem(BitmapCache* cache, uint32_t category);
  // Leaves the cache.
  virtual ~BitmapCacheItem();
  BitmapCacheItem(const BitmapCacheItem&) = delete;
  BitmapCacheItem& operator=(const BitmapCacheItem&) = delete;

  virtual uint32_t category() const { return category_; }
  virtual uint32_t size() const = 0;
  virtual bool canPurge() = 0;
  virtual void purge() = 0;
  virtual void rebuild() = 0;
  // Enters the list or moves to its front, accounted.
  virtual void touch();
  // Leaves the list and the accounting.
  virtual void remove();

  BitmapCache* cache() const { return cache_; }
  uint32_t stamp() const { return stamp_; }

 protected:
  // The cache (and the player that owns it) went first: the item must not reach either again.
  virtual void cacheGone() {}

 private:
  friend class BitmapCache;
  uint32_t stamp_ = 0;
  // What `add` accounted, taken back by `remove`: the item's own size may have changed since, and its
  // destructor can no longer ask.
  uint32_t accountedSize_ = 0;
  uint32_t accountedCategory_ = 0;
  BitmapCacheItem* newer_ = nullptr;
  BitmapCacheItem* older_ = nullptr;
  BitmapCache* cache_;
  uint32_t category_;
};

class BitmapCache {
 public:
  static constexpr uint32_t kAgeLimit = 300;
  static constexpr int kCategories = 19;
  static constexpr uint32_t kEverything = 0xFFFFFFFF;

  // `cpuCount` 0 asks the platform on first use.
  explicit BitmapCache(int cpuCount = 0);
  virtual ~BitmapCache();
  BitmapCache(const BitmapCache&) = delete;
  BitmapCache& operator=(const BitmapCache&) = delete;

  // The metric under which a category's bytes are reported; "" for categories without one.
  static const char* metricName(uint32_t category);

  void add(BitmapCacheItem* item);
  void remove(BitmapCacheItem* item);
  void markUsed(BitmapCacheItem* item);
  // Once per frame.
  void nextFrame();
  // Purges every purgeable item used before `stamp` (kEverything: all of them); the bytes freed.
  virtual uint32_t purgeOlderThan(uint32_t stamp);
  // Purges from the oldest end until `count` bytes were freed; the bytes freed.
  uint32_t purgeBytes(uint32_t count);

  uint32_t stamp() const { return stamp_; }
  uint32_t bytes(uint32_t category = 0) const { return category < kCategories ? bytes_[category] : 0; }
  uint32_t items(uint32_t category) const { return category < kCategories ? items_[category] : 0; }
  BitmapCacheItem* newest() const { return newest_; }
  BitmapCacheItem* oldest() const { return oldest_; }
  int cpuCount();
  // For tests of the wrap.
  void setStampForTest(uint32_t stamp) { stamp_ = stamp; }

 private:
  friend class BitmapCacheItem;
  bool listed(const BitmapCacheItem* item) const { return item->newer_ || item->older_ || newest_ == item; }
  uint32_t walk(uint32_t stamp, uint32_t count, bool byStamp);

  uint32_t stamp_ = 0;
  uint32_t ageLimit_ = kAgeLimit;
  uint32_t bytes_[kCategories] = {};
  uint32_t items_[kCategories] = {};
  BitmapCacheItem* newest_ = nullptr;
  BitmapCacheItem* oldest_ = nullptr;
  BitmapCacheItem* cursor_ = nullptr;
  std::unique_ptr<host::PlatformCriticalSection> lock_;
  bool moving_ = false;
  // Every item made for this cache, listed or not: the owners of decoded images may outlive the player.
  std::unordered_set<BitmapCacheItem*> members_;
  int cpuCount_;
};

// The item of a decoded image (category 1): its bits are rebuilt by decoding their tag again.
class DecodedImageItem : public BitmapCacheItem {
 public:
  DecodedImageItem(BitmapCache* cache, ImageHost* host, JpegDecoder* tables, BitmapBits* bits)
      : BitmapCacheItem(cache, 1), host_(host), tables_(tables), bits_(bits) {}
  uint32_t size() const override;
  bool canPurge() override;
  void purge() override;
  void rebuild() override;
  BitmapBits* bits() const { return bits_; }

 protected:
  void cacheGone() override { host_ = nullptr; }

 public:
  // The movie's shared tables decoder, which may go before the bits do.
  void setTables(JpegDecoder* tables) { tables_ = tables; }

 private:
  ImageHost* host_;
  JpegDecoder* tables_;
  bool busy_ = false;
  BitmapBits* bits_;
};

// The item of a mip level (category 2): its pixels are rebuilt from the level's ancestors or, when they have
// none, by a reduced decode of the top's image tag.
class MipLevelItem : public BitmapCacheItem {
 public:
  MipLevelItem(BitmapCache* cache, ImageHost* host, BitmapBits* bits)
      : BitmapCacheItem(cache, 2), host_(host), bits_(bits) {}
  uint32_t size() const override;
  bool canPurge() override;
  void purge() override;
  void rebuild() override;
  ImageHost* host() const { return host_; }

 protected:
  void cacheGone() override { host_ = nullptr; }

 private:
  ImageHost* host_;
  BitmapBits* bits_;
  bool busy_ = false;
};

}  // namespace coreplayer
