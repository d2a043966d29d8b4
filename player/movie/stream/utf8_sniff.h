// The guard against text served as a zlib movie: a chunk-wise UTF-8 validator whose state (continuation
// bytes still expected) carries from one chunk to the next.
#pragma once

#include <cstdint>

namespace coreplayer {

// 1 when the bytes continue a valid UTF-8 sequence, 0 at the first invalid byte. Lead bytes announce 0 to 5
// continuation bytes (0xxxxxxx to 1111110x); a length of 0 or less answers 1.
int validateUtf8Chunk(const uint8_t* bytes, int64_t length, int32_t* pending);

}  // namespace coreplayer
