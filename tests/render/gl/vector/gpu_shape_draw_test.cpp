// GPU shapes drawn through the renderer on the software driver: lazy re-flattening by scale, fills without
// strokes under a singular matrix or an override fill, client arrays against buffers, and a GPU
// out-of-memory error on the vertex upload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "render/gl/programs/draw_setup.h"
#include "render/gl/vector/gpu_shape_builder.h"
#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

constexpr uint32_t kShapeRed = 0xFF0000FF, kShapeBlue = 0x0000FFFF, kShapeBlack = 0x000000FF;

class GPUShapeDraw : public testing::StagePassWorld {
 protected:
  // Twips to pixels, times `k`.
  static DrawTransform scaled(float k) {
    DrawTransform t;
    t.matrix.a = t.matrix.d = int32_t(0.05f * k * 65536);
    return t;
  }
  // A red square with a curved bottom (fill 1) and a 3-pixel blue outline (line 1), 30 pixels across.
  static std::unique_ptr<GPUShape> outlinedShape() {
    GPUShapeBuilder b;
    b.begin(1, 1);
    b.setFill1(1, false);
    b.setLine(1);
    b.moveTo(100, 100);
    b.lineTo(700, 100);
    b.lineTo(700, 500);
    b.curveTo(400, 800, 100, 500);
    b.lineTo(100, 100);
    auto shape = b.end();
    auto fill = std::make_unique<GPUSolidFill>();
    fill->setColor(0xFFFF0000);
    shape->setFillStyle(1, std::move(fill));
    auto line = std::make_unique<GPULineStyle>();
    line->width = 60;
    auto lineFill = std::make_unique<GPUSolidFill>();
    lineFill->setColor(0xFF0000FF);
    line->setFill(std::move(lineFill));
    shape->setLineStyle(1, std::move(line));
    return shape;
  }
};

TEST_F(GPUShapeDraw, FlattensAgainOnlyWhenTheScaleMovesByMoreThanFour) {
  auto shape = outlinedShape();
  for (float k : {1.0f, 1.5f, 3.0f}) {
    begin();
    EXPECT_TRUE(shape->draw(renderer, scaled(k)));
    finish();
  }
  EXPECT_EQ(shape->flattenCount(), 1);
  begin();
  EXPECT_TRUE(shape->draw(renderer, scaled(8)));
  finish();
  EXPECT_EQ(shape->flattenCount(), 2);
}

// A fill blended from a copy of the destination (difference) copies the pixels under its triangles and a
// pixel round them, not the whole 64 x 48 stage, and blends as it would from the whole copy.
TEST_F(GPUShapeDraw, ADestinationBlendedFillCopiesOnlyThePixelsUnderIt) {
  auto shape = outlinedShape();
  DrawTransform t = scaled(1);
  t.nesting.count = 1;
  t.nesting.modes[1] = 7;
  begin();
  GLCallRecorder r;
  ASSERT_TRUE(shape->draw(renderer, t));
  const auto copies = r.callsNamed("glCopyTexSubImage2D");
  ASSERT_FALSE(copies.empty());
  // The fill spans pixels 5 to 35 across and 5 to 32.5 down.
  const int64_t w = copies[0].intArg(6), h = copies[0].intArg(7);
  EXPECT_GE(w, 30);
  EXPECT_LE(w, 33);
  EXPECT_GE(h, 28);
  EXPECT_LE(h, 31);
  auto f = finish();
  EXPECT_EQ(f.pixel(20, 15), kShapeRed) << "red over black";
  EXPECT_EQ(f.pixel(60, 40), kShapeBlack);
}

TEST_F(GPUShapeDraw, DrawsItsFillAndItsOutline) {
  auto shape = outlinedShape();
  begin();
  ASSERT_TRUE(shape->draw(renderer, scaled(1)));
  auto f = finish();
  EXPECT_EQ(f.pixel(20, 15), kShapeRed);    // inside
  EXPECT_EQ(f.pixel(20, 5), kShapeBlue);    // on the top edge (y = 5 pixels)
  EXPECT_EQ(f.pixel(60, 40), kShapeBlack);  // outside
  EXPECT_EQ(f.pixel(20, 32), kShapeBlue);   // on the curve's lowest point (y = 650 twips = 32.5 pixels)
  EXPECT_EQ(f.pixel(20, 36), kShapeBlack);
}

TEST_F(GPUShapeDraw, SingularMatrixOrOverrideFillDrawsFillsButNoStrokes) {
  auto shape = outlinedShape();
  {
    GLCallRecorder r;
    begin();
    ASSERT_TRUE(shape->draw(renderer, scaled(1)));
    finish();
    EXPECT_EQ(r.callsNamed("glDrawElements").size(), 2u);  // the fill and the wide stroke (round joins)
  }
  {
    DrawTransform t = scaled(1);
    t.matrix.b = t.matrix.a, t.matrix.c = t.matrix.d;  // rows equal: determinant 0
    GLCallRecorder r;
    begin();
    ASSERT_TRUE(shape->draw(renderer, t));
    finish();
    EXPECT_EQ(r.callsNamed("glDrawElements").size(), 1u);
  }
  GPUSolidFill green;
  green.setColor(0xFF00FF00);
  GLCallRecorder r;
  begin();
  ASSERT_TRUE(shape->draw(renderer, scaled(1), nullptr, &green));
  auto f = finish();
  EXPECT_EQ(r.callsNamed("glDrawElements").size(), 1u);
  EXPECT_EQ(f.pixel(20, 15), 0x00FF00FFu);
  EXPECT_EQ(f.pixel(20, 5), 0x00FF00FFu);  // the outline is not drawn over the fill's edge
  EXPECT_EQ(count(f, kShapeBlue), 0);
}

TEST_F(GPUShapeDraw, ClientArraysDrawTheSamePixelsWithoutBuffers) {
  auto shape = outlinedShape();
  begin();
  ASSERT_TRUE(shape->draw(renderer, scaled(1)));
  auto withBuffers = finish();
  auto clientShape = outlinedShape();
  clientShape->releaseGPUBuffers();
  GLCallRecorder r;
  begin();
  ASSERT_TRUE(clientShape->draw(renderer, scaled(1)));
  auto withArrays = finish();
  EXPECT_TRUE(r.callsNamed("glGenBuffers").empty());
  EXPECT_TRUE(r.callsNamed("glBufferData").empty());
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) ASSERT_EQ(withArrays.pixel(x, y), withBuffers.pixel(x, y)) << x << "," << y;
}

TEST_F(GPUShapeDraw, OutOfMemoryOnTheVertexUploadFailsTheDrawAndALaterDrawUploadsAgain) {
  auto shape = outlinedShape();
  {
    GLCallRecorder r;
    r.failNextGetError(0x0505);
    begin();
    EXPECT_FALSE(shape->draw(renderer, scaled(1)));
    finish();
  }
  GLCallRecorder r;
  begin();
  EXPECT_TRUE(shape->draw(renderer, scaled(1)));
  auto f = finish();
  EXPECT_FALSE(r.callsNamed("glBufferData").empty());
  EXPECT_EQ(f.pixel(20, 15), kShapeRed);
}

TEST_F(GPUShapeDraw, AnInvalidShapeNeverDraws) {
  GPUShapeBuilder b;
  b.setWide(true);
  b.begin(1, 0);
  b.setFill1(1, false);
  // 300 wide arcs, 256 points each: more vertices than 16-bit indices can name.
  for (int32_t i = 0; i < 300; ++i) {
    b.moveTo(0, 1000 * i);
    b.curveTo(5000000, 1000 * i + 5000000, 10000000, 1000 * i);
  }
  auto shape = b.end();
  auto fill = std::make_unique<GPUSolidFill>();
  shape->setFillStyle(1, std::move(fill));
  DrawTransform t;  // identity: twips as pixels, the finest tolerance
  begin();
  EXPECT_FALSE(shape->draw(renderer, t));
  EXPECT_FALSE(shape->isValid());
  EXPECT_FALSE(shape->draw(renderer, t));
  finish();
}

}  // namespace
}  // namespace coreplayer
