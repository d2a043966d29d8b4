// The drop-shadow family: the light offset, conversions of script arguments and records, the bounds rule,
// the kernel's flag combinations on small shapes, worker bands, and golden images.
#include "render/soft/filter_shadow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "render/soft/filter_gradient.h"
#include "render/soft/shadow_kernel.h"
#include "tests/render/soft/filter_test_util.h"

namespace coreplayer {
namespace {

using namespace filtertest;

constexpr SRECT kContent{0, 24, 0, 24};

// Applies f to the whole of src into a new canvas of the grown size (pixel (0, 0) = grown corner).
std::unique_ptr<MemoryCanvas> render(DropShadowFilterCore& f, MemoryCanvas& src,
                                     FilterWorkerPool* pool = nullptr) {
  static MemoryCanvasFactory factory;
  f.environment.factory = &factory;
  f.environment.pool = pool;
  SRECT content{0, src.width(), 0, src.height()}, q;
  EXPECT_TRUE(f.growBounds(content, content, &q, 1, {}));
  auto dst = std::make_unique<MemoryCanvas>(q.width(), q.height(), kPixelArgb32);
  EXPECT_TRUE(f.apply(&src, content, dst.get(), q, content, {}));
  return dst;
}

TEST(ShadowOffset, WholePixelsAndFractions) {
  struct Case {
    double angle, distance;
    int32_t dxi, fx, dyi, fy;
  } cases[] = {
      {0.785398163, 4, 2, 212, 2, 212},  // 2.83 pixels right and down
      {0, 4, 4, 0, 0, 0},                // straight to the right
      {NAN, INFINITY, 0, 0, 0, 0},       // non-finite parameters count as 0
  };
  for (const Case& c : cases) {
    ShadowOffset o = computeShadowOffset(c.angle, c.distance, {});
    EXPECT_EQ(o.dxi, c.dxi) << c.angle;
    EXPECT_EQ(o.fx, c.fx) << c.angle;
    EXPECT_EQ(o.dyi, c.dyi) << c.angle;
    EXPECT_EQ(o.fy, c.fy) << c.angle;
  }
}

TEST(ShadowFilter, ScriptConversions) {
  DropShadowFilterCore d;
  ShadowArguments a;
  a.strength = 1.5;
  a.alpha = 0.5;
  a.color = 0x123456;
  a.angleDegrees = 405;
  a.hideObject = true;
  d.setFromScript(a);
  EXPECT_EQ(d.strength, 384);
  EXPECT_EQ(d.color, 0x7F123456u);
  EXPECT_NEAR(d.angle, 0.7853981634, 1e-9);
  EXPECT_FALSE(d.compositeSource);
  a = {};
  a.strength = 300;
  d.setFromScript(a);
  EXPECT_EQ(d.strength, 65280);
  a.strength = NAN;
  d.setFromScript(a);
  EXPECT_EQ(d.strength, 0);

  struct TypeCase {
    const char* type;
    bool inner, full;
  } types[] = {{"inner", true, false}, {"outer", false, false}, {"", false, true}, {"Inner", false, true}};
  for (const TypeCase& t : types) {
    BevelFilterCore b;
    ShadowArguments ba;
    ba.type = t.type;
    b.setFromScript(ba);
    EXPECT_EQ(b.inner, t.inner) << t.type;
    EXPECT_EQ(b.full, t.full) << t.type;
  }
}

TEST(ShadowFilter, Records) {
  Record drop =
      Record().u8(0x10).u8(0x20).u8(0x30).u8(0x80).fixed(3).fixed(5).fixed(1).fixed(6).u16(0x180).u8(0xA0 |
                                                                                                     7);
  SwfBitParser p = drop.parser();
  auto d = DropShadowFilterCore::fromRecord(kFilterDropShadow, p);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->color, 0x80102030u);
  EXPECT_EQ(d->blurX, 3);
  EXPECT_EQ(d->blurY, 5);
  EXPECT_EQ(d->angle, 1);
  EXPECT_EQ(d->distance, 6);
  EXPECT_EQ(d->strength, 0x180);
  EXPECT_TRUE(d->inner);
  EXPECT_FALSE(d->knockout);
  EXPECT_TRUE(d->compositeSource);
  EXPECT_EQ(d->quality, 7);
  EXPECT_TRUE(d->equals(*d->clone()));

  // A bevel record that ends after the blur fields.
  Record bevel = Record().u32(0xFFFFFFFF).u32(0xFF000000).fixed(2).fixed(2);
  SwfBitParser q = bevel.parser();
  auto b = DropShadowFilterCore::fromRecord(kFilterBevel, q);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->filterType(), kFilterBevel);
  EXPECT_EQ(b->angle, 0);
  EXPECT_EQ(b->distance, 0);
  EXPECT_EQ(b->strength, 0);
  EXPECT_FALSE(b->inner || b->knockout || b->compositeSource || b->full);
  EXPECT_TRUE(b->bevel);
  EXPECT_FALSE(b->equals(*d));
}

TEST(ShadowFilter, GrowthRules) {
  SRECT in{0, 10, 0, 10}, out;
  GlowFilterCore glow;  // blur 6: reach rint((6 + 1) / 2) = 4
  ASSERT_TRUE(glow.growBounds(in, in, &out, 1, {}));
  EXPECT_EQ(out, (SRECT{-4, 14, -4, 14}));
  DropShadowFilterCore drop;  // reach rint(2.5) = 2, offset (2, 2): the left and top edges stay
  ASSERT_TRUE(drop.growBounds(in, in, &out, 1, {}));
  EXPECT_EQ(out, (SRECT{0, 14, 0, 14}));
  BevelFilterCore bevel;
  bevel.inner = false;
  ASSERT_TRUE(bevel.growBounds(in, in, &out, 1, {}));
  EXPECT_EQ(out, (SRECT{-4, 14, -4, 14}));  // reach plus the whole-pixel offset on every side
  drop.inner = true;
  ASSERT_TRUE(drop.growBounds(in, in, &out, 1, {}));
  EXPECT_EQ(out, in);
  drop.inner = false;
  EXPECT_FALSE(drop.growBounds(in, in, &out, 0x40000000, {}));
}

TEST(ShadowFilter, GlowStrengthTwoDoublesAndSaturates) {
  MemoryCanvas src(24, 24, kPixelArgb32);
  square(src, 8, 16, 8, 16, 0xFF0000FFu);
  GlowFilterCore one, two;
  one.compositeSource = two.compositeSource = false;
  one.strength = 256;
  auto a = render(one, src), b = render(two, src);
  int saturated = 0;
  for (int32_t y = 0; y < a->height(); y++) {
    for (int32_t x = 0; x < a->width(); x++) {
      uint32_t v = alphaOf(*a->pixel32(x, y));
      ASSERT_EQ(alphaOf(*b->pixel32(x, y)), std::min(2 * v, 255u)) << x << "," << y;
      saturated += v > 128 && v < 255;
    }
  }
  EXPECT_GT(saturated, 0);
}

TEST(ShadowFilter, KnockoutGlowLeavesTheInteriorClear) {
  MemoryCanvas src(24, 24, kPixelArgb32);
  square(src, 8, 16, 8, 16, 0xFF0000FFu);
  GlowFilterCore glow;
  glow.knockout = true;
  auto d = render(glow, src);  // grown by 4 on every side
  EXPECT_EQ(*d->pixel32(12 + 4, 12 + 4), 0u);
  EXPECT_EQ(*d->pixel32(8 + 4, 8 + 4), 0u);
  EXPECT_GT(alphaOf(*d->pixel32(7 + 4, 12 + 4)), 100u);
  EXPECT_EQ((*d->pixel32(7 + 4, 12 + 4) >> 16) & 0xFF, alphaOf(*d->pixel32(7 + 4, 12 + 4)));  // red glow
}

TEST(ShadowFilter, InnerShadowLiesAlongTheLitEdgesInside) {
  MemoryCanvas src(24, 24, kPixelArgb32);
  square(src, 4, 20, 4, 20, 0xFFFFFFFFu);
  DropShadowFilterCore f;
  f.inner = true;
  f.blurX = f.blurY = 2;
  auto d = render(f, src);
  ASSERT_EQ(d->width(), 24);
  EXPECT_LT(*d->pixel32(5, 10) & 0xFF, 0x80u);  // near the left edge: shadowed
  EXPECT_LT(*d->pixel32(10, 5) & 0xFF, 0x80u);  // near the top edge
  EXPECT_EQ(*d->pixel32(18, 18), 0xFFFFFFFFu);  // bottom right: untouched
  EXPECT_EQ(alphaOf(*d->pixel32(5, 5)), 255u);  // the object's alpha is kept
  EXPECT_EQ(*d->pixel32(2, 2), 0u);             // nothing outside the shape
  // With the object hidden the shadow alone shows, scaled by the object's alpha: no more than half where
  // the object is half.
  square(src, 4, 12, 4, 20, 0x80808080u);
  f.compositeSource = false;
  d = render(f, src);
  EXPECT_GT(alphaOf(*d->pixel32(5, 10)), 0x30u);
  EXPECT_LE(alphaOf(*d->pixel32(5, 10)), 0x80u);
  EXPECT_EQ(*d->pixel32(2, 2), 0u);
}

TEST(ShadowFilter, BevelHighlightsTopLeftAndShadesBottomRight) {
  MemoryCanvas src(24, 24, kPixelArgb32);
  square(src, 4, 20, 4, 20, 0xFF808080u);
  BevelFilterCore f;
  f.blurX = f.blurY = 2;
  auto d = render(f, src);
  EXPECT_GT(*d->pixel32(5, 12) & 0xFF, 0x80u);
  EXPECT_LT(*d->pixel32(18, 12) & 0xFF, 0x80u);
  EXPECT_EQ(*d->pixel32(12, 12), 0xFF808080u);  // flat interior: V = 0
  EXPECT_EQ(*d->pixel32(1, 1), 0u);
}

TEST(ShadowFilter, MissingOrOpaqueDestinationIsRefused) {
  MemoryCanvas src(8, 8, kPixelArgb32), opaque(8, 8, kPixelRgb32);
  DropShadowFilterCore f;
  EXPECT_FALSE(f.apply(&src, {0, 8, 0, 8}, &opaque, {0, 8, 0, 8}, {0, 8, 0, 8}, {}));
  EXPECT_FALSE(f.apply(nullptr, {0, 8, 0, 8}, &src, {0, 8, 0, 8}, {0, 8, 0, 8}, {}));
}

TEST(ShadowFilter, WorkerBandsGiveTheSameImage) {
  MemoryCanvas src(80, 80, kPixelArgb32);
  fill(src, [](int32_t x, int32_t y) {
    return (x - 40) * (x - 40) + (y - 40) * (y - 40) < 900 ? 0xFF306090u : 0u;
  });
  BevelFilterCore f;
  auto alone = render(f, src);
  ThreadPool pool(4);
  auto banded = render(f, src, &pool);
  EXPECT_EQ(pool.posts, 3);
  for (int32_t y = 0; y < alone->height(); y++) {
    for (int32_t x = 0; x < alone->width(); x++) ASSERT_EQ(*alone->pixel32(x, y), *banded->pixel32(x, y));
  }
}

TEST(ShadowFilter, OffsetsFarUpAndLeftGiveShadesBeyondTheColourRange) {
  // More than 256 pixels up and left the light offset's fractions are negative, the bilinear weights leave
  // 0..256 and a shade can exceed 255: the colour of each shade is still worked out, and nothing outside
  // the band's table is touched.
  MemoryCanvas src(24, 24, kPixelArgb32);
  square(src, 6, 18, 6, 18, 0xFF2060C0u);
  DropShadowFilterCore f;
  f.angle = 3.92699;
  f.distance = 400.3;
  f.blurX = f.blurY = 2;
  f.strength = 512;
  ShadowOffset o = computeShadowOffset(f.angle, f.distance, {});
  ASSERT_LT(o.fx, 0);
  ASSERT_LT(o.fy, 0);
  auto d = render(f, src);
  int32_t shaded = 0;
  for (int32_t y = 0; y < d->height(); y++) {
    for (int32_t x = 0; x < d->width(); x++) shaded += alphaOf(*d->pixel32(x, y)) != 0;
  }
  EXPECT_GT(shaded, 2 * 12 * 12);  // the object and its shadow, apart
}

TEST(ShadowAlpha, RowSamplesAreTheBlockSamples) {
  // Outer shadows and glows sample a row at a time: each sample must be the one-block sample (0 where the
  // block leaves the buffer), at both ends of a row, across the buffer's edges, on odd widths and over flat
  // areas, for whole-pixel and fractional offsets.
  ShadowAlphaBuffer a;
  a.stride = 37;
  a.rows = 9;
  a.x0 = -3;
  a.y0 = 5;
  a.bytes.reset(new uint8_t[size_t(a.stride) * a.rows]);
  std::mt19937 random(7);
  for (int32_t i = 0; i < a.stride * a.rows; i++) a.bytes[size_t(i)] = uint8_t(random());
  for (int32_t i = 0; i < 6; i++)
    a.bytes[size_t(2 * a.stride + 10 + i)] = a.bytes[size_t(3 * a.stride + 10 + i)] = 255;
  for (auto [fx, fy] : {std::pair{0, 0}, {255, 0}, {0, 255}, {128, 77}, {1, 254}, {255, 255}}) {
    const int32_t w00 = ((256 - fx) * (256 - fy)) / 256, w01 = (fx * (256 - fy)) / 256;
    const int32_t w10 = ((256 - fx) * fy) / 256, w11 = 256 - w00 - w01 - w10;
    for (int32_t y = a.y0 - 2; y < a.y0 + a.rows + 1; y++) {
      for (int32_t x = a.x0 - 5; x < a.x0 + a.stride + 2; x += 3) {
        for (int32_t n : {0, 1, 2, 7, 31, 40, 50}) {
          uint8_t row[64];
          std::fill_n(row, 64, uint8_t(0xA5));
          a.sampleRow(x, y, w11, w10, w01, w00, row, n);
          for (int32_t i = 0; i < n; i++) {
            ASSERT_EQ(int32_t(row[i]), std::max(a.block(x + i, y, w11, w10, w01, w00), 0))
                << "fx " << fx << " fy " << fy << " row " << y << " from " << x << " at " << i << " of " << n;
          }
          ASSERT_EQ(row[n], 0xA5) << "written past the row's end";
        }
      }
    }
  }
}

// Golden images of the family on one shape; each is checked first for what the eye would check.
TEST(ShadowFilter, GoldenImages) {
  MemoryCanvas src(kContent.width(), kContent.height(), kPixelArgb32);
  square(src, 6, 18, 6, 18, 0xFF2060C0u);
  {
    DropShadowFilterCore f;
    auto d = render(f, src);
    // The shadow falls right and down: below the bottom-right corner it is dark, above the top-left clear.
    EXPECT_GT(alphaOf(*d->pixel32(18 + 1 + 2, 18 + 1 + 2)), 0u);
    EXPECT_EQ(*d->pixel32(12 + 1, 12 + 1), 0xFF2060C0u);
    expectGolden("filter_drop_shadow.png", *d);
  }
  {
    GlowFilterCore f;
    auto d = render(f, src);
    int32_t n = d->width();
    for (int32_t y = 0; y < n; y++) {
      for (int32_t x = 0; x < n; x++) ASSERT_EQ(*d->pixel32(x, y), *d->pixel32(n - 1 - x, y));
    }
    expectGolden("filter_glow.png", *d);
  }
  {
    BevelFilterCore f;
    auto d = render(f, src);
    expectGolden("filter_bevel.png", *d);
  }
  {
    GradientFilterCore f(false);
    GradientArguments a;
    a.shadow.distance = 0;
    a.shadow.inner = false;
    a.colors = std::vector<int32_t>{0xFFFFFF, 0xFF0000, 0xFFFF00};
    a.alphasGiven = true;
    a.alphas = {0, 1, 1};
    a.ratios = std::vector<int32_t>{0, 128, 255};
    f.setFromScript(a);
    auto d = render(f, src);
    expectGolden("filter_gradient_glow.png", *d);
  }
  {
    GradientFilterCore f(true);
    GradientArguments a;
    a.colors = std::vector<int32_t>{0xFFFFFF, 0x000000, 0x000000};
    a.alphasGiven = true;
    a.alphas = {1, 0, 1};
    a.ratios = std::vector<int32_t>{0, 128, 255};
    f.setFromScript(a);
    auto d = render(f, src);
    EXPECT_EQ(*d->pixel32(12, 12), 0xFF2060C0u);  // flat: ramp entry 128 is transparent
    expectGolden("filter_gradient_bevel.png", *d);
  }
}

}  // namespace
}  // namespace coreplayer
