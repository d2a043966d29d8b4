// Transform cache arithmetic. Angles go through the fixed-point trigonometry so that a matrix rebuilt from
// the cache is the same on every machine; the double values scripts read come from the float components.
#include "player/movie/node/transform_cache.h"

#include <cmath>

#include "player/core/util/fixed_trig.h"
#include "player/movie/geom/fixed_arith.h"

namespace coreplayer {

namespace {

constexpr double kPi = 3.141592653589793;

int32_t toFixed16(double v) {
  return rintToInt32(v * 65536.0);
}

double zeroIfNaN(double v) {
  return std::isnan(v) ? 0.0 : v;
}

double pixels(int32_t twips) {
  return twips / 20.0;
}

double ratioPercent(double numerator, double denominator) {
  return denominator == 0 ? 0.0 : numerator / denominator * 100.0;
}

}  // namespace

TransformCache deriveTransformCache(MATRIX* m) {
  if (!m->isFloat()) m->toFloatForm();
  TransformCache cache;
  double a = m->fa(), b = m->fb(), c = m->fc(), d = m->fd();
  if (b == 0 && c == 0 && d == 1) {
    cache.xScalePercent = a * 100;
    return cache;
  }
  if (b == 0 && c == 0 && a == 1) {
    cache.yScalePercent = d * 100;
    return cache;
  }
  cache.xScalePercent = std::sqrt(a * a + b * b) * 100;
  cache.yScalePercent = std::sqrt(c * c + d * d) * 100;
  if (a * d - b * c < 0) {
    cache.yScalePercent = -cache.yScalePercent;
    c = -c;
    d = -d;
  }
  cache.rotation = std::atan2(b, a) * 180 / kPi;
  cache.rotationFixed = fixedAtan2Degrees(toFixed16(b), toFixed16(a), 16, 16);
  cache.skewFixed = fixedAtan2Degrees(toFixed16(-c), toFixed16(d), 16, 16);
  return cache;
}

void updateTransformCache(TransformCache* cache, MATRIX* m, bool floatMatrices) {
  if (floatMatrices) {
    if (!m->isFloat()) m->toFloatForm();
    double a = m->fa(), b = m->fb(), c = m->fc(), d = m->fd();
    cache->xScalePercent = std::sqrt(a * a + b * b) * 100;
    cache->yScalePercent = std::sqrt(c * c + d * d) * 100;
    cache->rotationFixed = fixedAtan2Degrees(toFixed16(b), toFixed16(a), 16, 16);
    cache->skewFixed = fixedAtan2Degrees(toFixed16(-c), toFixed16(d), 16, 16);
  } else {
    if (m->isFloat()) m->toFixedForm();
    cache->xScalePercent = SPOINT::length({m->a, m->b}) * 100.0 / 65536;
    cache->yScalePercent = SPOINT::length({m->c, m->d}) * 100.0 / 65536;
    cache->rotationFixed = fixedAtan2Degrees(m->b, m->a, 16, 16);
    cache->skewFixed = fixedAtan2Degrees(wrapNeg(m->c), m->d, 16, 16);
  }
  cache->rotation = cache->rotationFixed / 65536.0;
}

void applyTransformProperty(TransformCache* cache, int index, double value) {
  switch (index) {
    case kTransformXScale:
      cache->xScalePercent = value;
      break;
    case kTransformYScale:
      cache->yScalePercent = value;
      break;
    case kTransformRotation:
      cache->rotation = value;
      break;
    default:
      break;
  }
}

namespace {

struct Angles {
  int32_t r, s;
};

Angles cachedAngles(const TransformCache& cache) {
  int32_t r = truncateToFixed16(zeroIfNaN(cache.rotation));
  return {r, wrapSub(wrapAdd(r, cache.skewFixed), cache.rotationFixed)};
}

}  // namespace

MATRIX unscaledMatrix(const TransformCache& cache, const MATRIX& m, bool floatMatrices) {
  Angles t = cachedAngles(cache);
  int32_t cosR = fixedCosDegrees(t.r, 16, 16), sinR = fixedSinDegrees(t.r, 16, 16);
  int32_t cosS = fixedCosDegrees(t.s, 16, 16), sinS = fixedSinDegrees(t.s, 16, 16);
  MATRIX u;
  if (floatMatrices) {
    u.setFloatComponents(cosR / 65536.0f, sinR / 65536.0f, -sinS / 65536.0f, cosS / 65536.0f);
  } else {
    u.a = cosR;
    u.b = sinR;
    u.c = wrapNeg(sinS);
    u.d = cosS;
  }
  u.tx = m.tx;
  u.ty = m.ty;
  return u;
}

void scaleForSize(TransformCache* cache, int index, double value, const SRECT& parentBounds,
                  const SRECT& unscaledBounds) {
  double unscaledWidth = pixels(unscaledBounds.width()), unscaledHeight = pixels(unscaledBounds.height());
  if (index == kTransformWidth) {
    cache->xScalePercent = ratioPercent(value, unscaledWidth);
    cache->yScalePercent = ratioPercent(pixels(parentBounds.height()), unscaledHeight);
  } else if (index == kTransformHeight) {
    cache->xScalePercent = ratioPercent(pixels(parentBounds.width()), unscaledWidth);
    cache->yScalePercent = ratioPercent(value, unscaledHeight);
  }
}

void rebuildMatrix(const TransformCache& cache, MATRIX* m, bool floatMatrices) {
  int32_t fx = truncateToFixed16(zeroIfNaN(cache.xScalePercent) / 100);
  int32_t fy = truncateToFixed16(zeroIfNaN(cache.yScalePercent) / 100);
  Angles t = cachedAngles(cache);
  int32_t cosR = fixedCosDegrees(t.r, 16, 16), sinR = fixedSinDegrees(t.r, 16, 16);
  int32_t cosS = fixedCosDegrees(t.s, 16, 16), sinS = fixedSinDegrees(t.s, 16, 16);
  if (floatMatrices) {
    // The products of two 16.16 values carry 32 fraction bits.
    auto component = [](int32_t scale, int32_t trig) {
      return static_cast<float>(static_cast<double>(int64_t{scale} * trig) / 4294967296.0);
    };
    m->setFloatComponents(component(fx, cosR), component(fx, sinR), -component(fy, sinS),
                          component(fy, cosS));
    return;
  }
  m->a = fixedMul(fx, cosR);
  m->b = fixedMul(fx, sinR);
  m->c = wrapNeg(fixedMul(fy, sinS));
  m->d = fixedMul(fy, cosS);
  m->form = MATRIX::kFixed;
}

}  // namespace coreplayer
