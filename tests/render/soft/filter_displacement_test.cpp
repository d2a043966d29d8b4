// The displacement map filter: mode names, the per-pixel displacement and its edge modes, the cached map
// maximum and the bounds it gives, and the uncovered parts of the destination.
#include "render/soft/filter_displacement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/render/soft/filter_test_util.h"

namespace coreplayer {
namespace {

using namespace filtertest;

struct Host : BitmapCoreHost {
  int32_t contentVersion() const override { return 10; }
  CanvasFactory* canvasFactory() override { return &view; }
  void signalExternalAlloc(uint64_t) override {}
  void signalExternalFree(uint64_t) override {}
  MemoryCanvasFactory view;
};

// A 16 x 4 opaque source whose red channel is 10 * x, and a map of the same size.
struct Scene {
  Scene(uint32_t mapPixel) : map(&host), src(16, 4, kPixelArgb32), dst(16, 4, kPixelArgb32) {
    fill(src, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 10) << 16 | uint32_t(y); });
    map.initWithSize(16, 4, false, mapPixel, false);
  }
  bool band(DisplacementMapFilterCore& f, SRECT content = {0, 16, 0, 4}) {
    SRECT all{0, 16, 0, 4};
    return f.applyBand(&src, all, &dst, all, content, {}, map.canvas(), &all);
  }
  uint32_t red(int32_t x) { return (*dst.pixel32(x, 1) >> 16) & 0xFF; }
  Host host;
  SBitmapCore map;
  MemoryCanvas src, dst;
};

TEST(DisplacementFilter, ModeNames) {
  EXPECT_EQ(displacementModeFromName("IGNORE"), kDisplaceIgnore);
  EXPECT_EQ(displacementModeFromName("Color"), kDisplaceColor);
  EXPECT_EQ(displacementModeFromName("clamp"), kDisplaceClamp);
  EXPECT_EQ(displacementModeFromName("repeat"), kDisplaceWrap);
  EXPECT_STREQ(displacementModeName(kDisplaceIgnore), "ignore");
  EXPECT_STREQ(displacementModeName(7), "unknown");
}

TEST(DisplacementFilter, DisplacementAndEdgeModes) {
  {
    // Red 255 with scaleX 10: (127 * 2560) >> 8 = 1270, four pixels and 246/256 of the next.
    Scene s(0xFFFF8080u);
    DisplacementMapFilterCore f;
    f.setMap(&s.map);
    f.componentX = 1;
    f.scaleX = 10;
    f.mode = kDisplaceClamp;
    ASSERT_TRUE(s.band(f));
    EXPECT_EQ(s.red(0), (10u * 40 + 246u * 50) >> 8);
    EXPECT_EQ(s.red(15), 150u);  // clamped at the right edge
    f.componentX = 3;            // not one channel: no displacement
    ASSERT_TRUE(s.band(f));
    EXPECT_EQ(s.red(0), 0u);
    EXPECT_EQ(s.red(7), 70u);
  }
  {
    // Red 0 with scaleX 2: exactly one pixel to the left; wrap reads the last column at the left edge.
    Scene s(0xFF008080u);
    DisplacementMapFilterCore f;
    f.setMap(&s.map);
    f.componentX = 1;
    f.scaleX = 2;
    ASSERT_TRUE(s.band(f));
    EXPECT_EQ(s.red(0), 150u);
    EXPECT_EQ(s.red(5), 40u);
    f.mode = kDisplaceIgnore;  // outside: undisplaced
    ASSERT_TRUE(s.band(f));
    EXPECT_EQ(s.red(0), 0u);
    f.mode = kDisplaceColor;
    f.colorPremultiplied = 0xFF00FF00u;
    ASSERT_TRUE(s.band(f));
    EXPECT_EQ(*s.dst.pixel32(0, 1), 0xFF00FF00u);
    // No content to wrap into: nothing divides by zero and the pixels are transparent.
    f.mode = kDisplaceWrap;
    ASSERT_TRUE(s.band(f, {0, 0, 0, 0}));
    EXPECT_EQ(*s.dst.pixel32(3, 1), 0u);
  }
}

TEST(DisplacementFilter, MapMaximumIsForgottenWhenTheMapChanges) {
  // The second map outlives the filter, which lets go of it when destroyed.
  Scene s(0xFF808080u), other(0xFF808080u);
  const int32_t uses = s.map.useCount();
  DisplacementMapFilterCore f;
  f.setMap(&s.map);
  EXPECT_EQ(s.map.useCount(), uses + 1);
  f.componentX = 1;
  f.scaleX = 10;
  f.mode = kDisplaceColor;
  SRECT content{0, 16, 0, 4}, out;
  ASSERT_TRUE(f.growBounds(content, content, &out, 1, {}));
  EXPECT_EQ(out, content);  // all 128: no displacement
  s.map.row(2)[5] = 0xFFFF8080u;
  s.map.changed({5, 6, 2, 3}, false);
  EXPECT_FALSE(f.scanned);
  ASSERT_TRUE(f.growBounds(content, content, &out, 1, {}));
  EXPECT_EQ(f.maxX, 127);
  EXPECT_EQ(out, (SRECT{-4, 20, 0, 4}));  // trunc(10 * 127 / 256) = 4
  f.mode = kDisplaceWrap;
  ASSERT_TRUE(f.growBounds(content, {2, 6, 0, 4}, &out, 1, {}));
  EXPECT_EQ(out, (SRECT{0, 10, 0, 4}));  // other modes never grow past the content

  f.setMap(&other.map);
  EXPECT_FALSE(f.scanned);
  EXPECT_EQ(s.map.useCount(), uses);
  auto c = f.clone();
  EXPECT_EQ(other.map.useCount(), uses + 2);
  EXPECT_TRUE(f.equals(*c));
  static_cast<DisplacementMapFilterCore&>(*c).scaleY = 1;
  EXPECT_FALSE(f.equals(*c));
}

TEST(DisplacementFilter, ColorMarginAndPixelsOutsideASmallMap) {
  Host host;
  SBitmapCore map(&host);
  map.initWithSize(4, 4, false, 0xFF008080u, false);  // one pixel to the left where it lies
  MemoryCanvas src(16, 4, kPixelArgb32);
  fill(src, [](int32_t x, int32_t) { return 0xFF000000u | uint32_t(x * 10) << 16; });
  DisplacementMapFilterCore f;
  f.setMap(&map);
  f.componentX = 1;
  f.scaleX = 2;
  f.mapPointX = 8;
  MemoryCanvas dst(16, 4, kPixelArgb32);
  ASSERT_TRUE(f.apply(&src, {0, 16, 0, 4}, &dst, {0, 16, 0, 4}, {0, 16, 0, 4}, {}));
  for (int32_t x = 0; x < 16; x++) {
    uint32_t want = x >= 8 && x < 12 ? (x - 1) * 10 : x * 10;
    EXPECT_EQ((*dst.pixel32(x, 2) >> 16) & 0xFF, want) << x;
  }
  // Colour mode: the margin the displacement may reach is filled with the premultiplied colour.
  f.mode = kDisplaceColor;
  f.color = 0x80FF0000u;
  SRECT grown;
  ASSERT_TRUE(f.growBounds({0, 16, 0, 4}, {0, 16, 0, 4}, &grown, 1, {}));
  ASSERT_EQ(grown, (SRECT{-1, 17, 0, 4}));
  MemoryCanvas wide(18, 4, kPixelArgb32);
  ASSERT_TRUE(f.apply(&src, {0, 16, 0, 4}, &wide, grown, {0, 16, 0, 4}, {}));
  EXPECT_EQ(*wide.pixel32(0, 1), 0x80800000u);
  EXPECT_EQ(*wide.pixel32(17, 1), 0x80800000u);
  EXPECT_EQ((*wide.pixel32(5, 1) >> 16) & 0xFF, 40u);
}

// A horizontal wave: rows where the map holds 128 are the source unchanged.
TEST(DisplacementFilter, GoldenWave) {
  Host host;
  SBitmapCore map(&host);
  map.initWithSize(16, 16, false, 0xFF808080u, false);
  for (int32_t y = 0; y < 16; y++) {
    uint32_t v = uint32_t(128 + std::lround(100 * std::sin(y * 3.14159265 / 8)));
    for (int32_t x = 0; x < 16; x++) map.row(y)[x] = 0xFF000000u | v << 16 | 0x8080u;
  }
  MemoryCanvas src(16, 16, kPixelArgb32), dst(16, 16, kPixelArgb32);
  fill(src, [](int32_t x, int32_t y) { return ((x / 4 + y / 4) & 1) ? 0xFF203040u : 0xFFE0C0A0u; });
  DisplacementMapFilterCore f;
  f.setMap(&map);
  f.componentX = 1;
  f.scaleX = 6;
  ASSERT_TRUE(f.apply(&src, {0, 16, 0, 16}, &dst, {0, 16, 0, 16}, {0, 16, 0, 16}, {}));
  for (int32_t x = 0; x < 16; x++) {
    ASSERT_EQ(*dst.pixel32(x, 0), *src.pixel32(x, 0));
    ASSERT_EQ(*dst.pixel32(x, 8), *src.pixel32(x, 8));
  }
  expectGolden("filter_displacement.png", dst);
}

}  // namespace
}  // namespace coreplayer
