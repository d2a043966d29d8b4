// The fixed-point routines, written as the rounding rules read: products formed exactly in 64 bits, divisions
// on magnitudes with the rounding bias chosen by the signs, saturation tested before narrowing.
#include "text/engine/fontengine/core/fixed_math.h"

namespace fontengine {

namespace {

constexpr int64_t kTwo31 = int64_t{1} << 31;

uint64_t magnitude(int64_t v) {
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

int32_t clampToInt32(int64_t v) {
  return v > kFixedMax ? kFixedMax : v < kFixedMin ? kFixedMin : static_cast<int32_t>(v);
}

int32_t saturateBySign(bool negative) {
  return negative ? kFixedMin : kFixedMax;
}

// ±q for a magnitude quotient; 2^31 or more saturates by the sign.
int32_t signedQuotient(uint64_t q, bool negative) {
  if (q >= static_cast<uint64_t>(kTwo31)) return saturateBySign(negative);
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(q)) : static_cast<int32_t>(q);
}

// n/d (n as a magnitude with its sign) rounded to nearest with halves toward positive infinity: the bias is
// half the divisor when the result is positive and just under half when it is negative.
int32_t roundedQuotient(uint64_t n, bool nNegative, int32_t d) {
  const uint64_t divisor = magnitude(d);
  const bool negative = nNegative != (d < 0);
  const uint64_t bias = negative ? (divisor - 1) / 2 : divisor / 2;
  return signedQuotient((n + bias) / divisor, negative && n != 0);
}

// ⌊√v⌋ by the digit-by-digit method.
uint64_t floorSqrt(uint64_t v) {
  uint64_t root = 0;
  uint64_t bit = uint64_t{1} << 62;
  while (bit > v) bit >>= 2;
  while (bit != 0) {
    if (v >= root + bit) {
      v -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return root;
}

// The nearest root: (r + ½)² = r² + r + ¼, so the root rounds up exactly when v − r² exceeds r.
uint64_t nearestSqrt(uint64_t v) {
  const uint64_t r = floorSqrt(v);
  return v - r * r > r ? r + 1 : r;
}

int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t wrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

int32_t saturatingAdd(int32_t a, int32_t b) {
  return clampToInt32(int64_t{a} + b);
}

int32_t saturatingNegate(int32_t a) {
  return clampToInt32(-int64_t{a});
}

// The rounded product is clamped rather than tested against the product's bound alone: products just below
// 2^47 (2^42, 2^61) round up to 2^31, which would wrap to the most negative value.
int32_t fixMul(int32_t a, int32_t b) {
  return clampToInt32((int64_t{a} * b + 32768) >> 16);
}

int32_t fixDiv(int32_t a, int32_t b) {
  if (b == 0) return saturateBySign(a < 0);
  return roundedQuotient(magnitude(a) << 16, a < 0, b);
}

int32_t fixMulDiv(int32_t a, int32_t b, int32_t c) {
  const int64_t p = int64_t{a} * b;
  if (c == 0) return saturateBySign(p < 0);
  return roundedQuotient(magnitude(p), p < 0, c);
}

int32_t mul21Dot11(int32_t a, int32_t b) {
  return clampToInt32((int64_t{a} * b + 1024) >> 11);
}

int32_t div21Dot11(int32_t a, int32_t b) {
  if (b == 0) return saturateBySign(a < 0);
  return roundedQuotient(magnitude(a) << 11, a < 0, b);
}

int32_t fracMul(int32_t a, int32_t b) {
  return clampToInt32((int64_t{a} * b + (int64_t{1} << 29)) >> 30);
}

int32_t fracDiv(int32_t a, int32_t b) {
  if (b == 0) return saturateBySign(a < 0);
  return roundedQuotient(magnitude(a) << 30, a < 0, b);
}

int32_t fracSqrt(int32_t x) {
  if (x < 0) return kFixedMin;
  return static_cast<int32_t>(nearestSqrt(static_cast<uint64_t>(x) << 30));
}

int32_t wideDiv(int64_t n, int32_t d) {
  const bool negative = (n < 0) != (d < 0);
  if (d == 0) return saturateBySign(n < 0);
  if (magnitude(n) >= uint64_t{1} << 62) return saturateBySign(negative);
  return roundedQuotient(magnitude(n), n < 0, d);
}

int32_t wideSqrt(int64_t x) {
  if (x < 0) return kFixedMin;
  const uint64_t root = nearestSqrt(static_cast<uint64_t>(x));
  return root > static_cast<uint64_t>(kFixedMax) ? kFixedMax : static_cast<int32_t>(root);
}

FixedMatrix concatFontMatrix(const FixedMatrix& m, const FixedMatrix& t) {
  return {wrapAdd(fracMul(m.a, t.a), fracMul(m.b, t.c)),   wrapAdd(fracMul(m.a, t.b), fracMul(m.b, t.d)),
          wrapAdd(fracMul(m.c, t.a), fracMul(m.d, t.c)),   wrapAdd(fracMul(m.c, t.b), fracMul(m.d, t.d)),
          wrapAdd(fracMul(t.a, m.tx), fracMul(t.c, m.ty)), wrapAdd(fracMul(t.b, m.tx), fracMul(t.d, m.ty))};
}

int32_t floorToMultipleOf3(int32_t a) {
  int64_t r = a - ((int64_t{a} % 3) + 3) % 3;
  if (r < kFixedMin) r += 3;
  return static_cast<int32_t>(r);
}

int32_t ceilToMultipleOf3(int32_t a) {
  int64_t r = a + (3 - ((int64_t{a} % 3) + 3) % 3) % 3;
  if (r > kFixedMax) r -= 3;
  return static_cast<int32_t>(r);
}

WideProduct mulFull(int32_t a, int32_t b) {
  const int64_t p = int64_t{a} * b;
  return {static_cast<int32_t>(p >> 32), static_cast<uint32_t>(p)};
}

int32_t mulDivRound(int32_t a, int32_t b, int32_t c) {
  const int64_t p = int64_t{a} * b;
  const bool negative = (p < 0) != (c < 0);
  if (c == 0) return p == 0 ? 0 : saturateBySign(p < 0);
  const uint64_t divisor = magnitude(c);
  const uint64_t q = (magnitude(p) + divisor / 2) / divisor;
  if (negative ? q > static_cast<uint64_t>(kTwo31) : q > static_cast<uint64_t>(kFixedMax))
    return saturateBySign(negative);
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(q)) : static_cast<int32_t>(q);
}

int32_t mul2Dot14(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>((int64_t{a} * b + 8192) >> 14)));
}

int16_t mul2Dot14Short(int32_t a, int32_t b) {
  const uint32_t p = static_cast<uint32_t>(a) * static_cast<uint32_t>(b) + 8192u;
  return static_cast<int16_t>(static_cast<uint16_t>(p >> 14));
}

int32_t mul26Dot6(int32_t a, int32_t b) {
  if (a >= -46340 && a <= 46340 && b >= -46340 && b <= 46340) return (a * b + 32) >> 6;
  const bool negative = (a < 0) != (b < 0);
  const uint64_t q = (magnitude(a) * magnitude(b) + 32) >> 6;
  if (negative ? q > static_cast<uint64_t>(kTwo31) : q > static_cast<uint64_t>(kFixedMax))
    return saturateBySign(negative);
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(q)) : static_cast<int32_t>(q);
}

int32_t div26Dot6(int32_t a, int32_t b) {
  const bool negative = (a < 0) != (b < 0);
  const uint64_t na = magnitude(a), nb = magnitude(b);
  if ((na >> 26) >= nb) return saturateBySign(negative);
  // The guard keeps the quotient below 2^32; its sign is applied in 32 bits.
  const uint32_t q = static_cast<uint32_t>((na << 6) / nb);
  return static_cast<int32_t>(negative ? 0u - q : q);
}

int16_t div2Dot14(int32_t a, int32_t b) {
  if (b == 0) return 0;
  const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(a) << 14);
  const int64_t q = int64_t{n} / b;  // 64 bits: −2^31 / −1 must not trap
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(q)));
}

int log2Exact(uint32_t v) {
  if (v == 0 || (v & (v - 1)) != 0) return -1;
  return __builtin_ctz(v);
}

int trailingZeroBits(uint32_t v) {
  return v == 0 ? 32 : __builtin_ctz(v);
}

uint32_t maxMagnitude(int32_t a, int32_t b) {
  const auto ma = static_cast<uint32_t>(magnitude(a)), mb = static_cast<uint32_t>(magnitude(b));
  return ma > mb ? ma : mb;
}

bool isUniformPositiveScale(int32_t a, int32_t b, int32_t c, int32_t d) {
  return a == d && b == 0 && c == 0 && a >= 0;
}

bool isIdentityMatrix(int32_t a, int32_t b, int32_t c, int32_t d) {
  return a == 65536 && d == 65536 && b == 0 && c == 0;
}

bool isPositiveDiagonal(int32_t a, int32_t b, int32_t c, int32_t d) {
  return b == 0 && c == 0 && a >= 0 && d >= 0;
}

bool isUnitDiagonal(int32_t a, int32_t b, int32_t c, int32_t d) {
  return b == 0 && c == 0 && magnitude(a) == 65536 && magnitude(d) == 65536;
}

bool hasOffDiagonalPart(int32_t a, int32_t b, int32_t c, int32_t d) {
  if (a == 0 && d == 0) return false;
  return b != 0 || c != 0;
}

bool isNear45Degrees(int32_t a, int32_t b, int32_t c, int32_t d) {
  auto near = [](int32_t x, int32_t y) {
    const int64_t diff = static_cast<int64_t>(magnitude(x)) - static_cast<int64_t>(magnitude(y));
    return diff > -34 && diff < 34;
  };
  return near(a, b) || near(c, d);
}

int TransformClass(int32_t a, int32_t b, int32_t c, int32_t d) {
  if (b == 0 && c == 0) {
    if (a > 0 && d > 0) return 0;
    if (a < 0 && d < 0) return 2;
  }
  if (a == 0 && d == 0) {
    if (c < 0 && b > 0) return 1;
    if (c > 0 && b < 0) return 3;
  }
  return 4;
}

void removeProjectiveTerms(FixedTransform& t) {
  auto& m = t.m;
  if (m[0][2] != 0) {
    m[0][0] = wrapSub(m[0][0], mulDivRound(m[0][2], m[2][0], m[2][2]));
    m[0][1] = wrapSub(m[0][1], mulDivRound(m[0][2], m[2][1], m[2][2]));
  }
  if (m[1][2] != 0) {
    m[1][0] = wrapSub(m[1][0], mulDivRound(m[1][2], m[2][0], m[2][2]));
    m[1][1] = wrapSub(m[1][1], mulDivRound(m[1][2], m[2][1], m[2][2]));
  }
  m[2][0] = 0;
  m[2][1] = 0;
  m[2][2] = static_cast<int32_t>((int64_t{m[2][2]} + 2) >> 14);
}

void scaleMatrixForResolution(int32_t pointSize, int32_t xResolution, int32_t yResolution,
                              FixedTransform& t) {
  auto& m = t.m;
  const int32_t sy = mulDivRound(pointSize, yResolution, 72);
  const int32_t sx = mulDivRound(pointSize, xResolution, 72);
  for (int row = 0; row < 3; ++row) {
    m[row][1] = fixMul(m[row][1], sy);
    m[row][0] = fixMul(m[row][0], sx);
  }
}

void transformPointArrays(int32_t n, int32_t* x, int32_t* y, const FixedTransform& t, int32_t xScale,
                          int32_t yScale, int32_t xOut, int32_t yOut) {
  if (xScale == 0 || yScale == 0) {
    for (int32_t i = 0; i < n; ++i) x[i] = y[i] = 0;
    return;
  }
  int32_t a = t.m[0][0], b = t.m[0][1], c = t.m[1][0], d = t.m[1][1];
  if (xScale != 65536) {
    a = fixDiv(a, xScale);
    b = fixDiv(b, xScale);
  }
  if (yScale != 65536) {
    c = fixDiv(c, yScale);
    d = fixDiv(d, yScale);
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t px = x[i], py = y[i];
    x[i] = fixMul(wrapAdd(fixMul(c, py), fixMul(a, px)), xOut);
    y[i] = fixMul(wrapAdd(fixMul(d, py), fixMul(b, px)), yOut);
  }
}

void composeComponentMatrix(const int32_t n[2][3], int32_t r[2][3]) {
  int32_t out[2][3];
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 3; ++col) {
      out[row][col] = wrapAdd(fixMul(n[row][0], r[0][col]), fixMul(n[row][1], r[1][col]));
    }
  }
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 3; ++col) r[row][col] = out[row][col];
  }
}

}  // namespace fontengine
