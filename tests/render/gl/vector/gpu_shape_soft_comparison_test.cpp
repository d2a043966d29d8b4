// GPU shapes against the software rasteriser drawing the same outlines: a hole in a circle under the even-odd
// rule and overlapping contours (one a circle drawn the other way) under the non-zero rule, each within the
// frame tolerance and against its GPU golden. (Tighter curves than these circles' arcs exceeded the edge
// bound at a few pixels on the test driver, which draws these without multisampling, when shapes flattened
// to half a pixel.)
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "render/gl/vector/gpu_shape_builder.h"
#include "tests/render/gl/renderer/soft_comparison.h"

namespace coreplayer {
namespace {

// A contour in pixels; `curve` marks a point as the control of a curve to the next one.
struct OutlinePoint {
  double x, y;
  bool curve = false;
};
using Outline = std::vector<OutlinePoint>;

struct ShapeCase {
  const char* name;
  bool nonZero;
  uint32_t argb;
  std::vector<Outline> contours;
};

Outline circle(double cx, double cy, double r, bool clockwise = true) {
  Outline o;
  const double k = r / std::cos(M_PI / 8);
  for (int j = 0; j < 8; j++) {
    int i = clockwise ? j : 8 - j;
    double a0 = i * M_PI / 4, am = a0 + (clockwise ? 1 : -1) * M_PI / 8;
    o.push_back({cx + r * std::cos(a0), cy + r * std::sin(a0)});
    o.push_back({cx + k * std::cos(am), cy + k * std::sin(am), true});
  }
  return o;
}

// The contours through the builder in twips (20 a pixel), fill 1 on one side.
std::unique_ptr<GPUShape> gpuShapeOf(const ShapeCase& c) {
  GPUShapeBuilder b;
  b.begin(1, 0);
  b.setFill1(1, !c.nonZero);
  auto tw = [](double v) { return int32_t(std::lrint(v * 20)); };
  for (const Outline& o : c.contours) {
    b.moveTo(tw(o[0].x), tw(o[0].y));
    for (size_t i = 1; i <= o.size(); ++i) {
      const OutlinePoint& p = o[i % o.size()];
      if (p.curve) {
        const OutlinePoint& q = o[(i + 1) % o.size()];
        b.curveTo(tw(p.x), tw(p.y), tw(q.x), tw(q.y));
        ++i;
      } else {
        b.lineTo(tw(p.x), tw(p.y));
      }
    }
  }
  auto shape = b.end();
  auto fill = std::make_unique<GPUSolidFill>();
  fill->setColor(c.argb);
  shape->setFillStyle(1, std::move(fill));
  return shape;
}

void softShapeOf(soft_scene::Scene& s, const ShapeCase& c) {
  s.winding_ = c.nonZero;
  s.fill(c.argb >> 16 & 0xFF, c.argb >> 8 & 0xFF, c.argb & 0xFF, c.argb >> 24);
  for (const Outline& o : c.contours) {
    for (size_t i = 0; i < o.size(); ++i) {
      const OutlinePoint& p = o[i];
      if (p.curve) continue;
      const OutlinePoint& q = o[(i + 1) % o.size()];
      if (q.curve) {
        const OutlinePoint& r = o[(i + 2) % o.size()];
        s.curve({p.x, p.y}, {q.x, q.y}, {r.x, r.y});
      } else {
        s.line({p.x, p.y}, {q.x, q.y});
      }
    }
  }
}

using GPUShapesAgainstSoftware = testing::SoftComparison;

TEST_F(GPUShapesAgainstSoftware, MatchWithinTheFrameToleranceAndTheirGoldens) {
  const Outline square{{8, 6}, {40, 6}, {40, 38}, {8, 38}};
  const Outline inner{{18, 16}, {30, 16}, {30, 28}, {18, 28}};
  const Outline overlap{{24, 14}, {56, 14}, {56, 44}, {24, 44}};
  const std::vector<ShapeCase> cases = {
      {"shape_hole", false, 0xFF20C040, {circle(32, 24, 20), inner}},
      {"shape_nonzero_overlap", true, 0xC02040E0, {square, overlap, circle(20, 30, 8, false)}},
  };
  const uint32_t backdrop = 0xFF406080;
  const float toDevice[6] = {0.05f, 0, 0, 0.05f, 0, 0};
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto shape = gpuShapeOf(c);
    DrawTransform t;
    t.matrix = deviceMatrix(toDevice);
    beginGpu(backdrop);
    ASSERT_TRUE(shape->draw(renderer, t));
    const testing::RgbaFrame gpu = endGpu();
    const testing::RgbaFrame soft = softFrame(backdrop, [&](soft_scene::Scene& s) { softShapeOf(s, c); });
    EXPECT_TRUE(testing::framesMatch(gpu, soft, testing::kFrameTolerance));
    testing::expectGpuGolden(c.name, gpu);
  }
}

}  // namespace
}  // namespace coreplayer
