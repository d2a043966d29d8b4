// Setters, hash, morph interpolation and matrix conversions of the GPU style objects.
#include "render/gl/vector/gpu_styles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace coreplayer {

void GPUBitmapFill::setMatrix(const MATRIX& m) {
  projective = false;
  cachedMatrixValid = false;
  toFloatRecord(m, matrix);
}

void GPUBitmapFill::setFloatMatrix(const float m[6]) {
  projective = false;
  cachedMatrixValid = false;
  std::memcpy(matrix, m, sizeof matrix);
}

void GPUBitmapFill::set4x4Matrix(const float m[16]) {
  projective = true;
  cachedMatrixValid = false;
  std::memcpy(matrix4x4, m, sizeof matrix4x4);
}

void GPUBitmapFill::setExtraMatrix(const float m[16]) {
  cachedMatrixValid = true;
  std::memcpy(matrix4x4, m, sizeof matrix4x4);
}

uint32_t gradientHash(const GPUGradientDefinition& g) {
  uint32_t h = static_cast<uint32_t>(g.count) ^ static_cast<uint32_t>(g.type) << 4 ^
               static_cast<uint32_t>(g.interpolation) << 6;
  for (int32_t i = 0; i < g.count; i++) h ^= std::rotr(g.colors[i], i);
  h ^= h >> 16;
  h ^= (h >> 8) & 0xFF;
  return h;
}

void GPUGradientFill::updateHash() {
  gradient.hash = gradientHash(gradient);
}

void GPUGradientFill::setStops(int32_t count, const uint32_t* colors, const uint8_t* ratios) {
  count = std::clamp(count, 0, kGPUGradientMaxStops);
  gradient.count = count;
  hasTransparency = false;
  for (int32_t i = 0; i < count; i++) {
    gradient.colors[i] = colors[i];
    gradient.ratios[i] = ratios[i];
    if ((colors[i] >> 24) < 255) hasTransparency = true;
  }
  updateHash();
}

void GPUGradientFill::setFocalRatio(float ratio) {
  gradient.focalRatio = std::clamp(ratio, -kGPUMaxFocalRatio, kGPUMaxFocalRatio);
}

void GPUGradientFill::setMatrix(const MATRIX& in) {
  MATRIX m = toFixedRecord(in);
  if (gradient.type == 0) {
    // The unit square onto the gradient square (-16384 to 16384 twips), u along the ramp.
    matrix[4] = static_cast<float>(m.tx - ((m.a + m.c) >> 2));
    matrix[5] = static_cast<float>(m.ty - ((m.b + m.d) >> 2));
    matrix[0] = m.a * (128.0f / 256);
    matrix[1] = m.b * (128.0f / 256);
    matrix[2] = m.c * (128.0f / 256);
    matrix[3] = m.d * (128.0f / 256);
  } else {
    // The unit disk onto the gradient's circle.
    matrix[0] = m.a * (64.0f / 256);
    matrix[1] = m.b * (64.0f / 256);
    matrix[2] = m.c * (64.0f / 256);
    matrix[3] = m.d * (64.0f / 256);
    matrix[4] = static_cast<float>(m.tx);
    matrix[5] = static_cast<float>(m.ty);
  }
}

int32_t morphValue(int32_t start, int32_t end, int32_t t) {
  // 64-bit: matrix words span the whole 32-bit range.
  int64_t step = (static_cast<int64_t>(t) * (static_cast<int64_t>(end) - start) + 0x8000) >> 16;
  return static_cast<int32_t>(start + step);
}

namespace {

uint32_t morphColor(uint32_t s, uint32_t e, int32_t t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    auto v = morphValue(static_cast<int32_t>(s >> shift & 0xFF), static_cast<int32_t>(e >> shift & 0xFF), t);
    out |= static_cast<uint32_t>(v & 0xFF) << shift;
  }
  return out;
}

MATRIX morphMatrix(const MATRIX& s0, const MATRIX& e0, int32_t t) {
  MATRIX s = toFixedRecord(s0), e = toFixedRecord(e0), m;
  m.a = morphValue(s.a, e.a, t);
  m.b = morphValue(s.b, e.b, t);
  m.c = morphValue(s.c, e.c, t);
  m.d = morphValue(s.d, e.d, t);
  m.tx = morphValue(s.tx, e.tx, t);
  m.ty = morphValue(s.ty, e.ty, t);
  return m;
}

}  // namespace

void GPUMorphSolidFill::setRatio(float ratio) {
  setColor(morphColor(startColor, endColor, static_cast<int32_t>(std::rintf(ratio * 65536))));
}

void GPUMorphBitmapFill::setRatio(float ratio) {
  setMatrix(morphMatrix(startMatrix, endMatrix, static_cast<int32_t>(ratio * 65536)));
}

void GPUMorphGradientFill::setRatio(float ratio) {
  if (ratio == lastRatio) return;
  recomputations++;
  auto t = static_cast<int32_t>(std::rintf(ratio * 65536));
  int32_t n = std::clamp(count, 0, kGPUGradientMaxStops);
  hasTransparency = false;
  for (int32_t i = 0; i < n; i++) {
    gradient.ratios[i] = static_cast<uint8_t>(morphValue(startRatios[i], endRatios[i], t));
    gradient.colors[i] = morphColor(startColors[i], endColors[i], t);
    if ((gradient.colors[i] >> 24) < 255) hasTransparency = true;
  }
  gradient.count = n;
  updateHash();
  lastRatio = ratio;
  setMatrix(morphMatrix(startMatrix, endMatrix, t));
}

void GPUMorphLineStyle::setRatio(float ratio) {
  auto t = static_cast<int32_t>(ratio * 65536);
  width = static_cast<float>(static_cast<uint16_t>(morphValue(startWidth, endWidth, t)));
  GPULineStyle::setRatio(ratio);
}

MATRIX toFixedRecord(const MATRIX& m) {
  if (!m.isFloat()) return m;
  MATRIX r = m;
  r.form = MATRIX::kFixed;
  r.a = static_cast<int32_t>(m.fa() * 65536.0f);
  r.b = static_cast<int32_t>(m.fb() * 65536.0f);
  r.c = static_cast<int32_t>(m.fc() * 65536.0f);
  r.d = static_cast<int32_t>(m.fd() * 65536.0f);
  return r;
}

void toFloatRecord(const MATRIX& m, float out[6]) {
  if (m.isFloat()) {
    out[0] = m.fa();
    out[1] = m.fb();
    out[2] = m.fc();
    out[3] = m.fd();
  } else {
    constexpr float k = 1.0f / 65536;
    out[0] = m.a * k;
    out[1] = m.b * k;
    out[2] = m.c * k;
    out[3] = m.d * k;
  }
  out[4] = static_cast<float>(m.tx);
  out[5] = static_cast<float>(m.ty);
}

void invertFloatMatrix(float m[6]) {
  const float a = m[0], b = m[1], c = m[2], d = m[3], tx = m[4], ty = m[5];
  static constexpr float kIdentity[6] = {1, 0, 0, 1, 0, 0};
  if (b != 0 || c != 0) {
    float det = a * d - b * c;
    if (det == 0) {
      std::memcpy(m, kIdentity, sizeof kIdentity);
      return;
    }
    float na = d / det, nb = -b / det, nc = -c / det, nd = a / det;
    m[0] = na;
    m[1] = nb;
    m[2] = nc;
    m[3] = nd;
    m[4] = -(na * tx + nc * ty);
    m[5] = -(nb * tx + nd * ty);
  } else if (a != 0 && d != 0) {
    m[0] = 1 / a;
    m[3] = 1 / d;
    m[4] = -tx / a;
    m[5] = -ty / d;
  } else {
    std::memcpy(m, kIdentity, 6 * sizeof(float));
  }
}

}  // namespace coreplayer
