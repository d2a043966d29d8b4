// The stroke builder: pixel hinting and snapping, joins (round arcs, miters full and cut), caps, closed
// paths, dots, thin lines and the centre-line read-back mode. Outlines are checked by the curves they emit
// and by the winding point test over the edges they become.
#include "render/soft/stroke_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/soft/surface_canvas.h"
#include "render/soft/window.h"

namespace coreplayer {
namespace {

class RecordingStroker : public StrokeBuilder {
 public:
  std::vector<CURVE> curves;

 protected:
  void emit(const CURVE& c) override {
    curves.push_back(c);
    StrokeBuilder::emit(c);
  }
};

class Host : public WindowHost {
 public:
  int32_t contentVersion() const override { return 13; }
};

CURVE line(SPOINT a, SPOINT b) {
  CURVE c;
  CURVE::setLine(&c, a, b);
  return c;
}

class StrokeTest : public ::testing::Test {
 protected:
  // Strokes the polyline pts (a single point makes a dot) at pixel scale p.
  void stroke(std::vector<SPOINT> pts, int32_t width, uint16_t flags, int32_t p = 1, uint16_t miter = 0x300) {
    window.mainList().raster.antialias = p;
    pool.clear();
    list = nullptr;
    s.curves.clear();
    s.init(13, &window, &window, &pool, &list, flags, miter);
    s.setStyle(width, &fill);
    if (pts.size() == 1) s.addSegment(line(pts[0], pts[0]));
    for (size_t i = 1; i < pts.size(); i++) s.addSegment(line(pts[i - 1], pts[i]));
    s.finish();
  }
  bool inside(SPOINT p) { return REdge::hitTest(list, &fill, p); }
  size_t countCurves() const {
    size_t n = 0;
    for (const CURVE& c : s.curves) n += c.isLine ? 0 : 1;
    return n;
  }
  bool emittedPoint(SPOINT p) const {
    for (const CURVE& c : s.curves) {
      if ((c.anchor1.x == p.x && c.anchor1.y == p.y) || (c.anchor2.x == p.x && c.anchor2.y == p.y))
        return true;
    }
    return false;
  }

  Host host;
  Window window{&host};
  REdgePool pool;
  REdge* list = nullptr;
  RColor fill;
  RecordingStroker s;
};

TEST_F(StrokeTest, HintingAndSnappingMoveLinesOntoPixelCentresOrEdges) {
  struct Case {
    const char* name;
    std::vector<SPOINT> pts;
    int32_t width, p;
    uint16_t flags;
    int32_t sideA, sideB;  // the coordinates across the line of its two sides
    bool vertical;
  };
  const Case cases[] = {
      // 1 px at scale 4, hinted: the centre row y = 2 (sides at 0 and 4).
      {"hinted 1px scale 4", {{0, 0}, {400, 0}}, 4, 4, StrokeBuilder::kPixelHinting, 0, 4, false},
      {"hinted 1px scale 4 off-grid", {{1, 5}, {399, 5}}, 4, 4, StrokeBuilder::kPixelHinting, 4, 8, false},
      // 2 px at scale 2 without hinting: a long vertical lies on pixel edges, a short one is left alone.
      {"vertical 10 long", {{3, 0}, {3, 10}}, 4, 2, 0, 6, 2, true},
      {"vertical 6 long", {{3, 0}, {3, 6}}, 4, 2, 0, 5, 1, true},
      // A 1 px vertical at scale 2 goes to the centre.
      {"vertical 1px centre", {{4, 0}, {4, 10}}, 2, 2, StrokeBuilder::kPixelHinting, 6, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stroke(c.pts, c.width, c.flags | StrokeBuilder::kStartCapNone | StrokeBuilder::kEndCapNone, c.p);
    ASSERT_GE(s.curves.size(), 2u);
    const CURVE& left = s.curves[0];
    const CURVE& right = s.curves[1];
    EXPECT_EQ(c.vertical ? left.anchor1.x : left.anchor1.y, c.sideA);
    EXPECT_EQ(c.vertical ? right.anchor1.x : right.anchor1.y, c.sideB);
  }
}

TEST_F(StrokeTest, HintedWidthIsRoundedDownToWholePixels) {
  stroke({{0, 0}, {100, 0}}, 7, StrokeBuilder::kPixelHinting, 4);
  EXPECT_EQ(s.width(), 4);
  stroke({{0, 0}, {100, 0}}, 3, StrokeBuilder::kPixelHinting, 4);
  EXPECT_EQ(s.width(), 4);  // raised to the pixel scale first
  stroke({{0, 0}, {100, 0}}, 7, 0, 4);
  EXPECT_EQ(s.width(), 7);
}

TEST_F(StrokeTest, MiterIsDrawnFullWithinTheLimitAndCutBeyondIt) {
  // A right-angle turn, width 40: 2d = 56.6.
  stroke({{0, 0}, {100, 0}, {100, 100}}, 40, StrokeBuilder::kJoinMiter | 0x140, 1, 0x300);
  EXPECT_TRUE(emittedPoint({120, -20}));
  EXPECT_TRUE(inside({118, -18}));
  stroke({{0, 0}, {100, 0}, {100, 100}}, 40, StrokeBuilder::kJoinMiter | 0x140, 1, 0x100);
  EXPECT_FALSE(emittedPoint({120, -20}));
  EXPECT_TRUE(emittedPoint({108, -20}));
  EXPECT_TRUE(emittedPoint({120, -8}));
  EXPECT_FALSE(inside({118, -18}));
  EXPECT_TRUE(inside({112, -12}));
  // The inner side meets in a straight edge either way, and the outline covers the corner's inside.
  EXPECT_TRUE(inside({85, 15}));
}

TEST_F(StrokeTest, RoundJoinArcPiecesFollowTheTurn) {
  struct Case {
    double turnDegrees;
    size_t pieces;
  };
  // Turns are measured from rounded normals, so the cases near the 46-degree boundary keep 0.02 degrees.
  for (Case c : {Case{45.5, 1}, Case{45.98, 1}, Case{46.02, 2}, Case{90, 2}, Case{135, 3}}) {
    SCOPED_TRACE(c.turnDegrees);
    const double a = c.turnDegrees * M_PI / 180;
    const SPOINT end{100000 + static_cast<int32_t>(std::lround(100000 * std::cos(a))),
                     static_cast<int32_t>(std::lround(100000 * std::sin(a)))};
    stroke({{0, 0}, {100000, 0}, end}, 20000, 0x140);  // round join, no caps
    // The outer side takes the arc; the inner side's sweep is above 180 degrees, a straight edge.
    EXPECT_EQ(countCurves(), c.pieces);
  }
}

TEST_F(StrokeTest, ClosedPathsGetAClosingJoinAndOpenOnesCaps) {
  const std::vector<SPOINT> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
  const uint16_t miterNoCaps =
      StrokeBuilder::kJoinMiter | StrokeBuilder::kStartCapNone | StrokeBuilder::kEndCapNone;
  stroke(square, 20, miterNoCaps);
  EXPECT_TRUE(inside({-9, -9}));  // the closing miter fills the corner
  EXPECT_FALSE(inside({50, 50}));
  EXPECT_TRUE(inside({50, 5}));
  stroke(square, 20, miterNoCaps | StrokeBuilder::kNoClose);
  EXPECT_FALSE(inside({-9, -9}));  // butt ends at the shared point
  EXPECT_TRUE(inside({5, 50}));
  // Square caps reach half the width beyond the ends, round ones stay inside that.
  stroke({{0, 0}, {100, 0}}, 20, StrokeBuilder::kStartCapSquare | StrokeBuilder::kEndCapSquare);
  EXPECT_TRUE(inside({-9, -9}));
  EXPECT_TRUE(inside({109, 9}));
  stroke({{0, 0}, {100, 0}}, 20, 0);
  EXPECT_FALSE(inside({-9, -9}));
  EXPECT_TRUE(inside({-9, 0}));
  EXPECT_TRUE(inside({106, 6}));
  EXPECT_FALSE(inside({109, 9}));
}

TEST_F(StrokeTest, AMoveToOnlyPathMakesADot) {
  // Round caps on a thick line: a disc of the line's width.
  stroke({{500, 500}}, 200, 0);
  for (int deg = 0; deg < 360; deg += 15) {
    const double a = deg * M_PI / 180;
    SCOPED_TRACE(deg);
    auto at = [&](double r) {
      return SPOINT{500 + static_cast<int32_t>(std::lround(r * std::cos(a))),
                    500 + static_cast<int32_t>(std::lround(r * std::sin(a)))};
    };
    EXPECT_TRUE(inside(at(95)));
    EXPECT_FALSE(inside(at(105)));
  }
  // A thin line without hinting: a rectangle w high and w - w/2 wide from x - w/2.
  stroke({{50, 50}}, 3, 0);
  ASSERT_EQ(s.curves.size(), 2u);
  EXPECT_TRUE(emittedPoint({49, 49}) && emittedPoint({49, 52}));
  EXPECT_TRUE(emittedPoint({51, 49}) && emittedPoint({51, 52}));
  // No last-point cap: nothing.
  stroke({{50, 50}}, 3, StrokeBuilder::kEndCapNone);
  EXPECT_TRUE(s.curves.empty());
  // Single-point segments after real ones add nothing.
  stroke({{0, 0}, {100, 0}, {100, 0}}, 20, 0x140);
  stroke({{0, 0}, {100, 0}}, 20, 0x140);
  const size_t plain = s.curves.size();
  stroke({{0, 0}, {100, 0}, {100, 0}}, 20, 0x140);
  EXPECT_EQ(s.curves.size(), plain);
}

TEST_F(StrokeTest, ThinLinesAreOffsetByWholeSubPixels) {
  struct Case {
    SPOINT a, b;
    int32_t width;
    SPOINT leftStart, rightStart;
  };
  const Case cases[] = {
      {{0, 0}, {10, 0}, 1, {0, 0}, {0, 1}},    // rightwards, width 1: the right side moves down
      {{10, 0}, {0, 0}, 1, {10, 1}, {10, 0}},  // leftwards: the left side moves down
      {{0, 0}, {10, 0}, 2, {0, -1}, {0, 1}},  {{0, 0}, {10, 0}, 3, {0, -1}, {0, 2}},
      {{0, 0}, {0, 10}, 2, {1, 0}, {-1, 0}},  // downwards: left is +x
      {{0, 0}, {3, 10}, 3, {1, 0}, {-2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " w" << c.width);
    stroke({c.a, c.b}, c.width, 0x140);
    ASSERT_GE(s.curves.size(), 2u);
    // The left side runs from the end back to the start, the right side forwards.
    EXPECT_EQ(s.curves[0].anchor2.x, c.leftStart.x);
    EXPECT_EQ(s.curves[0].anchor2.y, c.leftStart.y);
    EXPECT_EQ(s.curves[1].anchor1.x, c.rightStart.x);
    EXPECT_EQ(s.curves[1].anchor1.y, c.rightStart.y);
  }
}

TEST_F(StrokeTest, CurvesAreOffsetOrSplitWhereTheyTurn) {
  CURVE arch;
  CURVE::set(&arch, {0, 0}, {200, 400}, {400, 0});
  auto strokeArch = [&](int32_t width) {
    window.mainList().raster.antialias = 1;
    pool.clear();
    list = nullptr;
    s.curves.clear();
    s.init(13, &window, &window, &pool, &list, 0, 0x300);
    s.setStyle(width, &fill);
    s.addSegment(arch);
    s.finish();
  };
  // Thick: the outline covers the centre line (t = 0.25, 0.5, 0.75) and not the inside of the arch.
  strokeArch(30);
  EXPECT_TRUE(inside({100, 150}));
  EXPECT_TRUE(inside({200, 199}));
  EXPECT_TRUE(inside({300, 150}));
  EXPECT_FALSE(inside({200, 100}));
  EXPECT_FALSE(inside({200, 240}));
  // Thin: split where the major direction changes; each piece's two copies lie 1 sub-pixel either side
  // of it across its chord's major direction (left copy reversed).
  strokeArch(2);
  size_t pieces = 0;
  for (size_t i = 0; i + 1 < s.curves.size(); i++) {
    const CURVE& left = s.curves[i];
    const CURVE& right = s.curves[i + 1];
    if (left.isLine || right.isLine) continue;
    pieces++;
    const int32_t dx = left.anchor2.x - right.anchor1.x, dy = left.anchor2.y - right.anchor1.y;
    EXPECT_EQ(std::abs(dx) + std::abs(dy), 2);
    EXPECT_EQ(left.control.x - right.control.x, dx);
    EXPECT_EQ(left.control.y - right.control.y, dy);
    i++;
  }
  EXPECT_GE(pieces, 4u);
}

TEST_F(StrokeTest, CentreLineModeHandsSegmentsThrough) {
  window.keepStrokes = 1;
  stroke({{0, 0}, {100, 0}, {100, 100}}, 1, 0);
  EXPECT_TRUE(s.curves.empty());  // nothing stroked
  EXPECT_EQ(s.lineWidth, 1);
  ASSERT_NE(list, nullptr);  // the vertical centre line itself became an edge
  EXPECT_EQ(list->curve.anchor1.x, 100);
  window.keepStrokes = 0;
  // Kept geometry keeps only simple strokes as centre lines.
  window.keepGeometry = 1;
  stroke({{0, 0}, {100, 0}}, 20, StrokeBuilder::kJoinMiter);
  EXPECT_FALSE(s.curves.empty());
  stroke({{0, 0}, {100, 0}}, 20, 0);
  EXPECT_TRUE(s.curves.empty());
}

}  // namespace
}  // namespace coreplayer
