// libpng's simplified API in RGBA order.
#include "png_image.h"

#include <png.h>

#include <cstring>

namespace coreplayer {

bool writePng(const std::string& path, const PngImage& image) {
  std::vector<uint8_t> rgba(image.argb.size() * 4);
  for (size_t i = 0; i < image.argb.size(); i++) {
    uint32_t c = image.argb[i];
    rgba[4 * i] = static_cast<uint8_t>(c >> 16);
    rgba[4 * i + 1] = static_cast<uint8_t>(c >> 8);
    rgba[4 * i + 2] = static_cast<uint8_t>(c);
    rgba[4 * i + 3] = static_cast<uint8_t>(c >> 24);
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

bool readPng(const std::string& path, PngImage* image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) return false;
  image->width = static_cast<int32_t>(png.width);
  image->height = static_cast<int32_t>(png.height);
  image->argb.resize(size_t{png.width} * png.height);
  for (size_t i = 0; i < image->argb.size(); i++) {
    image->argb[i] = uint32_t{rgba[4 * i + 3]} << 24 | uint32_t{rgba[4 * i]} << 16 |
                     uint32_t{rgba[4 * i + 1]} << 8 | rgba[4 * i + 2];
  }
  return true;
}

}  // namespace coreplayer
