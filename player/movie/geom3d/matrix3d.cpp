// MATRIX3D construction, products, determinants, inversion and point transforms. Sines and cosines are taken
// in double and narrowed; everything else is single precision, grouped as the comments say, because script
// results (raw data, determinants, transformed vectors) are compared bit for bit.
#include "player/movie/geom3d/matrix3d.h"

#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace coreplayer {

namespace {

void store(MATRIX3D* m, int mode, const MATRIX3D& built) {
  if (mode != MATRIX3D::kAppend) {
    *m = built;
  } else {
    MATRIX3D::multiply(m, *m, built);
  }
}

MATRIX3D fromColumns(const float c0[4], const float c1[4], const float c2[4], const float c3[4]) {
  MATRIX3D r;
  for (int i = 0; i < 4; i++) {
    r.m[i] = c0[i];
    r.m[4 + i] = c1[i];
    r.m[8 + i] = c2[i];
    r.m[12 + i] = c3[i];
  }
  return r;
}

bool axisRotation(int axis, double angle, MATRIX3D* out) {
  float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
  static const float kW[4] = {0, 0, 0, 1};
  switch (axis) {
    case 0: {
      const float c0[4] = {1, 0, 0, 0}, c1[4] = {0, c, s, 0}, c2[4] = {0, -s, c, 0};
      *out = fromColumns(c0, c1, c2, kW);
      return true;
    }
    case 1: {
      const float c0[4] = {c, 0, -s, 0}, c1[4] = {0, 1, 0, 0}, c2[4] = {s, 0, c, 0};
      *out = fromColumns(c0, c1, c2, kW);
      return true;
    }
    case 2: {
      const float c0[4] = {c, s, 0, 0}, c1[4] = {-s, c, 0, 0}, c2[4] = {0, 0, 1, 0};
      *out = fromColumns(c0, c1, c2, kW);
      return true;
    }
    default:
      return false;
  }
}

// The 2x2 minor of rows 0 and 1 over columns a < b.
float upperMinor(const float* m, int a, int b) {
  return m[4 * a] * m[4 * b + 1] - m[4 * a + 1] * m[4 * b];
}

}  // namespace

void VECTOR3D::normalize() {
  float sum = x * x + y * y + z * z;
  if (sum == 0.0f) return;
  float k = static_cast<float>(1.0 / std::sqrt(static_cast<double>(sum)));
  x *= k;
  y *= k;
  z *= k;
  w *= k;
}

void MATRIX3D::setDiagonal(float value) {
  std::memset(m, 0, sizeof m);
  m[0] = m[5] = m[10] = m[15] = value;
}

void MATRIX3D::setFromDoubles(const double values[16]) {
  for (int i = 0; i < 16; i++) m[i] = static_cast<float>(values[i]);
}

void MATRIX3D::setFromMatrix(const MATRIX& matrix, float zScale) {
  std::memset(m, 0, sizeof m);
  if (matrix.isFloat()) {
    m[0] = matrix.fa();
    m[1] = matrix.fb();
    m[4] = matrix.fc();
    m[5] = matrix.fd();
  } else {
    m[0] = static_cast<float>(matrix.a) * (1.0f / 65536.0f);
    m[1] = static_cast<float>(matrix.b) * (1.0f / 65536.0f);
    m[4] = static_cast<float>(matrix.c) * (1.0f / 65536.0f);
    m[5] = static_cast<float>(matrix.d) * (1.0f / 65536.0f);
  }
  m[10] = zScale;
  m[12] = static_cast<float>(matrix.tx);
  m[13] = static_cast<float>(matrix.ty);
  m[15] = 1.0f;
}

void MATRIX3D::setOrAppend(int mode, const float entries[16]) {
  MATRIX3D built;
  std::memcpy(built.m, entries, sizeof built.m);
  store(this, mode, built);
}

void MATRIX3D::setOrAppendTranslation(int mode, float tx, float ty, float tz) {
  MATRIX3D built;
  built.m[12] = tx;
  built.m[13] = ty;
  built.m[14] = tz;
  store(this, mode, built);
}

void MATRIX3D::setOrAppendScale(int mode, float sx, float sy, float sz) {
  MATRIX3D built;
  built.m[0] = sx;
  built.m[5] = sy;
  built.m[10] = sz;
  store(this, mode, built);
}

bool MATRIX3D::setOrAppendAxisRotation(int axis, int mode, double angle) {
  MATRIX3D built;
  if (!axisRotation(axis, angle, &built)) return false;
  store(this, mode, built);
  return true;
}

bool MATRIX3D::prependAxisRotation(int axis, double angle) {
  MATRIX3D rotation;
  if (!axisRotation(axis, angle, &rotation)) return false;
  multiply(this, rotation, *this);
  return true;
}

void MATRIX3D::setOrAppendAxisAngle(const VECTOR3D& axis, int mode, double angle) {
  double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  double x = axis.x, y = axis.y, z = axis.z;
  const float c0[4] = {static_cast<float>(c * (1.0 - x * x) + x * x), static_cast<float>(t * x * y + s * z),
                       static_cast<float>(t * x * z - s * y), 0};
  const float c1[4] = {static_cast<float>(t * x * y - s * z), static_cast<float>(c * (1.0 - y * y) + y * y),
                       static_cast<float>(t * y * z + s * x), 0};
  const float c2[4] = {static_cast<float>(t * x * z + s * y), static_cast<float>(t * y * z - s * x),
                       static_cast<float>(c * (1.0 - z * z) + z * z), 0};
  const float c3[4] = {0, 0, 0, 1};
  store(this, mode, fromColumns(c0, c1, c2, c3));
}

void MATRIX3D::setOrAppendQuaternion(const QUATERNION& q, int mode) {
  float x = q.x, y = q.y, z = q.z, w = q.w;
  const float c0[4] = {1 - 2 * (y * y + z * z), 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w, 0};
  const float c1[4] = {2 * x * y - 2 * z * w, 1 - 2 * (x * x + z * z), 2 * y * z + 2 * x * w, 0};
  const float c2[4] = {2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * (x * x + y * y), 0};
  const float c3[4] = {0, 0, 0, 1};
  store(this, mode, fromColumns(c0, c1, c2, c3));
}

float MATRIX3D::setOrAppendPerspective(int mode, float width, float height, double fieldOfView) {
  float f = static_cast<float>(std::cos(fieldOfView / 2) / std::sin(fieldOfView / 2));
  MATRIX3D built;
  built.setDiagonal(0.0f);
  built.m[0] = f;
  built.m[5] = (width / height) * f;
  built.m[10] = 1.0f;
  built.m[11] = 1.0f;
  store(this, mode, built);
  return f * width;
}

void MATRIX3D::multiply(MATRIX3D* out, const MATRIX3D& first, const MATRIX3D& second) {
  MATRIX3D r;
  for (int c = 0; c < 4; c++) {
    for (int row = 0; row < 4; row++) {
      r.m[4 * c + row] = first.m[4 * c] * second.m[row] + first.m[4 * c + 1] * second.m[4 + row] +
                         first.m[4 * c + 2] * second.m[8 + row] + first.m[4 * c + 3] * second.m[12 + row];
    }
  }
  *out = r;
}

void MATRIX3D::transpose() {
  for (int r = 0; r < 4; r++) {
    for (int c = r + 1; c < 4; c++) std::swap(m[4 * c + r], m[4 * r + c]);
  }
}

float MATRIX3D::determinant() const {
  if (m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f) {
    float det3 = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
                 m[8] * (m[1] * m[6] - m[2] * m[5]);
    return m[15] * det3;
  }
  // Laplace expansion over pairs of columns: minors of rows 0-1 times the complementary minors of rows 2-3.
  auto lower = [this](int a, int b) { return m[4 * a + 2] * m[4 * b + 3] - m[4 * a + 3] * m[4 * b + 2]; };
  return upperMinor(m, 0, 1) * lower(2, 3) - upperMinor(m, 0, 2) * lower(1, 3) +
         upperMinor(m, 0, 3) * lower(1, 2) + upperMinor(m, 1, 2) * lower(0, 3) -
         upperMinor(m, 1, 3) * lower(0, 2) + upperMinor(m, 2, 3) * lower(0, 1);
}

float MATRIX3D::legacyDeterminant() const {
  float result = 0.0f;
  for (int c3 = 0; c3 < 4; c3++) {
    float e3 = m[4 * c3 + 3];
    if (e3 == 0.0f) continue;
    int rest[3], n = 0;
    for (int c = 0; c < 4; c++) {
      if (c != c3) rest[n++] = c;
    }
    float inner = 0.0f;
    for (int i = 0; i < 3; i++) {
      float e2 = m[4 * rest[i] + 2];
      if (e2 == 0.0f) continue;
      int a = rest[i == 0 ? 1 : 0], b = rest[i == 2 ? 1 : 2];
      float term = e2 * upperMinor(m, a, b);
      inner = (i == 1) ? inner - term : inner + term;
    }
    // The outer signs +, -, +, - by column (one more negation than the true cofactors of row 3).
    float term = e3 * inner;
    result = (c3 & 1) ? result - term : result + term;
  }
  return result;
}

#if defined(__SSE2__)
// The elimination below with each half of a row in one 4-lane register: every lane sees the same float
// operations in the same order as the plain form (#else), which other targets compile, so both give the
// same bits.
namespace {

float lane(__m128 v, int i) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  return f[i];
}

}  // namespace

bool MATRIX3D::invert() {
  __m128 a0 = _mm_loadu_ps(m), a1 = _mm_loadu_ps(m + 4), a2 = _mm_loadu_ps(m + 8), a3 = _mm_loadu_ps(m + 12);
  _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
  __m128 a[4] = {a0, a1, a2, a3};
  __m128 b[4] = {_mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(0, 0, 1, 0),
                 _mm_setr_ps(0, 0, 0, 1)};
  auto swapIfLarger = [&](int lower, int upper, int col) {
    if (std::fabs(lane(a[lower], col)) > std::fabs(lane(a[upper], col))) {
      std::swap(a[lower], a[upper]);
      std::swap(b[lower], b[upper]);
    }
  };
  // Row i less f times row p: on the left right of the pivot column, on the right only where row p's
  // entry is not 0.
  auto eliminate = [&](int p, int i, int col) {
    const __m128 f = _mm_set1_ps(lane(a[i], col) / lane(a[p], col));
    const __m128 right =
        _mm_castsi128_ps(_mm_setr_epi32(col < 0 ? -1 : 0, col < 1 ? -1 : 0, col < 2 ? -1 : 0, -1));
    const __m128 left = _mm_sub_ps(a[i], _mm_mul_ps(f, a[p]));
    a[i] = _mm_or_ps(_mm_and_ps(right, left), _mm_andnot_ps(right, a[i]));
    const __m128 changed = _mm_sub_ps(b[i], _mm_mul_ps(f, b[p]));
    const __m128 zero = _mm_cmpeq_ps(b[p], _mm_setzero_ps());
    b[i] = _mm_or_ps(_mm_and_ps(zero, b[i]), _mm_andnot_ps(zero, changed));
  };
  swapIfLarger(3, 2, 0);
  swapIfLarger(2, 1, 0);
  swapIfLarger(1, 0, 0);
  if (lane(a[0], 0) == 0.0f) return false;
  for (int i = 1; i < 4; i++) eliminate(0, i, 0);
  swapIfLarger(3, 2, 1);
  swapIfLarger(2, 1, 1);
  if (lane(a[1], 1) == 0.0f) return false;
  for (int i = 2; i < 4; i++) eliminate(1, i, 1);
  swapIfLarger(3, 2, 2);
  if (lane(a[2], 2) == 0.0f) return false;
  eliminate(2, 3, 2);
  if (lane(a[3], 3) == 0.0f) return false;
  // Back substitution on the identity half, bottom row first.
  for (int i = 3; i >= 0; i--) {
    __m128 v = b[i];
    for (int k = i + 1; k < 4; k++) v = _mm_sub_ps(v, _mm_mul_ps(_mm_set1_ps(lane(a[i], k)), b[k]));
    b[i] = _mm_div_ps(v, _mm_set1_ps(lane(a[i], i)));
  }
  _MM_TRANSPOSE4_PS(b[0], b[1], b[2], b[3]);
  _mm_storeu_ps(m, b[0]);
  _mm_storeu_ps(m + 4, b[1]);
  _mm_storeu_ps(m + 8, b[2]);
  _mm_storeu_ps(m + 12, b[3]);
  return true;
}
#else
bool MATRIX3D::invert() {
  float r[4][8];
  for (int i = 0; i < 4; i++) {
    for (int c = 0; c < 4; c++) {
      r[i][c] = m[4 * c + i];
      r[i][4 + c] = (c == i) ? 1.0f : 0.0f;
    }
  }
  auto swapIfLarger = [&r](int lower, int upper, int col) {
    if (std::fabs(r[lower][col]) > std::fabs(r[upper][col])) std::swap(r[lower], r[upper]);
  };
  // Subtracts row p times (row i's entry in column col / pivot) from row i, right of the pivot column.
  auto eliminate = [&r](int p, int i, int col) {
    float f = r[i][col] / r[p][col];
    for (int c = col + 1; c < 4; c++) r[i][c] -= f * r[p][c];
    for (int c = 4; c < 8; c++) {
      if (r[p][c] != 0.0f) r[i][c] -= f * r[p][c];
    }
  };
  swapIfLarger(3, 2, 0);
  swapIfLarger(2, 1, 0);
  swapIfLarger(1, 0, 0);
  if (r[0][0] == 0.0f) return false;
  for (int i = 1; i < 4; i++) eliminate(0, i, 0);
  swapIfLarger(3, 2, 1);
  swapIfLarger(2, 1, 1);
  if (r[1][1] == 0.0f) return false;
  for (int i = 2; i < 4; i++) eliminate(1, i, 1);
  swapIfLarger(3, 2, 2);
  if (r[2][2] == 0.0f) return false;
  eliminate(2, 3, 2);
  if (r[3][3] == 0.0f) return false;
  // Back substitution on the identity half, bottom row first.
  for (int i = 3; i >= 0; i--) {
    for (int c = 4; c < 8; c++) {
      float v = r[i][c];
      for (int k = i + 1; k < 4; k++) v -= r[i][k] * r[k][c];
      r[i][c] = v / r[i][i];
    }
  }
  for (int i = 0; i < 4; i++) {
    for (int c = 0; c < 4; c++) m[4 * c + i] = r[i][4 + c];
  }
  return true;
}
#endif

void MATRIX3D::transformVector(float out[4], float x, float y, float z) const {
  float result[4];
  for (int r = 0; r < 4; r++) result[r] = m[12 + r] + (x * m[r] + y * m[4 + r] + z * m[8 + r]);
  std::memcpy(out, result, sizeof result);
}

void MATRIX3D::transformVector(float out[4], const VECTOR3D& v) const {
  transformVector(out, v.x, v.y, v.z);
}

void MATRIX3D::transformStrided(const void* points, size_t stride, size_t count, float* out) const {
  const auto* bytes = static_cast<const unsigned char*>(points);
  for (size_t i = 0; i < count; i++) {
    float p[3];
    std::memcpy(p, bytes + i * stride, sizeof p);
    transformVector(out + 4 * i, p[0], p[1], p[2]);
  }
}

void MATRIX3D::projectPoint(float out[4], float x, float y, float z) const {
  transformVector(out, x, y, z);
  if (out[3] != 0.0f) {
    float k = 1.0f / out[3];
    out[0] *= k;
    out[1] *= k;
  }
}

void MATRIX3D::transformPoints(const float* in, float* out, size_t count) const {
  for (size_t i = 0; i < count; i++) {
    float x = in[3 * i], y = in[3 * i + 1], z = in[3 * i + 2];
    out[3 * i] = x * m[0] + y * m[4] + z * m[8] + m[12];
    out[3 * i + 1] = x * m[1] + y * m[5] + z * m[9] + m[13];
    out[3 * i + 2] = x * m[2] + y * m[6] + z * m[10] + m[14];
  }
}

void MATRIX3D::transformPointsDouble(double* points, size_t count) const {
  for (size_t i = 0; i < count; i++) {
    double x = points[3 * i], y = points[3 * i + 1], z = points[3 * i + 2];
    for (int r = 0; r < 3; r++) {
      points[3 * i + r] = double{m[r]} * x + double{m[4 + r]} * y + double{m[8 + r]} * z + double{m[12 + r]};
    }
  }
}

void MATRIX3D::transformVectors4(float* out, const float* in, size_t count) const {
  for (size_t i = 0; i < count; i++) {
    float x = in[4 * i], y = in[4 * i + 1], z = in[4 * i + 2], w = in[4 * i + 3];
    for (int r = 0; r < 4; r++) out[4 * i + r] = x * m[r] + y * m[4 + r] + z * m[8 + r] + w * m[12 + r];
  }
}

}  // namespace coreplayer
