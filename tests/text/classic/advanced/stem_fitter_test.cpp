// The stem fitter on small outlines in pixel space (y up): horizontal strokes between sample rows, widened
// by unit size, resolved against a neighbour one row below, and slanted points interpolated.
#include <gtest/gtest.h>

#include <vector>

#include "text/classic/advanced/glyph_raster.h"

namespace textclassic::advanced {
namespace {

// A closed rectangle from x 2 to 12 between y0 and y1, drawn anticlockwise.
void stroke(std::vector<OutlinePoint>& out, float y0, float y1) {
  out.push_back({kMoveTo, 2, y0, 0, 0});
  out.push_back({kLineTo, 12, y0, 0, 0});
  out.push_back({kLineTo, 12, y1, 0, 0});
  out.push_back({kLineTo, 2, y1, 0, 0});
  out.push_back({kLineTo, 2, y0, 0, 0});
}

bool fit(std::vector<OutlinePoint>& points, float unitPixels) {
  GlyphRenderParams params;
  params.gridFitType = 3;
  params.unitPixels = unitPixels;
  return fitStems(points.data(), uint32_t(points.size()), params);
}

TEST(StemFitterTest, AnOutlineThatBeginsWithALineFails) {
  std::vector<OutlinePoint> points;
  stroke(points, 10.3f, 10.7f);
  points[0].kind = kLineTo;
  EXPECT_FALSE(fit(points, 14));
}

TEST(StemFitterTest, AThinStrokeLandsBetweenRowsAndWidensWithTheUnitSize) {
  struct Case {
    float y0, y1, unit, lower, upper;
  };
  // Lower edge 10.3 moves up to 10.5, 10.7 down to 10.5; 0.4 pixel becomes 0.5 at 14 pixels, 1 at 30.
  const Case cases[] = {
      {10.3f, 10.7f, 14, 10.5f, 11.0f},
      {10.3f, 10.7f, 30, 10.5f, 11.5f},
      {10.7f, 11.1f, 14, 10.5f, 11.0f},
  };
  for (const Case& c : cases) {
    std::vector<OutlinePoint> points;
    stroke(points, c.y0, c.y1);
    ASSERT_TRUE(fit(points, c.unit));
    EXPECT_FLOAT_EQ(points[0].y, c.lower) << c.y0 << " at " << c.unit;
    EXPECT_FLOAT_EQ(points[1].y, c.lower);
    EXPECT_FLOAT_EQ(points[2].y, c.upper) << c.y0 << " at " << c.unit;
    EXPECT_FLOAT_EQ(points[3].y, c.upper);
    EXPECT_FLOAT_EQ(points[4].y, c.lower);  // the closing point follows the first
    EXPECT_FLOAT_EQ(points[1].x, 12);       // no vertical stem: x stays
  }
}

TEST(StemFitterTest, StrokesOneRowApartAreResolved) {
  // The lower stroke can go down: it takes its alternative row (its edge at 9.5) under the upper one.
  std::vector<OutlinePoint> points;
  stroke(points, 10.3f, 10.7f);
  stroke(points, 11.3f, 11.7f);
  ASSERT_TRUE(fit(points, 14));
  EXPECT_FLOAT_EQ(points[0].y, 9.5f);
  EXPECT_FLOAT_EQ(points[5].y, 11.5f);

  // Lower edges at 10.7 and 11.7 (both rows already their alternative): they end on one row.
  std::vector<OutlinePoint> merged;
  stroke(merged, 10.7f, 11.1f);
  stroke(merged, 11.7f, 12.1f);
  ASSERT_TRUE(fit(merged, 14));
  EXPECT_FLOAT_EQ(merged[0].y, 10.5f);
  EXPECT_FLOAT_EQ(merged[5].y, 10.5f);
}

TEST(StemFitterTest, SlantedPointsMoveOnlyByInterpolation) {
  std::vector<OutlinePoint> points = {
      {kMoveTo, 2, 10.3f, 0, 0},  {kLineTo, 12, 10.3f, 0, 0}, {kLineTo, 13, 10.5f, 0, 0},
      {kLineTo, 12, 10.7f, 0, 0}, {kLineTo, 2, 10.7f, 0, 0},  {kLineTo, 2, 10.3f, 0, 0},
  };
  ASSERT_TRUE(fit(points, 14));
  EXPECT_FLOAT_EQ(points[1].y, 10.5f);
  EXPECT_FLOAT_EQ(points[3].y, 11.0f);
  // Halfway between the two moved corners.
  EXPECT_FLOAT_EQ(points[2].y, 10.75f);
  EXPECT_FLOAT_EQ(points[2].x, 13);
}

}  // namespace
}  // namespace textclassic::advanced
