// The byte and text rules of the case and global string natives, apart from the calls so that the rules
// of other system encodings than this platform's can be exercised.
#pragma once

#include <cstdint>
#include <string>

namespace coreplayer {

// ASCII letters of 8-bit text change case in place; nothing else changes. UTF-8 text (content of version 6
// and later): a byte that starts a multi-byte sequence is stepped over with its continuation bytes. Text
// in a system code page of `encoding`: a lead byte of a double-byte character is stepped over with the
// byte after it.
void changeAsciiCase(std::string& bytes, bool upper, bool utf8, int32_t encoding);

// parseInt of 8-bit text: with a radix (hasRadix), after a leading "0x" or "0X"; without one, "0x" after an
// optional sign selects 16 (the sign applies to the value), a "0" followed only by octal digits 8, anything
// else 10. A radix outside 2..36, or no digit where the number starts, gives NaN.
double parseIntegerText(const char* text, bool hasRadix, int32_t radix);

}  // namespace coreplayer
