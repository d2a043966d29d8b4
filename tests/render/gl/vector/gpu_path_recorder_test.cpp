// Morph paths recorded and replayed: rebuilds only on a new ratio, the five-byte style index form, the
// truncation of interpolated coordinates, and empty or unstyled recorded shapes drawing nothing.
#include "render/gl/vector/gpu_path_recorder.h"

#include <gtest/gtest.h>

#include "render/gl/programs/draw_setup.h"
#include "render/gl/vector/gpu_object_cache.h"
#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

// A square morphing from (0, 0)-(400, 400) to (400, 0)-(1200, 800), filled with fill 1 (a solid morph fill
// from red to blue).
std::unique_ptr<GPURecordedShape> morphingSquare(GPUShapeBuilder* builder) {
  GPUPathRecorder recorder(builder);
  recorder.begin(1, 0);
  recorder.setFill1(1);
  recorder.moveTo({0, 0}, {400, 0});
  recorder.lineTo({400, 0}, {1200, 0});
  recorder.lineTo({400, 400}, {1200, 800});
  recorder.lineTo({0, 400}, {400, 800});
  recorder.lineTo({0, 0}, {400, 0});
  auto shape = recorder.end();
  auto fill = std::make_unique<GPUMorphSolidFill>();
  fill->startColor = 0xFFFF0000;
  fill->endColor = 0xFF0000FF;
  shape->setFillStyle(1, std::move(fill));
  return shape;
}

TEST(GPUPathRecorderTest, RebuildsOnlyWhenTheRatioChanges) {
  GPUShapeBuilder builder;
  auto shape = morphingSquare(&builder);
  ASSERT_TRUE(shape->ensureShape(0));
  ASSERT_TRUE(shape->ensureShape(0));
  EXPECT_EQ(shape->buildCount(), 1);
  ASSERT_TRUE(shape->ensureShape(0.5f));
  EXPECT_EQ(shape->buildCount(), 2);
  // Built in client arrays, with the recorded styles lent at the ratio.
  GPUShape* current = shape->currentShape();
  EXPECT_TRUE(current->clientArrays());
  EXPECT_FALSE(builder.clientArrays());
  auto* fill = dynamic_cast<GPUSolidFill*>(current->fillStyle(1));
  ASSERT_NE(fill, nullptr);
  EXPECT_NE(fill->color, 0xFFFF0000u);
  EXPECT_NE(fill->color, 0xFF0000FFu);
}

TEST(GPUPathRecorderTest, LargeStyleIndicesUseTheFiveByteForm) {
  GPUShapeBuilder builder;
  GPUPathRecorder recorder(&builder);
  recorder.begin(300, 0);
  recorder.setFill1(300);
  recorder.setFill0(7);
  auto shape = recorder.end();
  EXPECT_EQ(shape->commands(), (std::vector<uint8_t>{kPathFill1Wide, 0x2C, 0x01, 0, 0, kPathFill0, 7}));
  ASSERT_TRUE(shape->ensureShape(0));
  ASSERT_EQ(shape->currentShape()->fillGroups().size(), 2u);
  EXPECT_EQ(shape->currentShape()->fillGroups()[0]->styleIndex(), 300);
  EXPECT_TRUE(shape->currentShape()->fillGroups()[0]->evenOdd());
}

TEST(GPUPathRecorderTest, InterpolatedCoordinatesTruncate) {
  GPUShapeBuilder builder;
  GPUPathRecorder recorder(&builder);
  recorder.begin(1, 0);
  recorder.setFill1(1);
  recorder.moveTo({0, 0}, {1, 3});  // at 0.5: (0, 1)
  recorder.lineTo({100, 100}, {100, 100});
  auto shape = recorder.end();
  ASSERT_TRUE(shape->ensureShape(0.5f));
  ASSERT_EQ(shape->currentShape()->edges().size(), 1u);
  const GPUEdge& e = shape->currentShape()->edges()[0];
  EXPECT_EQ(e.x0, 0);
  EXPECT_EQ(e.y0, 1);
  // Nothing is recorded before begin or after end.
  recorder.lineTo({5, 5}, {5, 5});
  EXPECT_EQ(shape->commands(), (std::vector<uint8_t>{kPathFill1, 1, kPathMove, kPathLine}));
  EXPECT_EQ(shape->coordinates().size(), 8u);
}

class GPURecordedShapeDraw : public testing::StagePassWorld {};

TEST_F(GPURecordedShapeDraw, EmptyOrUnstyledShapesDrawNothing) {
  DrawTransform t;
  t.matrix.a = t.matrix.d = int32_t(0.05f * 65536);
  GPUShapeBuilder builder;
  GPUPathRecorder recorder(&builder);
  recorder.begin(0, 0);
  auto empty = recorder.end();
  recorder.begin(1, 0);
  recorder.setFill1(5);  // beyond the one recorded fill style
  recorder.moveTo({0, 0}, {0, 0});
  recorder.lineTo({400, 0}, {400, 0});
  recorder.lineTo({0, 400}, {0, 400});
  recorder.lineTo({0, 0}, {0, 0});
  auto unstyled = recorder.end();
  unstyled->setFillStyle(1, std::make_unique<GPUMorphSolidFill>());
  host::gfx::GLCallRecorder r;
  begin();
  EXPECT_TRUE(empty->draw(renderer, t, 0));
  EXPECT_TRUE(unstyled->draw(renderer, t, 0));
  finish();
  EXPECT_TRUE(r.callsNamed("glDrawElements").empty());
}

TEST_F(GPURecordedShapeDraw, AMorphContainerDrawsItsPartsAtTheRatio) {
  DrawTransform t;
  t.matrix.a = t.matrix.d = int32_t(0.05f * 65536);
  GPUShapeBuilder builder;
  GPUMorphShapeGroup group;
  group.addPart(morphingSquare(&builder));
  EXPECT_GT(group.cost(), 0);
  begin();
  group.draw(renderer, t, 0);
  auto start = finish();
  EXPECT_EQ(start.pixel(10, 10), 0xFF0000FFu);
  EXPECT_EQ(start.pixel(30, 10), 0x000000FFu);
  begin();
  group.draw(renderer, t, 1);
  auto end = finish();
  EXPECT_EQ(end.pixel(10, 10), 0x000000FFu);  // the end square starts at x = 400 twips (20 pixels)
  EXPECT_EQ(end.pixel(40, 30), 0x0000FFFFu);
}

}  // namespace
}  // namespace coreplayer
