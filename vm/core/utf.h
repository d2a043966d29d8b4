// UTF-8 <-> UTF-16 conversion for text entering and leaving the VM (bytecode string pools, byte arrays, file
// and network text, the print writer). Nothing here allocates: callers count first, by passing no output, or
// pass a buffer and its capacity.
#pragma once

#include <cstdint>

namespace korvex {

// Converts `count` UTF-16 units to UTF-8. Answers the bytes written, or the bytes needed when `out` is null;
// -1 when `capacity` is too small (or the result would not fit an int32); 0 when count is 0 or less.
// Surrogate pairs become one 4-byte sequence; a lone surrogate becomes U+FFFD (EF BF BD).
int32_t utf16ToUtf8(const char16_t* in, int32_t count, uint8_t* out, int32_t capacity);

// Converts `count` UTF-8 bytes to UTF-16. Answers the units written, or the units needed when `out` is null;
// -1 when `capacity` is too small, or in strict mode on an invalid sequence. Leniently, every byte that does
// not start a valid sequence becomes one unit of its own value and decoding goes on with the next byte.
int32_t utf8ToUtf16(const uint8_t* in, int32_t count, char16_t* out, int32_t capacity, bool strict);

// Decodes the sequence at `in` (at most `available` bytes) into `codePoint`. Answers its length, or 0 when it
// is not a valid sequence. Sequences of 4 to 6 bytes are valid only with `allowLong`.
int32_t utf8DecodeSequence(const uint8_t* in, int32_t available, uint32_t* codePoint, bool allowLong);

// Encodes `codePoint` into `out` (room for at least 6 bytes). Answers the bytes written (1 to 6), or 0 for a
// value of 2^31 or more.
int32_t utf8EncodeCodePoint(uint32_t codePoint, uint8_t* out);

}  // namespace korvex
