#include "text/classic/advanced/glyph_outline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace textclassic::advanced {

float decodeZoneValue(uint16_t bits) {
  float value = std::ldexp(static_cast<float>(bits & 0x3FF) / 1024.0f, ((bits >> 10) & 0x1F) - 16);
  return (bits & 0x8000) ? -value : value;
}

NormalizedBox normalizeBox(const EmOutline& outline) {
  float w = outline.xMax - outline.xMin;
  float h = outline.yMax - outline.yMin;
  float longer = std::max(w, h);
  float c = longer == 0 ? 1.4f : 1.4f * longer;
  NormalizedBox box;
  box.scale = 1.0f / c;
  box.offsetX = box.scale * ((c - w) / 2.0f - outline.xMin);
  box.offsetY = box.scale * ((c - h) / 2.0f - outline.yMin);
  box.emSizeScaled = outline.emSize * box.scale;
  return box;
}

NormalizedGlyph normalizedHeader(const EmOutline& outline) {
  NormalizedBox box = normalizeBox(outline);
  NormalizedGlyph g;
  std::memset(&g, 0, sizeof g);
  g.magic = kNormalizedGlyphMagic;
  g.totalSize = kNormalizedGlyphHeaderSize;
  g.pointsOffset = kNormalizedGlyphHeaderSize;
  g.charCode = static_cast<uint32_t>(outline.charCode);
  g.scale = box.scale;
  g.emSizeScaled = box.emSizeScaled;
  g.kind = static_cast<uint32_t>(outline.kind);
  g.strokeWidth = outline.strokeWidth * box.scale;
  g.offsetX = box.offsetX;
  g.offsetY = box.offsetY;
  g.xMin = outline.xMin * box.scale + box.offsetX;
  g.yMin = outline.yMin * box.scale + box.offsetY;
  g.xMax = outline.xMax * box.scale + box.offsetX;
  g.yMax = outline.yMax * box.scale + box.offsetY;
  if (outline.zoneFlags[0] & 1) {
    g.xZonePos = decodeZoneValue(outline.zoneValues[0]);
    g.xZoneSize = decodeZoneValue(outline.zoneValues[2]);
  }
  if (outline.zoneFlags[0] & 2) {
    g.yZonePos = decodeZoneValue(outline.zoneValues[1]);
    g.yZoneSize = decodeZoneValue(outline.zoneValues[3]);
  }
  g.zoneFlags = outline.zoneFlags[0] | (uint32_t{outline.zoneFlags[1]} << 8) |
                (uint32_t{outline.zoneFlags[2]} << 16) | (uint32_t{outline.zoneFlags[3]} << 24);
  return g;
}

NormalizedGlyph* buildNormalizedGlyph(const EmOutline& outline) {
  uint32_t count = outline.pointCount > 0 ? static_cast<uint32_t>(outline.pointCount) : 0;
  if (count >= 214748365u) QZgc::abortTooLargeAllocation();
  uint64_t size = kNormalizedGlyphHeaderSize + uint64_t{20} * count;
  if (size > UINT32_MAX) QZgc::abortTooLargeAllocation();
  auto* glyph = static_cast<NormalizedGlyph*>(QZgc::systemAlloc(size));
  *glyph = normalizedHeader(outline);
  glyph->totalSize = static_cast<uint32_t>(size);
  glyph->pointCount = count;
  float s = glyph->scale, ox = glyph->offsetX, oy = glyph->offsetY;
  OutlinePoint* out = glyph->points();
  for (uint32_t i = 0; i < count; ++i) {
    const OutlinePoint& p = outline.points[i];
    out[i].kind = p.kind;
    out[i].x = p.x * s + ox;
    out[i].y = p.y * s + oy;
    if (p.kind == kCurveTo) {
      out[i].cx = p.cx * s + ox;
      out[i].cy = p.cy * s + oy;
    } else {
      out[i].cx = p.cx;
      out[i].cy = p.cy;
    }
  }
  return glyph;
}

void freeNormalizedGlyph(NormalizedGlyph* glyph) {
  if (glyph) QZgc::systemFree(glyph);
}

OutlinePoint* allocateOutlinePoints(int32_t count) {
  if (count <= 0) return nullptr;
  if (count >= 214748365) QZgc::abortTooLargeAllocation();
  return static_cast<OutlinePoint*>(QZgc::systemAlloc(sizeof(OutlinePoint) * static_cast<size_t>(count), 1));
}

void freeEmOutlinePoints(EmOutline& outline) {
  if (outline.points) QZgc::systemFree(outline.points);
  outline.points = nullptr;
  outline.pointCount = 0;
  outline.contourCount = 0;
}

}  // namespace textclassic::advanced
