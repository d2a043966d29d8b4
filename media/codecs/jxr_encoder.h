// JxrEncoder: writes a rectangle of a 32-bit canvas (the PNG encoder's canvas and output, png_encoder.h) as
// a JPEG XR file through the system's JPEG XR library. A transparent canvas is coded with an alpha plane
// (its stored premultiplied colours as they are), an opaque one without. The library codes into a buffer
// held here, which goes to the output in one write when the image is whole.
#pragma once

#include <cstdint>

#include "media/codecs/png_encoder.h"

namespace coreplayer {

class JxrEncoder {
 public:
  // Chroma formats of the coded colour planes.
  enum class Chroma : uint8_t { k420 = 1, k422 = 2, k444 = 3 };
  static constexpr uint32_t kMaxQuantization = 100;
  static constexpr uint32_t kMaxTrim = 255;

  // The library's quantisation parameter for a quantization from 0 (lossless) to 100 (coarsest).
  static uint8_t quantisationParameter(uint32_t quantization);
  // The output's finish result, or 0 when the canvas has no pixels, the rectangle is empty or outside it, an
  // option is out of range, or the library or the write failed. `trim` (refinement bits dropped) applies to
  // an opaque canvas only.
  static int64_t encode(PngCanvas& canvas, const PngRect& rect, PngOutput& output, uint32_t quantization,
                        Chroma chroma, uint32_t trim);
};

}  // namespace coreplayer
