// Math.pow rules on top of the C library's pow, which answers 1 where the script language answers NaN.
#include "vm/lib/math_pow.h"

#include <cmath>
#include <limits>

namespace korvex {

double mathPow(double x, double y) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  if (std::isnan(y)) return kNaN;
  if (y == 0) return 1;
  if (std::isinf(y) && std::fabs(x) == 1) return kNaN;
  return std::pow(x, y);
}

}  // namespace korvex
