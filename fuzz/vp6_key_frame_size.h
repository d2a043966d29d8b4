// The macroblock rows and columns a VP6 key frame asks for (0, 0 for an inter frame), read with the
// decoder's own boolean reader: the VP6 fuzz targets skip large key frames so that each run stays small.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/codecs/vp6/vp6_bool_decoder.h"

namespace tarro::fuzzing {

inline void vp6KeyFrameSize(const uint8_t* f, size_t size, int32_t& rows, int32_t& columns) {
  using namespace coreplayer::vcodec;
  rows = columns = 0;
  if (size == 0 || (f[0] & 0x80)) return;
  const bool separated = f[0] & 1;
  const int32_t profile = size > 1 ? (f[1] >> 1) & 3 : 0;
  const size_t start = separated || profile == 0 ? 4 : 2;
  vp6::VP6BoolDecoder d;
  vp6::boolDecoderInit(d, f + (start < size ? start : size), f + size);
  rows = int32_t(vp6::boolDecoderReadBits(d, 8));
  columns = int32_t(vp6::boolDecoderReadBits(d, 8));
}

}  // namespace tarro::fuzzing
