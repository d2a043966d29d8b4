// The filter step of cached surfaces: the whole chain or a lone filter over dirty rectangles, and the
// colour transform applied after it.
#include "render/soft/filter_surface.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/soft/filter_blur.h"
#include "render/soft/surface_display_list.h"
#include "tests/render/soft/filter_test_util.h"

namespace coreplayer {
namespace {

// Grows to the left by `left` pixels and paints white where its output lands; records every apply.
class ShiftFilter : public BitmapFilterCore {
 public:
  struct Call {
    SRECT src, dst;
    Canvas* target;
  };
  int32_t legacyKind() const override { return 0; }
  int32_t filterType() const override { return 98; }
  bool growBounds(const SRECT&, const SRECT& in, SRECT* out, int32_t m, const FilterScale&) const override {
    *out = {in.xmin - left * m, in.xmax, in.ymin, in.ymax};
    return true;
  }
  bool apply(Canvas*, const SRECT& s, Canvas* dst, const SRECT& d, const SRECT&,
             const FilterScale&) override {
    calls->push_back({s, d, dst});
    if (!dst) return false;
    filtertest::fill(*dst, [&](int32_t x, int32_t y) {
      bool inside = x >= d.xmin + left && x < d.xmax + left && y >= d.ymin && y < d.ymax;
      return inside ? 0xFFFFFFFFu : *dst->pixel32(x, y);
    });
    return true;
  }
  bool applyBand(Canvas*, const SRECT&, Canvas*, const SRECT&, const SRECT&, const FilterScale&, const void*,
                 const SRECT*) override {
    return true;
  }
  const char* className() const override { return "ShiftFilter"; }
  std::unique_ptr<BitmapFilterCore> clone() const override { return nullptr; }
  bool equals(const BitmapFilterCore&) const override { return false; }

  int32_t left = 10;
  std::vector<Call>* calls = nullptr;
};

struct FilteredList {
  FilteredList(int filters, int32_t w = 20, int32_t h = 8) {
    list.surfaceWidth = w, list.surfaceHeight = h;
    list.filterWidth = w + 10 * filters, list.filterHeight = h;
    list.canvas = new MemoryCanvas(w, h, kPixelArgb32);
    list.filterCanvas = std::make_unique<MemoryCanvas>(list.filterWidth, h, kPixelArgb32);
    filtertest::fill(*list.filterCanvas, [](int32_t, int32_t) { return 0xFF0000FFu; });
    for (int i = 0; i < filters; i++) {
      auto f = std::make_unique<ShiftFilter>();
      f->calls = &calls;
      f->environment.factory = &view;
      list.filters.append(std::move(f));
    }
  }
  MemoryCanvasFactory view;
  std::vector<ShiftFilter::Call> calls;
  SurfaceDisplayList list;
};

TEST(FilterSurface, TwoFiltersRerunTheWholeChainForOneChangedRectangle) {
  FilteredList f(2);
  f.list.dirty.append({4, 8, 2, 6});
  updateFilterSurface(f.list, 1, false);
  ASSERT_EQ(f.calls.size(), 2u);
  EXPECT_EQ(f.calls[0].src, (SRECT{0, 20, 0, 8}));
  EXPECT_EQ(f.calls[0].dst, (SRECT{-10, 20, 0, 8}));
  EXPECT_NE(f.calls[0].target, f.list.filterSurface()) << "an intermediate canvas between the two";
  EXPECT_EQ(f.calls[1].src, (SRECT{0, 30, 0, 8}));
  EXPECT_EQ(f.calls[1].target, f.list.filterSurface());
  EXPECT_EQ(f.view.created, 1);

  // Nothing redrawn and no refilter asked for: nothing runs.
  FilteredList idle(2);
  updateFilterSurface(idle.list, 1, false);
  EXPECT_TRUE(idle.calls.empty());
  idle.list.surfaceFlags |= SurfaceDisplayList::kRefilter;
  updateFilterSurface(idle.list, 1, false);
  EXPECT_EQ(idle.calls.size(), 2u);
}

// A blur of a surface above 4000 pixels works through a padded temporary canvas. Filters of placement
// records and filter lists have no factory of their own: they take the window's, and the blurred pixels land
// in the filter surface (without one the filter surface kept what it held).
TEST(FilterSurface, AFilterWithoutItsOwnFactoryMakesItsTemporaryWithTheWindows) {
  SurfaceDisplayList list;
  list.surfaceWidth = list.surfaceHeight = 80;
  list.canvas = new MemoryCanvas(80, 80, kPixelArgb32);
  filtertest::fill(*list.canvas, [](int32_t x, int32_t y) {
    return x >= 20 && x < 60 && y >= 20 && y < 60 ? 0xFF2060A0u : 0u;
  });
  auto blur = std::make_unique<BlurFilterCore>();
  blur->blurX = blur->blurY = 5;
  SRECT grown;
  const SRECT surface{0, 80, 0, 80};
  ASSERT_TRUE(blur->growBounds(surface, surface, &grown, 1, FilterScale{}));
  list.filterWidth = grown.width(), list.filterHeight = grown.height();
  list.filterCanvas = std::make_unique<MemoryCanvas>(list.filterWidth, list.filterHeight, kPixelArgb32);
  filtertest::fill(*list.filterCanvas, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
  list.filters.append(std::move(blur));
  list.surfaceFlags |= SurfaceDisplayList::kRefilter;
  MemoryCanvasFactory view;
  updateFilterSurface(list, 1, false, nullptr, &view);
  EXPECT_EQ(list.filters.head->environment.factory, nullptr) << "the window's factory is given back";
  EXPECT_GE(view.created, 1);
  Canvas& out = *list.filterSurface();
  const int32_t cx = out.width() / 2, cy = out.height() / 2;
  EXPECT_EQ(*out.pixel32(cx, cy), 0xFF2060A0u) << "the square's middle, far from its blurred edges";
  EXPECT_EQ(*out.pixel32(0, 0), 0u) << "the transparent corner";
  const uint32_t edge = *out.pixel32(cx, 20 + (out.height() - 80) / 2);
  EXPECT_GT(edge >> 24, 0u);
  EXPECT_LT(edge >> 24, 255u) << "the square's top edge is blurred";

  // The next step's window lends its own factory (the first one may be gone by then); a filter's own
  // factory stays.
  MemoryCanvasFactory other;
  list.surfaceFlags |= SurfaceDisplayList::kRefilter;
  updateFilterSurface(list, 1, false, nullptr, &other);
  EXPECT_GE(other.created, 1);
  const int32_t madeBefore = view.created;
  list.filters.head->environment.factory = &view;
  list.surfaceFlags |= SurfaceDisplayList::kRefilter;
  updateFilterSurface(list, 1, false, nullptr, &other);
  EXPECT_EQ(list.filters.head->environment.factory, &view);
  EXPECT_GT(view.created, madeBefore);
}

TEST(FilterSurface, ALoneFilterRunsOnTheDirtyRectangleAndItsColourTransformFollowsThePlacement) {
  FilteredList f(1);
  f.list.surfaceColorTransform.alphaMul = 128;
  f.list.surfaceColorTransform.updateFlags();
  f.list.dirty.append({4, 8, 2, 6});  // render units at pixel scale 2: pixels (2, 4, 1, 3)
  updateFilterSurface(f.list, 2, false);
  ASSERT_EQ(f.calls.size(), 1u);
  EXPECT_EQ(f.calls[0].src, (SRECT{2, 4, 1, 3}));
  EXPECT_EQ(f.calls[0].dst, (SRECT{-8, 4, 1, 3}));
  Canvas& out = *f.list.filterSurface();
  for (int32_t y = 0; y < out.height(); y++) {
    for (int32_t x = 0; x < out.width(); x++) {
      bool hit = x >= 2 && x < 14 && y >= 1 && y < 3;  // the grown rectangle moved by the 10-pixel growth
      ASSERT_EQ(*out.pixel32(x, y), hit ? 0x7F7F7F7Fu : 0xFF0000FFu) << x << "," << y;
    }
  }

  FilteredList scrolled(1);
  scrolled.list.dirty.append({4, 8, 2, 6});
  updateFilterSurface(scrolled.list, 1, true);
  EXPECT_EQ(scrolled.calls.at(0).src, (SRECT{0, 20, 0, 8})) << "a scrolled surface refilters whole";
}

TEST(FilterSurface, ScaleComesFromTheWindowExceptIn3DMode) {
  SurfaceDisplayList list;
  list.stageScale = {2, 3};
  EXPECT_EQ(filterScaleOf(list).x, 1) << "no window";
  list.hasWindow = true;
  EXPECT_EQ(filterScaleOf(list).y, 3);
  list.raster.mode3D = true;
  EXPECT_EQ(filterScaleOf(list).x, 1);
}

TEST(ColorTransformPass, AlphaScaleClampsAndBandsMatchTheCaller) {
  struct Case {
    int16_t alphaMul;
    uint32_t want;
  };
  for (const Case& c :
       {Case{300, 0x80402010u}, Case{-5, 0u}, Case{128, 0x40201008u}, Case{256, 0x80402010u}}) {
    MemoryCanvas canvas(3, 2, kPixelArgb32);
    filtertest::fill(canvas, [](int32_t, int32_t) { return 0x80402010u; });
    ColorTransform t;
    t.alphaMul = c.alphaMul;
    t.updateFlags();
    applyColorTransformToCanvas(&canvas, {0, 3, 0, 2}, t, nullptr);
    EXPECT_EQ(*canvas.pixel32(2, 1), c.want) << c.alphaMul;
    EXPECT_EQ(canvas.lockCount(), 0);
  }

  // A general transform through the channel tables, alone and in bands.
  ColorTransform t;
  t.redAdd = 40;
  t.blueMul = 128;
  t.updateFlags();
  MemoryCanvas alone(7, 33, kPixelArgb32), banded(7, 33, kPixelArgb32);
  auto pattern = [](int32_t x, int32_t y) { return (x * 37 + y * 11) % 3 ? 0xFF804020u : 0x80402010u; };
  filtertest::fill(alone, pattern);
  filtertest::fill(banded, pattern);
  applyColorTransformToCanvas(&alone, {1, 6, 2, 31}, t, nullptr);
  filtertest::ThreadPool pool(5);
  applyColorTransformToCanvas(&banded, {1, 6, 2, 31}, t, &pool);
  EXPECT_EQ(pool.posts, 4);
  EXPECT_EQ(*alone.pixel32(1, 2) & 0x00FF0000u, 0x00A80000u) << "red 0x80 + 40";
  EXPECT_EQ(*alone.pixel32(0, 0), pattern(0, 0)) << "outside the rectangle";
  for (int32_t y = 0; y < 33; y++)
    for (int32_t x = 0; x < 7; x++) ASSERT_EQ(*alone.pixel32(x, y), *banded.pixel32(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace coreplayer
