// Turns a blur size into the integer record of one box pass (see blur_params.h).
#include "render/soft/blur_params.h"

#include <bit>
#include <cmath>

namespace coreplayer {

namespace {

int32_t log2IfPowerOfTwo(uint32_t v) {
  return v != 0 && (v & (v - 1)) == 0 ? std::countr_zero(v) : 0;
}

}  // namespace

bool computeBoxBlurParams(int32_t len, BoxBlurParams* params, double size) {
  // NaN compares false everywhere and would reach the integer conversions below undefined.
  if (std::isnan(size)) size = 0;
  if (size > 254.0) size = 254.0;
  if (size > len * 0.5) size = len * 0.5;
  if (size <= 1.0) return false;

  int32_t subShift = 0;
  for (int i = 0; i < 7; i++) {
    if (size < double(2 << i)) {
      subShift = 6 - i;
      break;
    }
  }
  uint32_t scale = 1u << subShift;
  double h = size * 0.5 - 0.5;
  uint32_t n = uint32_t(h);
  uint32_t frac = uint32_t(h * scale - double(n) * scale);
  uint32_t total = scale * (2 * n + 1) + 2 * frac;

  BoxBlurParams p;
  p.taps = int32_t(n + 1);
  p.window = int32_t(2 * (n + 1));
  p.reciprocal = int32_t(65536 / total);
  double r = 65536.0 / total;
  p.reciprocalFraction = int32_t((r - std::floor(r)) * 65536.0 + 1.0);
  p.reciprocal24 = int32_t((1u << 24) / total + 1);
  p.edgeRunWeight = int32_t(scale * (2 * n + 2));
  p.subShift = subShift;
  p.edgeWeight = int32_t(frac);
  p.edgeComplement = int32_t(scale - frac);
  p.edgeShift = log2IfPowerOfTwo(frac);
  p.complementShift = log2IfPowerOfTwo(scale - frac);
  p.totalShift = log2IfPowerOfTwo(total);
  if (p.totalShift != 0 && p.edgeShift != p.complementShift) p.totalShift = 0;
  p.interior = len - p.window;
  *params = p;
  return true;
}

}  // namespace coreplayer
