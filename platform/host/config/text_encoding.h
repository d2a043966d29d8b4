// Conversions of configuration text to UTF-8: UTF-16 in either byte order, and the platform's 8-bit
// encoding (Mac Roman) for files without a byte-order mark that are not plain ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// Appends the UTF-8 form of a code point (below 0x110000).
void appendUtf8(std::string& out, uint32_t codePoint);

// Stops at the first zero unit; unpaired surrogates become U+FFFD. An odd trailing byte is ignored.
std::string utf16ToUtf8(const uint8_t* bytes, size_t length, bool bigEndian);
// Text of bytes below 0x80 is copied as it is; otherwise every byte is converted from Mac Roman. Stops at
// the first zero byte.
std::string macRomanToUtf8(const uint8_t* bytes, size_t length);

}  // namespace host
