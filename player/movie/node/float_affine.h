// The all-float affine form used when fills are prepared in floating point: six single-precision values.
#pragma once

#include "player/movie/geom/matrix.h"

namespace coreplayer {

struct FloatAffine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  // The components of a fixed-form matrix divided by 65536, of a float-form one copied; translation to float.
  static FloatAffine fromMatrix(const MATRIX& m);
  // m1 followed by m2; with no rotation or skew in either only the diagonal and translation are formed.
  static FloatAffine multiply(const FloatAffine& m1, const FloatAffine& m2);
  // The inverse; a singular matrix (determinant 0) inverts to the identity.
  FloatAffine inverse() const;
};

}  // namespace coreplayer
