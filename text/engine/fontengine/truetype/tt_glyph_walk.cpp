// The glyph walk: a composite glyph is visited depth first over an explicit stack of `GlyphElement` slots, so
// its nesting and its number of components are bounded by the font's own limits; each level is read, scaled,
// hinted and placed into its parent. Then the whole outline is corrected for oversampled hinting, emboldened,
// transformed, rotated, moved to its origin and emitted as move, line and quadratic records.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "text/engine/fontengine/core/fixed_math.h"
#include "text/engine/fontengine/truetype/tt_scale.h"
#include "text/engine/fontengine/truetype/tt_scaler.h"

namespace fontengine {

namespace {

struct Walk {
  TtScalerState& s;
  TtGlobalState& g;
  TtFontData& font;
  const TtFontLimits& limits;
  bool gridFit;
  TtHintOptions& request;
  uint32_t slotCount;
  uint32_t pointTotal = 0, contourTotal = 0;
};

GlyphElement* takeSlot(Walk& w) {
  for (uint32_t i = 0; i < w.slotCount; ++i) {
    if (w.s.freeFlags[i] != 0) continue;
    w.s.freeFlags[i] = 1;
    return &w.s.elements[i];
  }
  return nullptr;
}

void freeSlot(Walk& w, GlyphElement* e) {
  // The root's zone is the glyph zone: its outline is what the walk leaves.
  if (!e->parent) w.s.glyphZone.contourCount = e->zone.contourCount;
  const std::ptrdiff_t index = e - w.s.elements;
  if (index >= 0 && static_cast<uint32_t>(index) < w.slotCount) w.s.freeFlags[index] = 0;
  e->inUse = 0;
}

// The contours the element's zone may still hold: the glyph zone's contour arrays past its own start.
uint32_t contourCapacity(const Walk& w, const TtZone& z) {
  const std::ptrdiff_t used = z.contourStarts - w.s.glyphZone.contourStarts;
  const int64_t left = int64_t{w.s.plan.work.glyphContours} - used;
  return left > 0 ? static_cast<uint32_t>(left) : 0;
}

bool instructionsAllowed(const Walk& w) {
  return w.gridFit && w.s.hintingAllowed && hintingAllowed(w.g);
}

// Points [from, from + count) from unscaled to original and current coordinates: with the size's records,
// the element's own records when it is hinted through its own transform, or as FUnits × 64 for a later
// transform.
void scalePoints(Walk& w, GlyphElement& e, uint32_t from, uint32_t count, bool hinting) {
  TtZone& z = e.zone;
  if (from + count > z.pointCount) count = from < z.pointCount ? z.pointCount - from : 0;
  int32_t* ux = z.unscaledX + from;
  int32_t* uy = z.unscaledY + from;
  int32_t* ox = z.originalX + from;
  int32_t* oy = z.originalY + from;
  if (e.elementFlag) {
    scaleValues(w.g.xScale, w.g.xScaleFunction, ux, ox, count);
    scaleValues(w.g.yScale, w.g.yScaleFunction, uy, oy, count);
  } else if (hinting) {
    const int32_t* t = e.accumulated;
    setupElementScale(w.g, t[0], t[1], t[3], t[4], w.font.unitsPerEm);
    scaleValues(w.g.xElementScale, w.g.xElementScaleFunction, ux, ox, count);
    scaleValues(w.g.yElementScale, w.g.yElementScaleFunction, uy, oy, count);
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      ox[i] = static_cast<int32_t>(static_cast<uint32_t>(ux[i]) << 6);
      oy[i] = static_cast<int32_t>(static_cast<uint32_t>(uy[i]) << 6);
    }
  }
  std::copy(ox, ox + count, z.currentX + from);
  std::copy(oy, oy + count, z.currentY + from);
}

// After hinting through its own transform, the element's points go back to FUnits × 64.
void unscaleHinted(Walk& w, GlyphElement& e, uint32_t count) {
  const int32_t fx = w.g.xElementScale.factor >> 6, fy = w.g.yElementScale.factor >> 6;
  TtZone& z = e.zone;
  count = std::min<uint32_t>(count, z.pointCount);
  for (uint32_t i = 0; i < count; ++i) {
    z.currentX[i] = fx ? fixDiv(z.currentX[i], fx) : 0;
    z.currentY[i] = fy ? fixDiv(z.currentY[i], fy) : 0;
  }
}

void decideDropout(Walk& w, GlyphElement& e, const TtScanResult& scan, bool ran) {
  e.dropoutMode = ran && dropoutEnabled(scan.scanControl, w.g.ppem, w.s.transformFlags) ? scan.scanType : 2;
}

// Runs the element's instructions over its outline and the four standard phantom points.
int32_t hintElement(Walk& w, GlyphElement& e, uint32_t n, TtScanResult& scan, bool& ran) {
  ran = false;
  if (e.instructionLength == 0 || !e.instructions) return 0;
  TtZone zone = e.zone;
  zone.pointCount = static_cast<uint16_t>(std::min<uint32_t>(n + 4, e.zone.pointCount));
  setElementFlag(w.g, e.elementFlag);
  const TtError error = runGlyphProgram(w.s.twilight, zone, e.instructions,
                                        e.instructions + e.instructionLength, w.g, w.request, &scan);
  setElementFlag(w.g, true);
  ran = true;
  w.s.hadInstructions = true;
  if (error != kTtOk) {
    w.request.resultFlags &= ~kTtFlagPhantomReport;
    return error;
  }
  return 0;
}

// The element's header and metrics (state 3).
uint32_t openElement(Walk& w, GlyphElement& e, TtGlyphHeader& header) {
  if (e.parent) {
    subZone(e.parent->zone, outlinePoints(e.parent->zone), e.zone);
  } else {
    e.zone = w.s.glyphZone;
    e.zone.contourCount = 0;
    const FixedTransform& t = w.s.transform;
    const int32_t m[9] = {t.m[0][0], t.m[0][1], 0, t.m[1][0], t.m[1][1], 0, 0, 0, 0x10000};
    std::memcpy(e.accumulated, m, sizeof(m));
  }
  if (uint32_t error = openGlyph(w.font, e.glyph, e.data, header)) return error;
  TtGlyphMetrics metrics;
  if (uint32_t error = readGlyphMetrics(w.font, e.glyph, metrics)) return error;
  e.xMin = header.xMin, e.yMin = header.yMin, e.xMax = header.xMax, e.yMax = header.yMax;
  e.advanceWidth = static_cast<int16_t>(metrics.advanceWidth);
  e.leftSideBearing = static_cast<int16_t>(metrics.leftSideBearing);
  e.advanceHeight = static_cast<int16_t>(metrics.advanceHeight);
  e.topSideBearing = static_cast<int16_t>(metrics.topSideBearing);
  return 0;
}

void setElementPhantoms(GlyphElement& e, uint32_t n) {
  setPhantomPoints(e.zone, n, e.xMin, e.yMax, e.leftSideBearing, e.topSideBearing,
                   static_cast<uint16_t>(e.advanceWidth), static_cast<uint16_t>(e.advanceHeight));
}

// A simple glyph (state 0): outline, phantom points, scaling and hinting, then its place in the parent.
int32_t finishSimple(Walk& w, GlyphElement& e, const TtGlyphHeader& header) {
  TtZone& z = e.zone;
  TtSimpleGlyphOut out;
  out.onCurve = z.onCurve;
  out.x = z.unscaledX;
  out.y = z.unscaledY;
  out.contourStarts = z.contourStarts;
  out.contourEnds = z.contourEnds;
  out.pointCapacity = z.pointCount >= kPhantomPoints ? z.pointCount - kPhantomPoints : 0;
  out.contourCapacity = contourCapacity(w, z);
  out.pointTotal = w.pointTotal;
  out.contourTotal = w.contourTotal;
  if (uint32_t error = parseSimpleGlyph(e.data, w.limits, header, out)) return static_cast<int32_t>(error);
  w.pointTotal = out.pointTotal;
  w.contourTotal = out.contourTotal;
  const uint32_t n = out.pointCount;
  z.contourCount = n > 0 ? header.contourCount : 0;
  if (n + kPhantomPoints > z.pointCount) return kTtBadPoints;
  e.instructions = out.instructions;
  e.instructionLength = out.instructionLength;
  setElementPhantoms(e, n);
  TtScanResult scan;
  bool ran = false;
  if (instructionsAllowed(w)) {
    scalePoints(w, e, 0, n + kPhantomPoints, true);
    roundOrigin(z, n);
    copyOriginalToCurrent(z, n);
    hintedAdvances(z, n, w.g, w.font.unitsPerEm, w.request);
    clearTouch(z, n);
    if (int32_t error = hintElement(w, e, n, scan, ran)) return error;
    if (!e.elementFlag) unscaleHinted(w, e, n + kPhantomPoints);
  } else {
    scalePoints(w, e, 0, n + kPhantomPoints, false);
  }
  decideDropout(w, e, scan, ran);
  if (e.parent) {
    if (uint32_t error = finishElement(w.g, e, w.limits, w.font.unitsPerEm, true))
      return static_cast<int32_t>(error);
  }
  releaseGlyphData(w.font, e.data);
  return 0;
}

// A composite's component records (state 1): one child per record, linked in order, the last leading back.
int32_t readComponents(Walk& w, GlyphElement& e) {
  e.state = 2;
  const uint32_t depthLimit = std::max<uint32_t>(1, w.limits.maxComponentDepth);
  const uint32_t countLimit = std::max<uint32_t>(3, w.limits.maxComponentElements);
  GlyphElement* last = nullptr;
  bool wantsInstructions = false;
  uint32_t count = 0;
  for (bool more = true; more;) {
    if (e.depth + 1 > depthLimit || ++count > countLimit) return kTtNestingTooDeep;
    GlyphElement* child = takeSlot(w);
    if (!child) return kTtNoElementSlot;
    TtComponent c;
    if (uint32_t error = parseComponent(e.data, c)) {
      freeSlot(w, child);
      return static_cast<int32_t>(error);
    }
    initElement(*child, e.zone, c.glyph, e.depth + 1);
    child->parent = &e;
    child->elementFlag = e.elementFlag;
    std::memcpy(child->accumulated, e.accumulated, sizeof(e.accumulated));
    child->placement = c.argsAreOffsets ? 1 : 2;
    if (c.argsAreOffsets) {
      child->arguments[0] = static_cast<int16_t>(c.dx);
      child->arguments[1] = static_cast<int16_t>(c.dy);
    } else {
      child->arguments[0] = static_cast<int16_t>(c.parentPoint < w.limits.maxPoints ? c.parentPoint : 0);
      child->arguments[1] =
          static_cast<int16_t>(c.componentPoint < w.limits.maxPoints ? c.componentPoint : 0);
    }
    child->roundOffset = c.roundToGrid && w.gridFit;  // offsets are rounded only for a grid-fitted outline
    child->scaledOffset = c.scaledOffset;
    child->useMyMetrics = c.useMyMetrics;
    if (c.hasTransform) {
      const int32_t own[9] = {c.a, c.b, 0, c.c, c.d, 0, 0, 0, 0x10000};
      std::memcpy(child->transform, own, sizeof(own));
      const int32_t n[2][3] = {{c.a, c.b, 0}, {c.c, c.d, 0}};
      int32_t r[2][3] = {{child->accumulated[0], child->accumulated[1], child->accumulated[2]},
                         {child->accumulated[3], child->accumulated[4], child->accumulated[5]}};
      composeComponentMatrix(n, r);
      for (int k = 0; k < 3; ++k) child->accumulated[k] = r[0][k], child->accumulated[3 + k] = r[1][k];
      if (!isUnitDiagonal(c.a, c.b, c.c, c.d)) child->elementFlag = false;
    }
    if (last) {
      last->next = child;
    } else {
      e.firstChild = child;
    }
    last = child;
    wantsInstructions = wantsInstructions || c.hasInstructions;
    more = !c.isLast;
  }
  last->next = &e;
  if (wantsInstructions) {
    if (uint32_t error = readInstructions(e.data, e.instructions, e.instructionLength))
      return static_cast<int32_t>(error);
  }
  return 0;
}

// A composite whose components are placed (state 2): its own phantom points and instructions.
int32_t finishComposite(Walk& w, GlyphElement& e) {
  TtZone& z = e.zone;
  const uint32_t n = outlinePoints(z);
  if (n + kPhantomPoints > z.pointCount) return kTtBadPoints;
  setElementPhantoms(e, n);
  TtScanResult scan;
  bool ran = false;
  const bool hinting = instructionsAllowed(w) && e.elementFlag;
  copyCurrentToOriginal(z, n);
  scalePoints(w, e, n, kPhantomPoints, hinting);
  if (hinting) {
    roundOriginOnly(z, n);
    hintedAdvances(z, n, w.g, w.font.unitsPerEm, w.request);
    if (z.contourCount > 0) {
      copyCurrentToOriginal(z, n);
      clearTouch(z, n);
      setCompositeFlag(w.g, true);
      const int32_t error = hintElement(w, e, n, scan, ran);
      setCompositeFlag(w.g, false);
      if (error) return error;
    }
  }
  getUseMyMetrics(e, z, n);
  decideDropout(w, e, scan, ran);
  if (e.parent && z.contourCount > 0) {
    if (uint32_t error = finishElement(w.g, e, w.limits, w.font.unitsPerEm, true))
      return static_cast<int32_t>(error);
  }
  releaseGlyphData(w.font, e.data);
  return 0;
}

// The walk's failure: every slot's fetched data goes back.
void releaseAll(Walk& w) {
  for (uint32_t i = 0; i < w.slotCount; ++i) {
    if (w.s.freeFlags[i] != 0) releaseGlyphData(w.font, w.s.elements[i].data);
    w.s.freeFlags[i] = 0;
  }
}

// The summed contour length along the axis, in 26.6.
int64_t contourLength(const TtZone& z, const int32_t* c) {
  int64_t total = 0;
  for (int16_t k = 0; k < z.contourCount; ++k) {
    const uint32_t start = z.contourStarts[k], end = z.contourEnds[k];
    if (end < start || end >= z.pointCount) continue;
    for (uint32_t i = start; i < end; ++i) total += std::llabs(int64_t{c[i + 1]} - c[i]);
    total += std::llabs(int64_t{c[start]} - c[end]);
  }
  return total;
}

// The oversampled-hinting checks and correction after the walk.
int32_t oversampledCorrection(Walk& w, uint32_t requestFlags) {
  TtZone& z = w.s.glyphZone;
  const uint32_t n = outlinePoints(z);
  if ((requestFlags & kTtRequestPhantomCheck) && !(w.request.resultFlags & kTtFlagPhantomReport) &&
      w.s.hadInstructions)
    return kTtRetryUnhinted;
  const bool alongY = w.request.xOversampling == 1;
  int32_t* c = alongY ? z.currentY : z.currentX;
  const int32_t* u = alongY ? z.originalY : z.originalX;
  // The originals are the unhinted scaled points (a composite's are its placed components').
  if (z.contourCount > 0) fitOversampledAxis(c, u, n);
  const int32_t size = roundedYPpem(w.g);
  if ((requestFlags & kTtRequestDensity) && size <= 32 && instructionsAllowed(w)) {
    const int64_t ppem = std::max<int64_t>(1, w.g.ppem);
    const int64_t v = (contourLength(z, c) / ppem + 2) >> 2;
    const uint32_t low = w.request.resultFlags & 0xFF;
    const uint32_t sum = static_cast<uint32_t>(std::min<int64_t>(255, low + v));
    w.request.resultFlags = (w.request.resultFlags & ~0xFFu) | sum;
    const int64_t h = std::max<int32_t>(6, size);
    if (static_cast<int64_t>(requestFlags & 0xFF) < 256 * v / (h * h)) return kTtRetryDenser;
  }
  return 0;
}

}  // namespace

int32_t walkGlyphElements(TtScalerState& state, bool gridFit, TtHintOptions& request, uint32_t requestFlags,
                          uint16_t& dropoutMode) {
  Walk w{state, *state.global, state.font, state.font.limits, gridFit, request, state.plan.work.slotCount};
  initZone(state.twilight, state.font.limits.maxTwilightPoints, 1);
  state.glyphZone.contourCount = 0;
  state.hadInstructions = false;
  for (uint32_t i = 0; i < w.slotCount; ++i) state.freeFlags[i] = 0;
  GlyphElement* e = takeSlot(w);
  if (!e) return kTtNoElementSlot;
  initElement(*e, state.glyphZone, state.glyph, 0);
  dropoutMode = 2;
  int32_t result = 0;
  while (e && result == 0) {
    GlyphElement* next = nullptr;
    if (e->state == 3) {
      TtGlyphHeader header;
      if (uint32_t error = openElement(w, *e, header)) {
        result = static_cast<int32_t>(error);
        break;
      }
      if (header.composite) {
        e->state = 1;
      } else {
        e->state = 0;
        result = finishSimple(w, *e, header);
        if (result) break;
        next = e->next;
        dropoutMode = e->dropoutMode;
        freeSlot(w, e);
        e = next;
        continue;
      }
    }
    if (e->state == 1) {
      result = readComponents(w, *e);
      if (result) break;
      e = e->firstChild;
      continue;
    }
    // State 2: every component placed.
    result = finishComposite(w, *e);
    if (result) break;
    next = e->next;
    dropoutMode = e->dropoutMode;
    freeSlot(w, e);
    e = next;
  }
  if (result != 0) {
    releaseAll(w);
    request.resultFlags &= ~kTtFlagPhantomReport;
    return result;
  }
  if (request.hintingMode == kTtOversampledHinting && gridFit) return oversampledCorrection(w, requestFlags);
  return 0;
}

void fitOversampledAxis(int32_t* c, const int32_t* u, uint32_t n) {
  if (n == 0) return;
  __int128 su = 0, sc = 0, suu = 0, suc = 0;
  int32_t lo = c[0], hi = c[0];
  for (uint32_t i = 0; i < n; ++i) {
    su += u[i];
    sc += c[i];
    suu += static_cast<__int128>(u[i]) * u[i];
    suc += static_cast<__int128>(u[i]) * c[i];
    lo = std::min(lo, c[i]);
    hi = std::max(hi, c[i]);
  }
  // The scale that maps c onto u, 64 for 1.0 (the covariance is not shifted: with it the scale would come
  // out 64 times too large and every glyph would be stretched by the full bound).
  const __int128 denominator = suc - su * sc / n;
  int64_t m = 64;
  if (denominator != 0) {
    const __int128 q = 64 * (suu - su * su / n) / denominator;
    m = static_cast<int64_t>(std::clamp<__int128>(q, -(int64_t{1} << 40), int64_t{1} << 40));
  }
  const int64_t extent = (int64_t{hi} - lo) >> 6;
  const int64_t t = extent == 0 ? 64 : std::min<int64_t>(72, (int64_t{hi} - lo + 64) / extent);
  const int64_t factor = m > t ? t : std::max<int64_t>(4096 / t, m);
  const int64_t offset = std::clamp<int64_t>(static_cast<int64_t>((su - factor * sc / 64) / n), -64, 64);
  for (uint32_t i = 0; i < n; ++i) c[i] = static_cast<int32_t>(factor * c[i] / 64 + offset);
}

TtDisplacement emboldenSegmentOffset(const TtOutlineTarget& target, int32_t fromX, int32_t fromY, int32_t toX,
                                     int32_t toY) {
  const int64_t dx = int64_t{toX} - fromX, dy = int64_t{toY} - fromY;
  if (dx == 0 && dy == 0) return {0, 0, false};
  if (target.bounds) target.bounds->accumulateArea(fromX, fromY, toX, toY);
  const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
  const int32_t x = target.boldX, y = target.boldY;
  const int32_t ay32 = y < 0 ? saturatingNegate(y) : y;
  if (ax > 2 * ay)
    return {0, dx >= 0 ? saturatingAdd(y, ay32) : saturatingAdd(ay32, saturatingNegate(y)), false};
  if (ay > 2 * ax) return {dy >= 0 ? x : saturatingNegate(x), 0, ay > 8 * ax};
  return {dy >= 0 ? fixMul(x, 45875) : fixMul(x, -45874), 0, false};
}

namespace {

bool oppositeSigns(int32_t a, int32_t b) {
  return (a < 0 && b > 0) || (a > 0 && b < 0);
}

}  // namespace

void applyEmboldening(TtZone& z, TtEmboldenRecord& r) {
  if (r.current >= 0) {
    z.currentX[r.current] = saturatingAdd(z.currentX[r.current], r.dx);
    z.currentY[r.current] = saturatingAdd(z.currentY[r.current], r.dy);
    if (r.steep && r.previousDx != 0 && r.previous >= 0) {
      z.currentX[r.previous] = saturatingAdd(z.currentX[r.previous], r.dx - r.previousDx);
      r.previousDx = r.dx;
    }
  }
  if (r.previous < 0) return;
  if (oppositeSigns(r.dy, r.previousDy)) {
    z.currentY[r.previous] = saturatingAdd(z.currentY[r.previous], r.dy - r.previousDy);
  } else if (r.previousDy == 0) {
    z.currentY[r.previous] = saturatingAdd(z.currentY[r.previous], r.dy);
  }
  if (oppositeSigns(r.dx, r.previousDx)) {
    if (!r.previousSteep && !r.steep) {
      z.currentX[r.previous] = saturatingAdd(z.currentX[r.previous], saturatingNegate(r.previousDx));
      r.previousDx = 0;
    }
    if (!r.steep && r.current >= 0) z.currentX[r.current] = saturatingAdd(z.currentX[r.current], -(r.dx / 2));
    if (!r.previousSteep && !r.earlierSteep && r.earlier >= 0)
      z.currentX[r.earlier] = saturatingAdd(z.currentX[r.earlier], -(r.earlierDx / 2));
  } else if (r.previousDx == 0) {
    z.currentX[r.previous] = saturatingAdd(z.currentX[r.previous], r.dx);
  }
}

namespace {

int32_t midpoint(int32_t a, int32_t b) {
  return static_cast<int32_t>((int64_t{a} + b) / 2);
}

struct EmboldenWalk {
  TtZone& z;
  const TtOutlineTarget& target;
  TtEmboldenRecord r;
  int32_t px = 0, py = 0;  // the previous point, before displacement

  // Segment P → (x, y) ending at point `index` (−1: an implied point).
  void segment(int32_t x, int32_t y, int32_t index) {
    const TtDisplacement d = emboldenSegmentOffset(target, px, py, x, y);
    px = x, py = y;
    r.earlier = r.previous, r.earlierDx = r.previousDx, r.earlierSteep = r.previousSteep;
    r.previous = r.current, r.previousDx = r.dx, r.previousDy = r.dy, r.previousSteep = r.steep;
    r.current = index, r.dx = d.dx, r.dy = d.dy, r.steep = d.steep;
    applyEmboldening(z, r);
  }
};

}  // namespace

void emboldenOutline(TtZone& z, const TtOutlineTarget& target) {
  for (int16_t k = 0; k < z.contourCount; ++k) {
    const int32_t first = z.contourStarts[k], last = z.contourEnds[k];
    if (last <= first || last >= z.pointCount) continue;
    // The unmoved coordinates of the contour: segments are classed by where the points were.
    int32_t* keepX = z.originalX;  // scratch: the originals are not needed after the walk
    int32_t* keepY = z.originalY;
    std::copy(z.currentX + first, z.currentX + last + 1, keepX + first);
    std::copy(z.currentY + first, z.currentY + last + 1, keepY + first);
    EmboldenWalk walk{z, target, {}};
    const bool firstOn = z.onCurve[first] & 1, lastOn = z.onCurve[last] & 1;
    int32_t sx, sy, sIndex;
    if (firstOn) {
      sx = keepX[first], sy = keepY[first], sIndex = first;
    } else if (lastOn) {
      sx = keepX[last], sy = keepY[last], sIndex = last;
    } else {
      sx = midpoint(keepX[first], keepX[last]), sy = midpoint(keepY[first], keepY[last]), sIndex = -1;
    }
    walk.px = sx, walk.py = sy;
    walk.r.current = sIndex;
    const int32_t ex0 = z.currentX[first], ey0 = z.currentY[first];
    bool closed = false;
    // The closing segment into an on-curve first point, reconciled with what that point received.
    auto closeOnFirst = [&](int32_t fromIndex) {
      const TtDisplacement d = emboldenSegmentOffset(target, walk.px, walk.py, keepX[first], keepY[first]);
      const int32_t ex = z.currentX[first] - ex0, ey = z.currentY[first] - ey0;
      TtEmboldenRecord& r = walk.r;
      r.earlier = r.previous, r.earlierDx = r.previousDx, r.earlierSteep = r.previousSteep;
      r.previous = r.current, r.previousDx = r.dx, r.previousDy = r.dy, r.previousSteep = r.steep;
      r.current = -1, r.dx = d.dx, r.dy = d.dy, r.steep = d.steep;
      if (d.steep && fromIndex >= 0) {
        z.currentX[fromIndex] = saturatingAdd(z.currentX[fromIndex], d.dx - r.previousDx);
        z.currentX[first] = saturatingAdd(z.currentX[first], d.dx - ex);
      } else {
        applyEmboldening(z, r);
        if (ex == 0) {
          z.currentX[first] = saturatingAdd(z.currentX[first], d.dx);
        } else if (oppositeSigns(ex, d.dx)) {
          z.currentX[first] = saturatingAdd(z.currentX[first], -(ex / 2));
        }
        if (ey == 0) {
          z.currentY[first] = saturatingAdd(z.currentY[first], d.dy);
        } else if (oppositeSigns(ey, d.dy)) {
          z.currentY[first] = saturatingAdd(z.currentY[first], d.dy - ey);
        }
      }
      closed = true;
    };
    for (int32_t i = first; i <= last && !closed; ++i) {
      if (z.onCurve[i] & 1) {
        if (keepX[i] != walk.px || keepY[i] != walk.py) walk.segment(keepX[i], keepY[i], i);
        continue;
      }
      walk.segment(keepX[i], keepY[i], i);
      if (i == last) {
        if (firstOn) {
          closeOnFirst(i);
        } else {
          walk.segment(midpoint(keepX[i], keepX[first]), midpoint(keepY[i], keepY[first]), -1);
        }
        break;
      }
      const int32_t j = i + 1;
      if (z.onCurve[j] & 1) {
        walk.segment(keepX[j], keepY[j], j);
        i = j;
      } else {
        walk.segment(midpoint(keepX[i], keepX[j]), midpoint(keepY[i], keepY[j]), -1);
      }
    }
    if (!closed) {
      if (firstOn) {
        closeOnFirst(walk.r.current);
      } else if (walk.px != sx || walk.py != sy) {
        walk.segment(sx, sy, sIndex);
      }
    }
  }
}

namespace {

struct Emitter {
  PathConsumer* consumer;
  int32_t x = 0, y = 0;
  void move(int32_t tx, int32_t ty) { send(kPathMove, tx, ty, 0, 0); }
  void line(int32_t tx, int32_t ty) { send(kPathLine, tx, ty, 0, 0); }
  void quad(int32_t cx, int32_t cy, int32_t tx, int32_t ty) { send(kPathQuadratic, cx, cy, tx, ty); }
  void send(int32_t kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    PathRecord r{x, y, x1, y1, x2, y2, 0, 0, kind};
    sendPathRecord(consumer, r);
    if (kind == kPathQuadratic) {
      x = x2, y = y2;
    } else {
      x = x1, y = y1;
    }
  }
};

void emitContours(const TtZone& z, PathConsumer* consumer) {
  Emitter out{consumer};
  for (int16_t k = 0; k < z.contourCount; ++k) {
    const int32_t first = z.contourStarts[k], last = z.contourEnds[k];
    if (last <= first || last >= z.pointCount) continue;
    const int32_t* px = z.currentX;
    const int32_t* py = z.currentY;
    const uint8_t* on = z.onCurve;
    const bool firstOn = on[first] & 1, lastOn = on[last] & 1;
    int32_t i = first;
    if (firstOn) {
      out.move(px[first], py[first]);
      i = first + 1;
    } else if (lastOn) {
      out.move(px[last], py[last]);
    } else {
      out.move(midpoint(px[first], px[last]), midpoint(py[first], py[last]));
    }
    for (; i <= last; ++i) {
      if (on[i] & 1) {
        out.line(px[i], py[i]);
        continue;
      }
      const int32_t j = i == last ? first : i + 1;
      if (on[j] & 1) {
        out.quad(px[i], py[i], px[j], py[j]);
        if (i != last) ++i;
      } else {
        out.quad(px[i], py[i], midpoint(px[i], px[j]), midpoint(py[i], py[j]));
      }
    }
    if (firstOn && lastOn) out.line(px[first], py[first]);
  }
}

}  // namespace

void emitGlyphOutline(TtScalerState& state, TtOutlineTarget& target, bool gridFit,
                      const TtHintOptions& request) {
  TtZone& z = state.glyphZone;
  TtGlobalState& g = *state.global;
  const uint32_t n = outlinePoints(z);
  const uint32_t all = std::min<uint32_t>(n + kPhantomPoints, z.pointCount);
  for (uint32_t i = 0; i < n; ++i) {
    z.currentX[i] = static_cast<int32_t>(static_cast<uint32_t>(z.currentX[i]) << 10);
    z.currentY[i] = static_cast<int32_t>(static_cast<uint32_t>(z.currentY[i]) << 10);
  }
  if (target.embolden) emboldenOutline(z, target);
  const bool oversampled = request.hintingMode == kTtOversampledHinting;
  if ((state.transformFlags & kTtTransformNotPositiveDiagonal) || oversampled || target.oversampling != 1) {
    const int32_t k = target.oversampling > 0 ? 0x10000 / target.oversampling : 0;
    transformPointArrays(static_cast<int32_t>(all), z.currentX, z.currentY, state.transform,
                         g.xPixelsPerEmUnrounded, g.yPixelsPerEmUnrounded, k, k);
  }
  const bool rotated = target.r00 != 0x10000 || target.r01 != 0 || target.r10 != 0 || target.r11 != 0x10000;
  if (rotated) {
    for (uint32_t i = 0; i < all; ++i) {
      const int32_t x = z.currentX[i], y = z.currentY[i];
      z.currentX[i] = saturatingAdd(fixMul(target.r00, x), fixMul(target.r01, y));
      z.currentY[i] = saturatingAdd(fixMul(target.r10, x), fixMul(target.r11, y));
    }
  }
  const bool plain = gridFit && !oversampled;
  translateOutline(z, n, target.originX, target.originY, target.exactA, target.exactB, plain, plain);
  if (target.consumer) emitContours(z, target.consumer);
}

}  // namespace fontengine
