// Bitmap tags for test movies written with `SwfWriter`: a DefineBitsLossless2 of 32-bit pixels and a
// PlaceObject3 that places a bitmap by its image flag.
#pragma once

#include <cstdint>
#include <vector>

#include "player/movie/stream/synth_movie.h"
#include "tests/support/movie_builder.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::testing {

// DefineBitsLossless2 of 32-bit pixels (premultiplied ARGB words, row by row).
inline void losslessBitmap(coreplayer::SwfWriter& w, uint16_t id, int32_t width, int32_t height,
                           const std::vector<uint32_t>& argb) {
  Bytes raw;
  for (uint32_t p : argb)
    for (int shift : {24, 16, 8, 0}) raw.push_back(uint8_t(p >> shift));
  const Bytes packed = zlibCompress(raw);
  w.beginTag(36, true);
  w.writeU16(id);
  w.writeByte(5);
  w.writeU16(uint32_t(width));
  w.writeU16(uint32_t(height));
  w.writeBytes(packed.data(), int64_t(packed.size()));
  w.endTag();
}

// PlaceObject3 of a bitmap (the image flag) at a depth and a position in twips.
inline void placeImage(coreplayer::SwfWriter& w, uint16_t id, uint16_t depth, int32_t tx, int32_t ty) {
  w.beginTag(70, true);
  w.writeByte(0x06);
  w.writeByte(0x10);
  w.writeU16(depth);
  w.writeU16(id);
  tarro::movie_tags::translation(w, tx, ty);
  w.endTag();
}

}  // namespace tarro::testing
