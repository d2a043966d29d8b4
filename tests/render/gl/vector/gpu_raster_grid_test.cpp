// Solid fills on the rasteriser's grid: a shape drawn into the renderer's smoothing layer at quality 2 (a
// layer pixel a render unit) against the software rasteriser at the same factor, edge for edge, and the
// rectangles kept for a matrix and made again for another.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/gl/vector/gpu_shape_builder.h"
#include "tests/render/gl/renderer/soft_comparison.h"

namespace coreplayer {
namespace {

// One edge of a contour in render units: a line to (x, y), or a curve through (cx, cy).
struct GridSegment {
  int32_t x, y;
  bool curve = false;
  int32_t cx = 0, cy = 0;
};
using GridContour = std::vector<GridSegment>;  // closed, from its last point

// A circle of eight arcs between anchors 45 degrees apart (each monotone in y), clockwise or not.
GridContour circle(double cx, double cy, double r, bool clockwise = true) {
  GridContour c;
  const double k = r / std::cos(M_PI / 8);
  for (int i = 1; i <= 8; i++) {
    const double s = clockwise ? 1 : -1, a = s * i * M_PI / 4, m = s * (i - 0.5) * M_PI / 4;
    c.push_back({int32_t(std::lrint(cx + r * std::cos(a))), int32_t(std::lrint(cy + r * std::sin(a))), true,
                 int32_t(std::lrint(cx + k * std::cos(m))), int32_t(std::lrint(cy + k * std::sin(m)))});
  }
  return c;
}

struct GridCase {
  const char* name;
  std::vector<GridContour> contours;
  bool nonZero;
};

class RasterGridFill : public testing::SoftComparison {
 protected:
  void SetUp() override {
    SoftComparison::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    renderer->setQuality(2);
  }
  static std::unique_ptr<GPUShape> shapeOf(const GridCase& c) {
    GPUShapeBuilder b;
    b.begin(1, 0);
    b.setFill1(1, !c.nonZero);
    for (const GridContour& contour : c.contours) {
      b.moveTo(contour.back().x, contour.back().y);
      for (const GridSegment& s : contour) {
        if (s.curve)
          b.curveTo(s.cx, s.cy, s.x, s.y);
        else
          b.lineTo(s.x, s.y);
      }
    }
    return b.end();
  }
  // The shape moved by (dx, dy) units in a smoothing layer over the backdrop.
  testing::RgbaFrame gpuFrame(GPUShape* shape, int32_t dx, int32_t dy, uint32_t argb) {
    beginGpu(kBackdrop);
    EXPECT_TRUE(renderer->beginSmoothingLayer());
    EXPECT_TRUE(renderer->samplesRasterGrid());
    GPUSolidFill fill;
    fill.setColor(argb);
    DrawTransform t;
    t.matrix.tx = dx;
    t.matrix.ty = dy;
    EXPECT_TRUE(shape->draw(renderer, t, nullptr, &fill));
    DrawTransform composite;
    renderer->endLayer(1, &composite);
    return endGpu();
  }
  // The same edges scaled by k and moved through the software rasteriser at factor 2 (a unit half a pixel).
  testing::RgbaFrame softFrameOf(const GridCase& c, int32_t k, int32_t dx, int32_t dy, uint32_t argb) {
    return softFrame(
        kBackdrop,
        [&](soft_scene::Scene& s) {
          s.winding_ = c.nonZero;
          s.fill(argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF, argb >> 24);
          auto at = [&](int32_t x, int32_t y) {
            return soft_scene::Pt{(k * x + dx) / 2.0, (k * y + dy) / 2.0};
          };
          for (const GridContour& contour : c.contours) {
            GridSegment from = contour.back();
            for (const GridSegment& seg : contour) {
              if (seg.curve)
                s.curve(at(from.x, from.y), at(seg.cx, seg.cy), at(seg.x, seg.y));
              else
                s.line(at(from.x, from.y), at(seg.x, seg.y));
              from = seg;
            }
          }
        },
        2);
  }
  static constexpr uint32_t kBackdrop = 0xFFF0E8D8;
};

// Every pixel of the GPU frame is the software frame's within the rounding of a 2 x 2 mean: the layer's
// units are covered where the rasteriser covers its sub-samples, for curves, shallow and steep lines, holes
// and both fill rules, at whole-unit and half-pixel placements.
TEST_F(RasterGridFill, CoversTheUnitsTheRasteriserCovers) {
  const GridContour triangle = {{120, 14}, {9, 87}, {61, 60}};
  const GridContour square = {{30, 20}, {90, 20}, {90, 80}, {30, 80}};
  const std::vector<GridCase> cases = {
      {"disc", {circle(64.3, 47.6, 37.2)}, false},
      {"ring, even-odd", {circle(62, 48, 40), circle(60.5, 45.5, 21.7)}, false},
      {"overlapping discs, non-zero", {circle(45, 45, 30), circle(80, 52, 30)}, true},
      {"overlapping discs, even-odd", {circle(45, 45, 30), circle(80, 52, 30)}, false},
      {"opposite windings, non-zero", {square, circle(60, 50, 20, false)}, true},
      {"shallow and steep lines", {triangle}, false},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto shape = shapeOf(c);
    ASSERT_TRUE(shape);
    for (SPOINT move : {SPOINT{0, 0}, SPOINT{3, 5}}) {
      SCOPED_TRACE(::testing::Message() << "moved by " << move.x << ", " << move.y);
      const testing::RgbaFrame gpu = gpuFrame(shape.get(), move.x, move.y, 0xFF203060);
      const testing::RgbaFrame soft = softFrameOf(c, 1, move.x, move.y, 0xFF203060);
      EXPECT_TRUE(testing::framesMatch(gpu, soft, {2, 2, 0.1}));
    }
    // Rectangles made once for the matrix, whatever its whole-unit translation; nothing flattened.
    EXPECT_EQ(shape->gridBuildCount(), 1);
    EXPECT_EQ(shape->flattenCount(), 0);
  }
}

// The rectangles follow the matrix's linear part: a new scale makes them again, and the frame is the
// rasteriser's at that scale; a draw off the grid (quality 1, no layer) flattens the curves instead.
TEST_F(RasterGridFill, ANewScaleMakesTheRectanglesAgain) {
  const GridCase disc{"disc", {circle(30, 24, 20)}, false};
  auto shape = shapeOf(disc);
  ASSERT_TRUE(shape);
  gpuFrame(shape.get(), 0, 0, 0xFF000000);
  beginGpu(kBackdrop);
  ASSERT_TRUE(renderer->beginSmoothingLayer());
  GPUSolidFill fill;
  fill.setColor(0xFF000000);
  DrawTransform twice;
  twice.matrix.a = twice.matrix.d = 2 << 16;
  EXPECT_TRUE(shape->draw(renderer, twice, nullptr, &fill));
  DrawTransform composite;
  renderer->endLayer(1, &composite);
  const testing::RgbaFrame gpu = endGpu();
  EXPECT_EQ(shape->gridBuildCount(), 2);
  EXPECT_TRUE(testing::framesMatch(gpu, softFrameOf(disc, 2, 0, 0, 0xFF000000), {2, 2, 0.1}));
  renderer->setQuality(1);
  beginGpu(kBackdrop);
  EXPECT_FALSE(renderer->samplesRasterGrid());
  EXPECT_TRUE(shape->draw(renderer, DrawTransform{}, nullptr, &fill));
  endGpu();
  EXPECT_EQ(shape->flattenCount(), 1);
  EXPECT_EQ(shape->gridBuildCount(), 2);
}

// A fill too tall for the grid's bounds (a disc forty thousand times its size, millions of sub-scanlines) is
// refused there before any row is stepped, and drawn from its tessellation instead.
TEST_F(RasterGridFill, AFillTooTallForTheGridIsTessellatedInstead) {
  auto shape = shapeOf({"disc", {circle(30, 24, 20)}, false});
  ASSERT_TRUE(shape);
  beginGpu(kBackdrop);
  ASSERT_TRUE(renderer->beginSmoothingLayer());
  GPUSolidFill fill;
  fill.setColor(0xFF000000);
  DrawTransform huge;
  huge.matrix = MATRIX::scaleFloat(40000, 40000);
  huge.matrix.tx = -1200000;
  huge.matrix.ty = -960000;
  EXPECT_TRUE(shape->draw(renderer, huge, nullptr, &fill));
  DrawTransform composite;
  renderer->endLayer(1, &composite);
  const testing::RgbaFrame gpu = endGpu();
  EXPECT_EQ(shape->gridBuildCount(), 0);
  EXPECT_EQ(shape->flattenCount(), 1);
  EXPECT_EQ(gpu.at(32, 24), 0x000000FFu) << "the disc's middle covers the stage";
}

}  // namespace
}  // namespace coreplayer
