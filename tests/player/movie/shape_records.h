// Shape records for tests, written field by field: style changes (with moves), and straight and curved edges
// with 17-bit deltas, after the two index widths; the end record closes them.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/player/movie/bit_writer.h"

namespace coreplayer {

class ShapeRecords {
 public:
  ShapeRecords(int fillBits, int lineBits) : fillBits_(fillBits), lineBits_(lineBits) {
    w_.put(static_cast<uint32_t>(fillBits), 4).put(static_cast<uint32_t>(lineBits), 4);
  }
  // A style change selecting the fills and line (-1 leaves one as it is), with a move when `move`.
  ShapeRecords& style(int fill0, int fill1, int line, bool move = false, int32_t x = 0, int32_t y = 0) {
    uint32_t flags =
        (move ? 0x01 : 0) | (fill0 >= 0 ? 0x02 : 0) | (fill1 >= 0 ? 0x04 : 0) | (line >= 0 ? 0x08 : 0);
    w_.put(0, 1).put(flags, 5);
    if (move) w_.put(17, 5).putSigned(x, 17).putSigned(y, 17);
    if (fill0 >= 0) w_.put(static_cast<uint32_t>(fill0), fillBits_);
    if (fill1 >= 0) w_.put(static_cast<uint32_t>(fill1), fillBits_);
    if (line >= 0) w_.put(static_cast<uint32_t>(line), lineBits_);
    return *this;
  }
  ShapeRecords& moveTo(int32_t x, int32_t y) { return style(-1, -1, -1, true, x, y); }
  ShapeRecords& line(int32_t dx, int32_t dy) {
    w_.put(1, 1).put(1, 1).put(15, 4).put(1, 1).putSigned(dx, 17).putSigned(dy, 17);
    return *this;
  }
  ShapeRecords& curve(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
    w_.put(1, 1).put(0, 1).put(15, 4).putSigned(cdx, 17).putSigned(cdy, 17).putSigned(adx, 17).putSigned(ady,
                                                                                                         17);
    return *this;
  }
  // A style change that starts new styles: the next block's style arrays (bytes, byte-aligned) and its index
  // widths follow.
  ShapeRecords& newStyles(const std::vector<uint8_t>& arrays, int fillBits, int lineBits) {
    w_.put(0, 1).put(0x10, 5);
    for (uint8_t b : arrays) w_.byte(b);
    fillBits_ = fillBits;
    lineBits_ = lineBits;
    w_.byte(static_cast<uint8_t>(fillBits << 4 | lineBits));
    return *this;
  }
  // The end record; the bytes, appended to `out`.
  void endInto(std::vector<uint8_t>* out) {
    w_.put(0, 6);
    out->insert(out->end(), w_.bytes().begin(), w_.bytes().end());
  }

 private:
  BitWriter w_;
  int fillBits_, lineBits_;
};

}  // namespace coreplayer
