// What the image-tag fuzz targets share: an image host that admits every size the builder allows, and the tag
// record an input stands for (its first byte picks one of the six image tags, the rest is the body after the
// character id).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/codecs/bitmap_cache.h"
#include "media/codecs/image_builder.h"
#include "media/codecs/image_host.h"

namespace coreplayer::fuzzing {

class ImageFuzzHost : public ImageHost {
 public:
  int32_t checkImageSize(int32_t w, int32_t h) override { return bitmapSizeAllowed(w, h) ? 1 : 0; }
  void halt() override {}
  int32_t contentVersion() const override { return 20; }
  ::Telemetry* telemetry() override { return nullptr; }
  BitmapCache* imageCache() override { return &cache; }
  int processorCount() override { return 1; }
  BitmapCache cache{1};
};

// The long-form tag record of character 1 for a non-empty input; `code` gets the tag's code.
inline std::vector<uint8_t> imageTagRecord(const uint8_t* data, size_t size, uint16_t* code) {
  static const uint16_t kCodes[] = {kDefineBits,      kDefineBitsJpeg2,     kDefineBitsLossless,
                                    kDefineBitsJpeg3, kDefineBitsLossless2, kDefineBitsJpeg4};
  *code = kCodes[data[0] % 6];
  std::vector<uint8_t> record(8 + size - 1);
  const uint16_t word = uint16_t(*code << 6 | 0x3F);
  const uint32_t length = uint32_t(size + 1);
  std::memcpy(record.data(), &word, 2);
  std::memcpy(record.data() + 2, &length, 4);
  record[6] = 1;
  record[7] = 0;
  std::memcpy(record.data() + 8, data + 1, size - 1);
  return record;
}

}  // namespace coreplayer::fuzzing
