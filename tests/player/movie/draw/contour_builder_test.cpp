// Reading vector content back: edges chained into contours per style, reversed where they meet the contour
// at their end, strokes emitted from their polyline's first edge, and the non-zero rule keeping directions.
#include "player/movie/draw/contour_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/movie/swf/shape_color.h"
#include "tests/player/movie/draw/contour_text.h"

namespace coreplayer {
namespace {

class ContourBuilderTest : public ::testing::Test {
 protected:
  ShapeColor* style(int32_t order) {
    ShapeColor* s = ShapeColor::push(&styles);
    s->order = order;
    return s;
  }
  static ContourEdge line(SPOINT a, SPOINT b, ShapeColor* left, ShapeColor* right = nullptr,
                          int32_t width = 0, uint8_t rule = 1) {
    ContourEdge e;
    e.start = a;
    e.end = b;
    e.isLine = true;
    e.left = left;
    e.right = right;
    e.lineWidth = width;
    e.fillRule = rule;
    return e;
  }
  // The emitted commands and points as text (contourText).
  std::string emit(const std::vector<ContourEdge>& edges) {
    ContourBuilder b;
    b.init(MATRIX{}, &out, nullptr);
    b.load(edges.data(), uint32_t(edges.size()), styles);
    EXPECT_TRUE(b.emit());
    return contourText(out);
  }
  void TearDown() override { ShapeColor::destroyAll(&styles); }

  ShapeColor* styles = nullptr;
  ContourOutputs out;
};

TEST_F(ContourBuilderTest, ASquareIsOneStyleOneMoveAndFourLines) {
  ShapeColor* s = style(1);
  EXPECT_EQ(emit({line({0, 0}, {100, 0}, s), line({100, 0}, {100, 100}, s), line({100, 100}, {0, 100}, s),
                  line({0, 100}, {0, 0}, s)}),
            "S 1,0 M 0,100 L 0,0 L 100,0 L 100,100 L 0,100");
  EXPECT_EQ(out.styles.count(), 1u);
  EXPECT_EQ(out.styles[0], s);
  EXPECT_EQ(out.matrices.count(), 1u);
}

TEST_F(ContourBuilderTest, EdgesMeetingTheContourAtTheirEndAreReversedAndCurvesKeepTheirControlPoint) {
  ShapeColor* s = style(1);
  ContourEdge curve = line({100, 100}, {100, 0}, s);  // stored end-first: joins reversed
  curve.isLine = false;
  curve.control = {150, 50};
  // Search order is the reverse of loading: the last edge loaded is tried first.
  EXPECT_EQ(emit({line({100, 100}, {0, 0}, s), curve, line({0, 0}, {100, 0}, s)}),
            "S 1,0 M 0,0 L 100,0 C 150,50 100,100 L 0,0");
}

TEST_F(ContourBuilderTest, SeparateSquaresOfOneStyleAreTwoContoursAndStylesComeInOrderOfTheirKeys) {
  ShapeColor* late = style(9);
  ShapeColor* early = style(2);
  std::vector<ContourEdge> edges = {line({0, 0}, {10, 0}, early),        line({10, 0}, {0, 0}, early),
                                    line({50, 50}, {60, 50}, early),     line({60, 50}, {50, 50}, early),
                                    line({5, 5}, {6, 6}, nullptr, late), line({6, 6}, {5, 5}, late)};
  EXPECT_EQ(emit(edges), "S 1,0 M 60,50 L 50,50 L 60,50 M 10,0 L 0,0 L 10,0 S 1,0 M 6,6 L 5,5 L 6,6");
  ASSERT_EQ(out.styles.count(), 2u);
  EXPECT_EQ(out.styles[0], early);
  EXPECT_EQ(out.styles[1], late);
}

TEST_F(ContourBuilderTest, AStrokeIsEmittedFromTheFirstEdgeOfItsPolyline) {
  ShapeColor* s = style(1);
  // The middle edge is found first (loaded last); the backward walk reaches the first.
  EXPECT_EQ(emit({line({20, 0}, {30, 0}, s, nullptr, 40), line({0, 0}, {10, 0}, s, nullptr, 40),
                  line({10, 0}, {20, 0}, s, nullptr, 40)}),
            "S 1,40 M 0,0 L 10,0 L 20,0 L 30,0");
}

TEST_F(ContourBuilderTest, UnderTheNonZeroRuleAReversedEdgeStartsAContourOfItsOwn) {
  ShapeColor* s = style(1);
  EXPECT_EQ(emit({line({10, 0}, {20, 0}, s, nullptr, 0, 2), line({10, 0}, {0, 0}, s, nullptr, 0, 2)}),
            "S 2,0 M 10,0 L 0,0 M 10,0 L 20,0");
}

TEST_F(ContourBuilderTest, ListsGrowByTheirRule) {
  ContourList<int32_t> list;
  list.push(1);
  EXPECT_EQ(list.capacity(), 16u);
  for (int i = 0; i < 15; i++) list.push(i);
  EXPECT_EQ(list.capacity(), 32u);  // reaching the capacity doubles it
  ContourList<ShapeColor*, 256> heap;
  heap.push(nullptr);
  EXPECT_EQ(heap.capacity(), 256u);
}

}  // namespace
}  // namespace coreplayer
