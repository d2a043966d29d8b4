// JpegEncoder: writes a rectangle of a 32-bit canvas (the PNG encoder's canvas and output, png_encoder.h) as
// a baseline JPEG file at a quality from 0 to 100. The system's JPEG library compresses the rows straight
// from the canvas, reading each stored word's red, green and blue and ignoring its alpha (a transparent
// canvas gives its premultiplied colours); its output goes to the output in pieces of 4096 bytes.
#pragma once

#include <cstdint>

#include "media/codecs/png_encoder.h"

namespace coreplayer {

class JpegEncoder {
 public:
  // The largest width or height of a canvas the encoder takes.
  static constexpr int32_t kMaxSide = 65500;
  static constexpr int kMaxQuality = 100;
  // The output's finish result, or 0 when the canvas is too large, has no pixels, the rectangle is empty or
  // outside it, the quality is out of range, the library failed or a write failed.
  static int64_t encode(PngCanvas& canvas, const PngRect& rect, PngOutput& output, int quality);
};

}  // namespace coreplayer
