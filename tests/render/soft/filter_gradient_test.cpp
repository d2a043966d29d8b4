// The gradient cores: how script arrays become stops, the record, and the ramp the kernel reads.
#include "render/soft/filter_gradient.h"

#include <gtest/gtest.h>

#include "render/soft/colour_math.h"
#include "tests/render/soft/filter_test_util.h"

namespace coreplayer {
namespace {

using namespace filtertest;

TEST(GradientFilter, StopsFromScriptArrays) {
  struct Case {
    size_t colors, ratios;
    bool alphasGiven, alphasNull;
    std::vector<double> alphas;
    int stops;
    uint32_t alpha0, alphaLast;
  } cases[] = {
      {20, 20, true, false, {}, 16, 255, 255},     // 20 colours keep 16; an empty alphas array: 255 beyond it
      {5, 3, true, true, {}, 3, 255, 255},         // ratios shorter: fewer stops; null alphas: all 255
      {4, 4, false, false, {}, 4, 0, 0},           // alphas not an object: alphas stay 0
      {4, 4, true, false, {0.5, 2}, 4, 128, 255},  // rounded, unlike the one-colour filters
  };
  for (const Case& c : cases) {
    GradientFilterCore f(false);
    GradientArguments a;
    a.colors = std::vector<int32_t>(c.colors, 0x336699);
    a.ratios = std::vector<int32_t>(c.ratios, 300);
    a.alphasGiven = c.alphasGiven;
    a.alphasNull = c.alphasNull;
    a.alphas = c.alphas;
    f.setFromScript(a);
    EXPECT_EQ(f.stopCount, c.stops);
    EXPECT_EQ(f.colors[0], c.alpha0 << 24 | 0x336699u);
    EXPECT_EQ(f.colors[size_t(c.stops) - 1] >> 24, c.alphaLast);
    EXPECT_EQ(f.ratios[0], 255);
  }
}

// The ramp is the gradient fills' ramp in plain interpolation: channels interpolated with truncating
// division, then premultiplied as ((alpha + 1) * channel) >> 8. A half-transparent last stop 0x80336699 is
// 0x8019334D from ratio 255 to the end (a rounded premultiply would give red 0x1A).
TEST(GradientFilter, RampIsTheFillsRampWithAHalfTransparentLastStop) {
  struct Case {
    size_t index;
    uint32_t want;
  } cases[] = {{0, 0xFFFF0000u}, {128, 0xBF722639u}, {255, 0x8019334Du}, {256, 0x8019334Du}};
  GradientFilterCore f(false);
  f.stopCount = 2;
  f.ratios = {0, 255};
  f.colors = {0xFFFF0000u, 0x80336699u};
  f.rebuildRamp();
  for (const Case& c : cases) EXPECT_EQ(f.ramp[c.index], c.want) << "entry " << c.index;

  GradientRecord g;
  g.count = 2;
  g.ratios[1] = 255;
  g.colors[0] = f.colors[0];
  g.colors[1] = f.colors[1];
  std::array<uint32_t, kRampSize> fills{};
  buildGradientRamp(g, fills.data(), 0);
  EXPECT_EQ(f.ramp, fills) << "the same ramp as a gradient fill's";
}

TEST(GradientFilter, Records) {
  Record r;
  r.u8(20);
  for (int i = 0; i < 20; i++) r.u8(0x10).u8(0x20).u8(0x30).u8(0xFF);
  for (int i = 0; i < 20; i++) r.u8(uint32_t(i * 10));
  r.fixed(3).fixed(4).fixed(0).fixed(2).u16(512).u8(0x80 | 0x20 | 3);
  SwfBitParser p = r.parser();
  auto f = GradientFilterCore::fromRecord(kFilterGradientBevel, p);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->stopCount, 16);
  EXPECT_EQ(f->ratios[15], 150);
  EXPECT_EQ(f->blurX, 3);  // every colour and ratio was read before the blur fields
  EXPECT_EQ(f->blurY, 4);
  EXPECT_EQ(f->distance, 2);
  EXPECT_EQ(f->strength, 512);
  EXPECT_TRUE(f->inner && f->compositeSource && f->bevel);
  EXPECT_EQ(f->quality, 3);
  EXPECT_STREQ(f->className(), "vexil.filters.GradientBevelFilter");
  EXPECT_TRUE(f->equals(*f->clone()));

  Record empty = Record().u8(0);
  SwfBitParser q = empty.parser();
  auto g = GradientFilterCore::fromRecord(kFilterGradientGlow, q);
  ASSERT_TRUE(g);
  for (uint32_t c : g->ramp) ASSERT_EQ(c, 0u);
  EXPECT_FALSE(g->equals(*f));
  EXPECT_FALSE(GradientFilterCore::fromRecord(kFilterBevel, q));
}

TEST(GradientFilter, BevelMapsFlatAreasToTheMiddleEntry) {
  MemoryCanvas src(24, 24, kPixelArgb32);
  square(src, 4, 20, 4, 20, 0xFF808080u);
  GradientFilterCore f(true);
  GradientArguments a;
  a.colors = std::vector<int32_t>{0xFF0000, 0x00FF00, 0x0000FF};
  a.alphasGiven = true;
  a.alphasNull = true;
  a.ratios = std::vector<int32_t>{0, 128, 255};
  f.setFromScript(a);
  ASSERT_EQ(f.ramp[128], 0xFF00FF00u);
  MemoryCanvasFactory factory;
  f.environment.factory = &factory;
  MemoryCanvas dst(24, 24, kPixelArgb32);
  ASSERT_TRUE(f.apply(&src, {0, 24, 0, 24}, &dst, {0, 24, 0, 24}, {0, 24, 0, 24}, {}));
  EXPECT_EQ(*dst.pixel32(12, 12), 0xFF00FF00u);
  EXPECT_EQ(*dst.pixel32(1, 1), 0u);  // inner: nothing outside the shape
}

}  // namespace
}  // namespace coreplayer
