// The shape builder's path commands: fill sides and groups, closing, straight curves, single-fill mode and
// the shape's size accounting.
#include "render/gl/vector/gpu_shape_builder.h"

#include <gtest/gtest.h>

namespace coreplayer {
namespace {

void rectangle(GPUShapeBuilder& b, int32_t x, int32_t y, int32_t w, int32_t h) {
  b.moveTo(x, y);
  b.lineTo(x + w, y);
  b.lineTo(x + w, y + h);
  b.lineTo(x, y + h);
  b.lineTo(x, y);
}

TEST(GPUShapeBuilderTest, RectangleWithOneFilledSideRecordsFourEdgesInOneGroup) {
  GPUShapeBuilder b;
  b.begin(1, 1);
  b.setFill1(1, false);
  b.setLine(1);
  rectangle(b, 0, 0, 100, 50);
  auto shape = b.end();
  ASSERT_EQ(shape->fillGroups().size(), 1u);
  EXPECT_EQ(shape->edges().size(), 4u);
  EXPECT_EQ(shape->lineGroups()[1]->joinCount(), 4u);
  for (const GPUEdge& e : shape->edges()) EXPECT_EQ(e.flags & (kGPUEdgeStartCap | kGPUEdgeEndCap), 0) << e.x0;
  // Swept: the rectangle is one trapezoid, and it triangulates into two triangles.
  GPUFillGroup& g = *shape->fillGroups()[0];
  ASSERT_EQ(g.trapezoids().size(), 1u);
  ASSERT_TRUE(shape->flatten(4));
  ASSERT_TRUE(g.triangulate());
  EXPECT_EQ(g.triangles().size(), 6u);
}

TEST(GPUShapeBuilderTest, FillOnBothSidesRecordsTheEdgeInNoGroup) {
  GPUShapeBuilder b;
  b.begin(1, 0);
  b.setFill0(1, false);
  b.setFill1(1, false);
  rectangle(b, 0, 0, 100, 50);
  auto shape = b.end();
  EXPECT_EQ(shape->edges().size(), 4u);
  ASSERT_EQ(shape->fillGroups().size(), 1u);
  EXPECT_TRUE(shape->fillGroups()[0]->trapezoids().empty());
}

TEST(GPUShapeBuilderTest, CurveWithItsControlOnAnEndIsStraight) {
  GPUShapeBuilder b;
  b.begin(1, 0);
  b.setFill1(1, false);
  b.moveTo(0, 0);
  b.curveTo(0, 0, 100, 100);  // control on the current point
  b.curveTo(0, 100, 0, 100);  // control on the anchor
  b.curveTo(-50, 50, 0, 0);   // a real curve
  auto shape = b.end();
  int straight = 0, curved = 0;
  for (const GPUEdge& e : shape->edges()) (e.straight() ? straight : curved)++;
  EXPECT_EQ(straight, 2);
  EXPECT_GE(curved, 1);
}

TEST(GPUShapeBuilderTest, SingleFillModeMapsFillsToOneAndIgnoresLines) {
  GPUShapeBuilder b;
  b.setSingleFill(true);
  b.setFillRuleOverride(true, true);
  b.begin(3, 2);
  b.setFill0(3, false);
  b.setLine(2);
  rectangle(b, 0, 0, 100, 100);
  b.setFill0(2, false);
  rectangle(b, 200, 0, 100, 100);
  auto shape = b.end();
  ASSERT_EQ(shape->fillGroups().size(), 1u);
  EXPECT_EQ(shape->fillGroups()[0]->styleIndex(), 1);
  EXPECT_TRUE(shape->fillGroups()[0]->evenOdd());
  EXPECT_FALSE(shape->hasLineGroups());
  EXPECT_EQ(shape->fillGroups()[0]->trapezoids().size(), 2u);
}

TEST(GPUShapeBuilderTest, MemorySizeFollowsTheCapacities) {
  GPUShapeBuilder b;
  b.begin(1, 1);
  b.setFill1(1, false);
  b.setLine(1);
  rectangle(b, 0, 0, 100, 100);
  auto shape = b.end();  // compacted: capacities are lengths
  ASSERT_TRUE(shape->flatten(4));
  shape->compact();
  const GPUFillGroup& f = *shape->fillGroups()[0];
  // The edges and the outline's four, and a vertex's position and side.
  ASSERT_EQ(shape->outline().size(), 4u);
  size_t expected = 216 + sizeof(GPUEdge) * 4 + sizeof(GPUOutlineCurve) * 4 +
                    8 * (shape->positions().size() + shape->sides().size() + 1 + 2) + 1000 +
                    48 * f.trapezoids().size() + 2 * (0 + f.triangles().size()) + 112 + 4 * 6 * 4 +
                    2 * (4 + 0 + 0);
  EXPECT_EQ(shape->memorySize(), expected);
}

}  // namespace
}  // namespace coreplayer
