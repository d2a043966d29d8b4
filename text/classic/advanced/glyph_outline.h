// Glyph outlines as the advanced anti-aliasing path sees them: the outline a glyph source delivers in em
// units (`EmOutline`) and the same outline scaled into the unit square (`NormalizedGlyph`), which the outline
// cache keeps and the rasteriser reads. Both are plain byte layouts; their sizes are part of the cache's
// accounting.
#pragma once

#include <cstdint>

namespace textclassic::advanced {

// One point of an outline: 0 move-to (starts a contour), 1 line-to, 2 quadratic curve-to (cx, cy the
// control point).
struct OutlinePoint {
  int32_t kind = 0;
  float x = 0, y = 0;
  float cx = 0, cy = 0;
};
static_assert(sizeof(OutlinePoint) == 20);

enum : int32_t { kMoveTo = 0, kLineTo = 1, kCurveTo = 2 };

// An outline in em units, y up. zoneValues are 16-bit floats (decodeZoneValue) in fractions of the em:
// x position, y position, x size, y size. zoneFlags byte 0: bit 0 the x zone is valid, bit 1 the y zone.
struct EmOutline {
  int32_t kind = 0;  // 0: a filled outline
  float strokeWidth = 0;
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  float emSize = 1024.0f;
  int32_t charCode = 0;
  int32_t contourCount = 0;
  int32_t pointCount = 0;
  OutlinePoint* points = nullptr;  // owned by the record (freeEmOutlinePoints)
  uint16_t zoneValues[4] = {};
  uint8_t zoneFlags[4] = {};
  uint8_t reserved[8] = {};
};

constexpr uint32_t kNormalizedGlyphMagic = 0x494D5031;
constexpr uint32_t kNormalizedGlyphHeaderSize = 80;

// The unit-square outline: this 80-byte header, then pointCount OutlinePoints. One allocation of
// totalSize bytes (buildNormalizedGlyph / freeNormalizedGlyph).
struct NormalizedGlyph {
  uint32_t magic;
  uint32_t totalSize;     // 80 + 20 per point
  uint32_t pointsOffset;  // 80
  uint32_t pointCount;
  uint32_t charCode;
  float scale;         // em units to unit-square units
  float emSizeScaled;  // emSize * scale
  uint32_t kind;
  float strokeWidth;
  float offsetX, offsetY;
  float xMin, yMin, xMax, yMax;  // the box after normalisation
  float xZonePos, yZonePos;      // decoded zone values, 0 where the zone is not valid
  float xZoneSize, yZoneSize;
  uint32_t zoneFlags;  // the four zoneFlags bytes, byte 0 lowest

  OutlinePoint* points() {
    return reinterpret_cast<OutlinePoint*>(reinterpret_cast<uint8_t*>(this) + pointsOffset);
  }
  const OutlinePoint* points() const {
    return reinterpret_cast<const OutlinePoint*>(reinterpret_cast<const uint8_t*>(this) + pointsOffset);
  }
};
static_assert(sizeof(NormalizedGlyph) == kNormalizedGlyphHeaderSize);

// Bit 15 the sign, bits 10-14 the exponent plus 16, bits 0-9 the mantissa: (m/1024) * 2^(e-16).
float decodeZoneValue(uint16_t bits);

struct NormalizedBox {
  float scale = 0;
  float offsetX = 0, offsetY = 0;
  float emSizeScaled = 0;
};
// Centres the outline's box in the unit square so that its longer side fills 1/1.4 of it.
NormalizedBox normalizeBox(const EmOutline& outline);

// The header alone (box, scale, decoded zones), with pointCount 0 and no points: what placement needs.
NormalizedGlyph normalizedHeader(const EmOutline& outline);
// A new NormalizedGlyph of the outline, owned by the caller. A point count whose size does not fit in 32
// bits ends the process (the too-large-allocation failure); outline sources refuse such glyphs first.
NormalizedGlyph* buildNormalizedGlyph(const EmOutline& outline);
void freeNormalizedGlyph(NormalizedGlyph* glyph);

// The point array of an EmOutline (system memory) and its release.
OutlinePoint* allocateOutlinePoints(int32_t count);
void freeEmOutlinePoints(EmOutline& outline);

}  // namespace textclassic::advanced
