// Double helpers of the script number type and the integer hash behind the fast random generator.
#include "player/core/util/number_utils.h"

#include <bit>
#include <cmath>
#include <limits>

namespace coreplayer {

double doubleNaN() {
  return std::bit_cast<double>(uint64_t{0x7FFFFFFFFFFFFFFF});
}

double doubleInfinity() {
  return std::numeric_limits<double>::infinity();
}

int infinitySign(double v) {
  if (v == std::numeric_limits<double>::infinity()) return 1;
  if (v == -std::numeric_limits<double>::infinity()) return -1;
  return 0;
}

bool isNaNDouble(double v) {
  return std::isnan(v);
}

bool equalsDoubleStrict(double a, double b) {
  return !std::isnan(a) && !std::isnan(b) && a == b;
}

double fmodOrNaN(double a, double b) {
  return b == 0 ? doubleNaN() : std::fmod(a, b);
}

double truncateDouble(double x) {
  return x < 0 ? std::ceil(x) : std::floor(x);
}

double roundHalfUp(double x) {
  return std::floor(x + 0.5);
}

int32_t mixInt32Hash(int32_t x) {
  auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
  auto s = [](uint32_t v) { return static_cast<int32_t>(v); };
  int32_t y = s((u(x) ^ (u(x) << 13)) - u(x >> 21));
  uint32_t uy = u(y);
  y = s(uy + ((uy * (uy * uy * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu));
  return s((u(y) ^ (u(y) << 13)) - u(y >> 21));
}

uint32_t nextPowerOfTwo(uint32_t n) {
  if (n <= 2) return 2;
  if (n > 0x80000000u) return 0x80000000u;
  return std::bit_ceil(n);
}

}  // namespace coreplayer
