// The single-precision 4x4 matrix shared by display objects with 3D properties and the script classes for 3D
// matrices, vectors and projections, with its vector and quaternion companions. Storage is column-major:
// element (row r, column c) is m[4c + r]; columns 0..2 are the images of the axes, column 3 the translation.
// "a followed by b" means a is applied to a point first. Construction, products, determinants, inversion
// and point transforms are in matrix3d.cpp; decomposition, quaternions, interpolation and look-at in
// matrix3d_decompose.cpp. Every float operation is written out in the order the results depend on, so two
// builds give bit-identical matrices (the library is built without fused multiply-add).
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/movie/geom/matrix.h"

namespace coreplayer {

struct VECTOR3D {
  float x = 0, y = 0, z = 0, w = 0;

  // Scales x, y, z and w by 1/|(x, y, z)|; a zero length leaves the vector as it is.
  void normalize();
};

struct QUATERNION {
  float x = 0, y = 0, z = 0, w = 1;

  // Spherical interpolation along the shorter arc; nearly equal quaternions blend linearly.
  static QUATERNION slerp(const QUATERNION& q1, const QUATERNION& q2, float t);
  // The rotation angle (radians); axis gets the unit axis, or (0, 0, 0) for no rotation, with w = 1.
  double toAxisAngle(VECTOR3D* axis) const;
};

struct MATRIX3D {
  // The builders' mode argument: replace the matrix, or append the built transform to it.
  static constexpr int kAppend = 0;
  static constexpr int kSet = 1;

  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static MATRIX3D identity() { return {}; }
  float operator[](size_t i) const { return m[i]; }
  float& operator[](size_t i) { return m[i]; }

  // ---- construction (matrix3d.cpp) ----
  void setDiagonal(float value);
  void setFromDoubles(const double values[16]);
  // From a 2D matrix: its linear part and translation (same units), zScale on the diagonal.
  void setFromMatrix(const MATRIX& matrix, float zScale = 1.0f);
  void setOrAppend(int mode, const float entries[16]);
  void setOrAppendTranslation(int mode, float tx, float ty, float tz);
  void setOrAppendScale(int mode, float sx, float sy, float sz);
  // Rotation about axis 0 (x), 1 (y) or 2 (z); any other axis builds nothing and returns false.
  bool setOrAppendAxisRotation(int axis, int mode, double angle);
  // The rotation applied before the matrix; false (nothing changes) for an unknown axis.
  bool prependAxisRotation(int axis, double angle);
  // Rotation about a unit axis (normalised by the caller).
  void setOrAppendAxisAngle(const VECTOR3D& axis, int mode, double angle);
  void setOrAppendQuaternion(const QUATERNION& q, int mode);
  // The perspective matrix (w' = z) for a field of view in radians; returns the focal length f * width.
  float setOrAppendPerspective(int mode, float width, float height, double fieldOfView);

  // ---- combination and queries ----
  // out = first followed by second; out may be either input.
  static void multiply(MATRIX3D* out, const MATRIX3D& first, const MATRIX3D& second);
  void transpose();
  float determinant() const;
  // The determinant by the older expansion, which comes out negated (the identity gives -1). Kept for
  // content that was written against it.
  float legacyDeterminant() const;
  // Inverts in place; false, with the matrix untouched, when elimination meets a zero pivot.
  bool invert();

  // ---- transforms ----
  // out = M x (v.x, v.y, v.z, 1), four floats.
  void transformVector(float out[4], const VECTOR3D& v) const;
  void transformVector(float out[4], float x, float y, float z) const;
  // count points of three floats found every stride bytes, into count four-float results.
  void transformStrided(const void* points, size_t stride, size_t count, float* out) const;
  // transformVector, then x and y divided by w when w is not 0.
  void projectPoint(float out[4], float x, float y, float z) const;
  // Affine part only: count (x, y, z) triples from in to out.
  void transformPoints(const float* in, float* out, size_t count) const;
  // Affine part only, in place on (x, y, z) doubles.
  void transformPointsDouble(double* points, size_t count) const;
  // count (x, y, z, w) vectors through the full matrix; out may equal in.
  void transformVectors4(float* out, const float* in, size_t count) const;

  // ---- decomposition, orientation and interpolation (matrix3d_decompose.cpp) ----
  // Orientation styles of decompose and recompose.
  static constexpr int kEulerAngles = 1;
  static constexpr int kAxisAngle = 2;
  static constexpr int kQuaternion = 3;

  // Translation (w = 0), an orthonormal rotation and the axis scales (a mirrored basis gets a negative z
  // scale). False, writing nothing, when the upper-left 3x3 block is singular.
  bool decompose(VECTOR3D* translation, MATRIX3D* rotation, VECTOR3D* scale) const;
  bool decomposeEuler(VECTOR3D* translation, VECTOR3D* angles, VECTOR3D* scale) const;
  // Euler angles (x applied first, then y, then z) of a rotation matrix, radians.
  VECTOR3D toEulerAngles() const;
  QUATERNION toQuaternion(bool normalize) const;
  // This matrix becomes the slerp of the two rotations with linearly blended translation; scale and shear
  // of either are dropped.
  void interpolate(const MATRIX3D& target, float t);
  // Columns 0..2 times sx, sy, sz; with check, refused (false, no change) when canScale says no.
  bool scaleColumns(bool check, float sx, float sy, float sz);
  bool canScale(float sx, float sy, float sz) const;
  // decompose plus the two shears that rebuild the matrix as translation * shearA * shearB * rotation *
  // scale. Every output is written even when decompose fails (identity shears and rotation, unit scale).
  bool decomposeWithShear(VECTOR3D* translation, MATRIX3D* shearB, MATRIX3D* shearA, MATRIX3D* rotation,
                          VECTOR3D* scale) const;
  // Turns the matrix so that its z axis points from target towards its position, keeping position, shear
  // and scale; style 1..6 keeps only some of the rotation axes. False, with no change, when the target is
  // the position or up is parallel to the direction.
  bool pointAt(const VECTOR3D& target, const VECTOR3D& up, int style);
};

}  // namespace coreplayer
