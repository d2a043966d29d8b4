// The bitmap cache: the age purge of the frame step, moving to the front, the per-category counters and
// metric names, purging a byte count, what the processor count makes purgeable, and the stamp wrap.
#include "media/codecs/bitmap_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "tests/media/codecs/test_host.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/page_heap.h"

namespace coreplayer {
namespace {

// An item of fixed size that records its purges.
class CountedItem : public BitmapCacheItem {
 public:
  CountedItem(BitmapCache* cache, uint32_t category, uint32_t bytes)
      : BitmapCacheItem(cache, category), bytes_(bytes) {}
  ~CountedItem() override { remove(); }
  uint32_t size() const override { return bytes_; }
  bool canPurge() override { return purgeable; }
  void purge() override {
    purges++;
    remove();
  }
  void rebuild() override {}
  bool purgeable = true;
  int purges = 0;

 private:
  uint32_t bytes_;
};

TEST(BitmapCacheTest, AnItemIsPurgedByTheFrameStepThreeHundredFramesAfterItsUse) {
  BitmapCache cache(1);
  for (int i = 0; i < 5; i++) cache.nextFrame();
  const uint32_t used = cache.stamp();
  CountedItem item(&cache, 1, 100);
  item.touch();
  // Frame steps whose old stamp runs from `used` to used + 299 keep it.
  while (cache.stamp() < used + 300) cache.nextFrame();
  EXPECT_EQ(item.purges, 0);
  EXPECT_EQ(cache.bytes(), 100u);
  cache.nextFrame();  // old stamp used + 300
  EXPECT_EQ(item.purges, 1);
  EXPECT_EQ(cache.bytes(), 0u);
  EXPECT_EQ(cache.items(1), 0u);
}

TEST(BitmapCacheTest, CountersAreKeptPerCategory) {
  BitmapCache cache(1);
  CountedItem image(&cache, 1, 10), level(&cache, 2, 20), data(&cache, 3, 40);
  image.touch();
  level.touch();
  data.touch();
  EXPECT_EQ(cache.bytes(), 70u);
  EXPECT_EQ(cache.bytes(1), 10u);
  EXPECT_EQ(cache.bytes(2), 20u);
  EXPECT_EQ(cache.items(3), 1u);
  EXPECT_EQ(cache.newest(), &data);
  EXPECT_EQ(cache.oldest(), &image);
  level.remove();
  EXPECT_EQ(cache.bytes(), 50u);
  EXPECT_EQ(cache.items(2), 0u);

  struct Name {
    uint32_t category;
    const char* metric;
  } const names[] = {{1, ".mem.bitmap.image"},
                     {2, ".mem.bitmap.image"},
                     {3, ".mem.bitmap.data"},
                     {4, ".mem.bitmap.image"},
                     {10, ".mem.bitmap.filter"},
                     {11, ".mem.bitmap.display"},
                     {15, ".mem.script"},
                     {17, ".mem.bitmap.source"},
                     {8, ""},
                     {0, ""},
                     {18, ""}};
  for (const Name& n : names) EXPECT_STREQ(BitmapCache::metricName(n.category), n.metric) << n.category;
}

// Counts what the cache reports to the collector's observer.
class Reports : public QZgc::AllocationObserver {
 public:
  void allocation(const void*, size_t) override { added++; }
  void deallocation(const void*, size_t) override { removed++; }
  int added = 0, removed = 0;
};

TEST(BitmapCacheTest, TouchingTheFrontItemChangesNoCounterAndReportsNothing) {
  QZgc::initEntryLock();
  QZgc::GCHeap::create(QZgc::HeapConfig{});
  Reports reports;
  QZgc::CollectorLink link;
  link.allocationObserver = &reports;
  QZgc::runEntry([&] {
    QZgc::EnterFrame::current()->setCollector(&link);
    BitmapCache cache(1);
    CountedItem a(&cache, 1, 10), b(&cache, 1, 20);
    a.touch();
    b.touch();
    EXPECT_EQ(reports.added, 2);
    b.touch();
    EXPECT_EQ(cache.bytes(1), 30u);
    EXPECT_EQ(cache.items(1), 2u);
    EXPECT_EQ(reports.added, 2);
    EXPECT_EQ(reports.removed, 0);
    a.touch();  // moving the older one to the front is not reported either
    EXPECT_EQ(cache.newest(), &a);
    EXPECT_EQ(reports.removed, 0);
    EXPECT_EQ(cache.bytes(1), 30u);
    b.remove();
    EXPECT_EQ(reports.removed, 1);
    a.remove();
    QZgc::EnterFrame::current()->setCollector(nullptr);
  });
  QZgc::GCHeap::destroy();
}

TEST(BitmapCacheTest, PurgingMoreBytesThanHeldPurgesEverythingPurgeable) {
  BitmapCache cache(1);
  CountedItem a(&cache, 1, 10), kept(&cache, 1, 20), b(&cache, 4, 30);
  kept.purgeable = false;
  a.touch();
  kept.touch();
  b.touch();
  EXPECT_EQ(cache.purgeBytes(1000), 40u);
  EXPECT_EQ(a.purges + b.purges, 2);
  EXPECT_EQ(kept.purges, 0);
  EXPECT_EQ(cache.bytes(), 20u);
  // A smaller count stops once it is reached, from the oldest end.
  a.touch();
  b.touch();
  EXPECT_EQ(cache.purgeBytes(10), 10u) << "kept is older but cannot go; a goes, b stays";
  EXPECT_EQ(a.purges, 2);
  EXPECT_EQ(b.purges, 1);
}

TEST(BitmapCacheTest, TheStampWrapPurgesOnce) {
  BitmapCache cache(1);
  cache.setStampForTest(0xFFFFFFFE);
  CountedItem item(&cache, 1, 8);
  item.touch();
  cache.nextFrame();
  EXPECT_EQ(item.purges, 0);
  item.touch();
  cache.nextFrame();  // old stamp 0xFFFFFFFF
  EXPECT_EQ(item.purges, 1);
  EXPECT_EQ(cache.stamp(), 0u);
  item.touch();
  cache.nextFrame();
  EXPECT_EQ(item.purges, 1);
}

TEST(BitmapCacheTest, ItemsThatOutliveTheirCacheNoLongerReachIt) {
  auto host = std::make_unique<testing::TestHost>(1);
  BitmapBits bits;
  ASSERT_TRUE(bits.allocBits(bm32Bit, 2, 2, nullptr, false, false));
  bits.setCacheItem(std::make_unique<DecodedImageItem>(&host->cache, host.get(), nullptr, &bits));
  bits.cacheItem()->touch();
  CountedItem unlisted(&host->cache, 3, 4);
  host.reset();
  EXPECT_EQ(bits.cacheItem()->cache(), nullptr);
  EXPECT_EQ(unlisted.cache(), nullptr);
  bits.purgeBits(false);
  bits.cacheItem()->rebuild();  // without a source or a player: nothing to build, nothing reached
  EXPECT_FALSE(bits.hasPixels());
}

TEST(BitmapCacheTest, WhatTheProcessorCountMakesPurgeable) {
  // A decoded image's bits, built and locked.
  for (int cpus : {1, 4}) {
    testing::TestHost host(cpus);
    BitmapBits bits;
    ASSERT_TRUE(bits.allocBits(bm32Bit, 2, 2, nullptr, false, false));
    bits.setCacheItem(std::make_unique<DecodedImageItem>(&host.cache, &host, nullptr, &bits));
    bits.cacheItem()->touch();
    bits.lockBits(false);
    EXPECT_EQ(host.cache.purgeOlderThan(BitmapCache::kEverything), 0u) << cpus;
    EXPECT_TRUE(bits.hasPixels()) << "a locked bitmap survives every walk, " << cpus;
    bits.unlockBits();
    EXPECT_EQ(host.cache.purgeOlderThan(BitmapCache::kEverything), 16u);
    EXPECT_FALSE(bits.hasPixels());
    EXPECT_EQ(host.cache.bytes(), 0u);
    EXPECT_EQ(host.cache.items(1), 0u);
    // On one processor an item without pixels is not purgeable; on more, any unlocked one is.
    auto* item = static_cast<DecodedImageItem*>(bits.cacheItem());
    EXPECT_EQ(item->canPurge(), cpus > 1);
  }
}

}  // namespace
}  // namespace coreplayer
