#include <gtest/gtest.h>

#include <cmath>

#include "player/movie/geom/srect.h"

namespace coreplayer {
namespace {

TEST(Point, LengthAndDistances) {
  struct Case {
    SPOINT v;
    int32_t length;
  } cases[] = {{{3, 4}, 5}, {{0, -7}, 7}, {{0, 0}, 0}, {{1000, 1000}, 1414}, {{-2147483647, 0}, 2147483647}};
  for (const Case& c : cases) EXPECT_EQ(SPOINT::length(c.v), c.length) << c.v.x << "," << c.v.y;
  EXPECT_EQ(SPOINT::distance({13, 24}, {10, 20}), 5);
  EXPECT_EQ(SPOINT::fastDistance({0, 0}, {3, 4}), 6);
  EXPECT_EQ(SPOINT::fastDistance({0, 0}, {10, 0}), 10);
  // Far-apart points do not overflow the octagonal estimate's differences.
  EXPECT_EQ(SPOINT::fastDistance({-1000000000, 0}, {1000000000, 0}), 2000000000);
}

TEST(Point, AnglesAndPolarPoints) {
  EXPECT_EQ(SPOINT::angleFrom({0, 10}, {0, 0}), 0x5a0000);
  EXPECT_EQ(SPOINT::angleFrom({-10, 0}, {0, 0}), 180 << 16);
  EXPECT_EQ(SPOINT::angleFrom({15, 5}, {5, 5}), 0);
  SPOINT out;
  SPOINT::fromPolar(&out, 100, 90 << 16, {5, 7});
  EXPECT_EQ(out.x, 5);
  EXPECT_EQ(out.y, 107);
  SPOINT::fromPolar(&out, 100, 180 << 16, {0, 0});
  EXPECT_EQ(out.x, -100);
  EXPECT_EQ(out.y, 0);
}

TEST(Point, SetLength) {
  struct Case {
    SPOINT in;
    int32_t len;
    SPOINT out;
  } cases[] = {{{0, 0}, 20, {0, 0}}, {{3, 4}, 10, {6, 8}}, {{1, 1}, 1, {1, 1}}, {{-3, 4}, 5, {-3, 4}}};
  for (const Case& c : cases) {
    SPOINT v = c.in;
    SPOINT::setLength(&v, c.len);
    EXPECT_EQ(v.x, c.out.x);
    EXPECT_EQ(v.y, c.out.y);
  }
}

TEST(Point, DegreesToRadians) {
  EXPECT_DOUBLE_EQ(degreesToRadians(-450), -M_PI / 2);
  EXPECT_EQ(degreesToRadians(720), 0.0);
  EXPECT_DOUBLE_EQ(degreesToRadians(90), M_PI / 2);
}

}  // namespace
}  // namespace coreplayer
