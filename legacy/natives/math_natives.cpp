// Native class 200, Math: the functions of the first argument x and the second y (NaN when absent), min and
// max of no arguments as the identities of their order, round as floor(x + 0.5), and random from the
// player's fast generator.
#include <cmath>
#include <limits>

#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/util/random_fast.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyMathClass = 200;

enum MathMethod : uint64_t {
  kAbs = 0,
  kMin = 1,
  kMax = 2,
  kSin = 3,
  kCos = 4,
  kAtan2 = 5,
  kTan = 6,
  kExp = 7,
  kLog = 8,
  kSqrt = 9,
  kRound = 10,
  kRandom = 11,
  kFloor = 12,
  kCeil = 13,
  kAtan = 14,
  kAsin = 15,
  kAcos = 16,
  kPow = 17,
  kIsNaN = 18,
  kIsFinite = 19,
};

double mathResult(uint64_t method, int32_t argc, double x, double y) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  switch (method) {
    case kAbs:
      return std::fabs(x);
    case kMin:
      if (argc == 0) return kInfinity;
      if (std::isnan(x) || std::isnan(y)) return kNaN;
      return x < y ? x : y;
    case kMax:
      if (argc == 0) return -kInfinity;
      if (std::isnan(x) || std::isnan(y)) return kNaN;
      return x > y ? x : y;
    case kSin:
      return std::sin(x);
    case kCos:
      return std::cos(x);
    case kAtan2:
      return std::atan2(x, y);
    case kTan:
      return std::tan(x);
    case kExp:
      return std::exp(x);
    case kLog:
      return std::log(x);
    case kSqrt:
      return std::sqrt(x);
    case kRound:
      return std::floor(x + 0.5);
    case kRandom:
      return globalRandomFast().next() * (1.0 / 2147483648.0);
    case kFloor:
      return std::floor(x);
    case kCeil:
      return std::ceil(x);
    case kAtan:
      return std::atan(x);
    case kAsin:
      return std::asin(x);
    case kAcos:
      return std::acos(x);
    case kPow:
      return std::pow(x, y);
    default:
      return kNaN;
  }
}

}  // namespace

void legacyMathNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double x = call.argc >= 1 ? bridge->toNumber(call.args[0], false) : kNaN;
  const double y = call.argc >= 2 ? bridge->toNumber(call.args[1], false) : kNaN;
  if (call.index == kIsNaN) {
    call.result = std::isnan(x) ? kTrueValue : kFalseValue;
  } else if (call.index == kIsFinite) {
    call.result = std::isfinite(x) ? kTrueValue : kFalseValue;
  } else {
    call.result = bridge->numberToAtom(mathResult(call.index, call.argc, x, y));
  }
}

namespace {
const bool mathRegistered = registerLegacyNativeClass(kLegacyMathClass, &legacyMathNative);
}  // namespace

}  // namespace coreplayer
