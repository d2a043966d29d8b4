// GPU shapes under a scale-9 grid: the program maps every vertex through the grid's slices, and fills with
// a texture get the mapping that keeps it on the mapped geometry. A rounded frame whose corners keep their
// size while its sides stretch matches the software rasteriser drawing the same outline mapped point by
// point (within the frame tolerance, with its golden); the mappings put the grid-mapped corners of a
// rectangle back where the plain matrix puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/movie/node/scale9.h"
#include "render/gl/vector/gpu_shape_builder.h"
#include "tests/render/gl/renderer/soft_comparison.h"

namespace coreplayer {
namespace {

// A frame of 400 x 320 twips with corners rounded by 60 and a hole from (140, 120) to (260, 240), the grid
// from (100, 80) to (300, 240); the sprite is scaled 3 x 1.5 and moved by (40, 100) twips, under a parent
// that takes twips to the renderer's device units. The grid's centre then stretches 5 x 2, and the straight
// sides fall on whole pixels (the test driver draws without multisampling: a side across pixel centres
// would differ from the rasteriser's coverage all along it).
struct GridScene {
  explicit GridScene(float twipsToDevice) {
    parent = MATRIX::identity(true);
    parent.setFloatComponents(twipsToDevice, 0, 0, twipsToDevice);
    node = MATRIX::identity(true);
    node.setFloatComponents(3, 0, 0, 1.5f);
    node.tx = 40;
    node.ty = 100;
    Scale9Source source;
    source.grid = {100, 300, 80, 240};
    source.nodeMatrix = node;
    source.contentBounds = {0, 400, 0, 320};
    MATRIX shift = MATRIX::translation(node.tx, node.ty, true), outer;
    MATRIX::concat(shift, parent, &outer);
    grid.init(outer, true);
    built = grid.build(source, true);
    MATRIX n = node;
    MATRIX::concat(n, parent, &plain);
  }
  MATRIX parent, node, plain;
  Scale9Info grid;
  bool built = false;
};

struct FramePoint {
  int32_t x, y;
  bool control = false;
};

std::vector<FramePoint> roundedFrame() {
  return {{60, 0},    {340, 0},  {400, 0, true}, {400, 60}, {400, 260}, {400, 320, true},
          {340, 320}, {60, 320}, {0, 320, true}, {0, 260},  {0, 60},    {0, 0, true}};
}
const std::vector<FramePoint> kHole = {{140, 120}, {260, 120}, {260, 240}, {140, 240}};

std::unique_ptr<GPUShape> gridShape(uint32_t argb) {
  GPUShapeBuilder b;
  b.begin(1, 0);
  b.setFill1(1, true);
  for (const std::vector<FramePoint>& contour : {roundedFrame(), kHole}) {
    b.moveTo(contour[0].x, contour[0].y);
    for (size_t i = 1; i <= contour.size(); i++) {
      const FramePoint& p = contour[i % contour.size()];
      if (p.control) {
        const FramePoint& q = contour[(i + 1) % contour.size()];
        b.curveTo(p.x, p.y, q.x, q.y);
        i++;
      } else {
        b.lineTo(p.x, p.y);
      }
    }
  }
  auto shape = b.end();
  auto fill = std::make_unique<GPUSolidFill>();
  fill->setColor(argb);
  shape->setFillStyle(1, std::move(fill));
  return shape;
}

using GPUScale9AgainstSoftware = testing::SoftComparison;

TEST_F(GPUScale9AgainstSoftware, CornersKeepTheirSizeAndMatchTheMappedOutline) {
  const float device = float(renderer->quality()) / 20;
  GridScene scene(device);
  ASSERT_TRUE(scene.built);
  const uint32_t argb = 0xFFE0A020, backdrop = 0xFF406080;
  auto shape = gridShape(argb);
  // With a grid the program takes positions through the grid's own matrices (the node's scale is in its
  // regions); the draw matrix is the grid's outer one.
  DrawTransform t;
  t.matrix = scene.grid.outer;
  beginGpu(backdrop);
  ASSERT_TRUE(shape->draw(renderer, t, &scene.grid));
  const testing::RgbaFrame gpu = endGpu();

  auto mapped = [&](const FramePoint& p) {
    float x, y;
    scene.grid.mapPointFloat(float(p.x), float(p.y), &x, &y);
    return soft_scene::Pt{x / float(renderer->quality()), y / float(renderer->quality())};
  };
  const testing::RgbaFrame soft = softFrame(backdrop, [&](soft_scene::Scene& s) {
    s.winding_ = false;
    s.fill(argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF, 255);
    for (const std::vector<FramePoint>& contour : {roundedFrame(), kHole}) {
      for (size_t i = 0; i < contour.size(); i++) {
        const FramePoint& p = contour[i];
        if (p.control) continue;
        const FramePoint& q = contour[(i + 1) % contour.size()];
        if (q.control)
          s.curve(mapped(p), mapped(q), mapped(contour[(i + 2) % contour.size()]));
        else
          s.line(mapped(p), mapped(q));
      }
    }
  });
  EXPECT_TRUE(testing::framesMatch(gpu, soft, testing::kFrameTolerance));
  testing::expectGpuGolden("shape_scale9_frame", gpu);

  // The same shape scaled as a whole (corners three times as wide) is what the tolerance must not accept.
  DrawTransform whole;
  whole.matrix = scene.plain;
  beginGpu(backdrop);
  ASSERT_TRUE(shape->draw(renderer, whole));
  EXPECT_FALSE(testing::framesMatch(endGpu(), soft, testing::kFrameTolerance));
}

// The mappings, as a property: for rectangles inside and across the grid, the mapping takes each
// grid-mapped corner to where the plain matrix puts it (within a unit for the rounded translation).
TEST(GPUScale9Mapping, PutsTheGridMappedCornersWhereThePlainMatrixPutsThem) {
  GridScene scene(0.2f);
  ASSERT_TRUE(scene.built);
  const SRECT rects[] = {{140, 260, 120, 240}, {0, 400, 0, 320}, {20, 200, 10, 280}, {90, 120, 70, 90}};
  for (const SRECT& r : rects) {
    SCOPED_TRACE(::testing::Message() << r.xmin << "," << r.xmax << "," << r.ymin << "," << r.ymax);
    MATRIX mapping;
    const bool mapped = GPUShape::scale9FillMapping(scene.plain, scene.grid, r, &mapping);
    SPOINT grid[3], plain[3];
    scene.grid.mapThreePoints(r, &grid[0], &grid[1], &grid[2]);
    scene.plain.transformRectCorners(r, &plain[0], &plain[1], &plain[2]);
    for (int i = 0; i < 3; i++) {
      const SPOINT back = mapped ? mapping.transformPoint(grid[i]) : grid[i];
      EXPECT_NEAR(back.x, plain[i].x, 1) << i;
      EXPECT_NEAR(back.y, plain[i].y, 1) << i;
    }
  }
  // Empty bounds have no mapping.
  MATRIX unused;
  EXPECT_FALSE(GPUShape::scale9FillMapping(scene.plain, scene.grid, SRECT::empty(), &unused));

  // A stroke's rectangle grows by half its width on both sides of both mappings.
  const SRECT anchors{140, 260, 120, 240};
  MATRIX stroke;
  ASSERT_TRUE(GPUShape::scale9StrokeMapping(scene.plain, scene.grid, anchors, 40, &stroke));
  const SRECT g = scene.grid.mapRect(anchors), p = scene.plain.transformRect(anchors);
  const SPOINT topLeft = stroke.transformPoint({g.xmin - 20, g.ymin - 20});
  const SPOINT bottomRight = stroke.transformPoint({g.xmax + 20, g.ymax + 20});
  EXPECT_NEAR(topLeft.x, p.xmin - 20, 1);
  EXPECT_NEAR(topLeft.y, p.ymin - 20, 1);
  EXPECT_NEAR(bottomRight.x, p.xmax + 20, 1);
  EXPECT_NEAR(bottomRight.y, p.ymax + 20, 1);
  EXPECT_FALSE(GPUShape::scale9StrokeMapping(scene.plain, scene.grid, SRECT::empty(), 40, &stroke));
}

}  // namespace
}  // namespace coreplayer
