// Quadratic curve segments: exact and hull bounds, ray crossings, subdivision and refitting.
#include "render/soft/geom/curve.h"

#include <gtest/gtest.h>

namespace coreplayer {
namespace {

CURVE curve(SPOINT a, SPOINT c, SPOINT b) {
  CURVE k;
  CURVE::set(&k, a, c, b);
  return k;
}

CURVE line(SPOINT a, SPOINT b) {
  CURVE k;
  CURVE::setLine(&k, a, b);
  return k;
}

TEST(CurveBounds, ApexIsIncludedButNotTheControlPoint) {
  CURVE c = curve({0, 0}, {10, 20}, {20, 0});
  EXPECT_EQ(CURVE::bounds(c), (SRECT{0, 20, 0, 10}));
  EXPECT_EQ(CURVE::hullBounds(c), (SRECT{0, 20, 0, 20}));
}

TEST(CurveBounds, MonotonicAxesKeepTheAnchorRange) {
  struct Case {
    CURVE c;
    SRECT want;
  } cases[] = {
      {curve({0, 0}, {5, 3}, {10, 10}), {0, 10, 0, 10}},   // control between the anchors
      {curve({10, 10}, {5, 3}, {0, 0}), {0, 10, 0, 10}},   // reversed
      {curve({0, 0}, {-10, 5}, {0, 10}), {-5, 0, 0, 10}},  // x bulges left to -5
      {line({3, -4}, {-7, 9}), {-7, 3, -4, 9}},            // a line is its anchors
      {curve({0, 0}, {0, 0}, {10, 0}), {0, 10, 0, 0}},     // control on an anchor
  };
  for (const Case& k : cases) EXPECT_EQ(CURVE::bounds(k.c), k.want);
}

TEST(CurveCrossings, HalfOpenInY) {
  CURVE c = line({10, 0}, {10, 100});
  EXPECT_EQ(CURVE::crossings(c, {0, 0}), 1);    // the smaller y counts
  EXPECT_EQ(CURVE::crossings(c, {0, 100}), 0);  // the larger does not
  EXPECT_EQ(CURVE::crossings(c, {0, 50}), 1);
  EXPECT_EQ(CURVE::crossings(c, {11, 50}), 0);                     // ray starts right of the edge
  EXPECT_EQ(CURVE::crossings(line({0, 5}, {50, 5}), {-1, 5}), 0);  // horizontal
  // A ray through the anchor shared by two pieces counts once.
  CURVE up = line({0, 0}, {10, 10}), down = line({10, 10}, {20, 20});
  EXPECT_EQ(CURVE::crossings(up, {-5, 10}) + CURVE::crossings(down, {-5, 10}), 1);
}

TEST(CurveCrossings, CurvedEdgeAndDepthLimit) {
  // The arch {(0,0),(10,20),(20,0)} reaches y = 10. Wholly right of the point it counts by its anchors
  // (the parity of its two crossings); from inside the hull it is subdivided and the right leg counts.
  CURVE arch = curve({0, 0}, {10, 20}, {20, 0});
  EXPECT_EQ(CURVE::crossings(arch, {-1, 5}), 0);
  EXPECT_EQ(CURVE::crossings(arch, {10, 5}), 1);
  EXPECT_EQ(CURVE::crossings(arch, {10, 11}), 0);  // above the apex
  EXPECT_EQ(CURVE::crossings(arch, {1, 5}), 2);
  // A huge curve still terminates: subdivision stops at depth 12 and then counts by the anchors.
  CURVE big = curve({0, 0}, {1 << 28, 1 << 27}, {0, 1 << 28});
  EXPECT_EQ(CURVE::crossings(big, {-1, 1 << 26}), 1);
}

TEST(CurveShape, FlatnessAndSharpness) {
  CURVE l = line({0, 0}, {100, 0});
  EXPECT_EQ(CURVE::flatness(l), 0);
  EXPECT_FALSE(CURVE::isSharp(l));
  CURVE gentle = curve({0, 0}, {50, 6}, {100, 0});
  EXPECT_EQ(CURVE::flatness(gentle), 6);
  EXPECT_FALSE(CURVE::isSharp(gentle));  // deviation below 7
  CURVE hairpin = curve({0, 0}, {50, 40}, {10, 0});
  // dev = octagonal (45, 40) = 65; chord 10 < 130.
  EXPECT_EQ(CURVE::flatness(hairpin), 65);
  EXPECT_TRUE(CURVE::isSharp(hairpin));
  EXPECT_FALSE(CURVE::isSharp(curve({0, 0}, {50, 40}, {100, 0})));  // chord 100 >= 80
}

TEST(CurveSplit, HalfAndParameter) {
  CURVE c = curve({0, 0}, {10, 21}, {21, 0});
  CURVE a, b;
  CURVE::splitHalf(c, &a, &b);
  EXPECT_EQ(a.anchor1.x, 0);
  EXPECT_EQ(a.control.x, 5);
  EXPECT_EQ(a.anchor2.x, 10);  // (5 + 15) >> 1
  EXPECT_EQ(a.anchor2.y, 10);  // (10 + 10) >> 1
  EXPECT_EQ(b.control.x, 15);
  EXPECT_EQ(b.anchor2.x, 21);
  CURVE p, q;
  CURVE::splitAt(c, 0x8000, &p, &q);
  // Rounds half up where the shift truncates: 21 / 2 = 10.5 -> 11, and the midpoint follows.
  EXPECT_EQ(p.control.y, 11);
  EXPECT_EQ(a.control.y, 10);
  EXPECT_EQ(p.control.x, a.control.x);
  EXPECT_EQ(p.anchor2.x, 11);
  // In place: the pieces may alias the input.
  CURVE d = c;
  CURVE::splitHalf(d, &d, &b);
  EXPECT_EQ(d.anchor2.x, 10);
  EXPECT_EQ(b.anchor1.x, 10);
}

TEST(CurveRefit, ScalesTheLongerArm) {
  // Coincident anchors: the arm is kept unscaled.
  CURVE loop = curve({5, 5}, {15, 5}, {5, 5});
  CURVE r = CURVE::refit(loop, {100, 100}, {100, 100});
  EXPECT_EQ(r.control.x, 110);
  EXPECT_EQ(r.control.y, 100);
  EXPECT_EQ(r.isLine, 0);
  // Twice the chord: the longer arm (from anchor1) is doubled from p.
  CURVE c = curve({0, 0}, {8, 6}, {10, 0});
  CURVE s = CURVE::refit(c, {0, 0}, {20, 0});
  EXPECT_EQ(s.control.x, 16);
  EXPECT_EQ(s.control.y, 12);
  // A zero-length target collapses the arm.
  CURVE z = CURVE::refit(c, {3, 3}, {3, 3});
  EXPECT_EQ(z.control.x, 3);
}

TEST(CurveConstruction, LinesAndFloats) {
  CURVE l = line({-3, 4}, {0, 7});
  EXPECT_EQ(l.control.x, -2);  // arithmetic shift of -3
  EXPECT_EQ(l.control.y, 5);
  EXPECT_EQ(l.isLine, 1);
  const float p[2] = {0.5f, 1.5f}, q[2] = {2.5f, 3.5f};
  CURVE f;
  CURVE::setLineFromFloats(&f, p, q);
  EXPECT_EQ(f.anchor1.x, 0);  // ties to even
  EXPECT_EQ(f.anchor1.y, 2);
  EXPECT_EQ(f.control.x, 2);  // 1.5 -> 2
  EXPECT_EQ(f.anchor2.x, 2);
  CURVE r;
  CURVE::reversed(l, &r);
  EXPECT_EQ(r.anchor1.x, 0);
  CURVE::reverse(&r);
  EXPECT_EQ(r.anchor1.x, -3);
}

}  // namespace
}  // namespace coreplayer
