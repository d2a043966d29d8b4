// The power routine of the script language. Integral exponents go by square-and-multiply, which keeps
// exact results exact (2^10 is 1024, 2^-1074 the smallest subnormal); the rest is the C library's pow
// with the language's own answers for NaN, the infinities and negative bases.
#include "vm/lib/math_pow.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace korvex {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isOddInteger(double y) {
  return std::fmod(y, 2.0) != 0 && std::trunc(y) == y;
}

}  // namespace

double mathPow(double x, double y) {
  if (std::isnan(y)) return kNaN;
  if (y == 0) return 1;
  // A NaN base gives NaN for every other exponent, the infinite ones included.
  if (std::isnan(x)) return kNaN;
  if (std::isinf(y)) {
    double ax = std::fabs(x);
    if (ax == 1) return kNaN;
    int s = y > 0 ? 1 : -1;
    if (ax < 1) s = -s;
    return s > 0 ? kInf : 0.0;
  }
  if (y >= -2147483648.0 && y <= 2147483647.0 && static_cast<double>(static_cast<int32_t>(y)) == y) {
    int32_t n = static_cast<int32_t>(y);
    if (std::isinf(x)) {
      if (n < 0) return x > 0 ? 0.0 : -0.0;  // -0 for every negative power of -Infinity
      return x > 0 ? kInf : ((n & 1) ? -kInf : kInf);
    }
    if (n > 0) {
      double result = 1, base = x;
      for (uint32_t bits = static_cast<uint32_t>(n); bits; bits >>= 1) {
        if (bits & 1) result *= base;
        base *= base;
      }
      return result;
    }
    // The count of a negative power as unsigned, so that the smallest int gives 2^31.
    double result = 1, base = x;
    for (uint32_t bits = 0u - static_cast<uint32_t>(n); bits; bits >>= 1) {
      if (bits & 1) {
        result /= base;
        if (result == 0 && base != 0) return std::pow(x, y);  // underflow on the way
      }
      base *= base;
    }
    return result;
  }
  if (std::isinf(x)) {
    if (y < 0) return 0.0;
    if (y < 1) return kInf;
    return x;
  }
  if (x < 0) {
    if (std::trunc(y) != y) return kNaN;
    double p = std::pow(-x, y);
    return isOddInteger(y) ? -p : p;
  }
  if (x == 0) return y < 0 ? kInf : 0.0;
  return std::pow(x, y);
}

}  // namespace korvex
