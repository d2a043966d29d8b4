// The number-text tests of the first engine's conversions: the "0x" prefix, octal texts and digit-by-digit
// radix parsing, and the last of two separator characters.
#pragma once

namespace coreplayer {

// After an optional sign, "0" followed by "x" or "X".
bool isHexPrefixed(const char* text);
// After an optional sign, "0" followed only by the digits 0 to 7 (an empty tail counts).
bool isOctalText(const char* text);
// After an optional sign, digits (and letters of either case) below the radix up to the first other
// character, accumulated in double precision; NaN for a radix outside 2..36 or no digit.
double parseRadixInteger(const char* text, int radix);
// The last occurrence of a or b in text, or null.
const char* findLastOfTwo(char a, char b, const char* text);
const char16_t* findLastOfTwo16(char16_t a, char16_t b, const char16_t* text);

}  // namespace coreplayer
