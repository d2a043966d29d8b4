// A JPEG XR image through the bitmap decoder: header, then decode into a bitmap. Whatever the bytes, a
// decoded bitmap has the header's size, and nothing is read outside the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "media/codecs/bitmap_bits.h"
#include "render/stage3d/atf/jpegxr_bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace coreplayer;
  BitmapBits bits;
  JpegXrBitmapDecoder decoder(&bits, data, size, nullptr);
  if (!decoder.readHeader()) return 0;
  if (decoder.decode() && (bits.getWidth() != decoder.width() || bits.getHeight() != decoder.height()))
    std::abort();
  return 0;
}
