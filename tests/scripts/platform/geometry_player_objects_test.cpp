// The geometry objects that the player's natives hand to scripts, made by the player's toplevel through
// the platform block's own classes: plain library instances whose variables read back as the records say.
#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "tests/scripts/platform/geometry_world.h"

namespace scripts_platform::testing {
namespace {

class GeometryPlayerObjectsTest : public GeometryWorld {};

TEST_F(GeometryPlayerObjectsTest, PointsAndRectanglesFromBounds) {
  run([&] {
    Atom p = toplevel->newPoint(1.5, -0.0)->toAtom();
    EXPECT_TRUE(isPlain(p, "Point"));
    expectFields(xy(p), {1.5, -0.0});
    coreplayer::SRECT bounds;
    bounds.xmin = 10;
    bounds.xmax = 30;
    bounds.ymin = -5;
    bounds.ymax = 15;
    Atom r = toplevel->newRectangleFromBounds(bounds)->toAtom();
    EXPECT_TRUE(isPlain(r, "Rectangle"));
    expectFields(xywh(r), {10, -5, 20, 20});
    expectFields(xywh(toplevel->newObjectFromFourInts(1, 2, 3, 4)->toAtom()), {1, 2, 3, 4});
  });
}

TEST_F(GeometryPlayerObjectsTest, MatricesInPixelsAndColourTransformsInFractions) {
  run([&] {
    coreplayer::MATRIX m;
    m.a = 0x20000;
    m.d = 0x8000;
    m.tx = 200;
    m.ty = -30;
    Atom matrix = toplevel->newMatrix(m)->toAtom();
    EXPECT_TRUE(isPlain(matrix, "Matrix"));
    expectFields(abcd(matrix), {2, 0, 0, 0.5, 10, -1.5});
    coreplayer::ColorTransform cx;
    cx.redMul = 128;
    cx.greenMul = 256;
    cx.blueMul = 64;
    cx.alphaMul = 512;
    cx.redAdd = 10;
    cx.greenAdd = -20;
    cx.blueAdd = 30;
    cx.alphaAdd = -40;
    Atom ct = toplevel->newColorTransform(cx)->toAtom();
    EXPECT_TRUE(isPlain(ct, "ColorTransform"));
    expectFields(read(ct, {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                           "redOffset", "greenOffset", "blueOffset", "alphaOffset"}),
                 {0.5, 1, 0.25, 2, 10, -20, 30, -40});
  });
}

}  // namespace
}  // namespace scripts_platform::testing
