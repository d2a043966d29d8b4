// Spark packets through the decoder handle as a stream plays them: the input's first byte sets the
// deblocking mode, then each packet is a 16-bit length and its bytes. A size change makes a new decoder at
// the packet's size (as the media engine does), up to a bound that keeps each run small; disposable
// pictures, surfaces and the header peek all take part. Every status must be one of the decoder's.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/codecs/spark_decoder.h"
#include "media/codecs/spark_reconstruction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace coreplayer::vcodec;
  if (size < 1) return 0;
  sparkDequantTableAcquire();
  const int32_t deblocking = data[0] % 3;
  size_t at = 1;
  VideoCodecHandle* decoder = nullptr;
  std::vector<uint32_t> pixels;
  for (int packets = 0; at + 2 <= size && packets < 64; packets++) {
    const size_t length = size_t(data[at]) << 8 | data[at + 1];
    at += 2;
    const size_t n = length < size - at ? length : size - at;
    // Exactly the packet's bytes, so that any read beyond them is caught.
    std::vector<uint8_t> packet(data + at, data + at + n);
    at += n;
    int32_t type = 0, width = 0, height = 0;
    VideoCodecHandle* probe = decoder ? decoder : sparkDecoderCreate(0, 0);
    const int32_t peek = sparkPeekHeaderSize(probe, packet.data(), uint32_t(n), &type, &width, &height);
    if (probe != decoder) sparkDecoderDestroy(probe);
    if (peek != kCodecOk) {
      if (peek != kCodecInvalidData && peek != kCodecReadPastEnd) __builtin_trap();
      continue;
    }
    if (type < 0 || type > 2 || width <= 0 || height <= 0) __builtin_trap();
    if (!decoder || decoder->width != width || decoder->height != height) {
      if (int64_t{width} * height > 320 * 240) continue;
      sparkDecoderDestroy(decoder);
      decoder = sparkDecoderCreate(width, height);
      sparkSetOption(decoder, {kSparkOptionDeblocking, deblocking});
      pixels.assign(size_t(width) * height, 0);
    }
    const RgbSurface surface{
        3, width, height, (packets & 1) != 0, width * 4, reinterpret_cast<uint8_t*>(pixels.data())};
    const int32_t status =
        sparkDecodeFrame(decoder, packet.data(), uint32_t(n), packets % 3 == 0 ? &surface : nullptr);
    switch (status) {
      case kCodecOk:
        if (!decoder->planes->y || decoder->lumaStride < width) __builtin_trap();
        break;
      case kCodecReadPastEnd:
      case kCodecInvalidData:
      case kCodecBadQuantiser:
        break;
      default:
        __builtin_trap();
    }
  }
  sparkDecoderDestroy(decoder);
  sparkDequantTableRelease();
  return 0;
}
