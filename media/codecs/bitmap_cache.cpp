// The bitmap cache: the list of items newest first, the per-category counters, the frame step's age purge,
// the purge of everything, the purge of a byte count, and the decoded-image item.
#include "media/codecs/bitmap_cache.h"

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/image_builder.h"
#include "platform/host/thread_util.h"
#include "vm/gc/alloc_observer.h"

namespace coreplayer {

BitmapCacheItem::BitmapCacheItem(BitmapCache* cache, uint32_t category) : cache_(cache), category_(category) {
  if (cache_) cache_->members_.insert(this);
}

BitmapCacheItem::~BitmapCacheItem() {
  remove();
  if (cache_) cache_->members_.erase(this);
}

void BitmapCacheItem::touch() {
  if (cache_) cache_->add(this);
}

void BitmapCacheItem::remove() {
  if (cache_) cache_->remove(this);
}

BitmapCache::BitmapCache(int cpuCount)
    : lock_(host::PlatformCriticalSection::create()), cpuCount_(cpuCount) {}

BitmapCache::~BitmapCache() {
  // Items outlive their cache when their owners do (movies are collected after the player): they must not
  // walk back into it, nor into the player.
  for (BitmapCacheItem* i : members_) {
    i->newer_ = i->older_ = nullptr;
    i->cache_ = nullptr;
    i->cacheGone();
  }
}

const char* BitmapCache::metricName(uint32_t category) {
  static const char* const kNames[18] = {"",
                                         ".mem.bitmap.image",
                                         ".mem.bitmap.image",
                                         ".mem.bitmap.data",
                                         ".mem.bitmap.image",
                                         ".mem.bitmap.filter",
                                         ".mem.bitmap.filter",
                                         "",
                                         "",
                                         "",
                                         ".mem.bitmap.filter",
                                         ".mem.bitmap.display",
                                         ".mem.bitmap.cache",
                                         "",
                                         "",
                                         ".mem.script",
                                         "",
                                         ".mem.bitmap.source"};
  return category >= 1 && category <= 17 ? kNames[category] : "";
}

int BitmapCache::cpuCount() {
  if (cpuCount_ <= 0) cpuCount_ = host::getCpuCount();
  return cpuCount_;
}

void BitmapCache::add(BitmapCacheItem* item) {
  if (listed(item)) {
    moving_ = true;
    item->remove();
  }
  item->older_ = newest_;
  item->newer_ = nullptr;
  if (newest_) newest_->newer_ = item;
  newest_ = item;
  if (!oldest_) oldest_ = item;
  item->stamp_ = stamp_;
  const uint32_t size = item->size();
  const uint32_t category = item->category();
  item->accountedSize_ = size;
  item->accountedCategory_ = category;
  bytes_[0] += size;
  if (category < kCategories) {
    bytes_[category] += size;
    items_[category]++;
  }
  if (!moving_) QZgc::notifyNamedObject(item, category >= 1 ? metricName(category) : "", size);
  moving_ = false;
}

void BitmapCache::remove(BitmapCacheItem* item) {
  if (!listed(item)) return;
  if (cursor_ == item) cursor_ = item->newer_;
  if (item->newer_)
    item->newer_->older_ = item->older_;
  else
    newest_ = item->older_;
  if (item->older_)
    item->older_->newer_ = item->newer_;
  else
    oldest_ = item->newer_;
  item->newer_ = item->older_ = nullptr;
  const uint32_t size = item->accountedSize_;
  const uint32_t category = item->accountedCategory_;
  item->accountedSize_ = 0;
  if (size != 0) {
    bytes_[0] -= size;
    if (category < kCategories) {
      bytes_[category] -= size;
      items_[category]--;
    }
  }
  if (!moving_) QZgc::notifyDeallocation(item, size);
}

void BitmapCache::markUsed(BitmapCacheItem* item) {
  if (!listed(item)) return;
  item->stamp_ = stamp_;
  if (newest_ == item) return;
  // Unlink and relink at the front; the counters stay.
  if (cursor_ == item) cursor_ = item->newer_;
  item->newer_->older_ = item->older_;
  if (item->older_)
    item->older_->newer_ = item->newer_;
  else
    oldest_ = item->newer_;
  item->newer_ = nullptr;
  item->older_ = newest_;
  newest_->newer_ = item;
  newest_ = item;
}

void BitmapCache::nextFrame() {
  const uint32_t old = stamp_++;
  if (old == kEverything) {
    purgeOlderThan(kEverything);
    return;
  }
  if (oldest_ && ageLimit_ < old - oldest_->stamp_ + 1) purgeOlderThan(old - ageLimit_ + 1);
}

uint32_t BitmapCache::walk(uint32_t stamp, uint32_t count, bool byStamp) {
  uint32_t total = 0;
  BitmapCacheItem* item = oldest_;
  while (item) {
    if (byStamp ? (stamp != kEverything && item->stamp_ >= stamp) : total >= count) break;
    cursor_ = item->newer_;
    if (item->canPurge()) {
      const uint32_t size = item->size();
      item->purge();
      total += size;
    }
    item = cursor_;
  }
  cursor_ = nullptr;
  return total;
}

uint32_t BitmapCache::purgeOlderThan(uint32_t stamp) {
  host::CriticalSectionLock hold(*lock_);
  return walk(stamp, 0, true);
}

uint32_t BitmapCache::purgeBytes(uint32_t count) {
  return walk(0, count, false);
}

namespace {

uint32_t accountedBytes(const BitmapBits& bits) {
  const int64_t n = bits.byteSize();
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

// Both kinds of bits item: on several processors any unlocked pixels may go; on one only pixels that exist
// and nobody holds.
bool purgeableByLock(BitmapCache* cache, const BitmapBits& bits) {
  if (cache && cache->cpuCount() > 1) return bits.lockCount() == 0;
  // The rasteriser keeps the pixels of the fills it has bound locked across frames: locked pixels are never
  // taken from under it, on one processor either.
  return bits.lockCount() == 0 && (bits.borrowed() || bits.hasPixels());
}

}  // namespace

uint32_t DecodedImageItem::size() const {
  return accountedBytes(*bits_);
}

bool DecodedImageItem::canPurge() {
  if (bits_->sharedTables() &&
      (bits_->pinCount() > 0 || bits_->lockCount() > 0 || bits_->deviceTexture() || bits_->mipChild()))
    return false;
  return purgeableByLock(cache(), *bits_);
}

void DecodedImageItem::purge() {
  bits_->purgeBits(false);
}

void DecodedImageItem::rebuild() {
  if (busy_) return;
  busy_ = true;
  decodeNow(bits_, host_, tables_, false);
  busy_ = false;
}

uint32_t MipLevelItem::size() const {
  return accountedBytes(*bits_);
}

bool MipLevelItem::canPurge() {
  return purgeableByLock(cache(), *bits_);
}

void MipLevelItem::purge() {
  bits_->purgeBits(false);
}

void MipLevelItem::rebuild() {
  if (busy_) return;
  busy_ = true;
  bits_->buildMipLevel(nullptr);
  busy_ = false;
}

}  // namespace coreplayer
