// TrueType fonts the tests write: a maxp of chosen limits, a font of glyph records behind a long loca, and
// simple and composite glyph records.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "tests/text/engine/font_builder.h"

namespace tttest {

using fonttest::Bytes;
using fonttest::ByteVector;
using fonttest::Tables;

struct MaxpValues {
  uint16_t numGlyphs = 1, maxPoints = 32, maxContours = 4, maxCompositePoints = 64, maxCompositeContours = 8;
  uint16_t maxTwilightPoints = 4, maxStorage = 8, maxFunctionDefs = 8, maxStackElements = 64;
  uint16_t maxComponentElements = 4, maxComponentDepth = 2;
};

inline ByteVector maxpTable(const MaxpValues& v) {
  Bytes b;
  b.u32(0x00010000).u16(v.numGlyphs).u16(v.maxPoints).u16(v.maxContours).u16(v.maxCompositePoints);
  b.u16(v.maxCompositeContours)
      .u16(2)
      .u16(v.maxTwilightPoints)
      .u16(v.maxStorage)
      .u16(v.maxFunctionDefs)
      .u16(0);
  b.u16(v.maxStackElements).u16(0).u16(v.maxComponentElements).u16(v.maxComponentDepth);
  return b.data;
}

// A font of the glyph records with a long loca of the given entries (none: the records' own offsets).
inline Tables glyphFont(const std::vector<ByteVector>& glyphs, std::vector<uint32_t> loca = {},
                        uint32_t unitsPerEm = 1000, ByteVector maxp = {}) {
  Bytes glyf, locaBytes;
  std::vector<uint32_t> offsets;
  for (const ByteVector& g : glyphs) {
    offsets.push_back(static_cast<uint32_t>(glyf.size()));
    glyf.bytes(g);
  }
  offsets.push_back(static_cast<uint32_t>(glyf.size()));
  if (loca.empty()) loca = offsets;
  for (uint32_t e : loca) locaBytes.u32(e);
  MaxpValues mv;
  mv.numGlyphs = static_cast<uint16_t>(loca.size() - 1);
  Tables t = fonttest::minimalFont(unitsPerEm);
  t["head"] = fonttest::headTable(unitsPerEm, 0, 1);
  t["hhea"] = fonttest::horizontalHeader(800, -200, 0, 1);
  t["hmtx"] = fonttest::metricsTable({{600, 30}});
  t["maxp"] = maxp.empty() ? maxpTable(mv) : maxp;
  t["loca"] = locaBytes.data;
  t["glyf"] = glyf.data;
  return t;
}

// A simple glyph: header, end points, no instructions, then the raw flag and coordinate bytes.
inline ByteVector simpleGlyph(const std::vector<int32_t>& ends, const ByteVector& flagsAndCoordinates,
                              std::array<int32_t, 4> box = {0, 0, 100, 100},
                              const ByteVector& instructions = {}) {
  Bytes b;
  b.s16(static_cast<int32_t>(ends.size())).s16(box[0]).s16(box[1]).s16(box[2]).s16(box[3]);
  for (int32_t e : ends) b.s16(e);
  b.u16(static_cast<uint32_t>(instructions.size())).bytes(instructions).bytes(flagsAndCoordinates);
  return b.data;
}

// One outline point in font units.
struct GlyphPoint {
  int32_t x, y;
  bool on = true;
};

// A simple glyph of the contours (every coordinate a 16-bit delta), its box from the points.
inline ByteVector outlineGlyph(const std::vector<std::vector<GlyphPoint>>& contours,
                               const ByteVector& instructions = {}) {
  std::vector<int32_t> ends;
  Bytes flags, xs, ys;
  std::array<int32_t, 4> box = {0x7FFF, 0x7FFF, -0x8000, -0x8000};
  int32_t x = 0, y = 0, count = 0;
  for (const auto& contour : contours) {
    for (const GlyphPoint& p : contour) {
      flags.u8(p.on ? 1 : 0);
      xs.s16(p.x - x);
      ys.s16(p.y - y);
      x = p.x, y = p.y;
      box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
      ++count;
    }
    ends.push_back(count - 1);
  }
  if (count == 0) box = {0, 0, 0, 0};
  return simpleGlyph(ends, flags.bytes(xs.data).bytes(ys.data).data, box, instructions);
}

inline ByteVector compositeGlyph(const ByteVector& components) {
  Bytes b;
  b.s16(-1).s16(0).s16(0).s16(100).s16(100).bytes(components);
  return b.data;
}

}  // namespace tttest
