// A see-through fill that is the only fill of its run keeps its alpha in every path of the scan loop: in the
// spans and in the anti-aliased pixels at its edge, it blends over what the target already holds.
#include <gtest/gtest.h>

#include "render/soft/gradient.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"

namespace coreplayer {
namespace {

class AlphaPlayer : public RasterPlayer {
 public:
  void flagContentError() override {}
  int32_t contentVersion() const override { return 10; }
};

TEST(FillAlpha, HalfTransparentGradientAloneOnItsRun) {
  // One colour, red at alpha 128 (premultiplied 0x80800000), over a white target; no background record, so
  // the gradient is the only fill. Its right edge ends half way into pixel 2.
  AlphaPlayer player;
  MemoryCanvas canvas(4, 1, 2);
  for (int x = 0; x < 4; x++) *canvas.pixel32(x, 0) = 0xFFFFFFFF;
  RRaster r;
  r.setPlayer(&player);
  const int32_t aa = 4;
  r.attach(&canvas, nullptr, aa);
  r.beginPaint();
  r.readBackground = true;
  GradientRecord g;
  g.count = 2;
  g.ratios[1] = 255;
  g.colors[0] = g.colors[1] = 0x80FF0000;
  RColor fill;
  MATRIX m;
  fill.setGradient(ColorTransform{}, true, 0, 0, m, g);
  m.invert(&fill.gradient->inverse);
  fill.build(&r);
  ASSERT_EQ(fill.mode, 1);
  REdge edges[2];
  int32_t xs[2] = {0, 10};
  for (int i = 0; i < 2; i++) {
    CURVE::setLine(&edges[i].curve, {xs[i], 0}, {xs[i], aa});
    edges[i].curve.isLine = 1;
    edges[i].isLine = true;
    edges[i].kind = REdge::kEvenOdd;
    edges[i].dir = 1;
    edges[i].fillA = &fill;
    edges[i].next = i ? nullptr : &edges[1];
  }
  r.addEdges(&edges[0], &fill, 0);
  r.flush();
  EXPECT_EQ(*canvas.pixel32(0, 0), 0xFFFF7F7Fu);  // 0x80 + 255 x 128 / 256 in red, 127 in green and blue
  EXPECT_EQ(*canvas.pixel32(1, 0), 0xFFFF7F7Fu);
  EXPECT_EQ(*canvas.pixel32(2, 0), 0xFFFFBFBFu);  // half coverage: alpha 64 over white
  EXPECT_EQ(*canvas.pixel32(3, 0), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace coreplayer
