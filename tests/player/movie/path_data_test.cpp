#include <gtest/gtest.h>

#include <vector>

#include "player/movie/geom/path_data.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

// A drawPath range appended the way the drawing call does: commands, the extra move, coordinates (already
// in twips) and the (0, 0) pair.
GraphicsPathRange appendPath(GraphicsPathData* d, const std::vector<int32_t>& commands,
                             const std::vector<float>& coords) {
  GraphicsPathRange r;
  int32_t* c = d->appendCommands(static_cast<uint32_t>(commands.size()) + 1, &r.firstCommand, &r.endCommand);
  for (int32_t v : commands) *c++ = v;
  *c = kPathMoveTo;
  float* p = d->appendData(static_cast<uint32_t>(coords.size()) + 2, &r.firstData, &r.endData);
  for (float v : coords) *p++ = v;
  p[0] = p[1] = 0;
  return r;
}

TEST(GraphicsPathData, GrowthAndAccounting) {
  tarro::testing::MovieTestEnv env;
  uint64_t before = env.gc()->externalBytes(1);
  {
    GraphicsPathData d(env.gc());
    EXPECT_EQ(d.commands.capacity(), 160u);
    EXPECT_EQ(d.uvt.capacity(), 160u);
    EXPECT_EQ(env.gc()->externalBytes(1), before + 3 * 160 * 4);
    uint32_t first, end;
    float* p = d.appendData(150, &first, &end);
    p[0] = 7;
    EXPECT_EQ(d.data.capacity(), 160u);  // fits: nothing moves
    d.appendData(50, &first, &end);
    EXPECT_EQ(first, 150u);
    EXPECT_EQ(end, 200u);
    EXPECT_EQ(d.data.capacity(), 250u);
    EXPECT_EQ(d.data.data()[0], 7.0f);  // kept across the move
    EXPECT_EQ(env.gc()->externalBytes(1), before + (160 + 250 + 160) * 4);

    auto copy = GraphicsPathData::copy(d, env.gc());
    EXPECT_EQ(copy->data.count(), 200u);
    EXPECT_EQ(copy->data.data()[0], 7.0f);
    copy->destroy();
    d.clear();
    EXPECT_EQ(d.data.count(), 0u);
    EXPECT_EQ(d.data.capacity(), 250u);
  }
  EXPECT_EQ(env.gc()->externalBytes(1), before);
}

TEST(GraphicsPathData, StrokeHalfWidth) {
  struct Case {
    int32_t width, miter, half;
  } cases[] = {{0, 0, 0}, {40, 0, 20}, {41, 0, 21}, {40, 768, 80}, {40, 1, 20}, {40, 200, 35}, {40, -5, 20}};
  for (const Case& c : cases)
    EXPECT_EQ(strokeHalfWidth(c.width, c.miter), c.half) << c.width << " " << c.miter;
}

TEST(GraphicsPathData, CurveBounds) {
  SRECT apex = quadraticCurveBounds({0, 0}, {10, 20}, {20, 0});
  EXPECT_EQ(apex, (SRECT{0, 20, 0, 10}));
  SRECT inside = quadraticCurveBounds({0, 0}, {5, 5}, {10, 10});
  EXPECT_EQ(inside, (SRECT{0, 10, 0, 10}));
  // Controls above and below the chord: y has extremes at t = 1/2 +- sqrt(3)/6.
  const float cubic[8] = {0, 0, 0, 30, 30, -30, 30, 0};
  float b[4];
  cubicBounds(cubic, b);
  EXPECT_FLOAT_EQ(b[0], 0);
  EXPECT_FLOAT_EQ(b[1], 30);
  EXPECT_NEAR(b[2], -8.6603f, 1e-3f);
  EXPECT_NEAR(b[3], 8.6603f, 1e-3f);
}

TEST(GraphicsPathData, PathBoundsWalk) {
  GraphicsPathData d(nullptr);
  SRECT fill, stroke;
  SPOINT pen{0, 0};

  // Moves only: nothing.
  GraphicsPathRange moves = appendPath(&d, {kPathMoveTo, kPathMoveTo}, {10, 10, 50, 50});
  d.pathBounds(moves, 13, 40, 0, &fill, &stroke, &pen);
  EXPECT_TRUE(fill.isEmpty());
  EXPECT_TRUE(stroke.isEmpty());
  EXPECT_EQ(pen.x, 0);  // the extra move to (0, 0)

  // Lines and a curve, stroked with half width 20; a wide line uses its second pair.
  GraphicsPathRange lines = appendPath(&d, {kPathMoveTo, kPathLineTo, kPathWideLineTo, kPathCurveTo},
                                       {100, 100, 200, 100, -1, -1, 200, 300, 300, 400, 400, 300});
  pen = {0, 0};
  d.pathBounds(lines, 13, 40, 0, &fill, &stroke, &pen);
  EXPECT_EQ(fill, (SRECT{100, 400, 100, 350}));
  EXPECT_EQ(stroke, (SRECT{80, 420, 80, 370}));

  // Zero width: the stroke bounds equal the fill bounds. A line starting from the pen handed in.
  GraphicsPathRange fromPen = appendPath(&d, {kPathLineTo}, {30, 40});
  pen = {-10, 5};
  d.pathBounds(fromPen, 13, 0, 0, &fill, &stroke, &pen);
  EXPECT_EQ(fill, (SRECT{-10, 30, 5, 40}));
  EXPECT_EQ(stroke, fill);
}

TEST(GraphicsPathData, WalkEndsOnShortDataOrUnknownCommand) {
  GraphicsPathData d(nullptr);
  SRECT fill, stroke;
  SPOINT pen{0, 0};
  // A line whose pair is missing: the range is cut to hold the move only.
  GraphicsPathRange r;
  int32_t* c = d.appendCommands(2, &r.firstCommand, &r.endCommand);
  c[0] = kPathMoveTo;
  c[1] = kPathLineTo;
  float* p = d.appendData(2, &r.firstData, &r.endData);
  p[0] = 10;
  p[1] = 10;
  d.pathBounds(r, 13, 0, 0, &fill, &stroke, &pen);
  EXPECT_TRUE(fill.isEmpty());
  EXPECT_EQ(pen.x, 10);

  // Command 7 ends the walk; so does a negative one.
  for (int32_t bad : {7, -1}) {
    GraphicsPathRange cut = appendPath(&d, {kPathMoveTo, bad, kPathLineTo}, {0, 0, 50, 50});
    d.pathBounds(cut, 13, 0, 0, &fill, &stroke, &pen);
    EXPECT_TRUE(fill.isEmpty()) << bad;
  }
  // A range reaching past the arrays is held to them.
  GraphicsPathRange wild{0, 1000000, 0, 1000000, 0, false};
  d.pathBounds(wild, 13, 0, 0, &fill, &stroke, &pen);
}

TEST(GraphicsPathData, CubicCurvesByVersion) {
  GraphicsPathData d(nullptr);
  SRECT fill, stroke;
  SPOINT pen{0, 0};
  GraphicsPathRange r =
      appendPath(&d, {kPathMoveTo, kPathCubicCurveTo, kPathLineTo}, {0, 0, 0, 30, 30, -30, 30, 0});
  d.pathBounds(r, 13, 0, 0, &fill, &stroke, &pen);
  EXPECT_EQ(fill, (SRECT{0, 30, -9, 9}));
  // Version 12: the cubic consumes nothing and the line reads the cubic's first pair (0, 30).
  d.pathBounds(r, 12, 0, 0, &fill, &stroke, &pen);
  EXPECT_EQ(fill, (SRECT{0, 0, 0, 30}));
}

TEST(GraphicsPathData, VertexBounds) {
  GraphicsPathData d(nullptr);
  GraphicsTriangleRange r;
  float* p = d.appendData(7, &r.firstData, &r.endData);  // an odd trailing value is ignored
  const float v[7] = {10, 20, -5.5f, 40, 30, 2.5f, 99};
  for (float f : v) *p++ = f;
  SRECT fill, stroke;
  d.vertexBounds(r, 40, 768, &fill, &stroke);
  EXPECT_EQ(fill, (SRECT{-6, 30, 2, 40}));
  EXPECT_EQ(stroke, (SRECT{-86, 110, -78, 120}));
}

}  // namespace
}  // namespace coreplayer
