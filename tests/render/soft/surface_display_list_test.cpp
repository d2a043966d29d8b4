#include "render/soft/surface_display_list.h"

#include <gtest/gtest.h>

#include "render/soft/bitmap_size.h"

namespace coreplayer {
namespace {

// A filter that changes nothing: its list only makes the display list want a filter canvas.
struct NoFilter : BitmapFilterCore {
  int32_t legacyKind() const override { return 29; }
  int32_t filterType() const override { return kFilterBlur; }
  bool growBounds(const SRECT&, const SRECT& in, SRECT* out, int32_t, const FilterScale&) const override {
    *out = in;
    return true;
  }
  bool apply(Canvas*, const SRECT&, Canvas*, const SRECT&, const SRECT&, const FilterScale&) override {
    return true;
  }
  bool applyBand(Canvas*, const SRECT&, Canvas*, const SRECT&, const SRECT&, const FilterScale&, const void*,
                 const SRECT*) override {
    return true;
  }
  const char* className() const override { return "none"; }
  std::unique_ptr<BitmapFilterCore> clone() const override { return nullptr; }
  bool equals(const BitmapFilterCore&) const override { return true; }
};

class Surfaces : public ::testing::Test {
 protected:
  Surfaces() {
    CacheSettings s;
    s.kinds = CacheSettings::kCacheAsBitmap;
    list = std::make_unique<SurfaceDisplayList>(&s);
    list->pixelFormat = kPixelArgb32;
    list->memoryRecords = &records;
    target.pixelFormat = kPixelRgb32;
  }
  // Lays the surface out at w x h and lets the software path create what it needs.
  bool frame(int32_t w, int32_t h) {
    list->surfaceWidth = list->filterWidth = w;
    list->surfaceHeight = list->filterHeight = h;
    list->releaseOutgrownSurfaces(target, false, false);
    return list->allocateSurfaces(target, &view, false, 0, false, true, list->hasFilters(), 0x4101, 0x2101);
  }
  int32_t width() const { return list->surface()->width(); }
  uint32_t canvasItems() const {
    return records.items(CanvasCacheItem::kCachedCanvas) + records.items(CanvasCacheItem::kFilterCanvas);
  }
  int32_t height() const { return list->surface()->height(); }

  RenderTarget target;
  MemoryCanvasFactory view;
  BitmapCache records{2};
  std::unique_ptr<SurfaceDisplayList> list;
};

TEST_F(Surfaces, SizeRules) {
  struct Step {
    int32_t w, h;
    int32_t expectW, expectH;
    int created;  // canvases made so far
  } steps[] = {
      {200, 200, 200, 200, 1}, {180, 180, 200, 200, 1},  // above three quarters of the area: kept
      {100, 100, 100, 100, 2},  // under three quarters: made again at exactly the size
      {100, 50, 100, 50, 3},    // half the area: exact again
      {80, 120, 100, 120, 4},   // grows, keeping the width it had
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(frame(s.w, s.h));
    EXPECT_EQ(width(), s.expectW) << s.w << "x" << s.h;
    EXPECT_EQ(height(), s.expectH) << s.w << "x" << s.h;
    EXPECT_EQ(view.created, s.created) << s.w << "x" << s.h;
  }
  EXPECT_EQ(records.items(CanvasCacheItem::kCachedCanvas), 1u);
  EXPECT_EQ(records.bytes(CanvasCacheItem::kCachedCanvas), 100u * 120 * 4);
}

TEST_F(Surfaces, GrowsFromOneSizeToAWiderOne) {
  ASSERT_TRUE(frame(100, 50));
  ASSERT_TRUE(frame(80, 120));
  EXPECT_EQ(width(), 100);
  EXPECT_EQ(height(), 120);
}

TEST_F(Surfaces, FormatFollowsBackgroundFiltersRotationAndTarget) {
  list->settings.kinds = CacheSettings::kCacheAsBitmap | CacheSettings::kOpaqueBackground;
  RenderTarget sixteen;
  sixteen.pixelFormat = 0;
  EXPECT_EQ(list->wantedFormat(sixteen, false), kPixelRgb555);
  EXPECT_EQ(list->wantedFormat(sixteen, true), kPixelArgb32);
  EXPECT_EQ(list->wantedFormat(target, false), kPixelRgb32);
  SurfaceDisplayList forced(nullptr, /*renderMode=*/2);
  forced.settings.kinds = CacheSettings::kOpaqueBackground;
  EXPECT_EQ(forced.wantedFormat(sixteen, false), kPixelArgb32);

  // A premultiplied surface over a 16-bit list with an opaque background is dropped and the next is 16-bit.
  ASSERT_TRUE(frame(50, 50));
  list->releaseOutgrownSurfaces(sixteen, false, false);
  EXPECT_EQ(list->surface(), nullptr);
  EXPECT_EQ(list->pixelFormat, uint32_t(kPixelRgb555));
  ASSERT_TRUE(list->allocateSurfaces(sixteen, &view, false, 0, false, true, false, 0x4101, 0x2101));
  EXPECT_EQ(list->surface()->format(), kPixelRgb555);
  EXPECT_EQ(canvasItems(), 1);  // the dropped surface's record left the cache with it
}

TEST_F(Surfaces, FilterSurfaceIsAlwaysExactAndMarksTheChainForARerun) {
  list->filters.append(std::make_unique<NoFilter>());
  ASSERT_TRUE(frame(100, 100));
  ASSERT_NE(list->filterSurface(), nullptr);
  EXPECT_TRUE(list->surfaceFlags & SurfaceDisplayList::kRefilter);
  ASSERT_TRUE(frame(90, 100));  // smaller in one dimension: made again at the exact size
  EXPECT_EQ(list->filterSurface()->width(), 90);
  EXPECT_EQ(width(), 100);  // the surface itself is kept
  EXPECT_EQ(canvasItems(), 2);
}

TEST_F(Surfaces, FailuresAndRefusals) {
  view.maxBytes = 1000;  // no storage for anything larger
  EXPECT_FALSE(frame(100, 100));
  EXPECT_FALSE(list->isSizeRefused(10));
  struct NullView : CanvasFactory {
    std::unique_ptr<Canvas> createCanvas(int32_t, int32_t, uint32_t, int32_t) override { return nullptr; }
  } none;
  list->surfaceWidth = list->surfaceHeight = 10;
  EXPECT_FALSE(list->allocateSurfaces(target, &none, false, 0, false, true, false, 0x4101, 0x2101));
  EXPECT_TRUE(list->isSizeRefused(10));
  EXPECT_FALSE(list->allocateSurfaces(target, nullptr, false, 0, false, true, false, 0, 0));

  SurfaceDisplayList plain;
  plain.settings.kinds = CacheSettings::kCacheAsBitmap;
  plain.surfaceWidth = plain.filterWidth = 2881;
  plain.surfaceHeight = plain.filterHeight = 10;
  EXPECT_TRUE(plain.isSizeRefused(9));
  EXPECT_FALSE(plain.isSizeRefused(10));
  plain.settings.kinds = CacheSettings::kScrollRect;  // a scroll rectangle alone needs no canvas
  EXPECT_TRUE(plain.isSizeRefused(10));
}

TEST_F(Surfaces, PurgedSurfaceIsMadeAgainAndRedrawnWhole) {
  bool redraw = false;
  list->windowRedrawNeeded = &redraw;
  ASSERT_TRUE(frame(64, 64));
  auto* r = static_cast<CanvasCacheItem*>(records.newest());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->category(), CanvasCacheItem::kCachedCanvas);
  list->surfaceFlags |= SurfaceDisplayList::kSurfaceLocked;
  EXPECT_FALSE(r->canPurge());
  list->surfaceFlags &= ~SurfaceDisplayList::kSurfaceLocked;
  ASSERT_TRUE(r->canPurge());
  r->purge();
  EXPECT_TRUE(redraw);
  EXPECT_TRUE(list->purged);
  EXPECT_EQ(list->surface(), nullptr);
  EXPECT_EQ(records.newest(), nullptr) << "the item went with its canvas";
  EXPECT_EQ(records.bytes(), 0u);
  list->trackingEnabled = true;
  list->updateStageRect();
  ASSERT_TRUE(frame(64, 64));
  EXPECT_EQ(width(), 64);
  EXPECT_EQ(list->dirtyBounds, SRECT::intersect(list->stageRect, list->dirtyBounds));
  EXPECT_FALSE(list->dirtyBounds.isEmpty());
}

TEST_F(Surfaces, TheCacheItemsPurgeByTheirTable) {
  list->filters.append(std::make_unique<NoFilter>());
  ASSERT_TRUE(frame(40, 40));
  ASSERT_NE(list->filterSurface(), nullptr);
  EXPECT_EQ(canvasItems(), 2u);
  EXPECT_EQ(records.bytes(CanvasCacheItem::kFilterCanvas), 40u * 40 * 4);
  // While the list renders nothing goes.
  list->rendering = true;
  EXPECT_EQ(records.purgeOlderThan(BitmapCache::kEverything), 0u);
  list->rendering = false;
  // A locked filter canvas stays; the cached canvas, with neither lock bit nor a projected parent, goes.
  list->surfaceFlags |= SurfaceDisplayList::kFilterLocked;
  EXPECT_EQ(records.purgeOlderThan(BitmapCache::kEverything), 40u * 40 * 4);
  EXPECT_EQ(list->surface(), nullptr);
  ASSERT_NE(list->filterSurface(), nullptr);
  EXPECT_EQ(canvasItems(), 1u);
  list->surfaceFlags &= ~SurfaceDisplayList::kFilterLocked;
  records.purgeOlderThan(BitmapCache::kEverything);
  EXPECT_EQ(list->filterSurface(), nullptr);
  EXPECT_EQ(canvasItems(), 0u);
  EXPECT_EQ(records.bytes(), 0u);
}

TEST_F(Surfaces, TextSurfacesAreNeverPurged) {
  list->surfaceWidth = list->surfaceHeight = 8;
  // Static text, edit text and the text engine's lines.
  for (int32_t type : {4, 9, 14}) {
    list->destroySurface();
    ASSERT_TRUE(list->allocateSurfaces(target, &view, false, type, false, true, false, 0, 0));
    EXPECT_FALSE(records.newest()->canPurge()) << type;
  }
}

TEST(SurfaceColorTransform, AlphaOnlyChangesStayOutOfTheSurface) {
  SurfaceDisplayList list;
  ColorTransform fade;
  fade.alphaMul = 128;
  fade.updateFlags();
  list.placeColorTransform(fade, false, false);
  EXPECT_TRUE(list.surfaceColorTransform.isIdentity());
  EXPECT_EQ(list.compositeColorTransform, fade);
  ColorTransform tint = fade;
  tint.redAdd = 10;
  tint.updateFlags();
  list.placeColorTransform(tint, false, false);
  EXPECT_EQ(list.surfaceColorTransform, tint);
  EXPECT_TRUE(list.compositeColorTransform.isIdentity());
  list.settings.kinds = CacheSettings::kOpaqueBackground;
  list.placeColorTransform(fade, false, false);
  EXPECT_EQ(list.surfaceColorTransform, fade);
}

struct Node : CachedNode {
  CachedNode* cacheParent() const override { return parent; }
  SurfaceDisplayList* cachedList() const override { return list; }
  int32_t cacheSuppression() const override { return suppressed; }
  CachedNode* parent = nullptr;
  SurfaceDisplayList* list = nullptr;
  int32_t suppressed = 0;
};

TEST(SurfaceQueries, ActiveCacheAndOnScreen) {
  SurfaceDisplayList inner, outer;
  Node child, parent;
  child.parent = &parent;
  child.list = &inner;
  parent.list = &outer;
  EXPECT_FALSE(hasActiveCache(child));
  inner.settings.kinds = CacheSettings::kScrollRect;
  EXPECT_TRUE(hasActiveCache(child));
  EXPECT_FALSE(hasActiveAppliedCache(child));
  child.suppressed = 1;
  EXPECT_FALSE(hasActiveCache(child));

  SRECT visible{0, 100, 0, 100};
  inner.deviceBounds = {500, 600, 0, 10};
  EXPECT_FALSE(inner.isOnScreen(child, 0, &visible));
  EXPECT_TRUE(inner.isOnScreen(child, 3, &visible));  // 500 >> 3 = 62
  EXPECT_TRUE(inner.isOnScreen(child, 0, nullptr));
  outer.trackingEnabled = true;  // a tracking ancestor's bounds decide
  outer.deviceBounds = {10, 20, 10, 20};
  EXPECT_TRUE(inner.isOnScreen(child, 0, &visible));
  outer.deviceBounds = {-30, -1, 10, 20};
  EXPECT_FALSE(inner.isOnScreen(child, 0, &visible));
}

TEST(BitmapSize, ByContentVersion) {
  struct Case {
    int32_t version, w, h;
    bool allowed;
  } cases[] = {
      {9, 2880, 2880, true},     {9, 2881, 1, false},       {8, 1, 2881, false},
      {10, 8191, 2048, true},    {10, 4096, 4096, false},   {12, 8192, 1, false},
      {13, 20000, 20000, true},  {13, 30000, 20000, false}, {13, 107374183, 1, false},
      {13, 65536, 65536, false},  // the product does not wrap to 0 in 64 bits
      {10, -1, 10, false},       {13, 0, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isBitmapSizeAllowed(c.version, c.w, c.h), c.allowed) << c.w << "x" << c.h;
}

}  // namespace
}  // namespace coreplayer
