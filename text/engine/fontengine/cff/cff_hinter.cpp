#include "text/engine/fontengine/cff/cff_hinter.h"

#include <cstddef>
#include <cstring>

#include "text/engine/fontengine/core/fixed_math.h"

namespace fontengine {

namespace {

constexpr int32_t kSnapTolerance = 6554;  // 0.1
constexpr int32_t kSevenTenths = 45875, kMinusSevenTenths = -45874, kThreeTenths = 19661,
                  kSeventeenTenths = 111411;

int64_t magnitude64(int64_t v) {
  return v < 0 ? -v : v;
}

int32_t clamp32(__int128 v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int64_t reduced(int64_t d) {
  return (d + 16) >> 5;
}

CffPoint offsetBy(CffPoint p, CffPoint o) {
  return {saturatingAdd(p.x, o.x), saturatingAdd(p.y, o.y)};
}

bool samePoint(CffPoint a, CffPoint b) {
  return a.x == b.x && a.y == b.y;
}

// Where the line through a and b meets the line through c and d; false for parallel lines.
bool intersect(CffPoint a, CffPoint b, CffPoint c, CffPoint d, CffPoint* at) {
  // Reduced differences keep the cross products inside 64 bits for any 16.16 input.
  const int64_t d1x = reduced(int64_t{b.x} - a.x), d1y = reduced(int64_t{b.y} - a.y);
  const int64_t d2x = reduced(int64_t{d.x} - c.x), d2y = reduced(int64_t{d.y} - c.y);
  const int64_t wx = reduced(int64_t{c.x} - a.x), wy = reduced(int64_t{c.y} - a.y);
  const int64_t denominator = d1x * d2y - d1y * d2x;
  if (denominator == 0) return false;
  const int64_t numerator = wx * d2y - wy * d2x;
  const __int128 fx = static_cast<__int128>(int64_t{b.x} - a.x) * numerator / denominator;
  const __int128 fy = static_cast<__int128>(int64_t{b.y} - a.y) * numerator / denominator;
  at->x = clamp32(a.x + fx);
  at->y = clamp32(a.y + fy);
  // An exactly vertical or horizontal leg keeps its line: the join lands on it, not a rounding beside it.
  const CffPoint legs[2][2] = {{a, b}, {c, d}};
  for (const auto& leg : legs) {
    if (leg[0].x == leg[1].x && magnitude64(int64_t{at->x} - leg[0].x) <= kSnapTolerance) at->x = leg[0].x;
    if (leg[0].y == leg[1].y && magnitude64(int64_t{at->y} - leg[0].y) <= kSnapTolerance) at->y = leg[0].y;
  }
  return true;
}

}  // namespace

void CffHinter::init(CffGlyphContext* instance, PathConsumer* output, PathBounds* area,
                     DynArray* horizontalStems, DynArray* verticalStems, HintMask* hintMask,
                     CffPoint glyphOrigin) {
  std::memset(this, 0, offsetof(CffHinter, current));
  context = instance;
  out = output;
  bounds = area;
  adjustments.init(instance->allocator, instance->status, sizeof(StemAdjustment));
  initStemMap(&initial, instance, nullptr, &adjustments);
  initStemMap(&current, instance, &initial, &adjustments);
  initStemMap(&contourStart, instance, &initial, &adjustments);
  sx = instance->sx;
  k = instance->k;
  origin = glyphOrigin;
  horizontal = horizontalStems;
  vertical = verticalStems;
  mask = hintMask;
  zones = instance->blueZones;
  embolden = instance->darkening;
  boldX = instance->boldX;
  boldY = instance->boldY;
  const int64_t ax = magnitude64(boldX), ay = magnitude64(boldY);
  joinLimit = 2 * (ax > ay ? ax : ay);
}

void CffHinter::releaseAdjustments() {
  adjustments.release();
}

CffPoint CffHinter::toDevice(StemMap* map, CffPoint p) {
  const int32_t u =
      clamp32((static_cast<__int128>(p.x) * sx + static_cast<__int128>(p.y) * k + (int64_t{1} << 31)) >> 32);
  const int32_t v = mapCoordinate(map, p.y);
  const CffGlyphContext* c = context;
  return {saturatingAdd(saturatingAdd(fixMul(c->r00, u), fixMul(c->r01, v)), origin.x),
          saturatingAdd(saturatingAdd(fixMul(c->r10, u), fixMul(c->r11, v)), origin.y)};
}

CffPoint CffHinter::penOffset(CffPoint from, CffPoint to) {
  if (!embolden) return {0, 0};
  bounds->accumulateArea(from.x, from.y, to.x, to.y);
  int64_t dx = int64_t{to.x} - from.x, dy = int64_t{to.y} - from.y;
  if (context->reversed) dx = -dx, dy = -dy;
  const int64_t ax = magnitude64(dx), ay = magnitude64(dy);
  if (ax > 2 * ay) return dx >= 0 ? CffPoint{0, 0} : CffPoint{0, saturatingAdd(boldY, boldY)};
  if (ay > 2 * ax) return {dy >= 0 ? boldX : saturatingNegate(boldX), boldY};
  const int32_t ox = fixMul(boldX, dy >= 0 ? kSevenTenths : kMinusSevenTenths);
  return {ox, fixMul(boldY, dx >= 0 ? kThreeTenths : kSeventeenTenths)};
}

void CffHinter::rebuildCurrent() {
  buildStemMap(&current, horizontal, vertical, mask);
}

void CffHinter::emitLine(StemMap* map, CffPoint p) {
  const CffPoint d = toDevice(map, p);
  if (emittedAny && samePoint(d, lastEmitted)) return;
  PathRecord r{lastEmitted.x, lastEmitted.y, d.x, d.y, 0, 0, 0, 0, kPathLine};
  out->line(out, r);
  lastEmitted = d;
  emittedAny = true;
}

void CffHinter::emitPending(CffPoint* next, CffPoint heading) {
  if (!pendingPresent) return;
  CffPoint end = pendingEnd;
  CffPoint joint{};
  bool joined = false;
  if (!samePoint(end, *next)) {
    const CffPoint legStart = pendingKind == kPathCubic ? pendingC2 : pendingStart;
    if (intersect(legStart, end, *next, heading, &joint)) {
      const int64_t midX = (int64_t{end.x} + next->x) / 2, midY = (int64_t{end.y} + next->y) / 2;
      if (magnitude64(joint.x - midX) <= joinLimit && magnitude64(joint.y - midY) <= joinLimit) {
        end = joint;
        joined = true;
      }
    }
  }
  StemMap* map = closing ? &contourStart : &current;
  if (pendingKind == kPathCubic) {
    const CffPoint c1 = toDevice(&current, pendingC1), c2 = toDevice(&current, pendingC2);
    const CffPoint e = toDevice(&current, end);
    PathRecord r{lastEmitted.x, lastEmitted.y, c1.x, c1.y, c2.x, c2.y, e.x, e.y, kPathCubic};
    out->cubic(out, r);
    lastEmitted = e;
    emittedAny = true;
  } else {
    emitLine(map, end);
  }
  if (closing || !joined) emitLine(map, *next);
  if (joined) *next = joint;
  pendingPresent = false;
}

void CffHinter::beginSegment(CffPoint offsetStart, CffPoint heading) {
  if (firstSegmentPending) {
    const CffPoint d = toDevice(&current, offsetStart);
    PathRecord r{lastEmitted.x, lastEmitted.y, d.x, d.y, 0, 0, 0, 0, kPathMove};
    out->move(out, r);
    lastEmitted = d;
    emittedAny = true;
    firstOffset = offsetStart;
    firstOffsetEnd = heading;
    firstSegmentPending = false;
    contourOpen = true;
  } else {
    emitPending(&offsetStart, heading);
  }
  pendingStart = offsetStart;
}

void CffHinter::moveTo(int32_t x, int32_t y) {
  closePath();
  start = point = {x, y};
  firstSegmentPending = true;
  if (!current.built || mask->changed) rebuildCurrent();
  copyStemMap(&contourStart, &current);
}

void CffHinter::lineTo(int32_t x, int32_t y) {
  const CffPoint to{x, y};
  if (samePoint(to, point) && !mask->changed) return;
  const CffPoint o = penOffset(point, to);
  const CffPoint end = offsetBy(to, o);
  beginSegment(offsetBy(point, o), end);
  pendingPresent = true;
  pendingKind = kPathLine;
  pendingEnd = end;
  if (mask->changed) rebuildCurrent();
  point = to;
}

void CffHinter::curveTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
  const CffPoint c1{x1, y1}, c2{x2, y2}, to{x3, y3};
  const CffPoint o1 = penOffset(point, c1);
  if (embolden) bounds->accumulateArea(x1, y1, x2, y2);
  const CffPoint o2 = penOffset(c2, to);
  const CffPoint offsetC1 = offsetBy(c1, o1);
  beginSegment(offsetBy(point, o1), offsetC1);
  pendingPresent = true;
  pendingKind = kPathCubic;
  pendingC1 = offsetC1;
  pendingC2 = offsetBy(c2, o2);
  pendingEnd = offsetBy(to, o2);
  if (mask->changed) rebuildCurrent();
  point = to;
}

void CffHinter::closePath() {
  if (!contourOpen) {
    firstSegmentPending = false;
    return;
  }
  lineTo(start.x, start.y);
  // Only the last emission takes the closing form: its end maps through the map the contour started with, so
  // the contour ends exactly where it began.
  closing = true;
  CffPoint first = firstOffset;
  emitPending(&first, firstOffsetEnd);
  closing = false;
  contourOpen = false;
  firstSegmentPending = false;
}

}  // namespace fontengine
