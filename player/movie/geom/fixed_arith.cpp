// Rounded quotient and float-to-integer conversion of the geometry routines.
#include "player/movie/geom/fixed_arith.h"

#include <cmath>

namespace coreplayer {

int32_t fixedDiv(int64_t n, int64_t d) {
  if (d == 0) return 0;
  // |n| < 2^32 for every caller, so n * 2^17 stays inside 64 bits.
  int64_t q = (n * (int64_t{1} << 17)) / d;
  if (q >= (int64_t{1} << 32)) return static_cast<int32_t>(0x7fffffffu + static_cast<uint32_t>(q & 1));
  int64_t r = q >> 1;
  if (r < INT32_MIN) r = INT32_MIN;
  if (q & 1) r += r >= 0 ? 1 : -1;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
}

int64_t rintToInt64(double v) {
  if (std::isnan(v) || v <= -9223372036854775808.0) return INT64_MIN;
  if (v >= 9223372036854775808.0) return INT64_MAX;
  return static_cast<int64_t>(std::nearbyint(v));
}

int32_t rintToInt32(double v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(rintToInt64(v))));
}

int32_t truncateToFixed16(double v) {
  double scaled = v * 65536.0;
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483647.0) return INT32_MAX;
  if (scaled <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

}  // namespace coreplayer
