// An image tag: the first byte picks the tag (one of the six image tags), the rest is its body after the
// character id. Whatever the bytes, the builder answers header-only and in full without reading outside
// them, decoded bits hold the pixels their size says and have the size and format their header read gave,
// and a purge followed by a rebuild gives the same pixels. The tag that relies on shared tables is tried with
// a movie's tables decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/image_tag_world.h"
#include "media/codecs/bitmap_bits.h"
#include "media/codecs/bitmap_cache.h"
#include "media/codecs/image_builder.h"
#include "media/codecs/image_host.h"
#include "media/codecs/jpeg_decoder.h"
#include "tests/support/jpeg_streams.h"

namespace {

using namespace coreplayer;

// A movie's shared tables: the library's default tables at quality 75, kept across inputs as a movie keeps
// them across its images.
JpegDecoder* sharedTables() {
  static JpegDecoder* tables = [] {
    auto* t = new JpegDecoder;
    const std::vector<uint8_t> stream = tarro::testing::jpegTablesStream(75);
    t->readTables(stream.data(), stream.size());
    return t;
  }();
  return tables;
}

std::vector<uint8_t> pixelsOf(BitmapBits& bits) {
  std::vector<uint8_t> out;
  bits.lockBits(false);
  if (const uint8_t* p = bits.lockedPixels())
    out.assign(p, p + size_t(bits.rowBytes()) * size_t(bits.getHeight()));
  bits.unlockBits();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint16_t code = 0;
  std::vector<uint8_t> record = fuzzing::imageTagRecord(data, size, &code);

  fuzzing::ImageFuzzHost host;
  auto* shared = new SharedImageData;
  shared->data = record.data();
  shared->length.store(uint32_t(record.size()));
  {
    BitmapBits header(shared, record.data(), uint32_t(record.size()));
    const bool headerRead = decodeNow(&header, &host, sharedTables(), true);
    if (header.hasPixels()) std::abort();

    BitmapBits bits(shared, record.data(), uint32_t(record.size()));
    decodeNow(&bits, &host, sharedTables(), false);
    if (bits.hasPixels()) {
      if (bits.byteSize() != int64_t{bits.rowBytes()} * bits.getHeight() || bits.byteSize() <= 0)
        std::abort();
      // A bitmap's fill is made from its header: the pixels must have the size and format it promised.
      if (headerRead && (header.getWidth() != bits.getWidth() || header.getHeight() != bits.getHeight() ||
                         header.format() != bits.format()))
        std::abort();
      const std::vector<uint8_t> first = pixelsOf(bits);
      host.cache.purgeOlderThan(BitmapCache::kEverything);
      if (bits.hasPixels() || host.cache.bytes() != 0) std::abort();
      if (pixelsOf(bits) != first) std::abort();
    }
  }
  shared->release();
  return 0;
}
