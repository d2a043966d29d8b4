// Gradient fills: ramps, the shared ramp cache, index rules and the gradient record's callbacks.
#include "render/soft/gradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/movie/geom/fixed_arith.h"
#include "player/movie/geom/srect.h"
#include "render/soft/blend.h"
#include "render/soft/canvas_pixels.h"
#include "render/soft/raster_color.h"
#include "render/soft/raster_context.h"
#include "render/soft/wide_vectors.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace coreplayer {

namespace {

// The 8 x 8 ordered dither of the float path, in sixty-fourths.
constexpr uint8_t kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

// Channels of a straight colour in the order red, green, blue, alpha.
struct Stop {
  int32_t c[4];
};

Stop unpackStop(SRGB color, int interpolation) {
  uint8_t rgb[3] = {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                    static_cast<uint8_t>(color)};
  if (interpolation == kInterpolationLinearRgb) srgbToLinear3(rgb);
  return {{rgb[0], rgb[1], rgb[2], static_cast<int32_t>(color >> 24)}};
}

double decode(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double encode(double c) {
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// The ramp walk shared by the packed and the float ramp: set(i, k0, k1, num, den) gives entry i the mix of
// stops k0 and k1 with weight num / den on k1. Entries up to the first ratio take the first stop, entries
// after the last ratio the last stop; unordered ratios leave their gap with the last stop.
template <typename Set>
void walkRamp(const GradientRecord& g, Set set) {
  int n = std::min<int>(g.count, kGradientMaxStops);
  for (int i = 0; i < kRampSize; i++) set(i, n - 1, n - 1, 0, 1);
  for (int i = 0; i <= g.ratios[0]; i++) set(i, 0, 0, 0, 1);
  for (int k = 0; k + 1 < n; k++) {
    int r0 = g.ratios[k], r1 = g.ratios[k + 1];
    for (int i = r0 + 1; i <= r1; i++) set(i, k, k + 1, i - r0, r1 - r0);
  }
}

RGradientData* dataOf(RColor* c) {
  return c->gradient.get();
}

SPOINT toGradientSpace(const RGradientData& g, int32_t x, int32_t y) {
  return g.inverse.transformPoint({static_cast<int32_t>(static_cast<uint32_t>(x) << 8),
                                   static_cast<int32_t>(static_cast<uint32_t>(y) << 8)});
}

// The packed-ramp index of position b (ramp steps, 128 at the gradient's centre for linear fills) under the
// spread mode: reflect mirrors every other run of 256, repeat keeps the low 8 bits, pad limits to 0..256.
int32_t spreadIndex(uint8_t spreadInterp, int64_t b) {
  if (spreadInterp & kSpreadReflect) return static_cast<int32_t>((b & 0x100) ? (b & 0xFF) ^ 0xFF : b & 0xFF);
  if (spreadInterp & kSpreadRepeat) return static_cast<int32_t>(b & 0xFF);
  return static_cast<int32_t>(std::clamp<int64_t>(b, 0, 256));
}

// The pad radial index of a gradient-space point: floor(sqrt h) with h = (x >> 14)^2 + (y >> 14)^2 limited
// to 65,535 (so at most 255).
int32_t radialSquare(int32_t gx, int32_t gy) {
  const int64_t x = gx >> 14, y = gy >> 14;
  return static_cast<int32_t>(std::min<int64_t>(x * x + y * y, 65535));
}

// The largest n with n^2 <= h, stepped from `n` (the previous pixel's index).
int32_t stepRoot(int32_t h, int32_t n) {
  n = std::clamp(n, 0, 256);
  while ((n + 1) * (n + 1) <= h) n++;
  while (n * n > h) n--;
  return n;
}

// The pad radial index of a gradient-space point computed directly: floor(sqrt h) of radialSquare's h, with
// each coordinate limited to +-256 first (beyond, h reaches the limit either way) so the square fits 32
// bits. A single-precision root of a whole h below 65,536 never rounds up to the next whole number (the
// nearest root above lies at least 1/512 away, the rounding error is below 2^-16), so the truncated root is
// the integer one.
int32_t radialIndex(int32_t gx, int32_t gy) {
  const int32_t x = std::clamp(gx >> 14, -256, 256), y = std::clamp(gy >> 14, -256, 256);
  return static_cast<int32_t>(std::sqrt(static_cast<float>(std::min(x * x + y * y, 65535))));
}

#if defined(__x86_64__)
// radialIndex of eight points at a time, as long as eight remain; returns how many were done.
__attribute__((target("avx2"))) int32_t radialIndexesWide(int32_t gx, int32_t gy, int32_t dx, int32_t dy,
                                                          int32_t* out, int32_t n) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i low = _mm256_set1_epi32(-256), high = _mm256_set1_epi32(256),
                limit = _mm256_set1_epi32(65535);
  // Lane k holds the point of pixel i + k; the adds and products wrap as wrapAdd's do.
  __m256i x = _mm256_add_epi32(_mm256_set1_epi32(gx), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dx)));
  __m256i y = _mm256_add_epi32(_mm256_set1_epi32(gy), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dy)));
  const __m256i stepX = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(dx) * 8u));
  const __m256i stepY = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(dy) * 8u));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i a = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(x, 14), low), high);
    const __m256i b = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(y, 14), low), high);
    const __m256i h =
        _mm256_min_epi32(_mm256_add_epi32(_mm256_mullo_epi32(a, a), _mm256_mullo_epi32(b, b)), limit);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(h))));
    x = _mm256_add_epi32(x, stepX);
    y = _mm256_add_epi32(y, stepY);
  }
  return i;
}
#endif

// radialIndex of the n points from (gx, gy) stepping by (dx, dy).
void radialIndexes(int32_t gx, int32_t gy, int32_t dx, int32_t dy, int32_t* out, int32_t n) {
  int32_t i = 0;
#if defined(__x86_64__)
  if (hasWideVectors()) i = radialIndexesWide(gx, gy, dx, dy, out, n);
#endif
  const auto at = [](int32_t v, int32_t d, int32_t k) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) +
                                static_cast<uint32_t>(d) * static_cast<uint32_t>(k));
  };
  for (; i < n; i++) out[i] = radialIndex(at(gx, dx, i), at(gy, dy, i));
}

// The per-pixel step of a gradient-space coordinate along a row, from the inverse matrix's derivative (a
// 16.16 word in fixed form): the target's x moves 256 units per pixel.
double rowDerivative(const MATRIX& m, bool ofY) {
  if (m.isFloat()) return (ofY ? m.getB() : m.getA()) * 65536.0;
  return ofY ? m.b : m.a;
}

// The focal ratio along a row (c = 0 for radial fills of other spreads and for the float ramp's radial
// fills). With k = 1 / (1 - c^2) and the pixel's position (x, y) * 2^-22 taken relative to the focal point,
// t = c x k and v = (x^2 + y^2) k + t^2; the ratio is t + sqrt v. t steps by c dx k and v by second
// differences; the root is exact while bit 4 of the pixels still to do is set (and at the first pixel),
// otherwise two Newton steps from the previous pixel's root.
class FocalRow {
 public:
  FocalRow(const RGradientData& g, SPOINT start, int32_t count) : remaining_(count) {
    const double c = g.kind == RGradientData::kFocal ? std::clamp<int32_t>(g.focal, -250, 250) / 256.0 : 0.0;
    const double k = 1 / (1 - c * c);
    const double dx = rowDerivative(g.inverse, false) * (1.0 / 1073741824.0);
    const double dy = rowDerivative(g.inverse, true) * (1.0 / 1073741824.0);
    const double x = start.x * (1.0 / 4194304.0) - c, y = start.y * (1.0 / 4194304.0);
    t_ = c * x * k;
    dt_ = c * dx * k;
    v_ = (x * x + y * y) * k + t_ * t_;
    dv_ = (2 * x * dx + dx * dx + 2 * y * dy + dy * dy) * k + 2 * t_ * dt_ + dt_ * dt_;
    ddv_ = 2 * (dx * dx + dy * dy) * k + 2 * dt_ * dt_;
  }
  // The ratio of the current pixel; the row then moves to the next.
  double next() {
    const double v = std::max(v_, 0.0);
    if (first_ || (remaining_ & 16) || root_ <= 0) {
      root_ = std::sqrt(v);
    } else {
      root_ = (root_ + v / root_) / 2;
      root_ = (root_ + v / root_) / 2;
    }
    first_ = false;
    const double ratio = t_ + root_;
    t_ += dt_;
    v_ += dv_;
    dv_ += ddv_;
    remaining_--;
    return ratio;
  }

 private:
  double t_, dt_, v_, dv_, ddv_;
  double root_ = 0;
  int32_t remaining_;
  bool first_ = true;
};

// One ramp colour per pixel of [x0, x1) on the context's current row, each routine stepping along the row
// from the span's first pixel.
void fillGradientRun(RColor* c, int32_t x0, int32_t x1, RPixel* out) {
  const RGradientData& g = *dataOf(c);
  int32_t y = c->raster->pixelRow;
  int32_t n = x1 - x0;
  const SPOINT p = toGradientSpace(g, x0, y);
  if (c->raster->antialias >= 8 && g.floatRamp) {
    if (g.kind == RGradientData::kLinear) {
      if (g.inverse.isFloat()) {
        for (int32_t i = 0; i < n; i++) {
          SPOINT q = toGradientSpace(g, x0 + i, y);
          out[i] = floatRampColor(g.floatRamp.get(), gradientPosition(g, q.x, q.y), x0 + i, y);
        }
        return;
      }
      const int32_t step = g.inverse.a >> 8;
      int32_t gx = p.x;
      for (int32_t i = 0; i < n; i++, gx = wrapAdd(gx, step))
        out[i] = floatRampColor(g.floatRamp.get(), gradientPosition(g, gx, 0), x0 + i, y);
      return;
    }
    FocalRow row(g, p, n);
    for (int32_t i = 0; i < n; i++)
      out[i] = floatRampColor(g.floatRamp.get(), spreadRatio(g.spreadInterp, row.next()), x0 + i, y);
    return;
  }
  if (g.kind == RGradientData::kLinear) {
    if (g.inverse.isFloat()) {
      for (int32_t i = 0; i < n; i++) {
        SPOINT q = toGradientSpace(g, x0 + i, y);
        out[i] = expandPixel(g.ramp[gradientIndex(g, q.x, q.y)]);
      }
      return;
    }
    int32_t step = g.inverse.a >> 8;
    if (step == 0) {
      std::fill(out, out + n, expandPixel(g.ramp[gradientIndex(g, p.x, 0)]));
      return;
    }
    int32_t gx = p.x;
    for (int32_t i = 0; i < n; i++, gx = wrapAdd(gx, step))
      out[i] = expandPixel(g.ramp[gradientIndex(g, gx, 0)]);
    return;
  }
  if (g.kind == RGradientData::kRadial) {
    // y moves along the row only when its derivative is at least 256 (one unit per pixel) either way.
    const double sx = rowDerivative(g.inverse, false), sy = rowDerivative(g.inverse, true);
    const int32_t stepX = g.inverse.isFloat() ? static_cast<int32_t>(std::floor(sx / 256)) : g.inverse.a >> 8;
    const int32_t stepY = std::fabs(sy) < 256   ? 0
                          : g.inverse.isFloat() ? static_cast<int32_t>(std::floor(sy / 256))
                                                : g.inverse.b >> 8;
    // Each pixel's index depends on its own point alone: the indexes of a piece, then their colours.
    constexpr int32_t kPiece = 256;
    int32_t index[kPiece];
    int32_t gx = p.x, gy = p.y;
    for (int32_t i0 = 0; i0 < n; i0 += kPiece) {
      const int32_t count = std::min(kPiece, n - i0);
      radialIndexes(gx, gy, stepX, stepY, index, count);
      for (int32_t i = 0; i < count; i++) out[i0 + i] = expandPixel(g.ramp[index[i]]);
      gx = wrapAdd(gx, static_cast<int32_t>(static_cast<uint32_t>(stepX) * static_cast<uint32_t>(count)));
      gy = wrapAdd(gy, static_cast<int32_t>(static_cast<uint32_t>(stepY) * static_cast<uint32_t>(count)));
    }
    return;
  }
  FocalRow row(g, p, n);
  for (int32_t i = 0; i < n; i++)
    out[i] = expandPixel(g.ramp[spreadIndex(g.spreadInterp, rintToInt64(row.next() * 256))]);
}

void gradientBuildRun(RColor* c, int32_t x0, int32_t x1, RPixel* buffer) {
  fillGradientRun(c, x0, x1, buffer);
}

void gradientBlendRun(RColor* c, int32_t x0, int32_t x1, RPixel* buffer) {
  RPixelScratch<256> scratch;
  for (int32_t x = x0; x < x1; x += 256) {
    int32_t end = std::min(x1, x + 256);
    fillGradientRun(c, x, end, scratch);
    RPixel* dst = buffer + (x - x0);
    if (c->layerPath && c->mode >= 2) {
      blendGroupedRun(c, scratch, dst, end - x, false);
    } else {
      for (int32_t i = 0; i < end - x; i++) dst[i] = blendOver(scratch[i], dst[i]);
    }
  }
}

// The packed-ramp index of a linear gradient along a row, for one spread mode (as gradientIndex).
template <uint8_t Spread>
inline uint32_t linearIndex(int32_t gx) {
  int32_t b = (gx >> 15) + 128;
  if constexpr (Spread == kSpreadReflect)
    return static_cast<uint32_t>((b & 0x100) ? (b & 0xFF) ^ 0xFF : b & 0xFF);
  if constexpr (Spread == kSpreadRepeat) return static_cast<uint32_t>(b & 0xFF);
  return static_cast<uint32_t>(std::clamp(b, 0, 256));
}

template <uint8_t Spread>
void linearRow32(const uint32_t* ramp, int32_t gx, int32_t step, uint32_t opaque, uint32_t* out, int32_t n) {
  for (int32_t i = 0; i < n; i++, gx = wrapAdd(gx, step)) out[i] = ramp[linearIndex<Spread>(gx)] | opaque;
}

// Rows longer than this are painted without a memo.
constexpr int32_t kGradientMemoPixels = 8192;

// A linear gradient on a 32-bit target with the packed ramp: ramp entries go straight into the row, which
// is what expanding them and packing them back gives.
bool linearDrawRun32(RColor* c, int32_t x0, int32_t x1, bool forceOpaque) {
  RRaster* r = c->raster;
  const RGradientData& g = *dataOf(c);
  if ((r->pixelFormat != 1 && r->pixelFormat != 2) || g.kind != RGradientData::kLinear ||
      g.inverse.isFloat() || (r->antialias >= 8 && g.floatRamp) || !r->rowPixels || !g.ramp) {
    return false;
  }
  uint32_t* out = reinterpret_cast<uint32_t*>(r->rowPixels) + (int64_t{x0} + r->xOffset);
  int32_t n = x1 - x0;
  if (out < reinterpret_cast<uint32_t*>(r->pixels) || out + n > reinterpret_cast<uint32_t*>(r->pixelsEnd))
    return false;
  SPOINT p = toGradientSpace(g, x0, r->pixelRow);
  int32_t step = g.inverse.a >> 8;
  uint32_t opaque = forceOpaque ? 0xFF000000u : 0;
  const uint8_t spread = g.spreadInterp & (kSpreadReflect | kSpreadRepeat);
  GradientRowMemo* memo = nullptr;
  if (n <= kGradientMemoPixels) {
    if (!c->gradientRow) c->gradientRow = std::make_unique<GradientRowMemo>();
    memo = c->gradientRow.get();
    if (memo->matches(&g, g.ramp, spread, x0, n, p.x, step, opaque)) {
      // The row copier's wide block stores, which keep up with the row stream better than a string copy.
      // The lines of the next row are fetched meanwhile (rows go down the target one by one).
      rowCopy32Ahead(RowJob{out, memo->pixels.data(), n},
                     nextRowDistance(r, out, size_t{4} * static_cast<uint32_t>(n)));
      return true;
    }
  }
  if (g.spreadInterp & kSpreadReflect) {
    linearRow32<kSpreadReflect>(g.ramp, p.x, step, opaque, out, n);
  } else if (g.spreadInterp & kSpreadRepeat) {
    linearRow32<kSpreadRepeat>(g.ramp, p.x, step, opaque, out, n);
  } else {
    linearRow32<0>(g.ramp, p.x, step, opaque, out, n);
  }
  if (memo) {
    *memo = {&g, g.ramp, spread, x0, n, p.x, step, opaque, std::move(memo->pixels)};
    memo->pixels.assign(out, out + n);
  }
  return true;
}

void gradientDrawRun(RColor* c, int32_t x0, int32_t x1, bool forceOpaque) {
  RRaster* r = c->raster;
  if (!r->writeRow) return;
  if (linearDrawRun32(c, x0, x1, forceOpaque)) return;
  RPixelScratch<256> scratch;
  for (int32_t x = x0; x < x1; x += 256) {
    int32_t end = std::min(x1, x + 256);
    fillGradientRun(c, x, end, scratch);
    r->writeRow(r, x, end, scratch, forceOpaque);
  }
}

void gradientPixel(RColor* c, int32_t column) {
  const RGradientData& g = *dataOf(c);
  SPOINT p = toGradientSpace(g, column, c->raster->pixelRow);
  c->setColorPixel(expandPixel(g.ramp[gradientIndex(g, p.x, p.y)]));
}

void gradientPixelFloat(RColor* c, int32_t column) {
  const RGradientData& g = *dataOf(c);
  int32_t y = c->raster->pixelRow;
  SPOINT p = toGradientSpace(g, column, y);
  c->setColorPixel(floatRampColor(g.floatRamp.get(), gradientPosition(g, p.x, p.y), column, y));
}

// The focal (and non-pad radial) position: the distance ratio from the focal point to the circle.
double focalPosition(const RGradientData& g, int32_t gx, int32_t gy) {
  double c = g.kind == RGradientData::kFocal ? std::clamp<int32_t>(g.focal, -250, 250) / 256.0 : 0.0;
  double e = gx * (1.0 / 4194304.0) - c;
  double f = 1 / (1 - c * c);
  double h = gy * (1.0 / 4194304.0);
  double d = c * e * f;
  return d + std::sqrt((h * h + e * e) * f + d * d);
}

}  // namespace

void setGradientStops(GradientRecord* record, int count, const int32_t* ratios, const uint32_t* rgbColors,
                      const double* alphaPercents) {
  count = std::clamp(count, 0, kGradientMaxStops);
  record->count = static_cast<uint8_t>(count);
  for (int i = 0; i < count; i++) {
    record->ratios[i] = static_cast<uint8_t>(ratios[i]);
    double a = alphaPercents[i] / 100 * 255;
    uint32_t alpha = static_cast<uint32_t>(
        static_cast<int32_t>(std::clamp(std::isnan(a) ? 0.0 : std::trunc(a), -2147483648.0, 2147483647.0)));
    record->colors[i] = (alpha << 24) | (rgbColors[i] & 0xFFFFFF);
  }
}

void srgbToLinear3(uint8_t* pixel) {
  for (int i = 0; i < 3; i++) pixel[i] = static_cast<uint8_t>(decode(pixel[i] / 255.0) * 255);
}

void linearToSrgb3(uint8_t* pixel) {
  for (int i = 0; i < 3; i++) pixel[i] = static_cast<uint8_t>(encode(pixel[i] / 255.0) * 255);
}

void linearToSrgbFloat3(float* rgb) {
  for (int i = 0; i < 3; i++) rgb[i] = static_cast<float>(encode(rgb[i] / 255.0) * 255);
}

void buildGradientRamp(const GradientRecord& g, uint32_t* ramp, int interpolation) {
  if (g.count == 0) {
    std::fill(ramp, ramp + kRampSize, 0u);
    return;
  }
  Stop stops[kGradientMaxStops];
  for (int k = 0; k < std::min<int>(g.count, kGradientMaxStops); k++)
    stops[k] = unpackStop(g.colors[k], interpolation);
  walkRamp(g, [&](int i, int k0, int k1, int num, int den) {
    uint8_t ch[4];
    for (int j = 0; j < 4; j++)
      ch[j] = static_cast<uint8_t>((stops[k0].c[j] * (den - num) + stops[k1].c[j] * num) / den);
    if (interpolation == kInterpolationLinearRgb) linearToSrgb3(ch);
    uint32_t a = ch[3];
    if (a == 0) {
      ramp[i] = 0;
      return;
    }
    if (a < 255) {
      for (int j = 0; j < 3; j++) ch[j] = static_cast<uint8_t>(((a + 1) * ch[j]) >> 8);
    }
    ramp[i] = a << 24 | uint32_t{ch[0]} << 16 | uint32_t{ch[1]} << 8 | ch[2];
  });
}

void buildFloatRamp(const GradientRecord& g, float* ramp, int interpolation) {
  if (g.count == 0) {
    std::fill(ramp, ramp + kRampSize * 4, 0.0f);
    return;
  }
  Stop stops[kGradientMaxStops];
  for (int k = 0; k < std::min<int>(g.count, kGradientMaxStops); k++)
    stops[k] = unpackStop(g.colors[k], interpolation);
  walkRamp(g, [&](int i, int k0, int k1, int num, int den) {
    float* e = ramp + i * 4;
    for (int j = 0; j < 4; j++) {
      e[j] = (static_cast<float>(stops[k0].c[j]) * static_cast<float>(den - num) +
              static_cast<float>(stops[k1].c[j]) * static_cast<float>(num)) /
             static_cast<float>(den);
    }
    if (interpolation == kInterpolationLinearRgb) linearToSrgbFloat3(e);
    float a = e[3];
    if (a == 0) {
      e[0] = e[1] = e[2] = 0;
    } else if (a < 255) {
      // (alpha + 1) / 255 can lift a channel above alpha; a premultiplied colour never exceeds its alpha.
      for (int j = 0; j < 3; j++) e[j] = std::min(a, static_cast<float>(e[j] * (double{a} + 1) / 255));
    }
  });
}

uint8_t spreadCodeOf(uint8_t spreadInterp) {
  if (spreadInterp & kSpreadReflect) return 1;
  if (spreadInterp & kSpreadRepeat) return 2;
  return 0;
}

// The ramp comes first, so the pointer handed out is the record's own address.
struct GradientRampCache::Ramp {
  uint32_t colors[kRampSize];
  int32_t uses;
  Key key;
};

uint32_t GradientRampCache::hashKey(const Key& key) {
  const GradientRecord& g = key.gradient;
  const uint32_t count = g.count;
  uint32_t colours = g.colors[0];
  if (count > 0) colours ^= g.colors[std::min<uint32_t>(count, kGradientMaxStops) - 1];
  return ((count << 26) + (uint32_t{key.mode} << 30)) | (colours & 0x3FFFFFFF);
}

bool GradientRampCache::sameKey(const Key& a, const Key& b) {
  if ((a.mode & 3) != (b.mode & 3) || a.gradient.count != b.gradient.count) return false;
  if (a.interpolation != b.interpolation) return false;
  const int n = std::min<int>(a.gradient.count, kGradientMaxStops);
  for (int i = 0; i < n; i++) {
    if (a.gradient.colors[i] != b.gradient.colors[i] || a.gradient.ratios[i] != b.gradient.ratios[i])
      return false;
  }
  return true;
}

uintptr_t GradientRampCache::hash(uintptr_t key) const {
  return hashKey(*reinterpret_cast<const Key*>(key));
}

bool GradientRampCache::equals(uintptr_t storedKey, uintptr_t key) const {
  return sameKey(*reinterpret_cast<const Key*>(storedKey), *reinterpret_cast<const Key*>(key));
}

void GradientRampCache::releaseEntry(uintptr_t, uintptr_t value) {
  delete reinterpret_cast<Ramp*>(value);
}

const uint32_t* GradientRampCache::acquire(const GradientRecord& gradient, int interpolation,
                                           uint8_t spreadCode) {
  Key key{gradient, spreadCode, interpolation};
  uintptr_t found = 0;
  if (lookup(reinterpret_cast<uintptr_t>(&key), &found)) {
    Ramp* r = reinterpret_cast<Ramp*>(found);
    r->uses++;
    return r->colors;
  }
  auto* r = new Ramp{};
  r->uses = 1;
  r->key = key;
  buildGradientRamp(gradient, r->colors, interpolation);
  // The entry is keyed by the record's own copy of the key.
  if (!insert(reinterpret_cast<uintptr_t>(&r->key), reinterpret_cast<uintptr_t>(r))) {
    delete r;
    return nullptr;
  }
  return r->colors;
}

void GradientRampCache::release(const uint32_t* ramp) {
  if (!ramp) return;
  Ramp* r = reinterpret_cast<Ramp*>(const_cast<uint32_t*>(ramp));
  if (--r->uses > 0) return;
  // Removing the entry frees the record through releaseEntry.
  remove(reinterpret_cast<uintptr_t>(&r->key));
}

int32_t GradientRampCache::uses(const uint32_t* ramp) const {
  return ramp ? reinterpret_cast<const Ramp*>(ramp)->uses : 0;
}

double spreadRatio(uint8_t spreadInterp, double t) {
  if (spreadInterp & kSpreadReflect) {
    double u = std::fabs(t), whole = std::floor(u), frac = u - whole;
    return std::fmod(whole, 2.0) != 0 ? 1 - frac : frac;
  }
  if (spreadInterp & kSpreadRepeat) return t - std::floor(t);
  return std::clamp(t, 0.0, 1.0);
}

int32_t gradientIndex(const RGradientData& g, int32_t gx, int32_t gy) {
  if (g.kind == RGradientData::kLinear) return spreadIndex(g.spreadInterp, (gx >> 15) + 128);
  if (g.kind == RGradientData::kRadial) {
    const int32_t h = radialSquare(gx, gy);
    return stepRoot(h, static_cast<int32_t>(std::sqrt(static_cast<double>(h))));
  }
  return spreadIndex(g.spreadInterp, rintToInt64(focalPosition(g, gx, gy) * 256));
}

double gradientPosition(const RGradientData& g, int32_t gx, int32_t gy) {
  return spreadRatio(g.spreadInterp, g.kind == RGradientData::kLinear ? gx * (1.0 / 8388608.0) + 0.5
                                                                      : focalPosition(g, gx, gy));
}

RPixel floatRampColor(const float* ramp, double t, int32_t x, int32_t y) {
  double s = t >= 1 ? 255.99997 : t > 0 ? t * 256 : 0.0;
  int k = static_cast<int>(s);
  float frac = static_cast<float>(s - k);
  float dither = kBayer8[y & 7][x & 7] / 64.0f;
  const float* e0 = ramp + k * 4;
  const float* e1 = e0 + 4;
  uint32_t ch[4];
  for (int j = 0; j < 4; j++) {
    float v = std::floor(dither + e0[j] + (e1[j] - e0[j]) * frac);
    ch[j] = static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f));
  }
  return {ch[1] << 16 | ch[2], ch[3] << 16 | ch[0]};
}

void bindGradient(RColor* c, RRaster* r) {
  RGradientData* g = dataOf(c);
  if (!g) return;
  releaseGradient(g);
  int interpolation = (g->spreadInterp & 3) == kInterpolationLinearRgb ? kInterpolationLinearRgb : 0;
  g->cache = r->player ? r->player->gradientRamps() : nullptr;
  if (g->cache) g->ramp = g->cache->acquire(g->gradient, interpolation, spreadCodeOf(g->spreadInterp));
  if (!g->ramp) {
    g->cache.reset();
    g->ownRamp = std::make_unique<uint32_t[]>(kRampSize);
    buildGradientRamp(g->gradient, g->ownRamp.get(), interpolation);
    g->ramp = g->ownRamp.get();
  }
  c->drawRun = gradientDrawRun;
  c->buildRun = c->mode != 0 || c->layerPath ? gradientBlendRun : gradientBuildRun;
  c->pixel = gradientPixel;
  if (r->antialias > 4) {
    g->floatRamp = std::make_unique<float[]>(kRampSize * 4);
    buildFloatRamp(g->gradient, g->floatRamp.get(), interpolation);
    if (r->antialias >= 8) c->pixel = gradientPixelFloat;
  }
}

void releaseGradient(RGradientData* g) {
  if (g->cache && g->ramp) g->cache->release(g->ramp);
  g->cache.reset();
  g->ramp = nullptr;
  g->ownRamp.reset();
  g->floatRamp.reset();
}

}  // namespace coreplayer
