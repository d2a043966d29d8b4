// MPEG audio bytes fed to the stream decoder in pieces whose sizes come from the input's first bytes, with
// the header parser run at every offset. Each piece is a buffer of exactly its size and stays alive until
// the decoder asks for more, as the decoder's callers keep it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/codecs/mp3_frame_header.h"
#include "media/codecs/mp3_stream_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace coreplayer;
  if (size < 4) return 0;
  const uint8_t* splits = bytes;
  const size_t splitCount = 4;
  bytes += splitCount;
  size -= splitCount;
  for (size_t i = 0; i + 4 <= size; ++i) {
    Mp3FrameInfo info;
    if (parseMp3FrameHeader(bytes + i, &info) && (info.frameBits <= 0 || info.sampleRate <= 0))
      __builtin_trap();
  }

  Mp3StreamDecoder decoder;
  std::vector<int16_t> out(1152 * 2);
  std::vector<uint8_t> piece;
  size_t at = 0;
  size_t round = 0;
  // Every decoding call makes progress or asks for input; a bound keeps a slow path from running on.
  for (int calls = 0; calls < 200000; ++calls) {
    int32_t written = 0;
    int32_t rate = 0;
    int32_t channels = 0;
    const int32_t capacity = 64 + 64 * (splits[(round + 1) % splitCount] & 63);
    const int status = decoder.decodeFrame(out.data(), capacity, &written, &rate, &channels);
    if (written < 0 || written > capacity) __builtin_trap();
    if (status != Mp3StreamDecoder::kNeedsInput) continue;
    if (at >= size) break;
    const size_t n = std::min<size_t>(size - at, 1 + splits[round++ % splitCount] * 7);
    piece.assign(bytes + at, bytes + at + n);
    at += n;
    decoder.feed(static_cast<int32_t>(n), piece.data());
  }
  return 0;
}
