// libpng's writer as the peer of the PNG encoders: premultiplied ARGB words turned into the straight RGBA
// rows a libpng caller passes (made before the timing), and one file written from them at the encoders'
// zlib settings (memory level 9, window 15, default strategy; level 9 with every filter, or fast: level 1
// without a filter).
#pragma once

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tarro::bench {

class StraightRows {
 public:
  // `stride` in words.
  StraightRows(const uint32_t* pixels, int width, int height, int stride)
      : width(width), height(height), rows_(size_t(height), std::vector<uint8_t>(size_t(width) * 4)) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t p = pixels[size_t(y) * size_t(stride) + size_t(x)];
        const uint32_t a = p >> 24;
        auto un = [a](uint32_t v) { return a == 0 || a == 255 ? v : std::min<uint32_t>(255, v * 256 / a); };
        uint8_t* o = &rows_[size_t(y)][size_t(x) * 4];
        o[0] = uint8_t(un(p >> 16 & 255));
        o[1] = uint8_t(un(p >> 8 & 255));
        o[2] = uint8_t(un(p & 255));
        o[3] = uint8_t(a);
      }
      pointers_.push_back(rows_[size_t(y)].data());
    }
  }
  png_bytepp pointers() const { return const_cast<png_bytepp>(pointers_.data()); }
  const int width, height;

 private:
  std::vector<std::vector<uint8_t>> rows_;
  std::vector<png_bytep> pointers_;
};

// The size of the file written.
inline size_t libpngEncode(const StraightRows& rows, bool fast) {
  std::vector<uint8_t> out;
  out.reserve(size_t(rows.width) * size_t(rows.height) * 5);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(rows.width), png_uint_32(rows.height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, fast ? PNG_FILTER_NONE : PNG_ALL_FILTERS);
  png_set_compression_level(png, fast ? 1 : 9);
  png_set_compression_mem_level(png, 9);
  png_set_compression_window_bits(png, 15);
  png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  png_write_info(png, info);
  png_write_image(png, rows.pointers());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out.size();
}

}  // namespace tarro::bench
