// Scale-9 grid mapping: a sprite with a scale-9 grid is not scaled as a whole; the points of its content are
// mapped region by region so that corners keep their size, edges stretch in one direction and the centre in
// both. Scale9Info holds the nine region matrices built from the grid, the node's matrix and its content
// bounds, and maps points, rectangles and stroke widths through them. The node gathers the inputs
// (Scale9Source); building and mapping need nothing else.
#pragma once

#include <cstdint>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {

// What a node contributes to its mapping.
struct Scale9Source {
  SRECT grid;           // in the sprite's local coordinates
  MATRIX nodeMatrix;    // must be an upright positive scale
  SRECT contentBounds;  // the node's and its direct children's bounds without strokes
  // The matrix of an active cached surface that is not in use as a cache, applied before the node's scale;
  // null without one.
  const MATRIX* surfaceMatrix = nullptr;
  // The scale of a 3D cached surface, multiplied into the node's scale (1 without one).
  double surfaceScaleX = 1;
  double surfaceScaleY = 1;
};

struct Scale9Info {
  SRECT grid;
  MATRIX regions[9];  // row by row from the top left: index = row * 3 + column
  MATRIX outer;       // applied after the region mapping
  MATRIX inner;       // applied before it (a shape child's own matrix is prepended)
  double inverseSurfaceScaleX = 1;
  double inverseSurfaceScaleY = 1;

  // Empty grid, identity regions in the player's form, outer = m, inner = identity.
  void init(const MATRIX& m, bool floatMatrices);
  // Fills the regions; false (no mapping: the sprite scales as a whole) for an empty or inverted grid, a
  // rotated, skewed or mirrored node, empty content, or content that does not enclose the grid on all sides.
  bool build(const Scale9Source& source, bool floatMatrices);
  // Column 0 for x <= grid.xmin, 2 for x >= grid.xmax, else 1; rows likewise.
  int region(SPOINT p) const;
  SPOINT mapPoint(SPOINT p) const;
  void mapPointFloat(float x, float y, float* outX, float* outY) const;
  // Bounds of the four mapped corners; empty stays empty.
  SRECT mapRect(const SRECT& r) const;
  // The mapped (xmin, ymin), (xmax, ymin) and (xmin, ymax).
  void mapThreePoints(const SRECT& r, SPOINT* p0, SPOINT* p1, SPOINT* p2) const;
  // A stroke width through inner, then outer.
  int32_t scaledWidth(int32_t length) const;
};

}  // namespace coreplayer
