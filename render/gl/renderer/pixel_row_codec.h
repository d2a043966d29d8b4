// Row codecs between the sixteen source pixel layouts (texture_formats.h) and one intermediate form of four
// bytes per pixel (red, green, blue, alpha), and the nearest-neighbour scaling copy that texture uploads use
// when the source does not match the texture's storage row or its size. The codec only addresses the
// rectangle it was made for; the caller owns the pixels and the palette.
#pragma once

#include <cstdint>
#include <memory>

namespace coreplayer {

class PixelRowCodec {
 public:
  // A codec for `width` × `height` pixels of layout `formatId` at `pixels`, rows `rowBytes` apart. The
  // palette formats (0 to 3) read 4-byte entries (blue, green, red, alpha) from `palette`, which holds an
  // entry for every index their bit field can form. None for an id outside 0 to 15.
  static std::unique_ptr<PixelRowCodec> create(int32_t formatId, uint8_t* pixels, int64_t rowBytes,
                                               int32_t width, int32_t height, const uint8_t* palette);
  // A codec for the rows GL takes for storage row `row`: as `create`, except that the rows whose GL word
  // differs from their source layout (`storageRepacks`) use GL's word.
  static std::unique_ptr<PixelRowCodec> createStorage(int32_t row, uint8_t* pixels, int64_t rowBytes,
                                                      int32_t width, int32_t height);

  // `count` pixels of row `y` from column `x` into / out of `rgba` (4 bytes each). The palette formats
  // write nothing (they are never storage rows).
  void read(int32_t x, int32_t y, int32_t count, uint8_t* rgba) const;
  void write(int32_t x, int32_t y, int32_t count, const uint8_t* rgba);

  int32_t formatId() const { return format_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  PixelRowCodec() = default;
  uint8_t* rowAt(int32_t y) const { return pixels_ + y * rowBytes_; }

  int32_t format_ = 0;
  uint8_t* pixels_ = nullptr;
  int64_t rowBytes_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  const uint8_t* palette_ = nullptr;
  bool glWord_ = false;
};

// True for the storage rows that GL cannot take in their source layout, so that their uploads always convert:
// rows 5 and 6, whose GL word (GL_UNSIGNED_SHORT_5_5_5_1: red 11-15, green 6-10, blue 1-5, alpha 0) is not
// their layout (alpha 15, red 10-14, green 5-9, blue 0-4), and rows 10 and 13, whose ignored fourth byte GL
// would read as alpha (they are held as RGBA, see `glInternalFormat`): their storage writers set it to 255.
inline bool storageRepacks(int32_t row) {
  return row == 5 || row == 6 || row == 10 || row == 13;
}

// Copies every pixel of `from` into `to`, scaled by nearest neighbour in 8.8 fixed point when the sizes
// differ: equal widths move runs of up to 256 pixels through one buffer.
void scaleCopyPixels(const PixelRowCodec& from, PixelRowCodec& to);

// The ordered dither of the 4-bit writer, [row mod 4][column mod 4].
extern const uint8_t kDither4x4[4][4];

}  // namespace coreplayer
