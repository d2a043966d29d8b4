// Decompression of "CWS" (zlib) and "ZWS" (LZMA) movie bodies, straight into the movie buffer, one chunk of
// compressed input at a time. The decoders' state lives behind this small record so that neither zlib's nor
// the LZMA SDK's headers reach the rest of the player.
#pragma once

#include <cstdint>

namespace coreplayer {

struct MovieDecompressorState;

struct MovieDecompressor {
  enum Mode : int32_t { kZlib = 0, kLzma = 1 };

  // Null when the memory or the zlib stream cannot be had.
  static MovieDecompressor* create(Mode mode);
  static void destroy(MovieDecompressor* d);

  Mode mode = kZlib;
  int64_t zlibLeftover = 0;  // input the last inflate call left unconsumed
  bool zlibEnded = false;
  uint8_t lzmaPrefix[9] = {};  // compressed length (32-bit) and the 5 property bytes
  int64_t lzmaPrefixCount = 0;
  int64_t lzmaConsumed = 0;
  bool lzmaFinishing = false;
  MovieDecompressorState* state = nullptr;

  bool lzmaPrefixComplete() const { return lzmaPrefixCount >= 9; }
  // The signed compressed length of the prefix.
  int32_t lzmaCompressedLength() const;
};

// One chunk through inflate. `produced` and `consumed` receive the output written and the input used. Input
// left unconsumed with success means that the output space is full. 1 on success, 0 on failure (a corrupt
// stream, or input left over from an earlier call). Once the stream has ended nothing more is produced.
int inflateMovieChunk(MovieDecompressor* d, const uint8_t* input, int64_t inputLength, uint8_t* output,
                      int64_t outputSpace, int64_t* produced, int64_t* consumed);

// One chunk through the LZMA decoder (the prefix must be complete). The decoder's dictionary is the movie
// body itself: `body` holds `position` bytes of earlier output and room up to `capacity`, so no window is
// allocated from the properties' claim and nothing is copied. `outputIsFinal` says that `capacity` is the end
// of the movie; otherwise a full output is success and the caller grows the buffer and calls again with the
// rest of the input. 1 on success, 0 on failure.
int lzmaDecodeMovieChunk(MovieDecompressor* d, const uint8_t* input, int64_t inputLength, uint8_t* body,
                         int64_t position, int64_t capacity, bool outputIsFinal, int64_t* produced,
                         int64_t* consumed);

}  // namespace coreplayer
