// The rounding rules shared by every geometry routine: the rounded 16.16 product, the rounded 16.16 quotient
// and the float-to-integer conversion. Cached bounds, dirty rectangles and hit tests compare results made by
// different routines, so all of them must round in exactly these ways.
#pragma once

#include <cstdint>

namespace coreplayer {

// ((m * v + 0x8000) >> 16) on the 64-bit product, low 32 bits kept.
inline int32_t fixedMul(int32_t m, int32_t v) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<uint64_t>((static_cast<int64_t>(m) * v + 0x8000) >> 16)));
}

// 32-bit sums and differences that wrap instead of overflowing.
inline int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrapNeg(int32_t a) {
  return wrapSub(0, a);
}

// The rounded 16.16 quotient n / d: q = n * 2^17 / d truncated, halved with the odd bit rounding away from
// zero; quotients from 2^32 up give 0x7fffffff plus the low bit of q. A zero divisor (which callers avoid)
// gives 0.
int32_t fixedDiv(int64_t n, int64_t d);

// Round to nearest with ties to even, saturated to the 64-bit range (NaN counts as the lowest value): the one
// conversion of float results to integers, so NaN and infinities never reach an undefined cast.
int64_t rintToInt64(double v);
// The same, low 32 bits kept.
int32_t rintToInt32(double v);

// v as 16.16 truncated toward zero, saturating at the 32-bit range; NaN gives 0.
int32_t truncateToFixed16(double v);

}  // namespace coreplayer
