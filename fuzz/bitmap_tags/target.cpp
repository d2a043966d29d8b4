// A bitmap definition's tag: the first byte picks the tag (one of the six bitmap tags), the rest is its body
// after the character id. Whatever the bytes, the decoder answers without reading outside them, and an image
// it accepts has the pixels its size says. DefineBits is tried with a movie's shared tables as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/codecs/bitmap_decode.h"
#include "media/codecs/jpeg_tables.h"
#include "tests/support/jpeg_streams.h"

namespace {

// A movie's shared tables: the library's default tables at quality 75, kept across inputs as a movie keeps
// them across its images.
coreplayer::JpegTables* sharedTables() {
  static coreplayer::JpegTables* tables = [] {
    auto* t = new coreplayer::JpegTables;
    const std::vector<uint8_t> stream = tarro::testing::jpegTablesStream(75);
    coreplayer::readJpegTables(t, stream.data(), stream.size());
    return t;
  }();
  return tables;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace coreplayer;
  if (size < 1) return 0;
  static const uint16_t kCodes[] = {kDefineBits,      kDefineBitsJpeg2,     kDefineBitsLossless,
                                    kDefineBitsJpeg3, kDefineBitsLossless2, kDefineBitsJpeg4};
  const uint16_t code = kCodes[data[0] % 6];
  DecodedBitmap out;
  const BitmapDecodeResult r = decodeBitmapTag(code, data + 1, size - 1, sharedTables(), &out);
  if (r == BitmapDecodeResult::kOk &&
      out.pixels.size() != static_cast<size_t>(out.width) * static_cast<size_t>(out.height))
    std::abort();
  return 0;
}
