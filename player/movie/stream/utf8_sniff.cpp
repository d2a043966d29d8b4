// Chunk-wise UTF-8 validation for the text sniff of zlib movies.
#include "player/movie/stream/utf8_sniff.h"

namespace coreplayer {

int validateUtf8Chunk(const uint8_t* bytes, int64_t length, int32_t* pending) {
  for (int64_t i = 0; i < length; i++) {
    uint8_t b = bytes[i];
    if (*pending > 0) {
      if ((b & 0xC0) != 0x80) return 0;
      --*pending;
      continue;
    }
    if (b < 0x80) continue;
    if ((b & 0xE0) == 0xC0) {
      *pending = 1;
    } else if ((b & 0xF0) == 0xE0) {
      *pending = 2;
    } else if ((b & 0xF8) == 0xF0) {
      *pending = 3;
    } else if ((b & 0xFC) == 0xF8) {
      *pending = 4;
    } else if ((b & 0xFE) == 0xFC) {
      *pending = 5;
    } else {
      return 0;
    }
  }
  return 1;
}

}  // namespace coreplayer
