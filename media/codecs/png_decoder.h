// PngDecoder: the player's own PNG decoder. It walks the chunks itself, checks every chunk's CRC-32, and
// decodes every colour type and bit depth, Adam7 interlacing, the five row filters, palettes with
// transparency, colour-key transparency and gamma into a BitmapBits of format 5 with premultiplied alpha.
// zlib checks the CRCs and inflates the IDAT data straight from the chunks into one buffer sized from the
// header. A chunk with a bad CRC ends the walk like the end of the data: what was inflated so far is kept.
#pragma once

#include <cstddef>
#include <cstdint>

namespace coreplayer {

class BitmapBits;
class ImageHost;

class PngDecoder {
 public:
  // `host` may be null (the size limit then is bitmapSizeAllowed, the rules those of current content).
  PngDecoder(const uint8_t* data, size_t length, BitmapBits* bits, ImageHost* host);

  bool readHeader();
  // Allocates and fills the bits; success also when there is nothing to show (no image data).
  bool decode();

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool hasAlpha() const { return hasAlpha_; }
  uint8_t colorType() const { return colorType_; }
  uint8_t bitDepth() const { return bitDepth_; }
  bool interlaced() const { return interlace_ != 0; }
  const uint8_t* gammaTable() const { return gamma_; }

  // The next chunk's data length with the position at its data, or -1 (bounds, CRC, "IEND").
  int64_t readChunk(uint32_t* type);
  // The inflated bytes of a pass (0 for an empty pass); sets the pass's row bytes and rows.
  int64_t passSize(int pass);
  void putPixel(uint32_t color, int64_t x, int64_t y);

 private:
  int channels() const;
  bool readGamma(const uint8_t* p);
  bool readTransparency(const uint8_t* p, int64_t length);
  bool keyed16(const uint8_t* p, int samples) const;
  void convertRow(const uint8_t* row, int pass, int64_t y);

  BitmapBits* bits_;
  ImageHost* host_;
  size_t position_ = 0;
  size_t length_;
  const uint8_t* data_;
  uint32_t colorKey_ = 0;
  bool key16_ = false;
  uint16_t key16Values_[3] = {};
  int interlace_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint8_t colorType_ = 0;
  uint8_t bitDepth_ = 0;
  int64_t passRowBytes_ = 0;
  int64_t passRows_ = 0;
  int64_t bytesPerPixel_ = 1;
  uint32_t palette_[256] = {};
  uint8_t gamma_[256] = {};
  bool hasAlpha_ = false;
  const uint8_t* header_ = nullptr;
  size_t afterHeader_ = 0;
  // The locked pixels while decoding.
  uint8_t* pixels_ = nullptr;
  int64_t stride_ = 0;
};

}  // namespace coreplayer
