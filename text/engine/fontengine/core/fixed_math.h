// The font engine's fixed-point arithmetic: multiplies, divides, roots and matrix helpers over five 32-bit
// formats (16.16, 2.30, 26.6, 2.14 and the text engine's 21.11). Every glyph the engine produces depends on
// the exact rounding and saturation here, so each routine states both. Unless a routine says otherwise,
// results round to nearest with halves toward positive infinity and saturate to 0x7FFFFFFF or 0x80000000 by
// the sign of the true result; a zero divisor saturates by the sign of the dividend. Nothing here allocates.
#pragma once

#include <cstdint>

namespace fontengine {

constexpr int32_t kFixedMax = 0x7FFFFFFF;
constexpr int32_t kFixedMin = static_cast<int32_t>(0x80000000u);

// a + b and −a in 32 bits, saturating (for widths and spaces summed from outside values).
int32_t saturatingAdd(int32_t a, int32_t b);
int32_t saturatingNegate(int32_t a);

// 16.16 fixed point.
int32_t fixMul(int32_t a, int32_t b);
int32_t fixDiv(int32_t a, int32_t b);
// a·b/c with the exact 64-bit product.
int32_t fixMulDiv(int32_t a, int32_t b, int32_t c);

// 21.11, the unit of the text engine's spacing and tracking values (2048 is one).
int32_t mul21Dot11(int32_t a, int32_t b);
int32_t div21Dot11(int32_t a, int32_t b);

// 2.30 fractions.
int32_t fracMul(int32_t a, int32_t b);
int32_t fracDiv(int32_t a, int32_t b);
// The root of a non-negative 2.30 value as a 2.30 value; 0x80000000 for a negative one.
int32_t fracSqrt(int32_t x);

// A signed 64-bit value divided by a 32-bit one (a zero divisor, a dividend of 2^62 or more in magnitude, or
// a quotient of 2^31 or more in magnitude saturates).
int32_t wideDiv(int64_t n, int32_t d);
// The rounded root of a non-negative 64-bit value (a 16.16 length from a sum of squares); 0x80000000 for a
// negative value, 0x7FFFFFFF for a root beyond it.
int32_t wideSqrt(int64_t x);

// A 2.30 matrix (a, b, c, d, tx, ty) and a 16.16 glyph transform.
struct FixedMatrix {
  int32_t a, b, c, d, tx, ty;
};
// The font matrix m concatenated with the glyph transform t, in 16.16; t's own translation is not added.
FixedMatrix concatFontMatrix(const FixedMatrix& m, const FixedMatrix& t);

// The nearest multiple of 3 below or at (above or at) a; at the ends of the int32 range the nearest
// representable multiple.
int32_t floorToMultipleOf3(int32_t a);
int32_t ceilToMultipleOf3(int32_t a);

struct WideProduct {
  int32_t high;
  uint32_t low;
};
WideProduct mulFull(int32_t a, int32_t b);
// a·b/c with halves away from zero; a quotient beyond 32 bits, or c = 0 with a non-zero product, saturates.
int32_t mulDivRound(int32_t a, int32_t b, int32_t c);

// 2.14: the rounded 64-bit product kept to 32 bits (wrapping); the 16-bit form wraps in 32 bits throughout.
int32_t mul2Dot14(int32_t a, int32_t b);
int16_t mul2Dot14Short(int32_t a, int32_t b);
// 26.6: a 32-bit fast path while both magnitudes are at most 46340 (rounding halves up), else the magnitude
// product rounded with halves away from zero.
int32_t mul26Dot6(int32_t a, int32_t b);
// a·64/b truncated toward zero; saturates by the signs when |a| >> 26 is at least |b| (b = 0 included).
int32_t div26Dot6(int32_t a, int32_t b);
// a·16384/b in 32 bits, truncated toward zero and then to 16 bits; 0 for b = 0.
int16_t div2Dot14(int32_t a, int32_t b);

// n when v is 2^n, −1 otherwise.
int log2Exact(uint32_t v);
// Trailing zero bits of v (32 for 0, which callers never pass).
int trailingZeroBits(uint32_t v);
uint32_t maxMagnitude(int32_t a, int32_t b);

// Predicates on a 2×2 16.16 matrix (a, b, c, d), for the TrueType transformation set-up.
bool isUniformPositiveScale(int32_t a, int32_t b, int32_t c, int32_t d);
bool isIdentityMatrix(int32_t a, int32_t b, int32_t c, int32_t d);
bool isPositiveDiagonal(int32_t a, int32_t b, int32_t c, int32_t d);
bool isUnitDiagonal(int32_t a, int32_t b, int32_t c, int32_t d);
bool hasOffDiagonalPart(int32_t a, int32_t b, int32_t c, int32_t d);
bool isNear45Degrees(int32_t a, int32_t b, int32_t c, int32_t d);
// 0 positive diagonal, 2 negative diagonal, 1 and 3 the two quarter turns, 4 anything else.
int TransformClass(int32_t a, int32_t b, int32_t c, int32_t d);

// A 3×3 transform of nine 16.16 values, rows m[0] to m[2].
struct FixedTransform {
  int32_t m[3][3];
};
void removeProjectiveTerms(FixedTransform& m);
void scaleMatrixForResolution(int32_t pointSize, int32_t xResolution, int32_t yResolution, FixedTransform& m);
// Transforms n points in place by the first two rows of m (first row a, b; second row c, d), each row divided
// by its scale first; every point becomes 0 when either scale is 0.
void transformPointArrays(int32_t n, int32_t* x, int32_t* y, const FixedTransform& m, int32_t xScale,
                          int32_t yScale, int32_t xOut, int32_t yOut);
// A component's matrix (two rows of three; the first two columns count) composed into the accumulated one:
// r = n · r.
void composeComponentMatrix(const int32_t n[2][3], int32_t r[2][3]);

}  // namespace fontengine
