// The fixed-point routines: the stated edge cases as one table, then a seeded differential run of the
// rounding multiplies and divides against an exact 128-bit reference of their rounding and saturation rules.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "text/engine/fontengine/core/fixed_math.h"

namespace fontengine {
namespace {

constexpr int32_t kMax = 0x7FFFFFFF;
constexpr int32_t kMin = static_cast<int32_t>(0x80000000u);

TEST(FixedMath, EdgeCases) {
  const struct {
    const char* what;
    int64_t got;
    int64_t expected;
  } cases[] = {
      {"fracMul(2^30, 2^30)", fracMul(1 << 30, 1 << 30), 1 << 30},
      {"fracDiv(1, 0)", fracDiv(1, 0), kMax},
      {"fracDiv(-1, 0)", fracDiv(-1, 0), kMin},
      {"fracSqrt(0.25)", fracSqrt(0x10000000), 0x20000000},
      {"fracSqrt(-1)", fracSqrt(-1), kMin},
      {"wideSqrt(2^32)", wideSqrt(int64_t{1} << 32), 65536},
      {"wideSqrt(-1)", wideSqrt(-1), kMin},
      {"wideSqrt(2^63 - 1) saturates", wideSqrt(INT64_MAX), kMax},
      {"wideSqrt rounds to nearest", wideSqrt(6), 2},
      {"wideDiv(-5, 2) halves toward +inf", wideDiv(-5, 2), -2},
      {"wideDiv(5, 2)", wideDiv(5, 2), 3},
      {"wideDiv(1, 0)", wideDiv(1, 0), kMax},
      {"wideDiv(-2^62, -1)", wideDiv(-(int64_t{1} << 62), -1), kMax},
      {"mulDivRound(-5, 1, 2) halves away from zero", mulDivRound(-5, 1, 2), -3},
      {"mulDivRound(0, 1, 0)", mulDivRound(0, 1, 0), 0},
      {"mulDivRound(-1, 1, 0)", mulDivRound(-1, 1, 0), kMin},
      {"div26Dot6(64, 0)", div26Dot6(64, 0), kMax},
      {"div26Dot6(-64, 0)", div26Dot6(-64, 0), kMin},
      {"div26Dot6(2^26, 1) saturates", div26Dot6(1 << 26, 1), kMax},
      {"div26Dot6(-7, 2) truncates", div26Dot6(-7, 2), -224},
      {"div2Dot14(1, 0)", div2Dot14(1, 0), 0},
      {"div2Dot14(1, 2)", div2Dot14(1, 2), 8192},
      {"div2Dot14(-2^31, -1) keeps 16 bits", div2Dot14(kMin, -1), 0},
      {"floorToMultipleOf3(-4)", floorToMultipleOf3(-4), -6},
      {"floorToMultipleOf3(-1)", floorToMultipleOf3(-1), -3},
      {"floorToMultipleOf3(6)", floorToMultipleOf3(6), 6},
      {"ceilToMultipleOf3(4)", ceilToMultipleOf3(4), 6},
      {"ceilToMultipleOf3(-4)", ceilToMultipleOf3(-4), -3},
      {"floorToMultipleOf3(int32 min)", floorToMultipleOf3(kMin), -2147483646},
      {"ceilToMultipleOf3(int32 max)", ceilToMultipleOf3(kMax), 2147483646},
      {"TransformClass quarter turn", TransformClass(0, 65536, -65536, 0), 1},
      {"TransformClass other quarter turn", TransformClass(0, -65536, 65536, 0), 3},
      {"TransformClass skew", TransformClass(65536, 1, 0, 65536), 4},
      {"TransformClass positive diagonal", TransformClass(2, 0, 0, 3), 0},
      {"TransformClass negative diagonal", TransformClass(-2, 0, 0, -3), 2},
      {"mul2Dot14Short wraps in 32 bits", mul2Dot14Short(0x10000, 0x10000), 0},
      {"mul2Dot14Short of ones", mul2Dot14Short(16384, 16384), 16384},
      {"mul2Dot14Short bits 14 to 29", mul2Dot14Short(32767, 32767), static_cast<int16_t>(0xFFFC)},
      {"mul2Dot14 of 64-bit product", mul2Dot14(1 << 20, 1 << 20), int64_t{1} << 26},
      {"mul26Dot6 fast path rounds halves up", mul26Dot6(-1, 32), 0},
      {"mul26Dot6 wide path rounds halves away", mul26Dot6(-46341, 32), -23171},
      {"mul26Dot6 past 46340", mul26Dot6(46341, 46341), (int64_t{46341} * 46341 + 32) >> 6},
      {"log2Exact(1)", log2Exact(1), 0},
      {"log2Exact(2^31)", log2Exact(0x80000000u), 31},
      {"log2Exact(6)", log2Exact(6), -1},
      {"log2Exact(0)", log2Exact(0), -1},
      {"trailingZeroBits(0x50)", trailingZeroBits(0x50), 4},
      {"maxMagnitude(-7, 3)", maxMagnitude(-7, 3), 7},
      {"maxMagnitude(int32 min)", maxMagnitude(kMin, 0), 0x80000000u},
      {"fixMul just below 2^47 saturates", fixMul(10610063, 13264529), kMax},
      {"fixDiv(1, 0)", fixDiv(1, 0), kMax},
      {"fixDiv(-1, 0)", fixDiv(-1, 0), kMin},
      {"fixDiv(-0.5 / 65536) halves toward +inf", fixDiv(-1, 131072), 0},
      {"fixDiv(0.5 / 65536)", fixDiv(1, 131072), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

  const auto near = mulFull(-2, 3);
  EXPECT_EQ(near.high, -1);
  EXPECT_EQ(near.low, 0xFFFFFFFAu);
  const auto wide = mulFull(kMax, kMax);
  EXPECT_EQ((int64_t{wide.high} << 32) | wide.low, int64_t{kMax} * kMax);
}

TEST(FixedMath, MatrixPredicates) {
  const struct {
    int32_t a, b, c, d;
    bool uniform, identity, positiveDiagonal, unitDiagonal, offDiagonal, near45;
  } cases[] = {
      {65536, 0, 0, 65536, true, true, true, true, false, false},
      {2 * 65536, 0, 0, 2 * 65536, true, false, true, false, false, false},
      {-65536, 0, 0, 65536, false, false, false, true, false, false},
      {3 * 65536, 0, 0, 5 * 65536, false, false, true, false, false, false},
      {0, 5 * 65536, 7 * 65536, 0, false, false, false, false, false, false},  // both diagonal terms zero
      {65536, 65536, 0, 65536, false, false, false, false, true, true},
      {46341, 46341 - 33, 0, 65536, false, false, false, false, true, true},
      {46341, 46341 - 34, 0, 65536, false, false, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c << " " << c.d);
    EXPECT_EQ(isUniformPositiveScale(c.a, c.b, c.c, c.d), c.uniform);
    EXPECT_EQ(isIdentityMatrix(c.a, c.b, c.c, c.d), c.identity);
    EXPECT_EQ(isPositiveDiagonal(c.a, c.b, c.c, c.d), c.positiveDiagonal);
    EXPECT_EQ(isUnitDiagonal(c.a, c.b, c.c, c.d), c.unitDiagonal);
    EXPECT_EQ(hasOffDiagonalPart(c.a, c.b, c.c, c.d), c.offDiagonal);
    EXPECT_EQ(isNear45Degrees(c.a, c.b, c.c, c.d), c.near45);
  }
}

TEST(FixedMath, TransformsOfTheScalers) {
  // A 2.30 font matrix of 0.5 scale concatenated with a 16.16 doubling: the identity, translation by t only.
  const FixedMatrix m{1 << 29, 0, 0, 1 << 29, 1 << 30, -(1 << 30)};
  const FixedMatrix t{2 * 65536, 0, 0, 2 * 65536, 12345, 678};
  const FixedMatrix r = concatFontMatrix(m, t);
  EXPECT_EQ(r.a, 65536);
  EXPECT_EQ(r.b, 0);
  EXPECT_EQ(r.d, 65536);
  EXPECT_EQ(r.tx, 2 * 65536);
  EXPECT_EQ(r.ty, -2 * 65536);

  FixedTransform p{{{65536, 0, 2}, {0, 65536, 0}, {3 * 16384, 16384, 4 * 16384}}};
  removeProjectiveTerms(p);
  EXPECT_EQ(p.m[0][0], 65534);  // 2 · 0.75 rounds away from zero to 2
  EXPECT_EQ(p.m[0][1], -1);     // 2 · 0.25 to 1
  EXPECT_EQ(p.m[1][1], 65536);
  EXPECT_EQ(p.m[2][0], 0);
  EXPECT_EQ(p.m[2][1], 0);
  EXPECT_EQ(p.m[2][2], (4 * 16384 + 2) >> 14);

  FixedTransform s{{{65536, 65536, 0}, {65536, 65536, 0}, {65536, 65536, 65536}}};
  scaleMatrixForResolution(12 * 65536, 144, 72, s);
  EXPECT_EQ(s.m[0][0], 24 * 65536);  // x by 144 dpi
  EXPECT_EQ(s.m[2][1], 12 * 65536);  // y by 72 dpi
  EXPECT_EQ(s.m[2][2], 65536);

  int32_t x[2] = {65536, 0}, y[2] = {0, 65536};
  const FixedTransform turn{{{0, 65536, 0}, {-65536, 0, 0}, {0, 0, 65536}}};
  transformPointArrays(2, x, y, turn, 65536, 2 * 65536, 65536, 65536);
  EXPECT_EQ(x[0], 0);
  EXPECT_EQ(y[0], 65536);
  EXPECT_EQ(x[1], -32768);  // the second row is divided by its scale
  EXPECT_EQ(y[1], 0);
  transformPointArrays(2, x, y, turn, 0, 65536, 65536, 65536);
  EXPECT_EQ(x[1] | y[1] | x[0] | y[0], 0);

  const int32_t n[2][3] = {{2 * 65536, 0, 99}, {0, 65536, 99}};
  int32_t acc[2][3] = {{65536, 65536, 5 * 65536}, {0, 65536, 7 * 65536}};
  composeComponentMatrix(n, acc);
  EXPECT_EQ(acc[0][0], 2 * 65536);
  EXPECT_EQ(acc[0][1], 2 * 65536);
  EXPECT_EQ(acc[0][2], 10 * 65536);
  EXPECT_EQ(acc[1][2], 7 * 65536);
}

// --- the exact reference ----------------------------------------------------------------------------------

using Wide = __int128;

Wide floorDiv(Wide n, Wide d) {
  if (d < 0) {
    n = -n;
    d = -d;
  }
  Wide q = n / d;
  if (n % d != 0 && n < 0) --q;
  return q;
}
// n/d to nearest, halves toward positive infinity.
Wide halfUp(Wide n, Wide d) {
  if (d < 0) {
    n = -n;
    d = -d;
  }
  return floorDiv(2 * n + d, 2 * d);
}
// n/d to nearest, halves away from zero.
Wide halfAway(Wide n, Wide d) {
  const bool negative = (n < 0) != (d < 0);
  const Wide m = floorDiv(2 * (n < 0 ? -n : n) + (d < 0 ? -d : d), 2 * (d < 0 ? -d : d));
  return negative ? -m : m;
}
int32_t saturate(Wide v) {
  return v > kMax ? kMax : v < kMin ? kMin : static_cast<int32_t>(v);
}
int32_t bySign(bool negative) {
  return negative ? kMin : kMax;
}

int32_t refDivide(int32_t a, int32_t b, int shift) {
  if (b == 0) return bySign(a < 0);
  return saturate(halfUp(Wide{a} << shift, b));
}

struct Binary {
  const char* name;
  std::function<int32_t(int32_t, int32_t)> routine, reference;
};

std::vector<int32_t> operands() {
  std::vector<int32_t> v = {0,     1,      -1,       2,        -2,     32767, -32768, 32768,   65535,
                            65536, -65536, 65537,    46340,    -46340, 46341, -46341, 1 << 30, -(1 << 30),
                            kMax,  kMin,   kMax - 1, kMin + 1, 2047,   2048,  -2048,  1024,    -1024};
  std::mt19937_64 random(0x5eed2046);
  for (int i = 0; i < 300; ++i) {
    const uint64_t r = random();
    const int bits = 1 + static_cast<int>(r % 32);
    const auto raw = static_cast<int64_t>(random() >> (64 - bits));
    v.push_back(static_cast<int32_t>(r & 1 ? -raw : raw));
  }
  return v;
}

TEST(FixedMath, DifferentialAgainstTheExactRules) {
  const Binary routines[] = {
      {"fixMul", fixMul, [](int32_t a, int32_t b) { return saturate(halfUp(Wide{a} * b, 65536)); }},
      {"fixDiv", fixDiv, [](int32_t a, int32_t b) { return refDivide(a, b, 16); }},
      {"mul21Dot11", mul21Dot11, [](int32_t a, int32_t b) { return saturate(halfUp(Wide{a} * b, 2048)); }},
      {"div21Dot11", div21Dot11, [](int32_t a, int32_t b) { return refDivide(a, b, 11); }},
      {"fracMul", fracMul, [](int32_t a, int32_t b) { return saturate(halfUp(Wide{a} * b, Wide{1} << 30)); }},
      {"fracDiv", fracDiv, [](int32_t a, int32_t b) { return refDivide(a, b, 30); }},
      {"mul26Dot6", mul26Dot6,
       [](int32_t a, int32_t b) {
         const bool fast = a >= -46340 && a <= 46340 && b >= -46340 && b <= 46340;
         return fast ? static_cast<int32_t>(halfUp(Wide{a} * b, 64)) : saturate(halfAway(Wide{a} * b, 64));
       }},
  };
  const std::vector<int32_t> values = operands();
  for (const Binary& r : routines) {
    int wrong = 0;
    for (int32_t a : values) {
      for (int32_t b : values) {
        const int32_t got = r.routine(a, b), want = r.reference(a, b);
        if (got != want && ++wrong <= 5)
          ADD_FAILURE() << r.name << "(" << a << ", " << b << ") = " << got << ", want " << want;
      }
    }
  }
  int wrong = 0;
  for (int32_t a : values) {
    for (int32_t b : values) {
      for (int32_t c : {values[a & 31], values[b & 63], 3, -7, 0}) {
        const Wide p = Wide{a} * b;
        const int32_t mulDiv = c == 0 ? bySign(p < 0) : saturate(halfUp(p, c));
        const int32_t round = c == 0 ? (p == 0 ? 0 : bySign(p < 0)) : saturate(halfAway(p, c));
        if (fixMulDiv(a, b, c) != mulDiv && ++wrong <= 5)
          ADD_FAILURE() << "fixMulDiv " << a << " " << b << " " << c;
        if (mulDivRound(a, b, c) != round && ++wrong <= 5)
          ADD_FAILURE() << "mulDivRound " << a << " " << b << " " << c;
      }
    }
  }
  std::mt19937_64 random(0x5eed64);
  std::vector<int64_t> wide = {0,
                               1,
                               -1,
                               (int64_t{1} << 62) - 1,
                               -(int64_t{1} << 62) + 1,
                               int64_t{1} << 62,
                               -(int64_t{1} << 62),
                               INT64_MAX,
                               INT64_MIN,
                               int64_t{kMax} * 2,
                               int64_t{kMin} * 2};
  for (int i = 0; i < 300; ++i) wide.push_back(static_cast<int64_t>(random()) >> (random() % 63));
  for (int64_t n : wide) {
    for (int32_t d : values) {
      const Wide magnitudeN = n < 0 ? -Wide{n} : Wide{n};
      int32_t want;
      if (d == 0) {
        want = bySign(n < 0);
      } else if (magnitudeN >= Wide{1} << 62) {
        want = bySign((n < 0) != (d < 0));
      } else {
        want = saturate(halfUp(n, d));
      }
      if (wideDiv(n, d) != want && ++wrong <= 5)
        ADD_FAILURE() << "wideDiv(" << static_cast<long long>(n) << ", " << d << ")";
    }
  }
}

TEST(FixedMath, RootsAreTheNearestIntegerRoots) {
  std::mt19937_64 random(0x5eed5);
  for (int i = 0; i < 2000; ++i) {
    const int64_t x = static_cast<int64_t>(random() >> (1 + random() % 63));
    const int32_t r = wideSqrt(x);
    if (r == kMax) {
      EXPECT_GE(Wide{x} * 4, Wide{2 * int64_t{kMax} - 1} * (2 * int64_t{kMax} - 1)) << x;
      continue;
    }
    // |r − √x| ≤ ½  ⇔  (2r − 1)² ≤ 4x ≤ (2r + 1)²
    const Wide four = Wide{x} * 4, lo = r == 0 ? 0 : Wide{2 * int64_t{r} - 1} * (2 * int64_t{r} - 1),
               hi = Wide{2 * int64_t{r} + 1} * (2 * int64_t{r} + 1);
    EXPECT_TRUE(lo <= four && four <= hi) << x << " → " << r;
    const auto f = static_cast<int32_t>(random() >> 33);
    const int32_t s = fracSqrt(f);
    const Wide v = Wide{f} << 30;
    EXPECT_TRUE((s == 0 ? 0 : Wide{2 * int64_t{s} - 1} * (2 * int64_t{s} - 1)) <= 4 * v &&
                4 * v <= Wide{2 * int64_t{s} + 1} * (2 * int64_t{s} + 1))
        << f;
  }
}

}  // namespace
}  // namespace fontengine
