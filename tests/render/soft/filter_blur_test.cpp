// The blur filter: its reach by size and quality, script and record construction, the two application
// paths (in place for old content, a padded temporary for new) and a golden image.
#include "render/soft/filter_blur.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/render/soft/filter_test_util.h"

namespace coreplayer {
namespace {

using namespace filtertest;

TEST(BlurFilter, GrowthBySizeAndQuality) {
  struct Case {
    double blur;
    int32_t quality;
    int32_t grow;
  } cases[] = {{4, 1, 2}, {4, 2, 4}, {4, 3, 6},      {4, 15, 14},
               {1, 1, 1}, {4, 0, 0}, {255, 15, 893}, {NAN, 1, 1}};
  for (const Case& c : cases) {
    BlurFilterCore f;
    f.blurX = f.blurY = c.blur;
    f.quality = c.quality;
    SRECT out;
    ASSERT_TRUE(f.growBounds({}, {10, 20, 30, 40}, &out, 1, {}));
    EXPECT_EQ(out, (SRECT{10 - c.grow, 20 + c.grow, 30 - c.grow, 40 + c.grow}))
        << c.blur << " q" << c.quality;
  }
  BlurFilterCore f;
  SRECT out;
  ASSERT_TRUE(f.growBounds({}, {0, 1, 0, 1}, &out, 20, {}));
  EXPECT_EQ(out.xmin, -40);
  EXPECT_FALSE(f.growBounds({}, {0, 1, 0, 1}, &out, 0x40000000, {}));
}

TEST(BlurFilter, ScriptAndRecordConstruction) {
  BlurFilterCore f;
  f.setFromScript(-3.0, 300.0, 20);
  EXPECT_EQ(f.blurX, 0);
  EXPECT_EQ(f.blurY, 255);
  EXPECT_EQ(f.quality, 15);
  f.setFromScript(NAN, std::nullopt, std::nullopt);
  EXPECT_TRUE(std::isnan(f.blurX));
  EXPECT_FALSE(f.equals(*f.clone()));

  auto rec = Record().u32(0x80000000u).fixed(2.5).u8(20 << 3);
  SwfBitParser p = rec.parser();
  auto r = BlurFilterCore::fromRecord(p);
  EXPECT_EQ(r->blurX, 255);
  EXPECT_EQ(r->blurY, 2.5);
  EXPECT_EQ(r->quality, 20);  // records are not limited to 15
  EXPECT_TRUE(r->equals(*r->clone()));
  Record truncated = Record().fixed(3);
  SwfBitParser shortRecord = truncated.parser();
  auto s = BlurFilterCore::fromRecord(shortRecord);
  EXPECT_EQ(s->blurY, 0);
  EXPECT_EQ(s->quality, 0);
}

TEST(BlurFilter, QualityZeroAndSizeOneCopyTheSource) {
  for (auto [blur, quality] : {std::pair{4.0, 0}, std::pair{1.0, 1}}) {
    BlurFilterCore f;
    f.blurX = f.blurY = blur;
    f.quality = quality;
    int32_t rx, ry;
    f.reach({}, &rx, &ry);
    MemoryCanvas src(10, 10, kPixelArgb32), dst(10 + 2 * rx, 10 + 2 * ry, kPixelArgb32);
    fill(src, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 20 + y); });
    MemoryCanvasFactory factory;
    f.environment.factory = &factory;
    ASSERT_TRUE(f.apply(&src, {0, 10, 0, 10}, &dst, {-rx, 10 + rx, -ry, 10 + ry}, {0, 10, 0, 10}, {}));
    for (int32_t y = 0; y < 10; y++) {
      for (int32_t x = 0; x < 10; x++) ASSERT_EQ(*dst.pixel32(x + rx, y + ry), *src.pixel32(x, y));
    }
  }
}

// The destination covers exactly the grown region; the source has content beyond it on the left.
TEST(BlurFilter, OldContentBlursInPlaceNewContentMixesInTheSourceBeyond) {
  MemoryCanvas src(40, 20, kPixelArgb32);
  fill(src, [](int32_t x, int32_t) { return x < 10 ? 0xFFFFFFFFu : 0u; });
  for (int32_t version : {9, 10}) {
    BlurFilterCore f;
    f.blurX = f.blurY = 20;
    MemoryCanvasFactory factory;
    f.environment = {&factory, nullptr, version};
    int32_t rx, ry;
    f.reach({}, &rx, &ry);
    ASSERT_EQ(rx, 10);
    SRECT srcRect{20, 30, 0, 20};  // S starts at x = 10: the white columns lie just beyond it
    MemoryCanvas dst(10 + 2 * rx, 20 + 2 * ry, kPixelArgb32);
    ASSERT_TRUE(f.apply(&src, srcRect, &dst, {-rx, 10 + rx, -ry, 20 + ry}, {0, 40, 0, 20}, {}));
    uint32_t edge = *dst.pixel32(0, dst.height() / 2);
    if (version == 9) {
      EXPECT_EQ(edge, 0u) << "border pixels repeat, nothing from beyond S";
      EXPECT_EQ(factory.created, 0);
    } else {
      EXPECT_GT(alphaOf(edge), 40u) << "the white beyond S bleeds in";
      EXPECT_EQ(factory.created, 1);
    }
  }
}

TEST(BlurFilter, MissingCanvasOrFactoryFails) {
  BlurFilterCore f;
  MemoryCanvas c(8, 8, kPixelArgb32);
  EXPECT_FALSE(f.apply(nullptr, {0, 8, 0, 8}, &c, {0, 8, 0, 8}, {0, 8, 0, 8}, {}));
  EXPECT_FALSE(f.applyBand(&c, {0, 8, 0, 8}, nullptr, {0, 8, 0, 8}, {}, {}, nullptr, nullptr));
  // Not the whole canvas: the temporary path, which needs a canvas factory.
  EXPECT_FALSE(f.apply(&c, {0, 4, 0, 4}, &c, {0, 4, 0, 4}, {0, 8, 0, 8}, {}));
}

// A centred square blurred at quality 3: mirror-symmetric both ways, densest in the middle, clear in the
// corners.
TEST(BlurFilter, GoldenSquare) {
  MemoryCanvas src(16, 16, kPixelArgb32);
  square(src, 4, 12, 4, 12, 0xFF2040C0u);
  BlurFilterCore f;
  f.blurX = f.blurY = 6;
  f.quality = 3;
  MemoryCanvasFactory factory;
  f.environment.factory = &factory;
  int32_t rx, ry;
  f.reach({}, &rx, &ry);
  MemoryCanvas dst(16 + 2 * rx, 16 + 2 * ry, kPixelArgb32);
  ASSERT_TRUE(f.apply(&src, {0, 16, 0, 16}, &dst, {-rx, 16 + rx, -ry, 16 + ry}, {0, 16, 0, 16}, {}));
  int32_t n = dst.width();
  for (int32_t y = 0; y < n; y++) {
    for (int32_t x = 0; x < n; x++) {
      ASSERT_EQ(*dst.pixel32(x, y), *dst.pixel32(n - 1 - x, y)) << x << "," << y;
      ASSERT_EQ(*dst.pixel32(x, y), *dst.pixel32(x, n - 1 - y)) << x << "," << y;
    }
  }
  // Alpha falls off monotonically from the centre.
  for (int32_t x = n / 2; x + 1 < n; x++) {
    ASSERT_GE(alphaOf(*dst.pixel32(x, n / 2)), alphaOf(*dst.pixel32(x + 1, n / 2))) << x;
  }
  EXPECT_GT(alphaOf(*dst.pixel32(n / 2, n / 2)), 128u);
  EXPECT_EQ(*dst.pixel32(0, 0), 0u);
  expectGolden("filter_blur.png", dst);
}

}  // namespace
}  // namespace coreplayer
