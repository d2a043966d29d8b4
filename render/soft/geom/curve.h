// The quadratic curve segment shared by bounds, hit tests, the stroker and the rasteriser's edges: two
// anchors and a control point in integer coordinates, with a flag for straight segments. A straight segment
// keeps the anchors' midpoint as its control point, so every routine can treat it as a (degenerate)
// quadratic.
#pragma once

#include <cstdint>

#include "player/movie/geom/srect.h"

namespace coreplayer {

struct CURVE {
  SPOINT anchor1;
  SPOINT control;
  SPOINT anchor2;
  uint8_t isLine = 0;

  static void set(CURVE* out, SPOINT a1, SPOINT c, SPOINT a2);
  static void setFromFloats(CURVE* out, const float a1[2], const float c[2], const float a2[2]);
  // control = ((p + q) >> 1) per coordinate, 32-bit sums.
  static void setLine(CURVE* out, SPOINT p, SPOINT q);
  static void setLineFromFloats(CURVE* out, const float p[2], const float q[2]);

  // The rectangle of the anchors and (unless a line) the control point; it contains the curve.
  static SRECT hullBounds(const CURVE& c);
  // The exact bounding rectangle, including an extremum inside the segment on either axis.
  static SRECT bounds(const CURVE& c);
  // 0 for a line; else the octagonal distance from the control point to the anchors' midpoint.
  static int32_t flatness(const CURVE& c);
  // Whether the curve bends too sharply for the stroker to offset it in one piece.
  static bool isSharp(const CURVE& c);
  // Crossings of the ray from point towards +x. The y interval of each piece is half-open, so a ray through
  // an anchor shared by two pieces counts once. depth is the caller's recursion depth (0 at the top).
  static uint16_t crossings(const CURVE& c, SPOINT point, int depth = 0);

  static void splitHalf(const CURVE& c, CURVE* first, CURVE* second);
  // t is a 16.16 parameter.
  static void splitAt(const CURVE& c, int32_t t, CURVE* first, CURVE* second);
  static void reversed(const CURVE& c, CURVE* out);
  static void reverse(CURVE* c);
  // A curve from p to q whose control arm copies the longer arm of c, scaled by |pq| / |c's chord|.
  static CURVE refit(const CURVE& c, SPOINT p, SPOINT q);
};

}  // namespace coreplayer
