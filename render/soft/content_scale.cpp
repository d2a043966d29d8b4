#include "render/soft/content_scale.h"

#include <cmath>
#include <limits>

namespace coreplayer {

namespace {

// Nearest integer, ties to even; NaN and values beyond int32 saturate (NaN to 0) instead of being undefined.
int32_t roundEven(float v) {
  if (std::isnan(v)) return 0;
  float r = std::nearbyint(v);
  if (r >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (r < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

}  // namespace

ContentScale& ContentScale::reset() {
  factor0 = factor1 = product = 1.0f;
  return *this;
}

bool ContentScale::setFactor(int32_t index, float value) {
  if (index != 0 && index != 1) return false;
  if (!(value > 0.0f)) return false;
  float& f = index == 0 ? factor0 : factor1;
  if (f == value) return false;
  f = value;
  product = factor1 * factor0;
  return true;
}

float ContentScale::factor(int32_t index) const {
  switch (index) {
    case 0:
      return factor0;
    case 1:
      return factor1;
    case 2:
      return product;
    default:
      return 0.0f;
  }
}

int32_t ContentScale::scale(int32_t value) const {
  return roundEven(float(value) * product);
}

int32_t ContentScale::unscale(int32_t value) const {
  return roundEven(float(value) / product);
}

SRECT ContentScale::unscaleRect(const SRECT& r) const {
  return {unscale(r.xmin), unscale(r.xmax), unscale(r.ymin), unscale(r.ymax)};
}

bool ContentScale::factorsDiffer(const ContentScale& a, const ContentScale& b) {
  return a.factor0 != b.factor0 || a.factor1 != b.factor1;
}

}  // namespace coreplayer
