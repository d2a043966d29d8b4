// The transform values that scripts read and write on a display node (rotation, skew, x and y scale in
// percent), kept beside the node's matrix, and the arithmetic that keeps the two in step: deriving the values
// from a new matrix, and rebuilding the matrix from the values when a script sets one of them. The node
// itself (which holds a TransformCache and decides when each step runs) is built on top of these.
#pragma once

#include <cstdint>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {

struct TransformCache {
  double rotation = 0;        // degrees
  int32_t rotationFixed = 0;  // 16.16 degrees
  int32_t skewFixed = 0;      // 16.16 degrees: the y axis relative to the rotated x axis, atan2(-c, d)
  double xScalePercent = 100;
  double yScalePercent = 100;
};

// Indices of the legacy property table that change a node's transform.
enum TransformProperty : int {
  kTransformXScale = 2,
  kTransformYScale = 3,
  kTransformWidth = 8,
  kTransformHeight = 9,
  kTransformRotation = 10,
};

// The values derived when a node is given a new matrix: the matrix is brought to float form in place, the
// shortcuts for pure x or y scales apply, and a mirrored matrix (negative determinant) gets a negative y
// scale.
TransformCache deriveTransformCache(MATRIX* m);

// The values rederived on demand from the present matrix, in the player's matrix form (the matrix is
// converted in place); no mirror correction.
void updateTransformCache(TransformCache* cache, MATRIX* m, bool floatMatrices);

// Stores a script value for the x scale, y scale or rotation indices; other indices leave the cache alone.
void applyTransformProperty(TransformCache* cache, int index, double value);

// The matrix without scale for the cached angles (a = cos r, b = sin r, c = -sin s, d = cos s with
// s = r + skew - rotation), translation kept from `m`. Width and height are measured through it.
MATRIX unscaledMatrix(const TransformCache& cache, const MATRIX& m, bool floatMatrices);

// Scale percents for a width (kTransformWidth) or height (kTransformHeight) of `value` pixels, from the
// node's bounds in its parent's space and its bounds under the unscaled matrix. A zero unscaled extent gives
// 0.
void scaleForSize(TransformCache* cache, int index, double value, const SRECT& parentBounds,
                  const SRECT& unscaledBounds);

// Rebuilds the linear part of `m` from the cache (NaN scales and rotation count as 0); the translation stays.
void rebuildMatrix(const TransformCache& cache, MATRIX* m, bool floatMatrices);

}  // namespace coreplayer
