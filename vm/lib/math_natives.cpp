// Math natives beyond the C library (see the header).
#include "vm/lib/math_natives.h"

#include <cmath>
#include <limits>

#include "vm/core/avm_core.h"
#include "vm/core/builtin_classes.h"
#include "vm/core/toplevel.h"
#include "vm/lib/math_random.h"

namespace korvex {

namespace {

constexpr int32_t kMathClassIndex = 16;

bool isMinusZero(double d) {
  return d == 0 && std::signbit(d);
}

// The rest-argument scan shared by min and max: `better(a, b)` says a replaces the current b.
template <class Better>
double restScan(double x, double y, const Atom* rest, uint32_t restCount, Better better) {
  if (std::isnan(x)) return x;
  double current = better(y, x) ? y : x;
  if (std::isnan(y)) return y;
  for (uint32_t i = 0; i < restCount; i++) {
    double v = AvmCore::toNumber(rest[i]);
    if (std::isnan(v)) return v;
    if (better(v, current)) current = v;
  }
  return current;
}

}  // namespace

double mathRound(double x) {
  // From 2^52 on every double is an integer; adding 0.5 there would round to the next even one.
  if (!std::isfinite(x) || x == 0 || std::fabs(x) >= 4503599627370496.0) return x;
  double f = std::floor(x);
  double r = x - f >= 0.5 ? f + 1 : f;  // x - floor(x) is exact below 2^52
  return r == 0 && x < 0 ? -0.0 : r;
}

double mathMin(double x, double y, const Atom* rest, uint32_t restCount) {
  return restScan(x, y, rest, restCount,
                  [](double a, double b) { return a < b || (a == b && isMinusZero(a)); });
}

double mathMax(double x, double y, const Atom* rest, uint32_t restCount) {
  return restScan(x, y, rest, restCount,
                  [](double a, double b) { return a > b || (a == b && a == 0 && !std::signbit(a)); });
}

double mathMinOfTwo(double x, double y, bool signedZeros) {
  if (std::isnan(x)) return x;
  if (std::isnan(y)) return y;
  if (x < y) return x;
  if (isMinusZero(x) && y == 0) return signedZeros ? x : y;
  return y;
}

double mathMaxOfTwo(double x, double y, bool signedZeros) {
  if (std::isnan(x)) return x;
  if (std::isnan(y)) return y;
  if (x > y) return x;
  if (x == 0 && !std::signbit(x) && y == 0) return signedZeros ? x : y;
  return y;
}

double mathRandom(MathClass* math) {
  return randomFraction(math->randomState());
}

double numberRandom(Toplevel* toplevel) {
  auto* math = static_cast<MathClass*>(toplevel->builtinClass(kMathClassIndex));
  if (!math) return 0;  // no class table attached: nothing to draw from
  return mathRandom(math);
}

}  // namespace korvex
