// Fills on the rasteriser's grid: a shape drawn into the renderer's smoothing layer at quality 2 (a layer
// pixel a render unit) against the software rasteriser at the same factor, edge for edge, the rectangles
// kept for a matrix and made again for another, and fills drawn on a four-sample screen at quality 4.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "render/gl/vector/gpu_shape_builder.h"
#include "render/gl/vector/gpu_styles.h"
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
    return softFrameOf(c, k, dx, dy, 2, [argb](soft_scene::Scene& s) {
      s.fill(argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF, argb >> 24);
    });
  }
  // The same at `factor` units a pixel, with the fill `style` sets.
  testing::RgbaFrame softFrameOf(const GridCase& c, int32_t k, int32_t dx, int32_t dy, int32_t factor,
                                 const std::function<void(soft_scene::Scene&)>& style) {
    return softFrame(
        kBackdrop,
        [&](soft_scene::Scene& s) {
          s.winding_ = c.nonZero;
          style(s);
          auto at = [&](int32_t x, int32_t y) {
            return soft_scene::Pt{(k * x + dx) / double(factor), (k * y + dy) / double(factor)};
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
        factor);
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

// The four-sample screen at quality 4: each sample lies at the centre of a render unit, one in each row and
// column of a pixel's units, so fills drawn there from the rasteriser's rectangles take exactly four of its
// sixteen sub-samples.
class RasterGridOnTheScreen : public RasterGridFill {
 protected:
  void SetUp() override {
    view.scale = 4;
    RasterGridFill::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    renderer->setQuality(4);
  }
  // The shape drawn on the screen, scaled by `k`.
  testing::RgbaFrame screenFrame(GPUShape* shape, GPUFillStyle* fill, int32_t k = 1) {
    beginGpu(kBackdrop);
    EXPECT_EQ(renderer->targetSamples(), 4);
    EXPECT_TRUE(renderer->samplesRasterGrid());
    DrawTransform t;
    t.matrix.a = t.matrix.d = k << 16;
    EXPECT_TRUE(shape->draw(renderer, t, nullptr, fill));
    return endGpu();
  }
  // The most levels a pixel of `gpu` is from `soft` on a channel.
  static int32_t largestDifference(const testing::RgbaFrame& gpu, const testing::RgbaFrame& soft) {
    int32_t most = 0;
    for (size_t i = 0; i < gpu.pixels.size() && i < soft.pixels.size(); i++)
      most = std::max(most, testing::channelDistance(gpu.pixels[i], soft.pixels[i]));
    return most;
  }
};

// Against the rasteriser's sixteen sub-samples a pixel's four differ by at most a quarter of its coverage
// along an edge and five sixteenths at a corner (a tessellated fill, sampled at other points, is an eighth
// of a pixel off on slanted edges: a disc's edge came out 98 levels apart).
TEST_F(RasterGridOnTheScreen, FillsTakeFourOfTheRasterisersSubSamples) {
  const std::vector<GridCase> cases = {
      {"45-degree edges", {{{160, 20}, {40, 140}, {160, 140}}, {{20, 30}, {120, 130}, {20, 130}}}, false},
      {"disc", {circle(128.6, 95.2, 74.4)}, false},
      {"shallow and steep lines", {{{240, 28}, {18, 174}, {122, 120}}}, false},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto shape = shapeOf(c);
    ASSERT_TRUE(shape);
    GPUSolidFill fill;
    fill.setColor(0xFF101820);
    const testing::RgbaFrame gpu = screenFrame(shape.get(), &fill);
    const testing::RgbaFrame soft =
        softFrameOf(c, 1, 0, 0, 4, [](soft_scene::Scene& s) { s.fill(0x10, 0x18, 0x20, 0xFF); });
    EXPECT_TRUE(testing::framesMatch(gpu, soft, testing::kFrameTolerance));
    EXPECT_LE(largestDifference(gpu, soft), 224 * 5 / 16 + 2);
    EXPECT_EQ(shape->flattenCount(), 0);
  }
}

// A gradient fill drawn from the rectangles is placed as on the shape's own triangles: the corners go
// through the draw's matrix (here a scale of two), and so does the gradient.
TEST_F(RasterGridOnTheScreen, AGradientFillKeepsItsPlacement) {
  const GridCase disc{"disc", {circle(64, 48, 40)}, false};
  auto shape = shapeOf(disc);
  ASSERT_TRUE(shape);
  const uint8_t ratios[2] = {0, 255};
  const uint32_t colors[2] = {0xFFFF2000, 0xFF2040FF};
  // The gradient square (-16384 to 16384) onto 40 pixels across, turned by 30 degrees, about (32, 24).
  const double scale = 40.0 / 32768, r = 30 * M_PI / 180;
  MATRIX pixels;
  pixels.a = int32_t(std::lrint(scale * std::cos(r) * 65536));
  pixels.b = int32_t(std::lrint(scale * std::sin(r) * 65536));
  pixels.c = -pixels.b;
  pixels.d = pixels.a;
  pixels.tx = 32;
  pixels.ty = 24;
  MATRIX units = pixels;  // under the scale a shape unit is two render units, half a pixel
  units.a *= 2, units.b *= 2, units.c *= 2, units.d *= 2, units.tx *= 2, units.ty *= 2;
  GPUGradientFill fill;
  fill.setType(0);
  fill.setStops(2, colors, ratios);
  fill.setMatrix(units);
  const testing::RgbaFrame gpu = screenFrame(shape.get(), &fill, 2);
  EXPECT_EQ(shape->gridBuildCount(), 1);
  GradientRecord g;
  g.count = 2;
  for (int i = 0; i < 2; i++) g.ratios[i] = ratios[i], g.colors[i] = colors[i];
  MATRIX targetUnits = pixels;  // the software gradient's target units are 256 to the pixel
  targetUnits.tx *= 256, targetUnits.ty *= 256;
  const testing::RgbaFrame soft =
      softFrameOf(disc, 2, 0, 0, 4, [&](soft_scene::Scene& s) { s.gradient(g, targetUnits, true, 0, 0); });
  EXPECT_TRUE(testing::framesMatch(gpu, soft, testing::kFrameTolerance));
}

}  // namespace
}  // namespace coreplayer
