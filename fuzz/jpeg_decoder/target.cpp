// A JPEG stream: the first byte picks the scale (bits 0-1: 1, 1/2, 1/4, 1/8), the next two the deblocking
// parameter (little-endian), the rest is the stream. Whatever the bytes, the decoder answers without
// reading outside them, decoded bits have the size of the scaled image its header gave, and the source's
// end stays inside the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace coreplayer;
  if (size < 3) return 0;
  const int scale = 1 << (data[0] & 3);
  const uint16_t deblocking = uint16_t(data[1] | data[2] << 8);
  // The header alone first: the size the image must decode to (the decode may read past the image into
  // later, damaged frames).
  BitmapBits header;
  JpegDecoder probe;
  bool corrupt = false;
  if (!probe.create()) return 0;
  probe.setSource(data + 3, size - 3);
  const bool known = probe.readHeaderInto(&header, &corrupt);

  JpegDecoder decoder;
  if (!decoder.create()) return 0;
  decoder.setSource(data + 3, size - 3);
  BitmapBits bits;
  if (decoder.decode(&bits, &corrupt, deblocking, scale, nullptr)) {
    if (!known || !bits.hasPixels()) std::abort();
    const int32_t w = (header.getWidth() + scale - 1) / scale;
    const int32_t h = (header.getHeight() + scale - 1) / scale;
    if (bits.getWidth() != w || bits.getHeight() != h) std::abort();
  }
  if (decoder.consumed() > size - 3) std::abort();
  return 0;
}
