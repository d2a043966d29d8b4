// The 2D affine matrix of the display list in its two forms: four 16.16 fixed components, or four single
// floats. A point (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty); translations are integer twips in both
// forms. Every product and conversion rounds by the rules of fixed_arith.h so that two calls with the same
// inputs give bit-identical results everywhere. Routines that mix the forms compute in float.
#pragma once

#include <bit>
#include <cstdint>

#include "player/movie/geom/fixed_arith.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {

struct MATRIX {
  static constexpr uint32_t kFixed = 0;
  static constexpr uint32_t kFloat = 1;

  // The raw words of the linear part: 16.16 values in fixed form, float bit patterns in float form. Tests for
  // a scale-only matrix look at the raw words of b and c, so a float -0.0 takes the general path.
  int32_t a = 0x10000;
  int32_t b = 0;
  int32_t c = 0;
  int32_t d = 0x10000;
  int32_t tx = 0;
  int32_t ty = 0;
  // 1 float form; 0 fixed form (2, stored by the fill set-up, is fixed too: only bit 0 is tested).
  uint32_t form = kFixed;

  bool isFloat() const { return (form & 1) != 0; }
  bool scaleOnly() const { return b == 0 && c == 0; }
  float fa() const { return std::bit_cast<float>(a); }
  float fb() const { return std::bit_cast<float>(b); }
  float fc() const { return std::bit_cast<float>(c); }
  float fd() const { return std::bit_cast<float>(d); }
  void setFloatComponents(float na, float nb, float nc, float nd);

  // The identity in float form when floatForm (the player's float-matrix mode), else in fixed form.
  static MATRIX identity(bool floatForm = false);
  void setIdentity(bool floatForm = false) { *this = identity(floatForm); }
  // A pure scale: 16.16 words in fixed form, or floats in float form.
  static MATRIX scale(int32_t sx, int32_t sy);
  static MATRIX scaleFloat(float sx, float sy);
  // The identity of the player's form moved by (tx, ty).
  static MATRIX translation(int32_t ntx, int32_t nty, bool floatForm = false);
  // A rotation by a 16.16 angle in degrees from the fixed sine table; fixed form.
  static MATRIX rotation(int32_t angle);
  // A rotation by an angle in degrees computed in double and narrowed; float form.
  static MATRIX rotationFloat(float degrees);
  // The affine matrix that maps triangle t1 onto triangle t2 (three points each); float form. A degenerate
  // t1 maps as if it were the unit triangle.
  static MATRIX triangleMapping(const SPOINT t1[3], const SPOINT t2[3]);
  // Components from doubles; fixed form truncates (saturating), the form word is kept.
  void setComponents(int32_t ntx, int32_t nty, double na, double nb, double nc, double nd);

  // One component from a double; fixed form rounds (unlike setComponents), the form word is kept.
  void setA(double v);
  void setB(double v);
  void setC(double v);
  void setD(double v);

  // Components as doubles in either form.
  double getA() const;
  double getB() const;
  double getC() const;
  double getD() const;

  // In-place form changes; callers call each only on a matrix in the other form.
  void toFloatForm();
  void toFixedForm();

  // The fixed form inline (paint loops map a point per run); the float form out of line, compiled in one
  // place so that every caller rounds its products alike.
  SPOINT transformPoint(SPOINT p) const {
    SPOINT q = deltaTransformPoint(p);
    return {wrapAdd(tx, q.x), wrapAdd(ty, q.y)};
  }
  SPOINT deltaTransformPoint(SPOINT p) const {
    if (isFloat()) return deltaTransformFloat(p);
    if (scaleOnly()) return {fixedMul(a, p.x), fixedMul(d, p.y)};
    return {wrapAdd(fixedMul(a, p.x), fixedMul(c, p.y)), wrapAdd(fixedMul(d, p.y), fixedMul(b, p.x))};
  }
  // deltaTransformPoint of a float-form matrix.
  SPOINT deltaTransformFloat(SPOINT p) const;
  // Float point through the components read as floats (float-form matrices only).
  void transformPointFloat(float x, float y, float* outX, float* outY) const;
  // Bounding rectangle of the transformed rectangle; the empty rectangle stays empty.
  SRECT transformRect(const SRECT& r) const;
  // The images of (xmin, ymin), (xmax, ymin) and (xmin, ymax).
  void transformRectCorners(const SRECT& r, SPOINT* p0, SPOINT* p1, SPOINT* p2) const;
  // A scalar distance (a line width) through the matrix: |M(len, len)| / sqrt(2), at least 1 for len > 0.
  int32_t transformLength(int32_t len) const;

  // out = m1 followed by m2. When either is in float form both inputs are first converted in place to float
  // form and the result is float; otherwise fixed. out may be either input.
  static void concat(MATRIX& m1, MATRIX& m2, MATRIX* out);
  // The same product always in float form, inputs untouched; the translation is rounded half up when asked,
  // else to nearest even.
  static MATRIX concatToFloat(const MATRIX& m1, const MATRIX& m2, bool roundHalfUp);
  // m followed by a pure scale of 1 / factor (the renderer's supersampled units to device pixels): m itself
  // for a factor of 1; in float form with floatForm, else through the 16.16 scale 0x10000 / factor (0 for a
  // factor of 0).
  static MATRIX reduce(const MATRIX& m, int32_t factor, bool floatForm);
  // The inverse; false for a singular matrix, whose "inverse" is the identity of the player's form.
  bool invert(MATRIX* out, bool floatForm = false) const;
  // The scale-and-translate matrix that maps src onto dst (an extent below 2 counts as 1); x is anchored at
  // the minimum edges, y at the maximum edges.
  static MATRIX rectMapping(const SRECT& src, const SRECT& dst, bool floatForm = false);

  bool isIdentity() const;
  // b and c within 2^-12 of zero and a, d positive; translation ignored.
  bool isUprightScale() const;
  // The linear part within 2^-12 of the identity.
  bool isNearIdentityLinear() const;
  // False for matrices that keep axis-aligned rectangles axis-aligned (b = c = 0, or a = d = 0).
  bool isNonRectilinear() const;

  // All six words within tol of each other; both matrices in fixed form.
  static bool fixedEqualWithin(const MATRIX& m1, const MATRIX& m2, int32_t tol);
  // Float form: the components within tol (compared in double), the translations within tol.
  static bool floatEqualWithin(const MATRIX& m1, const MATRIX& m2, double tol);
  // tol in 16.16 units. m2 is converted in place to m1's form first.
  static bool equalWithin(const MATRIX& m1, MATRIX& m2, int32_t tol);
  // The linear parts alike after both are converted in place to the player's form; tol is a plain number in
  // float form and 16.16 units in fixed form.
  static bool sameLinearPart(MATRIX& m1, MATRIX& m2, double tol, bool floatForm);
  // 16.16 x and y scale, the 16.16 angle in degrees of the image of the x axis, and (when skewed is given)
  // whether the matrix is more than scale and rotation. The version picks the comparison routine; with fixed
  // matrices both agree.
  void decompose(int32_t scale[2], int32_t* rotationOut, bool* skewed, int swfVersion) const;
};

// The length of a stroke width through a matrix (the same as MATRIX::transformLength).
inline int32_t scaledLength(const MATRIX& m, int32_t len) {
  return m.transformLength(len);
}

}  // namespace coreplayer
