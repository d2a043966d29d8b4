// JpegXrBitmapDecoder: a JPEG XR image (a bitmap tag's data or a loaded file) as a bitmap's 32-bit
// premultiplied pixels. The header gives the size and transparency from the container alone; the decode
// runs the JPEG XR library once the player's bitmap size check has accepted that size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/stage3d/atf/jpegxr_container.h"

namespace coreplayer {

class BitmapBits;
class ImageHost;

class JpegXrBitmapDecoder {
 public:
  // `host` (may be null: the player's default limit then applies) gives the bitmap size check.
  JpegXrBitmapDecoder(BitmapBits* bits, const uint8_t* data, size_t length, ImageHost* host);

  // Parses the container: false unless it holds an image whose size the player accepts. `separateAlpha`
  // (may be null) tells whether the alpha is an image of its own.
  bool readHeader(bool* separateAlpha = nullptr);
  // Decodes into the bits (only the header, returning false, without a previous readHeader).
  bool decode();

  int32_t width() const { return int32_t(container_.width); }
  int32_t height() const { return int32_t(container_.height); }
  bool hasAlpha() const { return hasAlpha_; }

 private:
  BitmapBits* bits_;
  const uint8_t* data_;
  size_t length_;
  ImageHost* host_;
  JpegXrContainer container_;
  bool hasAlpha_ = false;
  bool headerRead_ = false;
};

}  // namespace coreplayer
