// Edge geometry of the GPU tessellator: orientation, straightness, y at x, extremum splits, subdivision in
// 32 and 64 bits, preparation into monotone pieces, flattening and the pairwise intersection.
#include "render/gl/vector/gpu_edge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace coreplayer {
namespace {

class PieceCollector : public GPUEdgeSink {
 public:
  void acceptEdge(const GPUEdge& piece) override { pieces.push_back(piece); }
  std::vector<GPUEdge> pieces;
};

TEST(GPUEdgeGeometryTest, VerticalEdgeIsOrientedByYAndAnswersItsEndOnlyPastIt) {
  GPUEdge e = GPUEdge::line(10, 90, 10, 20);
  e.orient();
  EXPECT_EQ(e.y0, 20);
  EXPECT_EQ(e.y1, 90);
  EXPECT_EQ(e.flags & (kGPUEdgeReversed | kGPUEdgeNegative), kGPUEdgeReversed | kGPUEdgeNegative);
  EXPECT_EQ(e.yAt(9), 20);
  EXPECT_EQ(e.yAt(10), 20);
  EXPECT_EQ(e.yAt(11), 90);
}

TEST(GPUEdgeGeometryTest, StraightnessTest) {
  struct Case {
    GPUEdge edge;
    bool straight;
  };
  const Case cases[] = {
      {GPUEdge::curve(0, 0, 0, 0, 100, 40), true},      // control on the start
      {GPUEdge::curve(0, 0, 100, 40, 100, 40), true},   // control on the end
      {GPUEdge::curve(0, 0, 25, 10, 100, 40), true},    // on the chord
      {GPUEdge::curve(0, 0, 50, 20, 101, 41), true},    // the truncated midpoint (50.5, 20.5)
      {GPUEdge::curve(0, 0, 150, 60, 100, 40), false},  // on the chord's line, beyond the end
      {GPUEdge::curve(0, 0, 50, 21, 100, 40), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.edge.isStraight(), c.straight) << c.edge.cx << "," << c.edge.cy;
}

TEST(GPUEdgeGeometryTest, YAtAFloatAndSampleAgreeOnACurve) {
  GPUEdge e = GPUEdge::curve(0, 0, 500, 1000, 1000, 1000);
  for (int32_t x = 1; x < 1000; x += 37) {
    GPUIntVector d;
    int32_t y = e.sampleAt(x, &d);
    EXPECT_EQ(y, e.yAt(x));
    // The exact curve: x = 1000 t, y = 2000 t - 1000 t^2; both bisections truncate x at every halving.
    double t = x / 1000.0, exact = 2000 * t - 1000 * t * t;
    EXPECT_NEAR(y, exact, 4.0);
    EXPECT_NEAR(e.yAtFloat(x), exact, 4.0);
    EXPECT_GT(d.dx, 0);
  }
}

TEST(GPUEdgeGeometryTest, ExtremumAtTheStartStraightensInXAndClampsInY) {
  // x: (cx - x0) * 65536 / d truncates to 0.
  GPUEdge ex = GPUEdge::curve(0, 0, -1, 500, 100000, 1000);
  GPUEdge second;
  EXPECT_FALSE(ex.splitAtXExtremum(&second, false));
  EXPECT_TRUE(ex.straight());
  EXPECT_EQ(ex.cx, 0);
  // y: the curve stays one, its cy on the start's y.
  GPUEdge ey = GPUEdge::curve(0, 0, 50, -1, 100, 100000);
  EXPECT_FALSE(ey.splitAtYExtremum(&second, false));
  EXPECT_FALSE(ey.straight());
  EXPECT_EQ(ey.cy, 0);
  // A vanishing denominator.
  GPUEdge level = GPUEdge::curve(0, 0, 50, 0, 100, 0);
  EXPECT_FALSE(level.splitAtYExtremum(&second, false));
  EXPECT_EQ(level.cy, 0);
}

TEST(GPUEdgeGeometryTest, XSplitHalvesMeetWithEqualJointAndControlX) {
  GPUEdge e = GPUEdge::curve(0, 0, 1000, 300, 200, 800);
  GPUEdge second;
  ASSERT_TRUE(e.splitAtXExtremum(&second, false));
  EXPECT_EQ(e.x1, second.x0);
  EXPECT_EQ(e.y1, second.y0);
  EXPECT_EQ(e.cx, e.x1);
  EXPECT_EQ(second.cx, second.x0);
  EXPECT_GT(e.x1, 500);
}

// The 16.16 de Casteljau step done straightforwardly in 128 bits.
GPUEdge referenceSplit(const GPUEdge& e, int32_t t, GPUEdge* second) {
  auto axis = [t](int64_t s, int64_t c, int64_t f, int64_t* a, int64_t* b, int64_t* p) {
    *a = s * 65536 + t * (c - s);
    *b = c * 65536 + t * (f - c);
    __int128 v = __int128(*a) * 65536 + __int128(t) * (*b - *a);
    *p = int64_t(v >> 32);
  };
  int64_t ax, bx, px, ay, by, py;
  axis(e.x0, e.cx, e.x1, &ax, &bx, &px);
  axis(e.y0, e.cy, e.y1, &ay, &by, &py);
  GPUEdge first = GPUEdge::curve(e.x0, e.y0, int32_t(ax >> 16), int32_t(ay >> 16), int32_t(px), int32_t(py));
  *second = GPUEdge::curve(int32_t(px), int32_t(py), int32_t(bx >> 16), int32_t(by >> 16), e.x1, e.y1);
  return first;
}

TEST(GPUEdgeGeometryTest, SplitInNarrowAndWideFormMatchesA64BitReference) {
  std::mt19937 rng(168);
  struct Range {
    int32_t limit;
    bool wide;
  };
  for (Range r : {Range{32767, false}, Range{32767, true}, Range{(1 << 29) - 1, true}}) {
    std::uniform_int_distribution<int32_t> coord(-r.limit, r.limit);
    std::uniform_int_distribution<int32_t> param(1, 65535);
    for (int i = 0; i < 500; ++i) {
      GPUEdge e = GPUEdge::curve(coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng));
      int32_t t = param(rng);
      GPUEdge refSecond;
      GPUEdge ref = referenceSplit(e, t, &refSecond);
      GPUEdge second;
      e.splitAt(t, r.wide, &second);
      ASSERT_EQ(std::vector<int32_t>({e.x0, e.y0, e.cx, e.cy, e.x1, e.y1}),
                std::vector<int32_t>({ref.x0, ref.y0, ref.cx, ref.cy, ref.x1, ref.y1}));
      ASSERT_EQ(std::vector<int32_t>({second.x0, second.y0, second.cx, second.cy, second.x1, second.y1}),
                std::vector<int32_t>(
                    {refSecond.x0, refSecond.y0, refSecond.cx, refSecond.cy, refSecond.x1, refSecond.y1}));
    }
  }
}

TEST(GPUEdgeGeometryTest, SplitHandsTheCapsToTheHalvesThatHoldThePathEnds) {
  GPUEdge e = GPUEdge::curve(0, 0, 500, 900, 1000, 0);
  e.flags |= kGPUEdgeStartCap | kGPUEdgeEndCap | kGPUEdgeReversed;
  GPUEdge second;
  e.splitAt(32768, false, &second);
  // Reversed: the path starts at the x1 side, which the second half holds.
  EXPECT_EQ(second.flags & (kGPUEdgeStartCap | kGPUEdgeEndCap), kGPUEdgeStartCap);
  EXPECT_EQ(e.flags & (kGPUEdgeStartCap | kGPUEdgeEndCap), kGPUEdgeEndCap);
}

TEST(GPUEdgeGeometryTest, PreparationGivesMonotoneNonEmptyPiecesInPathOrder) {
  struct Case {
    GPUEdge edge;
    size_t pieces;
  };
  const Case cases[] = {
      {GPUEdge::line(5, 5, 5, 5), 0},
      {GPUEdge::curve(7, 7, 7, 7, 7, 7), 0},
      {GPUEdge::line(100, 0, 0, 50), 1},
      {GPUEdge::curve(0, 0, 1000, 300, 200, 800), 2},  // x extremum
      {GPUEdge::curve(0, 0, 500, 900, 1000, 0), 2},    // y extremum
      {GPUEdge::curve(0, 0, 1200, 1200, 0, 100), 3},   // x, then y in one half
  };
  for (const Case& c : cases) {
    PieceCollector sink;
    ASSERT_TRUE(prepareEdge(c.edge, false, sink));
    EXPECT_EQ(sink.pieces.size(), c.pieces) << c.edge.cx << "," << c.edge.cy;
    for (size_t i = 0; i < sink.pieces.size(); ++i) {
      const GPUEdge& p = sink.pieces[i];
      EXPECT_FALSE(p.x0 == p.x1 && p.y0 == p.y1);
      EXPECT_TRUE(p.x0 < p.x1 || (p.x0 == p.x1 && p.y0 <= p.y1));
      if (!p.straight()) {
        EXPECT_TRUE(p.cx >= p.x0 && p.cx <= p.x1);
        EXPECT_TRUE(p.cy >= std::min(p.y0, p.y1) && p.cy <= std::max(p.y0, p.y1));
      }
      if (i == 0) continue;
      // Path order: each piece starts where the previous one ended.
      const GPUEdge& q = sink.pieces[i - 1];
      int32_t qx = (q.flags & kGPUEdgeReversed) ? q.x0 : q.x1,
              qy = (q.flags & kGPUEdgeReversed) ? q.y0 : q.y1;
      int32_t px = (p.flags & kGPUEdgeReversed) ? p.x1 : p.x0,
              py = (p.flags & kGPUEdgeReversed) ? p.y1 : p.y0;
      EXPECT_EQ(qx, px);
      EXPECT_EQ(qy, py);
    }
  }
  PieceCollector sink;
  EXPECT_FALSE(prepareEdge(GPUEdge::line(0, 0, kGPUEdgeCoordinateLimit, 0), true, sink));
  EXPECT_TRUE(sink.pieces.empty());
}

TEST(GPUEdgeGeometryTest, FlatteningWritesAtMost256PointsAndNeverTheHalfwayPoint) {
  GPUEdge e = GPUEdge::curve(0, 0, 1000, 2000, 2000, 0);
  std::vector<float> out(2 * kGPUFlattenMaxPoints + 8, -1.0f);
  int n = e.flatten(out.data(), kGPUFlattenDepth, 1e-6f);
  EXPECT_EQ(n, 2 * kGPUFlattenMaxPoints);
  EXPECT_EQ(out[size_t(n)], -1.0f);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[size_t(n) - 2], 2000.0f);
  for (int i = 0; i < n; i += 2) EXPECT_FALSE(out[size_t(i)] == 1000.0f && out[size_t(i) + 1] == 1000.0f);
  for (int i = 2; i < n; i += 2) EXPECT_GT(out[size_t(i)], out[size_t(i) - 2]);
  // A loose tolerance leaves the two anchors; a larger depth than the shape's is taken as it.
  EXPECT_EQ(e.flatten(out.data(), kGPUFlattenDepth, 1e9f), 4);
  EXPECT_EQ(e.flatten(out.data(), 30, 1e-6f), 2 * kGPUFlattenMaxPoints);
}

TEST(GPUEdgeGeometryTest, FlatteningWithNormalsTurnsTheTangentLeft) {
  GPUEdge line = GPUEdge::line(0, 0, 100, 0);
  float pts[8], normals[8];
  ASSERT_EQ(line.flattenWithNormals(pts, normals, kGPUFlattenDepth, 1), 4);
  EXPECT_EQ(normals[0], 0.0f);
  EXPECT_EQ(normals[1], 100.0f);
  GPUEdge curve = GPUEdge::curve(0, 0, 100, 100, 200, 0);
  std::vector<float> p(2 * kGPUFlattenMaxPoints), nv(2 * kGPUFlattenMaxPoints);
  int n = curve.flattenWithNormals(p.data(), nv.data(), kGPUFlattenDepth, 4);
  ASSERT_GT(n, 4);
  EXPECT_EQ(nv[0], -100.0f);  // tangent (100, 100) turned by +90 degrees
  EXPECT_EQ(nv[1], 100.0f);
  EXPECT_EQ(nv[size_t(n) - 2], 100.0f);  // tangent (100, -100)
  EXPECT_EQ(nv[size_t(n) - 1], 100.0f);
}

TEST(GPUEdgeGeometryTest, CurveStepperWalksEightSegmentsToTheExactEnd) {
  GPUEdge e = GPUEdge::curve(0, 0, 4000, 8000, 8000, 0);
  CurveStepper w(e);
  EXPECT_EQ(w.counter(), 0);
  EXPECT_EQ(w.currentX(), 0);
  EXPECT_EQ(w.nextX(), 1000 * 256);  // B(1/8).x
  int segments = 0;
  for (; !w.exhausted(); w.step()) {
    ++segments;
    if (w.counter() == 7) {
      EXPECT_EQ(w.nextX(), 8000 * 256);
      EXPECT_EQ(w.nextY(), 0);
    }
  }
  EXPECT_EQ(segments, 8);
}

TEST(GPUEdgeGeometryTest, IntersectionCases) {
  std::vector<GPUEdge> e = {
      GPUEdge::line(0, 0, 100, 100),           GPUEdge::line(0, 0, 100, 20),  // share the start
      GPUEdge::line(0, 100, 100, 0),                                          // crosses the first at (50, 50)
      GPUEdge::curve(0, 0, 50, 100, 100, 100), GPUEdge::curve(0, 0, 50, 100, 100, 100),
      GPUEdge::line(0, 60, 100, 60),  // crosses the curve near x = 22.5
  };
  GPUFloatPoint pts[4];
  EXPECT_EQ(intersectEdges(e[0], e[1], pts), 0);
  ASSERT_EQ(intersectEdges(e[0], e[2], pts), 1);
  EXPECT_FLOAT_EQ(pts[0].x, 50);
  EXPECT_FLOAT_EQ(pts[0].y, 50);
  EXPECT_EQ(intersectEdges(e[3], e[4], pts), 0);
  ASSERT_EQ(intersectEdges(e[3], e[5], pts), 1);
  EXPECT_NEAR(pts[0].y, 60, 1.5);
  EXPECT_NEAR(pts[0].x, 100 * (1 - std::sqrt(0.4)), 1.5);
}

TEST(GPUEdgeGeometryTest, IntersectionDoesNotDependOnTheArgumentOrder) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> coord(0, 400);
  std::vector<GPUEdge> pool;
  for (int i = 0; i < 60; ++i) {
    PieceCollector sink;
    GPUEdge raw =
        (i % 2) ? GPUEdge::line(coord(rng), coord(rng), coord(rng), coord(rng))
                : GPUEdge::curve(coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng));
    prepareEdge(raw, false, sink);
    pool.insert(pool.end(), sink.pieces.begin(), sink.pieces.end());
  }
  int hits = 0;
  for (size_t i = 0; i < pool.size(); ++i) {
    for (size_t j = i + 1; j < pool.size(); ++j) {
      GPUFloatPoint ab[4], ba[4];
      int n = intersectEdges(pool[i], pool[j], ab);
      ASSERT_EQ(n, intersectEdges(pool[j], pool[i], ba));
      for (int k = 0; k < n; ++k) {
        EXPECT_EQ(ab[k].x, ba[k].x);
        EXPECT_EQ(ab[k].y, ba[k].y);
      }
      hits += n;
    }
  }
  EXPECT_GT(hits, 0);
}

}  // namespace
}  // namespace coreplayer
