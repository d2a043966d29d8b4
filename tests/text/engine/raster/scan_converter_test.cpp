// The scan converter: exact area coverage, the nonzero rule, range failures, the LCD and one-bit steps.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "text/engine/fontengine/raster/curve_conversion.h"
#include "text/engine/fontengine/raster/scan_converter.h"

namespace fontengine {
namespace {

constexpr int32_t kScanPixel = 0x10000;

int32_t toFixed(double v) {
  return static_cast<int32_t>(std::lround(v * kScanPixel));
}

struct ScanTest : ::testing::Test {
  EngineError status = 0;
  ScanConverter sc;

  ScanTest() { sc.init(systemEngineAllocator(), &status); }
  ~ScanTest() override { sc.release(); }

  // A closed polygon of pixel coordinates.
  void polygon(std::initializer_list<std::pair<double, double>> pts) {
    std::vector<std::pair<double, double>> v(pts);
    PathConsumer* c = sc.consumer();
    int32_t x = 0, y = 0;
    auto to = [&](PathHandler h, int kind, double nx, double ny) {
      PathRecord r{x, y, toFixed(nx), toFixed(ny), 0, 0, 0, 0, kind};
      h(c, r);
      x = r.x1;
      y = r.y1;
    };
    to(c->move, kPathMove, v[0].first, v[0].second);
    for (size_t i = 1; i < v.size(); ++i) to(c->line, kPathLine, v[i].first, v[i].second);
    to(c->line, kPathLine, v[0].first, v[0].second);
  }
  void square(double x0, double y0, double x1, double y1, bool counterClockwise = true) {
    if (counterClockwise) {
      polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    } else {
      polygon({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
    }
  }
  std::vector<uint8_t> image() {
    sc.finish();
    std::vector<uint8_t> out(sc.pixelCount());
    sc.render(out.data(), out.size());
    return out;
  }
};

TEST_F(ScanTest, OffsetUnitSquareCoversByArea) {
  for (bool ccw : {true, false}) {
    sc.reset();
    square(0.25, 0.25, 1.25, 1.25, ccw);
    EXPECT_EQ(image(), (std::vector<uint8_t>{143, 48, 48, 16}));
    EXPECT_EQ(sc.box.left, 0);
    EXPECT_EQ(sc.box.bottom, 0);
    EXPECT_EQ(sc.box.right, 2);
    EXPECT_EQ(sc.box.top, 2);
    EXPECT_EQ(status, 0u);
  }
}

TEST_F(ScanTest, OverlapsFollowTheNonzeroRule) {
  // The same square twice: drawn alike it covers as once, drawn opposite ways it cancels.
  square(0.25, 0.25, 1.25, 1.25);
  square(0.25, 0.25, 1.25, 1.25);
  EXPECT_EQ(image(), (std::vector<uint8_t>{143, 48, 48, 16}));
  sc.reset();
  square(0.25, 0.25, 1.25, 1.25);
  square(0.25, 0.25, 1.25, 1.25, false);
  EXPECT_EQ(image(), (std::vector<uint8_t>(4, 0)));
  // Partly overlapping squares: the shared pixel is covered once alike and left empty opposite.
  sc.reset();
  square(0, 0, 2, 2);
  square(1, 1, 3, 3);
  EXPECT_EQ(image(), (std::vector<uint8_t>{255, 255, 0, 255, 255, 255, 0, 255, 255}));
  sc.reset();
  square(0, 0, 2, 2);
  square(1, 1, 3, 3, false);
  EXPECT_EQ(image(), (std::vector<uint8_t>{255, 255, 0, 255, 0, 255, 0, 255, 255}));
}

TEST_F(ScanTest, ContourOnPixelBoundariesGivesOnlyFullAndEmpty) {
  polygon({{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}});
  EXPECT_EQ(image(), (std::vector<uint8_t>{255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0}));
}

// Collects the lines a flattened curve becomes and sums the polygon's area.
struct AreaOfLines {
  PathConsumer base{nullptr, line, nullptr, nullptr};
  double twiceArea = 0;
  static void line(PathConsumer* c, const PathRecord& r) {
    reinterpret_cast<AreaOfLines*>(c)->twiceArea +=
        (double(r.x) * r.y1 - double(r.x1) * r.y) / (double(kScanPixel) * kScanPixel);
  }
};

double inkOf(const std::vector<uint8_t>& img) {
  double ink = 0;
  for (uint8_t b : img) ink += b / 255.0;
  return ink;
}

TEST_F(ScanTest, SlantedAndCurvedEdgesCoverTheirExactArea) {
  // A triangle of area 12 over 4 × 6 pixels.
  polygon({{0.5, 0.5}, {4.5, 0.5}, {0.5, 6.5}});
  EXPECT_NEAR(inkOf(image()), 12.0, 0.05);
  // A circle of radius 5 in four cubics covers the area of the polygon its flattening makes.
  sc.reset();
  const double k = 0.5523 * 5, cx = 10.3, cy = 10.6;
  const double q[4][6] = {{cx + 5, cy + k, cx + k, cy + 5, cx, cy + 5},
                          {cx - k, cy + 5, cx - 5, cy + k, cx - 5, cy},
                          {cx - 5, cy - k, cx - k, cy - 5, cx, cy - 5},
                          {cx + k, cy - 5, cx + 5, cy - k, cx + 5, cy}};
  PathConsumer* c = sc.consumer();
  c->move(c, {0, 0, toFixed(cx + 5), toFixed(cy), 0, 0, 0, 0, kPathMove});
  AreaOfLines lines;
  int32_t x = toFixed(cx + 5), y = toFixed(cy);
  for (const auto& s : q) {
    PathRecord r{x,
                 y,
                 toFixed(s[0]),
                 toFixed(s[1]),
                 toFixed(s[2]),
                 toFixed(s[3]),
                 toFixed(s[4]),
                 toFixed(s[5]),
                 kPathCubic};
    c->cubic(c, r);
    ASSERT_TRUE(flattenCubic(r, 0, &lines.base));
    x = r.x3;
    y = r.y3;
  }
  const double ink = inkOf(image());
  EXPECT_NEAR(ink, lines.twiceArea / 2, 0.05);
  // The flattening stays within a few per cent of the true circle.
  EXPECT_GT(ink, 0.96 * M_PI * 25);
  EXPECT_LT(ink, M_PI * 25);
  EXPECT_EQ(status, 0u);
}

TEST_F(ScanTest, CoordinatesOutOfRangeFail) {
  struct Case {
    int32_t x0, x1;
    EngineError code;
  } cases[] = {
      {toFixed(1), static_cast<int32_t>(0x7FFF8000), 0x1822F11},   // beyond 32767 pixels
      {toFixed(1), static_cast<int32_t>(0x80000000u), 0x17C2F11},  // −2^31 cannot be mirrored
  };
  for (const Case& c : cases) {
    status = 0;
    sc.reset();
    PathConsumer* pc = sc.consumer();
    pc->move(pc, {0, 0, c.x0, 0, 0, 0, 0, 0, kPathMove});
    pc->line(pc, {c.x0, 0, c.x1, toFixed(3), 0, 0, 0, 0, kPathLine});
    sc.finish();
    EXPECT_EQ(status, c.code);
    EXPECT_EQ(sc.pixelCount(), 0u);
  }
}

TEST_F(ScanTest, ABitmapSmallerThanTheBoxFails) {
  square(0.25, 0.25, 1.25, 1.25);
  sc.finish();
  uint8_t small[3];
  sc.render(small, sizeof small);
  EXPECT_EQ(status, 0x2D22F0Fu);
}

TEST_F(ScanTest, ReuseAcrossGlyphsGivesIdenticalImages) {
  square(0.25, 0.25, 3.75, 2.5);
  const std::vector<uint8_t> first = image();
  sc.reset();
  polygon({{-20.5, -3.2}, {-2, -30}, {-1, -2}});
  const std::vector<uint8_t> other = image();
  EXPECT_FALSE(other.empty());
  sc.reset();
  square(0.25, 0.25, 3.75, 2.5);
  EXPECT_EQ(image(), first);
}

TEST_F(ScanTest, LcdWideningRoundsToWholePixels) {
  struct Case {
    int32_t flags, left, right;
  } cases[] = {{8, 3, 9}, {0, 0, 9}};
  for (const Case& c : cases) {
    sc.reset();
    square(4.5, 0, 5.5, 1);
    sc.finish();
    const PixelBox b = sc.widenForLcd(2, c.flags);
    EXPECT_EQ(b.left, c.left);
    EXPECT_EQ(b.right, c.right);
  }
  sc.reset();
  square(4.5, 0, 5.5, 1);
  sc.finish();
  EXPECT_EQ(sc.widenForLcd(1, 0).left, 4);
}

TEST(LcdFilters, MatchTheirFormulasOnAHandComputedRow) {
  uint8_t wide[] = {0, 0, 36, 0, 0, 255};
  lcdFilterWide(wide, 6, 1);
  // (in[j−2] + 11·in[j−1] + 12·in[j] + 11·in[j+1] + in[j+2] + 18) / 36, zeros beyond the row.
  EXPECT_EQ(std::vector<uint8_t>(wide, wide + 6), (std::vector<uint8_t>{1, 11, 12, 18, 79, 85}));
  uint8_t light[] = {0, 0, 36, 0, 0, 0, 9, 9};
  lcdFilterLight(light, 4, 2);  // two rows of four
  // (2·(in[j−1] + in[j] + in[j+1]) + 3) / 6, each row on its own.
  EXPECT_EQ(std::vector<uint8_t>(light, light + 8), (std::vector<uint8_t>{0, 12, 12, 12, 0, 3, 6, 6}));
}

TEST(MonoThreshold, PacksBitsAndPadsRows) {
  uint8_t img[20] = {127, 128, 255, 0, 0, 0, 0, 0, 200, 10, 128, 0, 0, 0, 0, 0, 0, 0, 0, 129};
  EXPECT_EQ(thresholdToMono(img, 10, 2, 128), 2);
  EXPECT_EQ(img[0], 0x60);
  EXPECT_EQ(img[1], 0x80);
  EXPECT_EQ(img[2], 0x80);
  EXPECT_EQ(img[3], 0x40);
}

TEST(Coverage, BytesOfAreas) {
  EXPECT_EQ(coverageByte(0), 0);
  EXPECT_EQ(coverageByte(kScanPixel), 255);
  EXPECT_EQ(coverageByte(kScanPixel / 2), 128);
  EXPECT_EQ(coverageByte(kScanPixel * 2), 255);
  EXPECT_EQ(coverageByte(-5), 0);
}

TEST_F(ScanTest, AGlyphOfTooManyPointsFailsInsteadOfGrowing) {
  // Long diagonals add a point at every pixel boundary they cross.
  PathConsumer* c = sc.consumer();
  c->move(c, {0, 0, 0, 0, 0, 0, 0, 0, kPathMove});
  int32_t x = 0;
  int lines = 0;
  for (; lines < 200 && status == 0; ++lines) {
    const int32_t nx = x == 0 ? toFixed(30000) : 0;
    c->line(c,
            {x, lines % 2 ? toFixed(20000) : 0, nx, lines % 2 ? 0 : toFixed(20000), 0, 0, 0, 0, kPathLine});
    x = nx;
  }
  // Each line adds some 40,000 points.
  EXPECT_LT(lines, 40);
  sc.finish();
  EXPECT_EQ(status, 0x2A02F0Fu);
  EXPECT_EQ(sc.pixelCount(), 0u);
}

}  // namespace
}  // namespace fontengine
