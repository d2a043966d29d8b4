// A PNG file: whatever the bytes, the header and the decode answer without reading outside them, and
// decoded bits are 4 bytes a pixel of the size the header gave.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/png_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace coreplayer;
  BitmapBits bits;
  PngDecoder decoder(data, size, &bits, nullptr);
  if (!decoder.readHeader()) return 0;
  if (decoder.decode() && bits.hasPixels() &&
      (bits.getWidth() != decoder.width() || bits.getHeight() != decoder.height() ||
       bits.rowBytes() != 4 * decoder.width()))
    std::abort();
  return 0;
}
