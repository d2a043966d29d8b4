// Element-level operations of the glyph walk. Point indices come from the font: every one is checked
// against its zone's capacity before it is used.
#include "text/engine/fontengine/truetype/tt_glyph_element.h"

#include <algorithm>
#include <cstdlib>

#include "text/engine/fontengine/core/fixed_math.h"
#include "text/engine/fontengine/truetype/tt_scale.h"

namespace fontengine {

namespace {

int32_t roundToPixel(int32_t v) {
  return static_cast<int32_t>((static_cast<int64_t>(v) + 32) & ~int64_t{63});
}

}  // namespace

void initElement(GlyphElement& element, const TtZone& zone, uint32_t glyph, uint32_t depth) {
  element = GlyphElement{};
  element.glyph = glyph;
  element.depth = depth;
  element.zone = zone;
  element.zone.contourCount = 0;
}

void setPhantomPoints(TtZone& zone, uint32_t n, int32_t xMin, int32_t yMax, int32_t lsb, int32_t tsb,
                      int32_t aw, int32_t ah) {
  if (n + kPhantomPoints > zone.pointCount) return;
  const int32_t origin = xMin - lsb;
  const int32_t top = yMax + tsb;
  const int32_t xs[kPhantomPoints] = {origin, origin + aw, 0, 0, origin, xMin, 0, 0};
  const int32_t ys[kPhantomPoints] = {0, 0, top, top - ah, 0, 0, top, yMax};
  for (int i = 0; i < kPhantomPoints; ++i) {
    zone.unscaledX[n + i] = xs[i];
    zone.unscaledY[n + i] = ys[i];
    zone.onCurve[n + i] = 1;
  }
}

void roundOrigin(TtZone& zone, uint32_t n) {
  if (n + kPhantomPoints > zone.pointCount) return;
  const int32_t x = zone.originalX[n];
  const int32_t shift = roundToPixel(x) - x;
  if (shift == 0) return;
  for (uint32_t i = 0; i < n + kPhantomPoints; ++i) zone.originalX[i] += shift;
}

void roundOriginOnly(TtZone& zone, uint32_t n) {
  if (n + kPhantomPoints > zone.pointCount) return;
  const int32_t shift = roundToPixel(zone.currentX[n]) - zone.currentX[n];
  zone.currentX[n] += shift;
  zone.currentX[n + 1] += shift;
}

void hintedAdvances(TtZone& zone, uint32_t n, const TtGlobalState& global, uint32_t unitsPerEm,
                    const TtHintOptions& options) {
  if (n + kPhantomPoints > zone.pointCount || unitsPerEm == 0) return;
  const int32_t upem = static_cast<int32_t>(unitsPerEm);
  const bool oversampled = options.hintingMode == kTtOversampledHinting;
  const int16_t width = static_cast<int16_t>(zone.unscaledX[n + 1] - zone.unscaledX[n]);
  int32_t w = (fixMulDiv(global.xPixelsPerEm, width, upem) + 512) >> 10;
  const int32_t f = options.xOversampling > 0 ? options.xOversampling : 1;
  w = oversampled ? roundToPixel(w * f) / f : roundToPixel(w);
  zone.currentX[n + 1] = zone.currentX[n] + w;

  const int16_t height = static_cast<int16_t>(zone.unscaledY[n + 3] - zone.unscaledY[n + 2]);
  int32_t h = (fixMulDiv(global.yPixelsPerEm, height, upem) + 512) >> 10;
  int32_t top = zone.currentY[n + 2];
  if (oversampled) {
    const int32_t g = options.yOversampling > 0 ? options.yOversampling : 1;
    top = roundToPixel(top * g) / g;
    h = roundToPixel(h * g) / g;
  } else {
    top = roundToPixel(top);
    h = roundToPixel(h);
  }
  zone.currentY[n + 2] = top;
  zone.currentY[n + 3] = h + top;
}

void shiftPoints(TtZone& zone, uint32_t n, int32_t dx, int32_t dy) {
  if (n > zone.pointCount) n = zone.pointCount;
  for (uint32_t i = 0; i < n; ++i) {
    zone.currentX[i] += dx;
    zone.currentY[i] += dy;
  }
}

void componentOffset(const TtGlobalState& global, int32_t dx, int32_t dy, bool round, bool elementFlag,
                     bool scaledOffset, const int32_t transform[9], int32_t& x, int32_t& y) {
  const ScaleRecord& xs = elementFlag ? global.xScale : global.xElementScale;
  const ScaleRecord& ys = elementFlag ? global.yScale : global.yElementScale;
  TtScaleFunction xf = elementFlag ? global.xScaleFunction : global.xElementScaleFunction;
  TtScaleFunction yf = elementFlag ? global.yScaleFunction : global.yElementScaleFunction;
  x = xf ? xf(xs, dx) : 0;
  y = yf ? yf(ys, dy) : 0;
  if (scaledOffset) {
    const int32_t sx = static_cast<int32_t>(maxMagnitude(transform[0], transform[1]));
    const int32_t sy = static_cast<int32_t>(maxMagnitude(transform[3], transform[4]));
    if (sx != 0x10000 || sy != 0x10000) {
      x = fixMul(x, sx);
      y = fixMul(y, sy);
    }
  }
  if (round) {
    x = roundToPixel(x);
    y = roundToPixel(y);
  }
  if (!elementFlag) {
    const int32_t fx = global.xElementScale.factor >> 6, fy = global.yElementScale.factor >> 6;
    x = fx ? fixDiv(x, fx) : 0;
    y = fy ? fixDiv(y, fy) : 0;
  }
}

void matchingOffset(const TtZone& parent, uint32_t parentPoint, const TtZone& component,
                    uint32_t componentPoint, int32_t& x, int32_t& y) {
  if (parentPoint >= parent.pointCount) parentPoint = 0;
  if (componentPoint >= component.pointCount) componentPoint = 0;
  const bool bothExist = parent.pointCount > 0 && component.pointCount > 0;
  x = bothExist ? parent.currentX[parentPoint] - component.currentX[componentPoint] : 0;
  y = bothExist ? parent.currentY[parentPoint] - component.currentY[componentPoint] : 0;
}

void subZone(const TtZone& parent, uint32_t parentPoints, TtZone& component) {
  if (parent.contourCount <= 0) {
    component = parent;
    return;
  }
  const uint32_t at = parentPoints < parent.pointCount ? parentPoints : parent.pointCount;
  component.currentX = parent.currentX + at;
  component.currentY = parent.currentY + at;
  component.originalX = parent.originalX + at;
  component.originalY = parent.originalY + at;
  component.unscaledX = parent.unscaledX + at;
  component.unscaledY = parent.unscaledY + at;
  component.onCurve = parent.onCurve + at;
  component.touch = parent.touch + at;
  component.contourStarts = parent.contourStarts + parent.contourCount;
  component.contourEnds = parent.contourEnds + parent.contourCount;
  component.contourCount = 0;
  component.pointCount = static_cast<uint16_t>(parent.pointCount - at);
}

uint32_t appendContours(const TtZone& component, TtZone& parent, const TtFontLimits& limits) {
  if (component.contourCount <= 0) return kTtGlyphOk;
  if (parent.contourCount > 0) {
    const uint32_t base = static_cast<uint32_t>(parent.contourEnds[parent.contourCount - 1]) + 1;
    for (int16_t i = 0; i < component.contourCount; ++i) {
      const uint32_t start = component.contourStarts[i] + base, end = component.contourEnds[i] + base;
      if (end >= 0x8000 || end > limits.maxCompositePoints) return kTtBadPoints;
      component.contourStarts[i] = static_cast<uint16_t>(start);
      component.contourEnds[i] = static_cast<uint16_t>(end);
    }
  }
  const int32_t total = int32_t{parent.contourCount} + component.contourCount;
  if (total >= 0x8000 || total > limits.maxCompositeContours) return kTtBadContours;
  parent.contourCount = static_cast<int16_t>(total);
  return kTtGlyphOk;
}

void copyCurrentToOriginal(TtZone& zone, uint32_t n) {
  const uint32_t count = std::min<uint32_t>(n + kPhantomPoints, zone.pointCount);
  std::copy(zone.currentX, zone.currentX + count, zone.originalX);
  std::copy(zone.currentY, zone.currentY + count, zone.originalY);
}

void copyOriginalToCurrent(TtZone& zone, uint32_t n) {
  const uint32_t count = std::min<uint32_t>(n + kPhantomPoints, zone.pointCount);
  std::copy(zone.originalX, zone.originalX + count, zone.currentX);
  std::copy(zone.originalY, zone.originalY + count, zone.currentY);
}

void setUseMyMetrics(GlyphElement& parent, const TtZone& child, uint32_t childPoints) {
  if (childPoints + 2 > child.pointCount) return;
  parent.receivedMetrics = true;
  parent.receivedPoints[0] = child.currentX[childPoints];
  parent.receivedPoints[1] = child.currentY[childPoints];
  parent.receivedPoints[2] = child.currentX[childPoints + 1];
  parent.receivedPoints[3] = child.currentY[childPoints + 1];
}

void getUseMyMetrics(const GlyphElement& parent, TtZone& zone, uint32_t n) {
  if (!parent.receivedMetrics || n + 2 > zone.pointCount) return;
  zone.currentX[n] = parent.receivedPoints[0];
  zone.currentY[n] = parent.receivedPoints[1];
  zone.currentX[n + 1] = parent.receivedPoints[2];
  zone.currentY[n + 1] = parent.receivedPoints[3];
}

void initZone(TtZone& zone, uint16_t pointCount, int16_t contourCount) {
  zone.pointCount = pointCount;
  zone.contourCount = contourCount;
  if (contourCount > 0) {
    zone.contourStarts[0] = 0;
    zone.contourEnds[0] = static_cast<uint16_t>(pointCount ? pointCount - 1 : 0);
  }
}

void clearZone(TtZone& zone, uint16_t pointCount, int16_t contourCount) {
  int32_t* arrays[6] = {zone.currentX,  zone.currentY,  zone.originalX,
                        zone.originalY, zone.unscaledX, zone.unscaledY};
  for (int32_t* a : arrays) std::fill(a, a + pointCount, 0);
  std::fill(zone.onCurve, zone.onCurve + pointCount, 0);
  std::fill(zone.touch, zone.touch + pointCount, 0);
  if (contourCount > 0) {
    std::fill(zone.contourStarts, zone.contourStarts + contourCount, 0);
    std::fill(zone.contourEnds, zone.contourEnds + contourCount, 0);
  }
}

void clearTouch(TtZone& zone, uint32_t n) {
  std::fill(zone.touch, zone.touch + std::min<uint32_t>(n + kPhantomPoints, zone.pointCount), 0);
}

void advanceVectors(const TtZone& zone, uint32_t n, int32_t horizontal[2], int32_t vertical[2]) {
  horizontal[0] = horizontal[1] = vertical[0] = vertical[1] = 0;
  if (n + kPhantomPoints > zone.pointCount) return;
  horizontal[0] = zone.currentX[n + 1] - zone.currentX[n];
  horizontal[1] = zone.currentY[n + 1] - zone.currentY[n];
  vertical[0] = zone.currentX[n + 3] - zone.currentX[n + 2];
  vertical[1] = zone.currentY[n + 3] - zone.currentY[n + 2];
}

uint32_t outlinePoints(const TtZone& zone) {
  return zone.contourCount > 0 ? zone.contourEnds[zone.contourCount - 1] + 1u : 0u;
}

uint32_t finishElement(TtGlobalState& global, GlyphElement& element, const TtFontLimits& limits,
                       uint32_t unitsPerEm, bool forceMerge) {
  GlyphElement* parent = element.parent;
  if (!parent) return kTtGlyphOk;
  TtZone& zone = element.zone;
  const uint32_t n = outlinePoints(zone);
  const uint32_t all = std::min<uint32_t>(n + kPhantomPoints, zone.pointCount);
  const int32_t* t = element.transform;
  if (!isIdentityMatrix(t[0], t[1], t[3], t[4])) {
    const FixedTransform m{{{t[0], t[1], 0}, {t[3], t[4], 0}, {0, 0, 0x10000}}};
    transformPointArrays(static_cast<int32_t>(all), zone.currentX, zone.currentY, m, 0x10000, 0x10000,
                         0x10000, 0x10000);
  }
  if (!element.elementFlag && parent->elementFlag) {
    if (global.xScaleFunction)
      scaleSixtyFourthsInPlace(global.xScale, global.xScaleFunction, zone.currentX, all);
    if (global.yScaleFunction)
      scaleSixtyFourthsInPlace(global.yScale, global.yScaleFunction, zone.currentY, all);
    element.elementFlag = true;
  }
  int32_t x = 0, y = 0;
  if (element.placement == 1) {
    if (!parent->elementFlag) {
      const int32_t* p = parent->accumulated;
      setupElementScale(global, p[0], p[1], p[3], p[4], unitsPerEm);
    }
    componentOffset(global, element.arguments[0], element.arguments[1], element.roundOffset,
                    parent->elementFlag, element.scaledOffset, element.transform, x, y);
  } else {
    matchingOffset(parent->zone, static_cast<uint16_t>(element.arguments[0]), zone,
                   static_cast<uint16_t>(element.arguments[1]), x, y);
  }
  shiftPoints(zone, n, x, y);
  if (element.useMyMetrics) setUseMyMetrics(*parent, zone, n);
  parent->dropoutMode = parent->dropoutMode == 0xFFFF
                            ? element.dropoutMode
                            : static_cast<uint16_t>(parent->dropoutMode & ((element.dropoutMode & 3) | 4));
  uint32_t error = kTtGlyphOk;
  if (forceMerge || element.state != 0) error = appendContours(zone, parent->zone, limits);
  zone.contourCount = 0;
  return error;
}

void translateOutline(TtZone& zone, uint32_t n, int32_t targetX, int32_t targetY, bool exactA, bool exactB,
                      bool plainHinting, bool hinting) {
  if (n + kPhantomPoints > zone.pointCount) return;
  auto roundUnit = [](int64_t v) { return (v + 0x8000) & ~int64_t{0xFFFF}; };
  int64_t tx = int64_t{targetX} - int64_t{zone.currentX[n]} * 1024;
  int64_t ty = int64_t{targetY} - int64_t{zone.currentY[n]} * 1024;
  if (plainHinting) {
    if (!exactA) tx = roundUnit(tx);
    if (!exactB) ty = roundUnit(ty);
  }
  if (hinting) {
    if (!exactB) tx = roundUnit(tx);
    if (!exactA) ty = roundUnit(ty);
  }
  if (tx == 0 && ty == 0) return;
  for (uint32_t i = 0; i < n + kPhantomPoints; ++i) {
    zone.currentX[i] = static_cast<int32_t>(zone.currentX[i] + tx);
    zone.currentY[i] = static_cast<int32_t>(zone.currentY[i] + ty);
  }
}

bool dropoutEnabled(uint16_t scanControl, uint32_t ppem, uint32_t sizeFlags) {
  const uint32_t threshold = scanControl & 0xFF;
  const uint32_t ppemByte = ppem > 255 ? 255 : ppem;
  if ((scanControl & 0x100) && (threshold >= ppemByte || threshold == 255)) return true;
  if ((scanControl & 0x200) && (sizeFlags & 0x400)) return true;
  return (scanControl & 0x400) && (sizeFlags & 0x1000);
}

}  // namespace fontengine
