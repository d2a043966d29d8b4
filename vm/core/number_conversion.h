// The language's number rules: ToInt32/ToUint32 of doubles, the 53-bit range of integer atoms, the int32
// test that decides whether a double is stored as an integer atom or boxed, and the exact conversions between
// numbers and text (every ToString and ToNumber of the VM, toFixed, toPrecision, toExponential, radix text,
// parseInt and parseFloat). Nothing here allocates or knows about collected objects; atom.h builds atoms on
// it, and the core wraps the texts into strings.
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

// digits × 10^exponent when one operation on exact operands rounds it correctly (digits at most 2^53, the
// exponent within ±22), the decimal conversion's own answer; false when it does not.
inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline bool exactDecimalValue(uint64_t digits, int32_t exponent, double* out) {
  if (digits > (uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
  double x = static_cast<double>(digits);
  *out = exponent >= 0 ? x * kExactPowersOfTen[exponent] : x / kExactPowersOfTen[-exponent];
  return true;
}

// Decimal text of a signed 64-bit value into `out` (bytes, or the 16-bit units of text being written),
// without a terminator; answers the length (at most 20), and writes no unit past it.
template <class Unit>
int32_t formatInteger(int64_t value, Unit* out);
extern template int32_t formatInteger(int64_t value, char* out);
extern template int32_t formatInteger(int64_t value, char16_t* out);
// The same for an unsigned 32-bit value (room for 10 bytes).
int32_t formatUnsigned(uint32_t value, char* out);

// ---- predicates

inline bool isNaN(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return (bits & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull;
}
// 1 for +Infinity, -1 for -Infinity, else 0.
inline int infinitySign(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  if ((bits & 0x7FFFFFFFFFFFFFFFull) != 0x7FF0000000000000ull) return 0;
  return bits >> 63 ? -1 : 1;
}
// ToInteger: NaN is +0; zeros and infinities stay; the rest is truncated toward zero.
double doubleToInteger(double d);

// ---- numbers to text

// The forms of formatDouble; the last three are the private constants of the class Number.
enum DoubleFormatMode : int32_t {
  DTOSTR_SHORTEST = 0,
  DTOSTR_FIXED = 1,
  DTOSTR_PRECISION = 2,
  DTOSTR_EXPONENTIAL = 3,
};

// Room every result of formatDouble fits in (the longest is a sign, "0.", 323 zeros and 21 digits).
inline constexpr int32_t kDoubleTextCapacity = 380;

// The text of a double in one of the four forms, into out (kDoubleTextCapacity bytes), without a
// terminator; answers the length.
// - Shortest: the shortest digits that read back as the same double, laid out as the language's ToString
//   (plain digits from 1e-6 up to below 1e21, the exponent form beyond; from 1e21 on at most `precision`
//   significant digits). Int32 values, and -0, are written as integers. ToString passes precision 15.
// - Fixed: `precision` digits after the point (0..20), never an exponent.
// - Precision: `precision` significant digits (1..21), the exponent form when the value has more integer
//   digits than that.
// - Exponential: one digit, the point and `precision` digits, and the exponent unless it is 0.
// Fixed, precision and exponential round half up on the next exact digit. `fixedRoundsOnlyWrittenPlaces`
// is bit 5 of the running content's compatibility flags: it keeps the fixed form from rounding on a digit
// beyond the requested places and drops the bare "." of zero places.
int32_t formatDouble(double value, int32_t mode, int32_t precision, char* out,
                     bool fixedRoundsOnlyWrittenPlaces = true);

// The same text with the digits drawn from the big-integer generator alone: the reference the faster
// digit paths are checked against.
int32_t formatDoubleExact(double value, int32_t mode, int32_t precision, char* out,
                          bool fixedRoundsOnlyWrittenPlaces = true);

// The language's ToString of a number (formatDouble, shortest, precision 15). `out` needs 32 bytes.
int32_t formatDoubleShortest(double value, char* out);
// The same text with its digits drawn from the big-integer generator alone, never the fast digit path: the
// reference that path is checked against.
int32_t formatDoubleShortestExact(double value, char* out);

// Room for integer text in any radix: a sign, 64 digits and a terminator.
inline constexpr int32_t kIntegerDigitsCapacity = 66;
// Writes value in radix (2..36) backwards from the end of buffer (capacity bytes, NUL-terminated at the
// end): "0" for zero, digits "0"-"9" then "a"-"z", a "-" before a negative value unless `isUnsigned` (then
// the 64 bits are read as unsigned). Answers the first character and sets *length; null for a radix
// outside 2..36 or a buffer too small.
char* integerToDigits(int64_t value, char* buffer, int32_t capacity, int32_t* length, int32_t radix,
                      bool isUnsigned);

// Room for the integer part of any double in radix 2 and a sign.
inline constexpr int32_t kRadixTextCapacity = 1090;
// The integer part of a double in radix 2..36 ("0" below magnitude 1, with no sign; NaN and the
// infinities as their names), into out (kRadixTextCapacity bytes); answers the length, or -1 for a radix
// outside 2..36. The digits are exact for every magnitude.
int32_t doubleToStringRadix(double value, int32_t radix, char* out);

// ---- text to numbers (units are Latin-1 or UTF-16 code units; a NUL unit ends the text)

// The language's white space of numeric text: U+0009-U+000D, U+0020, U+2000-U+200B, U+2028, U+2029,
// U+205F and U+3000 (not U+00A0, not U+FEFF). Answers the first index at or after `index` that is not.
int32_t skipScriptWhitespace(const uint8_t* units, int32_t length, int32_t index);
int32_t skipScriptWhitespace(const char16_t* units, int32_t length, int32_t index);

// A decimal number (optional sign, digits with an optional point, an optional exponent, or "Infinity")
// after optional white space, correctly rounded. Strict: only white space may follow, and white space
// alone is 0 (answering true); otherwise the longest number at the start counts and white space alone
// fails. Answers whether a number was read. A text of 16 or more digits with a positive exponent whose
// exact integer value needs more than the big integer's 130 words reads as NaN.
bool parseDecimalNumber(const uint8_t* units, int32_t length, double* out, bool strict);
bool parseDecimalNumber(const char16_t* units, int32_t length, double* out, bool strict);

// An integer in radix 2..36, or radix 0 (16 with a "0x" prefix, else 10); "0x" is also taken in radix 16.
// NaN when no digit is read or, strict, anything but white space follows. Large values in radix 2, 4, 8,
// 16 and 32 are rounded exactly.
double parseIntegerRadix(const uint8_t* units, int32_t length, int32_t radix, bool strict);
double parseIntegerRadix(const char16_t* units, int32_t length, int32_t radix, bool strict);

// ToNumber of text: the empty text is 0, then a strict decimal number, then a strict integer with an
// optional "0x" prefix, else NaN.
double stringToNumber(const uint8_t* units, int32_t length);
double stringToNumber(const char16_t* units, int32_t length);

}  // namespace korvex
