// The player's own number <-> text conversions: integers in any radix 2..36 and the player's double format
// (15 significant digits, plain or exponent layout). Neither the C library's locale nor its formatting is
// used, so the texts are fixed character for character. New 8-bit results come from QZgc::systemAlloc and
// are freed by the caller with QZgc::systemFree.
#pragma once

#include <cstdint>

namespace coreplayer {

// White space here is exactly tab, line feed, carriage return and space.
const char* skipSpace(const char* text);
const char16_t* skipSpace16(const char16_t* text);
// The text after an optional '-' (sets *negative) or '+'.
const char* parseSign(const char* text, bool* negative);
// '0'..'9' -> 0..9, 'a'..'z' and 'A'..'Z' -> 10..35, else -1.
int digitValue36(int c);

// Leading white space, an optional sign, then digits below the radix, accumulated in 32 bits with
// wrap-around. Strict: any other character fails. Not strict: the value read so far is stored and the
// answer is whether a digit was read. A radix outside 2..36 or an empty number fails with *out untouched.
bool parseIntegerRadix(const char* text, int32_t* out, int radix, bool strict);
bool parseIntegerRadix16(const char16_t* text, int32_t* out, int radix, bool strict);

// Lower-case digits with '-' for negative values in every radix; null (resp. false) for a radix outside
// 2..36. The UTF-16 buffer needs room for 34 units.
char* integerToStringRadix(int64_t value, int radix);
bool integerToText16(int32_t value, char16_t* buffer, int radix);

// x * 10^n by square-and-multiply over the bits of n (division by the factors for negative n).
double scaleByPowerOfTen(int32_t n, double x);

// "NaN", "Infinity", "-Infinity", 32-bit integers in decimal, otherwise 15 significant digits laid out
// plainly for decimal exponents -5..14 and as d.ddde+n beyond.
char* numberToText(double value);
// The same characters into a buffer of at least 32 units, zero-terminated.
void numberToText16(char16_t* buffer, double value);
// The same characters into a buffer of at least 32 bytes; answers the length.
int numberToTextInto(char* buffer, double value);

// Optional sign, digits, optional '.', digits, optional exponent. Fails (leaving *out) without a digit,
// and in strict mode when anything follows the number.
bool textToNumber(const char* text, double* out, bool strict);

}  // namespace coreplayer
