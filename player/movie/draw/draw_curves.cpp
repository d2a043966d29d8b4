#include "player/movie/draw/draw_curves.h"

#include <algorithm>
#include <cmath>

#include "player/movie/draw/drawing_list.h"

namespace coreplayer {

FloatMatrix FloatMatrix::concat(const FloatMatrix& m1, const FloatMatrix& m2) {
  FloatMatrix r;
  r.a = m1.a * m2.a + m1.b * m2.c;
  r.b = m1.a * m2.b + m1.b * m2.d;
  r.c = m1.c * m2.a + m1.d * m2.c;
  r.d = m1.c * m2.b + m1.d * m2.d;
  r.tx = m1.tx * m2.a + m1.ty * m2.c + m2.tx;
  r.ty = m1.tx * m2.b + m1.ty * m2.d + m2.ty;
  return r;
}

void invertFloatMatrix(const FloatMatrix& in, FloatMatrix* out) {
  FloatMatrix r;
  if (in.b == 0 && in.c == 0) {
    r.a = 1 / in.a;
    r.d = 1 / in.d;
    r.b = r.c = 0;
    r.tx = -(in.tx / in.a);
    r.ty = -(in.ty / in.d);
  } else {
    const float det = in.a * in.d - in.b * in.c;
    if (det == 0) {
      *out = FloatMatrix{};
      return;
    }
    r.a = in.d / det;
    r.b = -in.b / det;
    r.c = -in.c / det;
    r.d = in.a / det;
    r.tx = -(r.c * in.ty + r.a * in.tx);
    r.ty = -(r.d * in.ty + r.b * in.tx);
  }
  *out = r;
}

void FloatRect::addPoint(float x, float y) {
  if (isEmpty()) {
    xmin = xmax = x;
    ymin = ymax = y;
    return;
  }
  xmin = std::min(xmin, x);
  xmax = std::max(xmax, x);
  ymin = std::min(ymin, y);
  ymax = std::max(ymax, y);
}

void evaluateCubic(const float p[8], float t, float* x, float* y) {
  const float u = 1 - t;
  const float k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
  *x = k0 * p[0] + k1 * p[2] + k2 * p[4] + k3 * p[6];
  *y = k0 * p[1] + k1 * p[3] + k2 * p[5] + k3 * p[7];
}

void splitCubic(const float p[8], float left[8], float right[8]) {
  for (int axis = 0; axis < 2; axis++) {
    const float p0 = p[axis], p1 = p[2 + axis], p2 = p[4 + axis], p3 = p[6 + axis];
    const float mid = (p0 + 3 * p1 + 3 * p2 + p3) / 8;
    left[axis] = p0;
    left[2 + axis] = (p0 + p1) / 2;
    left[4 + axis] = (p0 + 2 * p1 + p2) / 4;
    left[6 + axis] = mid;
    right[axis] = mid;
    right[2 + axis] = (p1 + 2 * p2 + p3) / 4;
    right[4 + axis] = (p2 + p3) / 2;
    right[6 + axis] = p3;
  }
}

void flattenCubic(const float p[8], int depth, float tolerance, CubicFlattenBuffer* buffer) {
  float c[2];
  for (int axis = 0; axis < 2; axis++) {
    const float q = 0.125f * p[axis] + 0.375f * p[2 + axis] + 0.375f * p[4 + axis] + 0.125f * p[6 + axis];
    c[axis] = 2 * q - (p[axis] + p[6 + axis]) / 2;
  }
  bool accept = depth == buffer->lastDepth || depth >= 5;
  if (!accept && buffer->lastDepth < 0) {
    float vx, vy, px, py;
    buffer->measure.apply(p[0] / 3 + 2 * c[0] / 3, p[1] / 3 + 2 * c[1] / 3, &vx, &vy);
    buffer->measure.apply(p[2], p[3], &px, &py);
    const float error2 = (vx - px) * (vx - px) + (vy - py) * (vy - py);
    accept = error2 < (2 * tolerance) * (2 * tolerance);
  }
  if (accept) {
    if (buffer->count + 4 <= CubicFlattenBuffer::kMaxFloats) {
      float* out = buffer->values + buffer->count;
      out[0] = c[0], out[1] = c[1], out[2] = p[6], out[3] = p[7];
      buffer->count += 4;
    }
    buffer->lastDepth = depth;
    return;
  }
  float left[8], right[8];
  splitCubic(p, left, right);
  flattenCubic(left, depth + 1, tolerance, buffer);
  flattenCubic(right, depth + 1, tolerance, buffer);
}

namespace {

constexpr int kLinearGradient = 16;
constexpr int kRadialGradient = 18;

bool invertible(const FloatMatrix& m) {
  if (m.b == 0 && m.c == 0) return m.a != 0 && m.d != 0;
  return m.a * m.d - m.b * m.c != 0;
}

FloatMatrix scaledTranslation(FloatMatrix m, float k) {
  m.tx *= k;
  m.ty *= k;
  return m;
}

}  // namespace

bool gradientDeviceMapping(const FloatMatrix& gradient, bool fineTranslation, const FloatMatrix& state,
                           const FloatMatrix* rect, float rasterScale, int gradientType, FloatMatrix* out) {
  FloatMatrix m = FloatMatrix::concat(scaledTranslation(gradient, fineTranslation ? 255.0f : 256.0f),
                                      scaledTranslation(state, 256.0f));
  if (rect) m = FloatMatrix::concat(m, scaledTranslation(*rect, 256.0f));
  FloatMatrix scale;
  scale.a = scale.d = rasterScale;
  m = FloatMatrix::concat(m, scale);
  if (!invertible(m)) {
    if (gradientType == kLinearGradient && m.d == 0) {
      m.d = 1;
    } else if (gradientType == kRadialGradient && m.b == 0 && m.c == 0) {
      if (m.a == 0) m.a = 0.000001f;
      if (m.d == 0) m.d = 0.000001f;
    }
    if (!invertible(m)) return false;
  }
  invertFloatMatrix(m, out);
  return true;
}

int32_t drawStrokeWidth(int32_t width, uint16_t lineFlags, const MATRIX& state, int32_t rasterScale) {
  const uint16_t mode = lineFlags & kLineScaleMask;
  if (mode == 0) return state.transformLength(width);
  int32_t w;
  if (mode == kLineScaleNone) {
    w = static_cast<int32_t>(int64_t{width} * rasterScale / 20);
  } else {
    const SPOINT o = state.transformPoint({0, 0});
    const SPOINT p = state.transformPoint({width, width});
    w = mode == kLineScaleVertical ? p.x - o.x : p.y - o.y;
  }
  return std::max(w, 1);
}

}  // namespace coreplayer
