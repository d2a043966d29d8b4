// Gradient fills: ramps, index and spread rules, the shared ramp cache, and a golden scene painted through
// the rasteriser with the packed and the float ramp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

#include "golden_image.h"
#include "render/soft/gradient.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"

namespace coreplayer {
namespace {

GradientRecord stops(std::initializer_list<std::pair<int, SRGB>> list) {
  GradientRecord g;
  for (auto [ratio, color] : list) {
    g.ratios[g.count] = static_cast<uint8_t>(ratio);
    g.colors[g.count++] = color;
  }
  return g;
}

TEST(Gradient, Ramps) {
  uint32_t ramp[kRampSize];
  buildGradientRamp(stops({{0, 0xFF000000}, {255, 0xFFFFFFFF}}), ramp, 0);
  EXPECT_EQ(ramp[0], 0xFF000000u);
  EXPECT_EQ(ramp[128], 0xFF808080u);
  EXPECT_EQ(ramp[255], 0xFFFFFFFFu);
  EXPECT_EQ(ramp[256], 0xFFFFFFFFu);
  // Linear light: the midpoint is 128 in linear light, encoded and truncated.
  buildGradientRamp(stops({{0, 0xFF000000}, {255, 0xFFFFFFFF}}), ramp, kInterpolationLinearRgb);
  EXPECT_EQ(ramp[128], 0xFFBBBBBBu);
  // A transparent stop is 0 whatever its colour; between, channels are premultiplied by (alpha + 1) / 256.
  buildGradientRamp(stops({{64, 0x00FF0000}, {192, 0xFFFF0000}}), ramp, 0);
  EXPECT_EQ(ramp[0], 0u);
  EXPECT_EQ(ramp[64], 0u);
  EXPECT_EQ(ramp[128], 0x7F7F0000u);
  EXPECT_EQ(ramp[256], 0xFFFF0000u);
  // Unordered ratios leave no entry unset (up to the first ratio the first colour), and no stops give a
  // transparent ramp.
  buildGradientRamp(stops({{200, 0xFF0000FF}, {100, 0xFF00FF00}}), ramp, 0);
  EXPECT_EQ(ramp[150], 0xFF0000FFu);
  buildGradientRamp(GradientRecord{}, ramp, 0);
  EXPECT_EQ(ramp[100], 0u);

  float f[kRampSize * 4];
  buildFloatRamp(stops({{0, 0xFF000000}, {255, 0xFFFFFFFF}}), f, 0);
  EXPECT_FLOAT_EQ(f[51 * 4], 51.0f);
  buildFloatRamp(stops({{0, 0xFEFFFFFF}}), f, 0);
  EXPECT_LE(f[0], f[3]);  // never above alpha
}

TEST(Gradient, RampEntriesAreTheTruncatedMixOfTheirStops) {
  // Every segment length from 1 to 255 (the divisor of each entry), with channels from and to both ends of
  // the range and the middle (the largest mixes and every remainder), opaque and half transparent: each
  // entry is the truncated quotient, premultiplied by (alpha + 1) / 256 below full alpha.
  const std::pair<SRGB, SRGB> pairs[] = {
      {0xFFFF0001, 0xFFFFFFFE}, {0xFFFEFF7F, 0xFF000080}, {0x80FF00FF, 0x8000FFFF}};
  uint32_t ramp[kRampSize];
  for (int den = 1; den <= 255; den++) {
    for (auto [from, to] : pairs) {
      buildGradientRamp(stops({{0, from}, {den, to}}), ramp, 0);
      const uint32_t alpha = from >> 24;
      for (int num = 0; num <= den; num++) {
        uint32_t want = alpha << 24;
        for (int shift : {16, 8, 0}) {
          uint32_t c = (((from >> shift) & 0xFF) * (den - num) + ((to >> shift) & 0xFF) * num) / den;
          if (alpha < 255) c = ((alpha + 1) * c) >> 8;
          want |= c << shift;
        }
        ASSERT_EQ(ramp[num], want) << "length " << den << " entry " << num << " from " << std::hex << from;
      }
    }
  }
}

TEST(Gradient, StopsFromScriptValues) {
  GradientRecord g;
  int32_t ratios[2] = {0x1FF, 10};
  uint32_t colors[2] = {0xAB123456, 0x00FF00};
  double alphas[2] = {50, 100};
  setGradientStops(&g, 2, ratios, colors, alphas);
  EXPECT_EQ(g.count, 2);
  EXPECT_EQ(g.ratios[0], 0xFF);
  EXPECT_EQ(g.colors[0], 0x7F123456u);
  EXPECT_EQ(g.colors[1], 0xFF00FF00u);
}

TEST(Gradient, IndexAndSpread) {
  RGradientData g;
  g.kind = RGradientData::kLinear;
  EXPECT_EQ(gradientIndex(g, -0x400000, 0), 0);
  EXPECT_EQ(gradientIndex(g, 0x400000, 0), 256);
  EXPECT_EQ(gradientIndex(g, 0x800000, 0), 256);
  g.spreadInterp = kSpreadReflect;
  EXPECT_EQ(gradientIndex(g, 0x400000, 0), 255);              // b = 256
  EXPECT_EQ(gradientIndex(g, 0x400000 + (1 << 15), 0), 254);  // b = 257
  EXPECT_EQ(gradientIndex(g, -0x400000 - (1 << 15), 0), 0);   // b = -1 mirrors too
  g.spreadInterp = kSpreadRepeat;
  EXPECT_EQ(gradientIndex(g, 0x400000 + (5 << 15), 0), 5);
  // Pad radial fills: floor(sqrt((x >> 14)^2 + (y >> 14)^2)), the sum limited to 65,535, so that the
  // index stops at 255 outside the circle.
  g.kind = RGradientData::kRadial;
  g.spreadInterp = 0;
  EXPECT_EQ(gradientIndex(g, 0x300000, 0x400000), 255);
  EXPECT_EQ(gradientIndex(g, 0x200000, 0), 128);
  EXPECT_EQ(gradientIndex(g, 0x200000 - 1, 0), 127);
  EXPECT_EQ(gradientIndex(g, -0x7FFFFFFF, 0x7FFFFFFF), 255);
  // The focal point is limited to 250/256: at the centre c / (1 + c) of the way out.
  g.kind = RGradientData::kFocal;
  for (int16_t focal : {255, 300}) {
    g.focal = focal;
    EXPECT_EQ(gradientIndex(g, 0, 0), 126) << focal;
  }
  g.focal = -300;
  EXPECT_EQ(gradientIndex(g, 0, 0), 126);
  g.focal = 0;
  EXPECT_EQ(gradientIndex(g, 0x200000, 0), 128);

  EXPECT_DOUBLE_EQ(spreadRatio(kSpreadReflect, 1.25), 0.75);
  EXPECT_DOUBLE_EQ(spreadRatio(kSpreadReflect, -1.25), 0.75);
  EXPECT_DOUBLE_EQ(spreadRatio(kSpreadRepeat, 1.25), 0.25);
  EXPECT_DOUBLE_EQ(spreadRatio(0, 1.25), 1.0);
  EXPECT_DOUBLE_EQ(spreadRatio(0, -0.5), 0.0);

  g.kind = RGradientData::kLinear;
  g.spreadInterp = kSpreadReflect;
  EXPECT_DOUBLE_EQ(gradientPosition(g, 0x600000, 0), 0.75);
  g.spreadInterp = kSpreadRepeat;
  EXPECT_DOUBLE_EQ(gradientPosition(g, 0x600000, 0), 0.25);
  g.spreadInterp = 0;
  EXPECT_DOUBLE_EQ(gradientPosition(g, 0x600000, 0), 1.0);
}

// The dithered float colour reads two ramp entries and adds at most 63/64: a ramp position of 1 or more
// uses 255.99997, so entry 256 is the last read and a flat ramp comes out flat in every dither cell.
TEST(Gradient, DitheredFloatColoursStayWithinTheRamp) {
  std::vector<float> ramp(kRampSize * 4, 200.0f);
  for (int j = 0; j < 4; j++) ramp[256 * 4 + j] = 255.0f;
  for (int32_t y = 0; y < 8; y++) {
    for (int32_t x = 0; x < 8; x++) {
      RPixel low = floatRampColor(ramp.data(), 0.5, x, y);
      EXPECT_EQ(low.red(), 200u);
      EXPECT_EQ(low.alpha(), 200u);
      RPixel top = floatRampColor(ramp.data(), 7.0, x, y);
      EXPECT_LE(top.red(), 255u);
      EXPECT_GE(top.red(), 254u);
    }
  }
}

TEST(Gradient, SetGradientChoosesKindAndTransformsStops) {
  RColor c;
  ColorTransform half;
  half.alphaMul = 128;
  half.updateFlags();
  GradientRecord g = stops({{0, 0xFF102030}, {255, 0xFFFFFFFF}});
  c.setGradient(half, false, kSpreadRepeat, 0, MATRIX{}, g);
  EXPECT_EQ(c.type, RColor::kGradient);
  EXPECT_EQ(c.gradient->kind, RGradientData::kFocal);
  EXPECT_EQ(c.gradient->gradient.colors[0], 0x7F102030u);
  EXPECT_EQ(c.mode, 1);
  c.setGradient(ColorTransform{}, false, 0, 0x1FF, MATRIX{}, g);
  EXPECT_EQ(c.gradient->kind, RGradientData::kFocal);
  EXPECT_EQ(c.gradient->focal, -1);
  EXPECT_EQ(c.mode, 0);
  c.setGradient(ColorTransform{}, false, 0, 0, MATRIX{}, g);
  EXPECT_EQ(c.gradient->kind, RGradientData::kRadial);
}

class CachingPlayer : public RasterPlayer {
 public:
  void flagContentError() override {}
  int32_t contentVersion() const override { return 10; }
  std::shared_ptr<GradientRampCache> gradientRamps() override { return cache; }
  std::shared_ptr<GradientRampCache> cache = std::make_shared<GradientRampCache>();
};

// A rectangle (pixels) filled with a gradient whose square maps onto it.
struct GradientRect {
  RColor fill;
  REdge edges[2];
};

void addGradientRect(RRaster* r, GradientRect* s, int32_t aa, int x0, int y0, int x1, int y1, bool linear,
                     uint8_t spread, int32_t focal, const GradientRecord& g, int32_t rotationDegrees) {
  MATRIX m;
  double sx = (x1 - x0) / 32768.0, sy = (y1 - y0) / 32768.0;
  double rad = rotationDegrees * M_PI / 180;
  m.a = static_cast<int32_t>(std::lrint(std::cos(rad) * sx * 65536));
  m.b = static_cast<int32_t>(std::lrint(std::sin(rad) * sx * 65536));
  m.c = static_cast<int32_t>(std::lrint(-std::sin(rad) * sy * 65536));
  m.d = static_cast<int32_t>(std::lrint(std::cos(rad) * sy * 65536));
  m.tx = (x0 + x1) * 128;
  m.ty = (y0 + y1) * 128;
  s->fill.setGradient(ColorTransform{}, linear, spread, focal, m, g);
  m.invert(&s->fill.gradient->inverse);
  s->fill.build(r);
  for (int i = 0; i < 2; i++) {
    REdge& e = s->edges[i];
    int32_t x = (i ? x1 : x0) * aa;
    CURVE::setLine(&e.curve, {x, y0 * aa}, {x, y1 * aa});
    e.curve.isLine = 1;
    e.isLine = true;
    e.kind = REdge::kEvenOdd;
    e.dir = 1;
    e.fillA = &s->fill;
    e.next = i ? nullptr : &s->edges[1];
  }
  r->addEdges(&s->edges[0], &s->fill, 0);
}

PngImage renderGradients(int32_t aa, CachingPlayer* player) {
  MemoryCanvas canvas(64, 64, kPixelArgb32);
  RRaster r;
  r.setPlayer(player);
  r.attach(&canvas, nullptr, aa);
  r.beginPaint();
  r.setBackground(0xFFFFFFFF, false, nullptr, 0);
  GradientRecord rainbow = stops({{0, 0xFFFF0000}, {128, 0xFF00FF00}, {255, 0xFF0000FF}});
  GradientRecord fade = stops({{0, 0xFF000080}, {255, 0x00FFFFFF}});
  std::deque<GradientRect> shapes(5);
  addGradientRect(&r, &shapes[0], aa, 2, 2, 30, 30, true, 0, 0, rainbow, 30);
  addGradientRect(&r, &shapes[1], aa, 34, 2, 62, 30, false, kSpreadReflect, 0, rainbow, 0);
  addGradientRect(&r, &shapes[2], aa, 2, 34, 30, 62, false, 0, 160, rainbow, 0);
  addGradientRect(&r, &shapes[3], aa, 34, 34, 62, 62, true, kSpreadRepeat | kInterpolationLinearRgb, 0, fade,
                  0);
  addGradientRect(&r, &shapes[4], aa, 34, 34, 62, 62, true, kSpreadRepeat | kInterpolationLinearRgb, 0, fade,
                  0);
  r.flush();
  PngImage image{64, 64, {}};
  for (int32_t y = 0; y < 64; y++) {
    for (int32_t x = 0; x < 64; x++) image.argb.push_back(*canvas.pixel32(x, y));
  }
  return image;
}

// Regenerate with TARRO_UPDATE_GOLDEN=1 ./test_render_soft --gtest_filter='Gradient.GoldenScene*'
TEST(Gradient, GoldenScene) {
  for (int32_t aa : {4, 16}) {
    SCOPED_TRACE(testing::Message() << "factor " << aa);
    CachingPlayer player;
    PngImage got = renderGradients(aa, &player);
    std::string path = std::string(TARRO_TEST_DATA) + "/golden/gradients_aa" + std::to_string(aa) + ".png";
    expectMatchesGolden(path, got);
    // Identical definitions shared one ramp; every use was released with its record.
    EXPECT_EQ(player.cache->size(), 0u);
  }
}

TEST(Gradient, OpaqueLinearRowsAreTheRampAtEachPixel) {
  // Straight into a 32-bit target a row like the one before is copied, not recomputed: every pixel must
  // still be the ramp at its own point, for a gradient along the rows (rows alike), a rotated one (rows
  // differ), and the same record bound again with other stops (nothing of the first binding kept).
  CachingPlayer player;
  MemoryCanvas canvas(40, 24, kPixelArgb32);
  RRaster r;
  r.setPlayer(&player);
  GradientRecord rainbow = stops({{0, 0xFFFF0000}, {128, 0xFF00FF00}, {255, 0xFF0000FF}});
  GradientRecord grey = stops({{0, 0xFF000000}, {255, 0xFFFFFFFF}});
  GradientRect across, turned;
  for (const GradientRecord& g : {rainbow, grey}) {
    across.fill.freeCache();
    turned.fill.freeCache();
    r.attach(&canvas, nullptr, 4);
    r.beginPaint();
    addGradientRect(&r, &across, 4, 1, 0, 39, 12, true, kSpreadReflect, 0, g, 0);
    addGradientRect(&r, &turned, 4, 3, 12, 37, 24, true, 0, 0, g, 20);
    r.flush();
    for (int32_t y = 0; y < 24; y++) {
      const GradientRect& s = y < 12 ? across : turned;
      const RGradientData& d = *s.fill.gradient;
      // Along a row the gradient position steps from the row's first pixel.
      const int32_t x0 = y < 12 ? 1 : 3, x1 = y < 12 ? 39 : 37;
      const SPOINT p = d.inverse.transformPoint({x0 << 8, y << 8});
      for (int32_t x = x0; x < x1; x++) {
        const auto gx = static_cast<int32_t>(uint32_t(p.x) + uint32_t(x - x0) * uint32_t(d.inverse.a >> 8));
        ASSERT_EQ(*canvas.pixel32(x, y), d.ramp[gradientIndex(d, gx, 0)] | 0xFF000000u) << x << "," << y;
      }
    }
  }
  across.fill.freeCache();
  turned.fill.freeCache();
}

// Radial and vertical linear rows: a pad radial fill steps x by its derivative and y only when its
// derivative is a whole unit per pixel or more; a linear fill whose x-derivative is below one unit paints its
// whole span in the colour of the span's first pixel.
TEST(Gradient, RadialAndFlatLinearRowsStepFromTheSpanStart) {
  CachingPlayer player;
  MemoryCanvas canvas(48, 36, kPixelArgb32);
  RRaster r;
  r.setPlayer(&player);
  GradientRecord rainbow = stops({{0, 0xFFFF0000}, {128, 0xFF00FF00}, {255, 0xFF0000FF}});
  GradientRect turned, upright, flat;
  r.attach(&canvas, nullptr, 4);
  r.beginPaint();
  addGradientRect(&r, &turned, 4, 1, 0, 47, 12, false, 0, 0, rainbow, 35);
  addGradientRect(&r, &upright, 4, 1, 12, 47, 24, false, 0, 0, rainbow, 0);
  addGradientRect(&r, &flat, 4, 1, 24, 47, 36, true, 0, 0, rainbow, 90);
  r.flush();
  ASSERT_GE(std::abs(turned.fill.gradient->inverse.b), 256);
  ASSERT_EQ(flat.fill.gradient->inverse.a >> 8, 0);
  for (int32_t y = 0; y < 36; y++) {
    const GradientRect& s = y < 12 ? turned : y < 24 ? upright : flat;
    const RGradientData& d = *s.fill.gradient;
    const SPOINT p = d.inverse.transformPoint({1 << 8, y << 8});
    const int32_t stepY = std::abs(d.inverse.b) >= 256 ? d.inverse.b >> 8 : 0;
    for (int32_t x = 1; x < 47; x++) {
      const auto i = uint32_t(x - 1);
      const auto gx = static_cast<int32_t>(uint32_t(p.x) + i * uint32_t(d.inverse.a >> 8));
      const auto gy = static_cast<int32_t>(uint32_t(p.y) + i * uint32_t(stepY));
      const uint32_t want = y < 24 ? d.ramp[gradientIndex(d, gx, gy)] : d.ramp[gradientIndex(d, p.x, 0)];
      ASSERT_EQ(*canvas.pixel32(x, y), want | 0xFF000000u) << x << "," << y;
    }
  }
  for (GradientRect* g : {&turned, &upright, &flat}) g->fill.freeCache();
}

TEST(Gradient, RadialRowsOfEveryLengthAreTheRootAtEachPixel) {
  // A pad radial row's indexes are worked out a piece at a time, eight at once where the processor allows:
  // every pixel must be the ramp at its own integer root, for rows shorter than eight, around eight and
  // around a 256-pixel piece, from odd columns, rotated and upright, with corners beyond the rim. Rows are
  // painted in pieces of up to 256 pixels, each stepping from its own first point.
  CachingPlayer player;
  MemoryCanvas canvas(600, 28, kPixelArgb32);
  RRaster r;
  r.setPlayer(&player);
  GradientRecord rainbow = stops({{0, 0xFFFF0000}, {128, 0xFF00FF00}, {255, 0xFF0000FF}});
  const int32_t widths[] = {1, 7, 9, 255, 256, 257, 531};
  std::deque<GradientRect> shapes(2 * std::size(widths));
  r.attach(&canvas, nullptr, 4);
  r.beginPaint();
  for (size_t k = 0; k < shapes.size(); k++) {
    const auto y0 = int32_t(k) * 2, x0 = 3 + int32_t(k % 3) * 2;
    addGradientRect(&r, &shapes[k], 4, x0, y0, x0 + widths[k / 2], y0 + 2, false, 0, 0, rainbow,
                    k % 2 ? 33 : 0);
  }
  r.flush();
  for (size_t k = 0; k < shapes.size(); k++) {
    const RGradientData& d = *shapes[k].fill.gradient;
    const auto x0 = 3 + int32_t(k % 3) * 2;
    const int32_t stepY = std::abs(d.inverse.b) >= 256 ? d.inverse.b >> 8 : 0;
    for (int32_t y = int32_t(k) * 2; y < int32_t(k) * 2 + 2; y++) {
      for (int32_t x = x0; x < x0 + widths[k / 2]; x++) {
        const int32_t start = x0 + (x - x0) / 256 * 256;
        const SPOINT p = d.inverse.transformPoint({start << 8, y << 8});
        const auto i = uint32_t(x - start);
        const auto gx = static_cast<int32_t>(uint32_t(p.x) + i * uint32_t(d.inverse.a >> 8));
        const auto gy = static_cast<int32_t>(uint32_t(p.y) + i * uint32_t(stepY));
        ASSERT_EQ(*canvas.pixel32(x, y), d.ramp[gradientIndex(d, gx, gy)] | 0xFF000000u)
            << "width " << widths[k / 2] << " at " << x << "," << y;
      }
    }
  }
  for (GradientRect& g : shapes) g.fill.freeCache();
}

TEST(Gradient, CacheSharesIdenticalRamps) {
  GradientRampCache cache;
  GradientRecord g = stops({{0, 0xFF000000}, {255, 0xFFFFFFFF}});
  const uint32_t* a = cache.acquire(g, 0);
  EXPECT_EQ(cache.acquire(g, 0), a);
  EXPECT_NE(cache.acquire(g, kInterpolationLinearRgb), a);
  EXPECT_EQ(cache.size(), 2u);
  cache.release(a);
  EXPECT_EQ(cache.size(), 2u);
  cache.release(a);
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace coreplayer
