// The distance-field rasteriser: the normalised glyph record, the four stages and whole renderings compared
// byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "text/classic/advanced/glyph_raster.h"

namespace textclassic::advanced {
namespace {

// A NormalizedGlyph over the given points (already in the coordinates the params map), freed with the test.
struct GlyphHolder {
  std::vector<uint8_t> bytes;
  NormalizedGlyph* glyph() { return reinterpret_cast<NormalizedGlyph*>(bytes.data()); }
};

GlyphHolder makeGlyph(const std::vector<OutlinePoint>& points) {
  EmOutline outline;
  outline.xMax = outline.yMax = 1;
  NormalizedGlyph header = normalizedHeader(outline);
  GlyphHolder h;
  h.bytes.resize(kNormalizedGlyphHeaderSize + 20 * points.size());
  header.pointCount = static_cast<uint32_t>(points.size());
  header.totalSize = static_cast<uint32_t>(h.bytes.size());
  std::memcpy(h.bytes.data(), &header, sizeof header);
  if (!points.empty())
    std::memcpy(h.bytes.data() + kNormalizedGlyphHeaderSize, points.data(), 20 * points.size());
  return h;
}

OutlinePoint mv(float x, float y) {
  return {kMoveTo, x, y, 0, 0};
}
OutlinePoint ln(float x, float y) {
  return {kLineTo, x, y, 0, 0};
}
OutlinePoint qd(float cx, float cy, float x, float y) {
  return {kCurveTo, x, y, cx, cy};
}

// A rectangle in pixel space, counter-clockwise (y up) or clockwise.
std::vector<OutlinePoint> rect(float x0, float y0, float x1, float y1, bool clockwise = false) {
  if (clockwise) return {mv(x0, y0), ln(x0, y1), ln(x1, y1), ln(x1, y0), ln(x0, y0)};
  return {mv(x0, y0), ln(x1, y0), ln(x1, y1), ln(x0, y1), ln(x0, y0)};
}

struct Rendered {
  GlyphImage* image;
  ~Rendered() { freeGlyphImage(image); }
  uint8_t at(int x, int y) const { return image->pixels[y * image->width + x]; }
};

// Renders with the identity transform: the points are image pixels.
Rendered render(const std::vector<OutlinePoint>& points, int w, int h, float inside = 0.5f,
                float outside = -0.56f) {
  GlyphHolder g = makeGlyph(points);
  GlyphRenderParams params;
  params.insideCutoff = inside;
  params.outsideCutoff = outside;
  Rendered r{allocateGlyphImage(0, w, h, 12)};
  std::memset(r.image->pixels, 0xAB, w * h);
  renderGlyph(nullptr, g.glyph(), params, r.image);
  return r;
}

std::string rows(const GlyphImage& image) {
  static const char kShades[] = " .:-=+*#%@";
  std::string s;
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) {
      uint8_t v = image.pixels[y * image.width + x];
      s += v == 255 ? '@' : kShades[v * 9 / 255];
    }
    s += '\n';
  }
  return s;
}

TEST(GlyphRaster, EmptyWrongAndZeroSizedInputsLeaveTheImageClear) {
  Rendered empty = render({}, 7, 5);
  for (int i = 0; i < 35; ++i) ASSERT_EQ(empty.image->pixels[i], 0);

  GlyphHolder square = makeGlyph(rect(1, 1, 5, 5));
  square.glyph()->magic = 0x494D5030;
  GlyphRenderParams params;
  Rendered wrong{allocateGlyphImage(0, 6, 6, 0)};
  std::memset(wrong.image->pixels, 0xAB, 36);
  renderGlyph(nullptr, square.glyph(), params, wrong.image);
  for (int i = 0; i < 36; ++i) ASSERT_EQ(wrong.image->pixels[i], 0);
  std::memset(wrong.image->pixels, 0xAB, 36);
  renderGlyph(nullptr, nullptr, params, wrong.image);
  EXPECT_EQ(wrong.image->pixels[35], 0);

  // A zero dimension writes nothing at all.
  Rendered flat{allocateGlyphImage(0, 6, 0, 0)};
  uint8_t guard = 0xCD;
  flat.image->pixels = &guard;
  square.glyph()->magic = kNormalizedGlyphMagic;
  renderGlyph(nullptr, square.glyph(), params, flat.image);
  EXPECT_EQ(guard, 0xCD);
}

TEST(GlyphRaster, SquareEdgesInsideAndOutside) {
  Rendered r = render(rect(4, 4, 12, 12), 16, 16);
  EXPECT_EQ(r.at(8, 8), 255);
  EXPECT_EQ(r.at(5, 8), 255);  // one pixel inside
  EXPECT_EQ(r.at(8, 11), 255);
  EXPECT_EQ(r.at(4, 8), 134);  // on the edge: trunc(255 * 0.56 / 1.06)
  EXPECT_EQ(r.at(12, 8), 134);
  EXPECT_EQ(r.at(8, 4), 134);
  EXPECT_EQ(r.at(8, 12), 134);
  EXPECT_EQ(r.at(4, 4), 134);  // a corner
  EXPECT_EQ(r.at(3, 8), 0);    // beyond 0.56 outside
  EXPECT_EQ(r.at(13, 8), 0);
  EXPECT_EQ(r.at(0, 0), 0);
  // Half-pixel cutoffs across an edge between samples: a square at 4.5 .. 11.5 puts every edge sample 0.5
  // from the outline, inside (255) or outside (trunc(255 * 0.06 / 1.06) = 14).
  Rendered half = render(rect(4.5f, 4.5f, 11.5f, 11.5f), 16, 16);
  EXPECT_EQ(half.at(5, 8), 255);
  EXPECT_EQ(half.at(4, 8), 14);
  EXPECT_EQ(half.at(11, 8), 255);
  EXPECT_EQ(half.at(12, 8), 14);
}

TEST(GlyphRaster, CurvesFlattenIntoTheirLineCount) {
  EXPECT_EQ(curveLineCount(0), 1);
  EXPECT_EQ(curveLineCount(5), 6);
  EXPECT_EQ(curveLineCount(0.19f), 1);
  EXPECT_EQ(curveLineCount(0.2f), 2);
  EXPECT_EQ(curveLineCount(3.19f), 4);
  EXPECT_EQ(curveLineCount(3.2f), 5);
  EXPECT_EQ(curveLineCount(1e30f), kMaxCurveLines);

  struct Case {
    float cy;
    int lines;
  } cases[] = {{0, 1}, {5, 6}, {0.5f, 2}};
  for (const Case& c : cases) {
    // From (0, 0) to (10, 0) with the control point c.cy above the chord's middle.
    GlyphHolder g = makeGlyph({mv(0, 0), qd(5, c.cy, 10, 0)});
    FlatOutline flat;
    ASSERT_TRUE(flattenOutline(*g.glyph(), GlyphRenderParams{}, flat));
    EXPECT_EQ(flat.pointCount, 1 + c.lines) << c.cy;
    EXPECT_EQ(flat.points[flat.pointCount - 1].x, 10);
    if (c.lines == 2) {
      EXPECT_FLOAT_EQ(flat.points[1].x, 5);
      EXPECT_FLOAT_EQ(flat.points[1].y, 0.25f);  // the curve's midpoint
    }
    if (c.lines == 6) {
      // B(1/6) = 2 t (1 - t) * 5 at t = 1/6.
      EXPECT_FLOAT_EQ(flat.points[1].y, 2.0f * (1.0f / 6) * (5.0f / 6) * 5);
    }
    freeFlatOutline(flat);
  }
}

TEST(GlyphRaster, TheMatrixMapsPointsIntoPixels) {
  GlyphHolder g = makeGlyph({mv(0.25f, 0.5f), qd(0.5f, 0.5f, 0.75f, 0.5f)});
  GlyphRenderParams m;
  m.a = 10;
  m.b = 2;
  m.e = 1;
  m.c = 0;
  m.d = 20;
  m.f = -3;
  FlatOutline flat;
  ASSERT_TRUE(flattenOutline(*g.glyph(), m, flat));
  ASSERT_EQ(flat.pointCount, 2);
  EXPECT_FLOAT_EQ(flat.points[0].x, 1 + 2.5f + 1);
  EXPECT_FLOAT_EQ(flat.points[0].y, -3 + 10);
  EXPECT_FLOAT_EQ(flat.points[1].x, 1 + 7.5f + 1);
  freeFlatOutline(flat);
}

TEST(GlyphRaster, WindingRuleAndVerticesOnRows) {
  // Two overlapping squares of one direction: the overlap has winding 2 and stays inside.
  std::vector<OutlinePoint> two = rect(2, 2, 10, 10);
  std::vector<OutlinePoint> b = rect(6, 6, 14, 14);
  two.insert(two.end(), b.begin(), b.end());
  Rendered overlap = render(two, 16, 16);
  EXPECT_EQ(overlap.at(8, 8), 255);
  EXPECT_EQ(overlap.at(4, 4), 255);
  EXPECT_EQ(overlap.at(12, 12), 255);
  EXPECT_EQ(overlap.at(12, 4), 0);

  // A hole drawn the other way round is outside.
  std::vector<OutlinePoint> ring = rect(1, 1, 15, 15);
  std::vector<OutlinePoint> hole = rect(5, 5, 11, 11, true);
  ring.insert(ring.end(), hole.begin(), hole.end());
  Rendered holed = render(ring, 16, 16);
  EXPECT_EQ(holed.at(3, 8), 255);
  EXPECT_EQ(holed.at(8, 8), 0);
  EXPECT_EQ(holed.at(5, 8), 134);

  // A diamond whose side vertices lie on whole sample rows: the row through them is counted once, so it
  // is inside between them and outside beyond.
  Rendered diamond = render({mv(8, 1), ln(15, 8), ln(8, 15), ln(1, 8), ln(8, 1)}, 16, 16);
  EXPECT_EQ(diamond.at(8, 8), 255);
  EXPECT_EQ(diamond.at(3, 8), 255);
  EXPECT_EQ(diamond.at(13, 8), 255);
  EXPECT_EQ(diamond.at(0, 8), 0);
  EXPECT_EQ(diamond.at(1, 8), 134);
  EXPECT_EQ(diamond.at(15, 8), 134);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(diamond.at(x, 8) == 0, x == 0) << x;
}

// Within the band every sample holds minus its true distance to the nearest line, whatever the slant:
// checked against a direct computation over a fan of segments.
TEST(GlyphRaster, DistancesMatchTheNearestSegment) {
  std::vector<FlatPoint> points = {{kMoveTo, 3.3f, 2.1f}};
  const float ends[][2] = {{17.8f, 5.4f}, {12.25f, 14.9f}, {12.25f, 19.5f},
                           {2.0f, 19.5f}, {6.6f, 8.0f},    {3.3f, 2.1f}};
  for (const auto& e : ends) points.push_back({kLineTo, e[0], e[1]});
  FlatOutline outline;
  outline.pointCount = static_cast<int32_t>(points.size());
  outline.points = points.data();
  const float r = 1.5f;
  DistanceGrid grid = makeDistanceGrid(22, 24);
  accumulateDistances(grid, outline, r);
  int checked = 0;
  for (int j = 0; j < grid.height; ++j) {
    for (int i = 0; i < grid.width; ++i) {
      double best = 1e9;
      for (size_t k = 1; k < points.size(); ++k) {
        double ax = points[k - 1].x, ay = points[k - 1].y, bx = points[k].x, by = points[k].y;
        double dx = bx - ax, dy = by - ay;
        double t = std::clamp(((i - ax) * dx + (j - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, std::hypot(i - (ax + t * dx), j - (ay + t * dy)));
      }
      float v = grid.samples[j * grid.width + i];
      if (best < 0.95 * r) {
        EXPECT_NEAR(v, -best, 1e-4) << i << "," << j;
        ++checked;
      } else if (best > 1.5 * r) {
        EXPECT_EQ(v, -1000.0f) << i << "," << j;
      }
    }
  }
  EXPECT_GT(checked, 100);
  freeDistanceGrid(grid);
}

TEST(GlyphRaster, EqualCutoffsGiveOnlyFullAndEmpty) {
  Rendered r = render({mv(2, 2), ln(13, 4), qd(14, 14, 3, 12), ln(2, 2)}, 16, 16, 0.25f, 0.25f);
  std::set<int> values(r.image->pixels, r.image->pixels + 256);
  EXPECT_EQ(values, (std::set<int>{0, 255}));
}

// A whole rendering through the unit-square transform, compared with its reviewed picture: a quadratic
// bowl and a slanted stroke at 14 x 12 with the default cutoffs.
TEST(GlyphRaster, GoldenGlyph) {
  GlyphHolder g = makeGlyph({mv(0.1f, 0.8f), qd(0.5f, -0.4f, 0.9f, 0.8f), ln(0.75f, 0.8f),
                             qd(0.5f, 0.1f, 0.25f, 0.8f), ln(0.1f, 0.8f), mv(0.2f, 0.05f), ln(0.3f, 0.05f),
                             ln(0.85f, 0.6f), ln(0.75f, 0.6f), ln(0.2f, 0.05f)});
  GlyphRenderParams m;
  m.a = 13;
  m.d = 11;
  m.e = 0.3f;
  m.f = 0.2f;
  Rendered r{allocateGlyphImage(0, 14, 12, 12)};
  renderGlyph(nullptr, g.glyph(), m, r.image);
  EXPECT_EQ(rows(*r.image),
            "              \n"
            "              \n"
            "  ==.     === \n"
            "  =@+     %@. \n"
            "   %%.   =*+  \n"
            "   =@*  :+*.  \n"
            "    #@#*++=   \n"
            "    :@%*=*    \n"
            "     -#++.    \n"
            "    :%:       \n"
            "   -*.        \n"
            "              \n");
  uint32_t sum = 0;
  for (int i = 0; i < 14 * 12; ++i) sum = sum * 31 + r.image->pixels[i];
  EXPECT_EQ(sum, 2320031671u);
}

TEST(GlyphNormalizing, BoxHeaderAndZones) {
  EmOutline outline;
  outline.xMin = 10;
  outline.yMin = -20;
  outline.xMax = 110;
  outline.yMax = 30;
  NormalizedBox box = normalizeBox(outline);
  EXPECT_FLOAT_EQ(box.scale, 1.0f / 140);
  EXPECT_FLOAT_EQ(box.offsetX, (20.0f - 10) / 140);
  EXPECT_FLOAT_EQ(box.offsetY, (45.0f + 20) / 140);
  EXPECT_FLOAT_EQ(box.emSizeScaled, 1024.0f / 140);
  EmOutline empty;
  EXPECT_FLOAT_EQ(normalizeBox(empty).scale, 1 / 1.4f);

  OutlinePoint points[3] = {mv(10, -20), qd(60, 30, 110, -20), ln(10, -20)};
  outline.points = points;
  outline.pointCount = 3;
  outline.charCode = 'A';
  outline.zoneValues[0] = (16 << 10) | 512;           // 0.5
  outline.zoneValues[1] = (17 << 10) | 256;           // 0.5
  outline.zoneValues[2] = 0x8000 | (15 << 10) | 512;  // -0.25
  outline.zoneValues[3] = 0;
  outline.zoneFlags[0] = 1;
  outline.zoneFlags[1] = 0x7E;
  NormalizedGlyph* g = buildNormalizedGlyph(outline);
  EXPECT_EQ(g->magic, 0x494D5031u);
  EXPECT_EQ(std::memcmp(g, "1PMI", 4), 0);
  EXPECT_EQ(g->totalSize, 80u + 60);
  EXPECT_EQ(g->pointsOffset, 80u);
  EXPECT_EQ(g->pointCount, 3u);
  EXPECT_EQ(g->charCode, uint32_t{'A'});
  EXPECT_FLOAT_EQ(g->xZonePos, 0.5f);
  EXPECT_FLOAT_EQ(g->xZoneSize, -0.25f);
  EXPECT_EQ(g->yZonePos, 0);  // its flag bit is clear
  EXPECT_EQ(g->zoneFlags, 0x7E01u);
  EXPECT_FLOAT_EQ(g->xMin, (20.0f) / 140);
  EXPECT_FLOAT_EQ(g->xMax, 120.0f / 140);
  const OutlinePoint* p = g->points();
  EXPECT_FLOAT_EQ(p[1].cx, 70.0f / 140);
  EXPECT_FLOAT_EQ(p[1].cy, (30.0f + 65) / 140);
  EXPECT_FLOAT_EQ(p[2].x, 20.0f / 140);
  freeNormalizedGlyph(g);

  EXPECT_EQ(decodeZoneValue(0), 0);
  EXPECT_EQ(decodeZoneValue(0x8000), 0);
  EXPECT_FLOAT_EQ(decodeZoneValue((31 << 10) | 1023), 1023.0f / 1024 * 32768);
  EXPECT_FLOAT_EQ(decodeZoneValue(1), 1.0f / 1024 / 65536);
}

TEST(GlyphRaster, RasterContextKeepsItsUserData) {
  int token = 0;
  RasterContext* context = createRasterContext(&token);
  EXPECT_EQ(rasterContextUserData(context), &token);
  EXPECT_EQ(rasterContextUserData(nullptr), nullptr);
  destroyRasterContext(context);
  destroyRasterContext(nullptr);
  freeGlyphImage(nullptr);
}

}  // namespace
}  // namespace textclassic::advanced
