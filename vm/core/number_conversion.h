// The language's number rules that atoms rely on: ToInt32/ToUint32 of doubles, the 53-bit range of integer
// atoms, the int32 test that decides whether a double is stored as an integer atom or boxed, and decimal text
// of integers and doubles. Nothing here allocates or knows about collected objects; atom.h builds atoms on
// it.
#pragma once

#include <cstdint>
#include <cstring>

namespace korvex {

// Truncation toward zero with saturation: values beyond the int32 range give the nearest bound, NaN gives 0.
// (A plain cast of such values is undefined behaviour in C++.)
inline int32_t saturatingTruncate(double d) {
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// ECMAScript ToInt32 (edition 3, 9.5). The saturating truncation answers every value strictly inside the
// int32 range; only its two bounds need the exact modular rule.
int32_t doubleToInt32Slow(double d);
inline int32_t doubleToInt32(double d) {
  int32_t i = saturatingTruncate(d);
  if (i != INT32_MAX && i != INT32_MIN) return i;
  return doubleToInt32Slow(d);
}
// ToUint32: the same 32 bits read as unsigned.
inline uint32_t doubleToUint32(double d) {
  return static_cast<uint32_t>(doubleToInt32(d));
}

inline bool isNegativeZero(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits == 0x8000000000000000ull;
}

// Integer atoms hold -2^53 .. 2^53-1: the value plus 2^53, shifted right by 54, is 0.
inline constexpr int64_t kIntegerAtomMin = -(int64_t{1} << 53);
inline constexpr int64_t kIntegerAtomMax = (int64_t{1} << 53) - 1;
constexpr bool fitsIntegerAtom(int64_t v) {
  return ((static_cast<uint64_t>(v) + (uint64_t{1} << 53)) >> 54) == 0;
}

// Whether a double is stored as an integer atom: integral, inside int32 and not negative zero. Everything
// else (NaN, the infinities, -0, fractions, values outside int32) is boxed.
inline bool doubleIsInt32Atom(double d, int32_t* out) {
  int32_t i = saturatingTruncate(d);
  if (static_cast<double>(i) != d) return false;
  if (i == 0 && isNegativeZero(d)) return false;
  *out = i;
  return true;
}

// Decimal text of a signed 64-bit value into `out` (room for 21 bytes), without a terminator; answers the
// length.
int32_t formatInteger(int64_t value, char* out);
// The same for an unsigned 32-bit value (room for 10 bytes).
int32_t formatUnsigned(uint32_t value, char* out);

// The shortest decimal text that reads back as the same double, in the language's layout: "NaN",
// "Infinity", "-Infinity", "0" for both zeros, plain digits for magnitudes from 1e-6 up to below 1e21, the
// exponent form ("1.5e+21", "1e-7") beyond. `out` needs room for 32 bytes; answers the length.
// This is the one place that turns doubles into text for the core; the exact number formatter replaces it.
int32_t formatDoubleShortest(double value, char* out);

// Text to number for strings that reach ToNumber: surrounding white space is ignored, the empty text is 0,
// "0x" digits are hexadecimal, "Infinity" may carry a sign, anything else that is not a whole decimal
// literal is NaN. The exact converter with its own digit rules replaces this one.
double parseNumberText(const uint8_t* units, int32_t length);
double parseNumberText(const char16_t* units, int32_t length);

}  // namespace korvex
