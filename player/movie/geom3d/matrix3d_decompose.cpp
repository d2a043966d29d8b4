// Decomposition of a MATRIX3D into translation, rotation, scale and shear (classical Gram-Schmidt on the
// axis columns), Euler angles, quaternions and axis-angle, spherical and matrix interpolation, the guarded
// column scaling and the look-at construction. The 3D properties of display objects and the script matrix
// class read and rebuild transforms through these, so the orders of operations are fixed here.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "player/movie/geom3d/matrix3d.h"

namespace coreplayer {

namespace {

float dot4(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// Divides the four entries by their (x, y, z) length; a length within 0.001 of 1 is reported as exactly 1.
float unitize(float* c) {
  float sum = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
  float len = sum > 0.0f ? std::sqrt(sum) : 0.0f;
  for (int i = 0; i < 4; i++) c[i] /= len;
  return std::fabs(len - 1.0f) < 0.001f ? 1.0f : len;
}

VECTOR3D cross(const VECTOR3D& a, const VECTOR3D& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// The neutral shear, made once for every thread.
const MATRIX3D& staticIdentity() {
  static std::once_flag once;
  static MATRIX3D identity;
  std::call_once(once, [] { identity = MATRIX3D::identity(); });
  return identity;
}

// Column j = e_j + k * a[j] * b (x, y, z of b), column 3 = (0, 0, 0, 1).
MATRIX3D shearMatrix(float k, const float* a, const float* b) {
  MATRIX3D s;
  for (int j = 0; j < 3; j++) {
    for (int i = 0; i < 3; i++) s.m[4 * j + i] += k * a[j] * b[i];
  }
  return s;
}

}  // namespace

bool MATRIX3D::decompose(VECTOR3D* translation, MATRIX3D* rotation, VECTOR3D* scale) const {
  float det3 = m[0] * (m[5] * m[10] - m[6] * m[9]) + m[1] * (m[6] * m[8] - m[4] * m[10]) +
               m[2] * (m[4] * m[9] - m[5] * m[8]);
  if (det3 == 0.0f) return false;
  *translation = {m[12], m[13], m[14], 0.0f};
  float c0[4] = {m[0], m[1], m[2], m[3]};
  float sx = unitize(c0);
  float c1[4];
  float d1 = dot4(m + 4, c0);
  for (int i = 0; i < 4; i++) c1[i] = m[4 + i] - d1 * c0[i];
  float sy = unitize(c1);
  // Both projections of column 2 use the column as given (classical, not modified, Gram-Schmidt).
  float c2[4];
  float d20 = dot4(m + 8, c0), d21 = dot4(m + 8, c1);
  for (int i = 0; i < 4; i++) c2[i] = m[8 + i] - d20 * c0[i] - d21 * c1[i];
  float sz = unitize(c2);
  VECTOR3D a{c0[0], c0[1], c0[2], 0}, b{c1[0], c1[1], c1[2], 0}, c{c2[0], c2[1], c2[2], 0};
  VECTOR3D bc = cross(b, c);
  float handedness = a.x * bc.x + a.y * bc.y + a.z * bc.z;
  if (std::fabs(handedness + 1.0f) < 0.00001f) {
    sz = -sz;
    for (int i = 0; i < 3; i++) c2[i] = -c2[i];
  }
  for (int i = 0; i < 4; i++) {
    rotation->m[i] = c0[i];
    rotation->m[4 + i] = c1[i];
    rotation->m[8 + i] = c2[i];
    rotation->m[12 + i] = i == 3 ? 1.0f : 0.0f;
  }
  *scale = {sx, sy, sz, 0.0f};
  return true;
}

bool MATRIX3D::decomposeEuler(VECTOR3D* translation, VECTOR3D* angles, VECTOR3D* scale) const {
  MATRIX3D rotation;
  if (!decompose(translation, &rotation, scale)) return false;
  *angles = rotation.toEulerAngles();
  return true;
}

VECTOR3D MATRIX3D::toEulerAngles() const {
  // Rounding can leave a unit entry a hair above 1; asin would make that a NaN angle.
  double sine = std::clamp(static_cast<double>(m[2]), -1.0, 1.0);
  float y = static_cast<float>(-std::asin(sine));
  VECTOR3D r{0, y, 0, 0};
  if (std::fabs(std::cos(static_cast<double>(y))) >= 0.00001) {
    r.x = static_cast<float>(std::atan2(double{m[6]}, double{m[10]}));
    r.z = static_cast<float>(std::atan2(double{m[1]}, double{m[0]}));
  } else {
    r.x = static_cast<float>(std::atan2(double{m[4]}, double{m[5]}));
  }
  return r;
}

QUATERNION MATRIX3D::toQuaternion(bool normalize) const {
  float q[4];  // x, y, z, w
  float trace = m[0] + m[5] + m[10];
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f);
    q[3] = s / 2;
    float f = 0.5f / s;
    q[0] = f * (m[6] - m[9]);
    q[1] = f * (m[8] - m[2]);
    q[2] = f * (m[1] - m[4]);
  } else {
    static const int kNext[3] = {1, 2, 0};
    int i = m[5] > m[0] ? 1 : 0;
    if (m[10] > m[5 * i]) i = 2;
    int j = kNext[i], k = kNext[j];
    float s = std::sqrt(m[5 * i] - (m[5 * j] + m[5 * k]) + 1.0f);
    q[i] = s / 2;
    float t = s != 0.0f ? 0.5f / s : 0.0f;
    q[3] = (m[4 * j + k] - m[4 * k + j]) * t;
    q[j] = (m[4 * i + j] + m[4 * j + i]) * t;
    q[k] = (m[4 * i + k] + m[4 * k + i]) * t;
  }
  if (normalize) {
    float n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (n != 0.0f && n != 1.0f) {
      float len = std::sqrt(n);
      for (float& v : q) v /= len;
    }
  }
  return {q[0], q[1], q[2], q[3]};
}

double QUATERNION::toAxisAngle(VECTOR3D* axis) const {
  // A unit quaternion's w can round a hair past +-1; acos would turn "no rotation" into NaN.
  double angle = 2.0 * std::acos(std::clamp(static_cast<double>(w), -1.0, 1.0));
  double s = std::sin(angle / 2);
  if (s != 0.0) {
    *axis = {static_cast<float>(x / s), static_cast<float>(y / s), static_cast<float>(z / s), 1.0f};
  } else {
    *axis = {0, 0, 0, 1.0f};
  }
  return angle;
}

QUATERNION QUATERNION::slerp(const QUATERNION& q1, const QUATERNION& q2, float t) {
  QUATERNION b = q2;
  float d = q1.x * b.x + q1.y * b.y + q1.z * b.z + q1.w * b.w;
  if (d < 0.0f) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  float k1, k2;
  if (1.0 - static_cast<double>(d) > 0.01) {
    float theta = static_cast<float>(std::acos(static_cast<double>(d)));
    float sinTheta = static_cast<float>(std::sin(static_cast<double>(theta)));
    k1 = static_cast<float>(std::sin(static_cast<double>((1.0f - t) * theta))) / sinTheta;
    k2 = static_cast<float>(std::sin(static_cast<double>(t * theta))) / sinTheta;
  } else {
    k1 = 1.0f - t;
    k2 = t;
  }
  return {b.x * k2 + q1.x * k1, b.y * k2 + q1.y * k1, b.z * k2 + q1.z * k1, b.w * k2 + q1.w * k1};
}

void MATRIX3D::interpolate(const MATRIX3D& target, float t) {
  float from[3] = {m[12], m[13], m[14]};
  QUATERNION q = QUATERNION::slerp(toQuaternion(true), target.toQuaternion(true), t);
  setOrAppendQuaternion(q, kSet);
  m[12] = from[0] * (1.0f - t) + target.m[12] * t;
  m[13] = from[1] * (1.0f - t) + target.m[13] * t;
  m[14] = (1.0f - t) * from[2] + t * target.m[14];
  m[15] = 1.0f;
}

bool MATRIX3D::scaleColumns(bool check, float sx, float sy, float sz) {
  if (check && !canScale(sx, sy, sz)) return false;
  const float s[3] = {sx, sy, sz};
  for (int c = 0; c < 3; c++) {
    for (int r = 0; r < 4; r++) m[4 * c + r] *= s[c];
  }
  return true;
}

bool MATRIX3D::canScale(float sx, float sy, float sz) const {
  if (std::fabs(sx) < 0.00001f || std::fabs(sy) < 0.00001f || std::fabs(sz) < 0.00001f) return false;
  if (sx > 1.0f && sy > 1.0f && sz > 1.0f) return true;
  VECTOR3D translation, scale;
  MATRIX3D rotation;
  if (!decompose(&translation, &rotation, &scale)) return false;
  return !(std::fabs(scale.x) < 0.00001f || std::fabs(scale.y) < 0.00001f || std::fabs(scale.z) < 0.00001f);
}

bool MATRIX3D::decomposeWithShear(VECTOR3D* translation, MATRIX3D* shearB, MATRIX3D* shearA,
                                  MATRIX3D* rotation, VECTOR3D* scale) const {
  *translation = {m[12], m[13], m[14], 0.0f};
  *shearB = staticIdentity();
  *shearA = staticIdentity();
  *rotation = identity();
  *scale = {1.0f, 1.0f, 1.0f, 0.0f};
  if (!decompose(translation, rotation, scale)) return false;
  const float* r0 = rotation->m;
  const float* r1 = rotation->m + 4;
  const float* r2 = rotation->m + 8;
  float kB = dot4(m + 4, r0) / scale->y;
  *shearB = shearMatrix(kB, r1, r0);
  float p = dot4(m + 8, r0), q = dot4(m + 8, r1);
  float kA = std::sqrt(p * p + q * q) / scale->z;
  if (kA != 0.0f) {
    float n[3];
    for (int i = 0; i < 3; i++) n[i] = (p * r0[i] + q * r1[i]) / (scale->z * kA);
    *shearA = shearMatrix(kA, r2, n);
  }
  return true;
}

bool MATRIX3D::pointAt(const VECTOR3D& target, const VECTOR3D& up, int style) {
  VECTOR3D position, scale;
  MATRIX3D shearB, shearA, rotation;
  decomposeWithShear(&position, &shearB, &shearA, &rotation, &scale);
  if (target.x == position.x && target.y == position.y && target.z == position.z) return false;
  VECTOR3D dir{position.x - target.x, position.y - target.y, position.z - target.z, position.w - target.w};
  dir.normalize();
  VECTOR3D side = cross(up, dir);
  side.normalize();
  if (side.x * side.x + side.y * side.y + side.z * side.z < 0.00001f) return false;
  VECTOR3D upward = cross(dir, side);
  // Columns are directions: their w entries are 0 whatever w the target carried.
  MATRIX3D q;
  const VECTOR3D* columns[3] = {&side, &upward, &dir};
  for (int c = 0; c < 3; c++) {
    q.m[4 * c] = columns[c]->x;
    q.m[4 * c + 1] = columns[c]->y;
    q.m[4 * c + 2] = columns[c]->z;
    q.m[4 * c + 3] = 0.0f;
  }
  if (style != 0) {
    double ry = -std::asin(std::clamp(static_cast<double>(side.z), -1.0, 1.0));
    double rx, rz;
    if (std::fabs(std::cos(ry)) >= 0.00001) {
      rx = std::atan2(double{q.m[6]}, double{q.m[10]});
      rz = std::atan2(double{side.y}, double{side.x});
    } else {
      rx = std::atan2(double{q.m[4]}, double{q.m[5]});
      rz = 0.0;
    }
    q = identity();
    switch (style) {
      case 1:
        q.setOrAppendAxisRotation(1, kAppend, ry);
        q.setOrAppendAxisRotation(2, kAppend, rz);
        break;
      case 2:
        q.setOrAppendAxisRotation(0, kAppend, rx);
        q.setOrAppendAxisRotation(2, kAppend, rz);
        break;
      case 3:
        q.setOrAppendAxisRotation(0, kAppend, rx);
        q.setOrAppendAxisRotation(1, kAppend, ry);
        break;
      case 4:
        q.setOrAppendAxisRotation(2, kAppend, rz);
        break;
      case 5:
        q.setOrAppendAxisRotation(1, kAppend, ry);
        break;
      case 6:
        q.setOrAppendAxisRotation(0, kAppend, rx);
        break;
      default:
        break;
    }
  }
  *this = identity();
  m[12] = position.x;
  m[13] = position.y;
  m[14] = position.z;
  multiply(this, shearA, *this);
  multiply(this, shearB, *this);
  multiply(this, q, *this);
  scaleColumns(false, scale.x, scale.y, scale.z);
  return true;
}

}  // namespace coreplayer
