// The point-moving instructions: MDAP, MIAP, MDRP, MIRP, MSIRP, ALIGNRP, ALIGNPTS, IP, SHP, SHC, SHZ, SHPIX,
// UTP, IUP, ISECT and the DELTA family. Every point, contour and zone number comes from the program and is
// checked against the zone before it is used; loop instructions check the stack for all their points first.
#include <cstdlib>

#include "text/engine/fontengine/core/fixed_math.h"
#include "text/engine/fontengine/truetype/tt_internal.h"

namespace fontengine::tt {

namespace {

// The loop count of a loop instruction (a stored loop of −1 or below runs nothing); resets the loop.
int64_t takeLoop(TtExecState& run) {
  const int64_t count = static_cast<int64_t>(run.loop) + 1;
  run.loop = 0;
  return count > 0 ? count : 0;
}

int32_t projectCurrent(const TtExecState& run, const TtZone& a, int32_t p, const TtZone& b, int32_t q) {
  return run.project(run, wrapSub(a.currentX[p], b.currentX[q]), wrapSub(a.currentY[p], b.currentY[q]));
}

int32_t dualOriginal(const TtExecState& run, const TtZone& a, int32_t p, const TtZone& b, int32_t q) {
  return run.dualProject(run, wrapSub(a.originalX[p], b.originalX[q]),
                         wrapSub(a.originalY[p], b.originalY[q]));
}

int32_t singleWidthTest(TtExecState& run, int32_t v) {
  if (run.global->active.singleWidthCutIn == 0) return v;
  const int32_t width = singleWidth(run);
  if (std::llabs(std::llabs(static_cast<int64_t>(v)) - width) < run.global->active.singleWidthCutIn)
    return v >= 0 ? width : -width;
  return v;
}

int32_t minimumDistance(TtExecState& run, int32_t distance, int32_t original) {
  const int32_t minimum = run.global->active.minimumDistance / axisFactor(run);
  if (original >= 0) return distance < minimum ? minimum : distance;
  return distance > -minimum ? -minimum : distance;
}

bool cutInExceeded(TtExecState& run, int32_t value, int32_t measured) {
  const int64_t difference = std::llabs(static_cast<int64_t>(value) - measured) * axisFactor(run);
  return difference > run.global->active.controlValueCutIn;
}

// The original distance of MDRP: original coordinates in the twilight zone or under the use-original flag,
// else the unscaled difference scaled to pixels.
int32_t mdrpOriginal(TtExecState& run, int32_t point, int32_t reference) {
  const TtZone& z1 = run.zones[run.zp1];
  const TtZone& z0 = run.zones[run.zp0];
  const TtGlobalState& global = *run.global;
  if (run.zp0 == 0 || run.zp1 == 0 || global.useOriginal || !z1.unscaledX || !z0.unscaledX)
    return dualOriginal(run, z1, point, z0, reference);
  const int32_t ux = wrapSub(z1.unscaledX[point], z0.unscaledX[reference]);
  const int32_t uy = wrapSub(z1.unscaledY[point], z0.unscaledY[reference]);
  if (global.squarePixels) return scaleCvtValue(global, run.dualProject(run, ux, uy));
  const int32_t sx = global.xScaleFunction ? global.xScaleFunction(global.xScale, ux) : ux;
  const int32_t sy = global.yScaleFunction ? global.yScaleFunction(global.yScale, uy) : uy;
  return run.dualProject(run, sx, sy);
}

void shiftPoint(TtZone& zone, int32_t p, int32_t dx, int32_t dy, int16_t fx, int16_t fy, bool touch) {
  if (fx != 0) {
    zone.currentX[p] = wrapAdd(zone.currentX[p], dx);
    if (touch) zone.touch[p] |= kTtTouchX;
  }
  if (fy != 0) {
    zone.currentY[p] = wrapAdd(zone.currentY[p], dy);
    if (touch) zone.touch[p] |= kTtTouchY;
  }
}

}  // namespace

const uint8_t* opMdap(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  if (!need(run, 1)) return run.end;
  const int32_t p = pop(run);
  if (!checkPoint(run, run.zp0, p)) return run.end;
  const TtZone& z = run.zones[run.zp0];
  int32_t d = 0;
  if (opcode & 1) {
    const int32_t now = run.project(run, z.currentX[p], z.currentY[p]);
    d = wrapSub(roundActive(run, now, 0), now);
  }
  movePoint(run, run.zp0, p, d);
  run.rp0 = run.rp1 = p;
  reportPhantom(run);
  return ip;
}

const uint8_t* opMiap(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  if (!need(run, 2)) return run.end;
  const int32_t index = pop(run);
  const int32_t p = pop(run);
  if (index < 0 || static_cast<uint32_t>(index) >= run.global->cvtCount) return fail(run, kTtBadCvt), run.end;
  if (!checkPoint(run, run.zp0, p)) return run.end;
  TtZone& z = run.zones[run.zp0];
  int32_t value = readCvt(run, index);
  if (run.zp0 == 0) {
    z.originalX[p] = z.currentX[p] = mul2Dot14(value, run.projX);
    z.originalY[p] = z.currentY[p] = mul2Dot14(value, run.projY);
  }
  const int32_t now = run.project(run, z.currentX[p], z.currentY[p]);
  if (opcode & 1) {
    if (cutInExceeded(run, value, now)) value = now;
    value = roundActive(run, value, 0);
  }
  movePoint(run, run.zp0, p, wrapSub(value, now));
  run.rp0 = run.rp1 = p;
  reportPhantom(run);
  return ip;
}

const uint8_t* opMdrp(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  if (!need(run, 1)) return run.end;
  const int32_t p = pop(run);
  if (!checkPoint(run, run.zp1, p) || !checkPoint(run, run.zp0, run.rp0)) return run.end;
  const int32_t original = singleWidthTest(run, mdrpOriginal(run, p, run.rp0));
  const int32_t compensation = run.global->engineCompensation[opcode & 3];
  int32_t distance =
      (opcode & 4) ? roundActive(run, original, compensation) : compensateOnly(original, compensation);
  if (opcode & 8) distance = minimumDistance(run, distance, original);
  const int32_t now = projectCurrent(run, run.zones[run.zp1], p, run.zones[run.zp0], run.rp0);
  if (isPhantomReference(run)) reportPhantom(run);
  movePoint(run, run.zp1, p, wrapSub(distance, now));
  run.rp1 = run.rp0;
  run.rp2 = p;
  if (opcode & 16) run.rp0 = p;
  return ip;
}

const uint8_t* opMirp(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  if (!need(run, 2)) return run.end;
  const int32_t index = pop(run);
  const int32_t p = pop(run);
  if (index < 0 || static_cast<uint32_t>(index) >= run.global->cvtCount) return fail(run, kTtBadCvt), run.end;
  if (!checkPoint(run, run.zp1, p) || !checkPoint(run, run.zp0, run.rp0)) return run.end;
  const int32_t reference = run.rp0;
  run.rp1 = reference;
  run.rp2 = p;
  int32_t value = singleWidthTest(run, readCvt(run, index));
  TtZone& z1 = run.zones[run.zp1];
  const TtZone& z0 = run.zones[run.zp0];
  if (run.zp1 == 0) {
    z1.originalX[p] = z1.currentX[p] = wrapAdd(z0.originalX[reference], mul2Dot14(value, run.projX));
    z1.originalY[p] = z1.currentY[p] = wrapAdd(z0.originalY[reference], mul2Dot14(value, run.projY));
  }
  const int32_t original = dualOriginal(run, z1, p, z0, reference);
  const int32_t now = projectCurrent(run, z1, p, z0, reference);
  if (run.global->active.autoFlip && ((value ^ original) < 0)) value = wrapSub(0, value);
  const int32_t compensation = run.global->engineCompensation[opcode & 3];
  const bool cutInTest = ((opcode & 4) || axisFactor(run) != 1) && !mirpSkipsCutIn(run, opcode);
  if (cutInTest && cutInExceeded(run, value, original)) value = original;
  int32_t distance =
      (opcode & 4) ? roundActive(run, value, compensation) : compensateOnly(value, compensation);
  if (opcode & 8) distance = minimumDistance(run, distance, original);
  if (isPhantomReference(run)) reportPhantom(run);
  if (!mirpLeavesPoint(run, ip, opcode)) movePoint(run, run.zp1, p, wrapSub(distance, now));
  if (opcode & 16) run.rp0 = p;
  return ip;
}

const uint8_t* opMsirp(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  if (!need(run, 2)) return run.end;
  const int32_t distance = pop(run);
  const int32_t p = pop(run);
  if (!checkPoint(run, run.zp1, p) || !checkPoint(run, run.zp0, run.rp0)) return run.end;
  TtZone& z1 = run.zones[run.zp1];
  const TtZone& z0 = run.zones[run.zp0];
  if (run.zp1 == 0) {
    z1.originalX[p] = z1.currentX[p] = wrapAdd(z0.originalX[run.rp0], mul2Dot14(distance, run.projX));
    z1.originalY[p] = z1.currentY[p] = wrapAdd(z0.originalY[run.rp0], mul2Dot14(distance, run.projY));
  }
  const int32_t now = projectCurrent(run, z1, p, z0, run.rp0);
  movePoint(run, run.zp1, p, wrapSub(distance, now));
  run.rp1 = run.rp0;
  run.rp2 = p;
  if (opcode & 1) run.rp0 = p;
  return ip;
}

const uint8_t* opAlignrp(TtExecState& run, const uint8_t* ip, uint8_t) {
  const int64_t count = takeLoop(run);
  if (!need(run, count)) return run.end;
  if (count > 0 && !checkPoint(run, run.zp0, run.rp0)) return run.end;
  if (count > 0 && isPhantomReference(run)) reportPhantom(run);
  for (int64_t i = 0; i < count; ++i) {
    const int32_t p = pop(run);
    if (!checkPoint(run, run.zp1, p)) return run.end;
    const int32_t d = projectCurrent(run, run.zones[run.zp1], p, run.zones[run.zp0], run.rp0);
    movePoint(run, run.zp1, p, wrapSub(0, d));
  }
  return ip;
}

const uint8_t* opAlignpts(TtExecState& run, const uint8_t* ip, uint8_t) {
  if (!need(run, 2)) return run.end;
  const int32_t top = pop(run);
  const int32_t other = pop(run);
  if (!checkPoint(run, run.zp1, top) || !checkPoint(run, run.zp0, other)) return run.end;
  const int32_t d = projectCurrent(run, run.zones[run.zp1], top, run.zones[run.zp0], other);
  movePoint(run, run.zp0, other, d >> 1);
  movePoint(run, run.zp1, top, wrapSub(d >> 1, d));
  return ip;
}

const uint8_t* opIp(TtExecState& run, const uint8_t* ip, uint8_t) {
  const int64_t count = takeLoop(run);
  if (!need(run, count)) return run.end;
  if (count == 0) return ip;
  if (!checkPoint(run, run.zp0, run.rp1) || !checkPoint(run, run.zp1, run.rp2)) return run.end;
  const TtZone& z0 = run.zones[run.zp0];
  const TtZone& z1 = run.zones[run.zp1];
  const TtZone& z2 = run.zones[run.zp2];
  const bool original = run.zp0 == 0 || run.zp1 == 0 || run.zp2 == 0 || run.global->useOriginal ||
                        !z0.unscaledX || !z1.unscaledX || !z2.unscaledX;
  auto ox = [&](const TtZone& z, int32_t p) { return original ? z.originalX[p] : z.unscaledX[p]; };
  auto oy = [&](const TtZone& z, int32_t p) { return original ? z.originalY[p] : z.unscaledY[p]; };
  const int32_t span = run.dualProject(run, wrapSub(ox(z1, run.rp2), ox(z0, run.rp1)),
                                       wrapSub(oy(z1, run.rp2), oy(z0, run.rp1)));
  const int32_t currentSpan = projectCurrent(run, z1, run.rp2, z0, run.rp1);
  for (int64_t i = 0; i < count; ++i) {
    const int32_t p = pop(run);
    if (!checkPoint(run, run.zp2, p)) return run.end;
    const int32_t was =
        run.project(run, wrapSub(ox(z2, p), ox(z0, run.rp1)), wrapSub(oy(z2, p), oy(z0, run.rp1)));
    const int32_t now = projectCurrent(run, z2, p, z0, run.rp1);
    const int32_t wanted = span == 0 ? was : fixMulDiv(currentSpan, was, span);
    movePoint(run, run.zp2, p, wrapSub(wanted, now));
  }
  return ip;
}

const uint8_t* opShift(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  const bool useRp1 = opcode & 1;
  const int refZone = useRp1 ? run.zp0 : run.zp1;
  const int32_t ref = useRp1 ? run.rp1 : run.rp2;
  const int family = (opcode - 0x32) >> 1;  // 0 SHP, 1 SHC, 2 SHZ
  if (!checkPoint(run, refZone, ref)) return run.end;
  const TtZone& rz = run.zones[refZone];
  const int32_t d = run.project(run, wrapSub(rz.currentX[ref], rz.originalX[ref]),
                                wrapSub(rz.currentY[ref], rz.originalY[ref]));
  const int32_t dot = run.projFreeDot;
  const int32_t dx = dot == 0x4000 ? mul2Dot14(d, run.freeX) : fixMulDiv(d, run.freeX, dot);
  const int32_t dy = dot == 0x4000 ? mul2Dot14(d, run.freeY) : fixMulDiv(d, run.freeY, dot);
  if (family == 0) {
    const int64_t count = takeLoop(run);
    if (!need(run, count)) return run.end;
    for (int64_t i = 0; i < count; ++i) {
      const int32_t p = pop(run);
      if (!checkPoint(run, run.zp2, p)) return run.end;
      shiftPoint(run.zones[run.zp2], p, dx, dy, run.freeX, run.freeY, true);
    }
    return ip;
  }
  if (!need(run, 1)) return run.end;
  const int32_t number = pop(run);
  const TtProgramKind kind = run.global->programKind;
  int zone = run.zp2;
  if (family == 2) {
    if (number != 0 && number != 1) return fail(run, kTtBadZone), run.end;
    zone = number;
  }
  if (kind != kTtGlyphProgram && !(kind == kTtControlValueProgram && zone == 0))
    return fail(run, kTtZoneNotAllowed), run.end;
  TtZone& z = run.zones[zone];
  int32_t first, last;
  if (family == 1) {
    if (number < 0 || number >= z.contourCount) return fail(run, kTtBadContour), run.end;
    first = z.contourStarts[number];
    last = z.contourEnds[number];
  } else {
    if (z.contourCount <= 0) return ip;
    first = z.contourStarts[0];
    last = z.contourEnds[z.contourCount - 1];
  }
  if (first > last) return ip;
  if (!checkPoint(run, zone, first) || !checkPoint(run, zone, last)) return run.end;
  for (int32_t p = first; p <= last; ++p) {
    if (zone == refZone && p == ref) continue;
    shiftPoint(z, p, dx, dy, run.freeX, run.freeY, family == 1);
  }
  return ip;
}

const uint8_t* opShpix(TtExecState& run, const uint8_t* ip, uint8_t) {
  if (!need(run, 1)) return run.end;
  const int32_t d = pop(run);
  int32_t dx = mul2Dot14(d, run.freeX);
  int32_t dy = mul2Dot14(d, run.freeY);
  switch (shpixRule(run)) {
    case kShpixZeroBoth:
      dx = dy = 0;
      break;
    case kShpixZeroXClampY:
      dx = 0;
      if (dy < -64 || dy > 64) dy = 0;
      break;
    case kShpixKeep:
      break;
  }
  const int64_t count = takeLoop(run);
  if (!need(run, count)) return run.end;
  for (int64_t i = 0; i < count; ++i) {
    const int32_t p = pop(run);
    if (!checkPoint(run, run.zp2, p)) return run.end;
    TtZone& z = run.zones[run.zp2];
    z.currentX[p] = wrapAdd(z.currentX[p], dx);
    z.currentY[p] = wrapAdd(z.currentY[p], dy);
    if (run.freeX != 0) z.touch[p] |= kTtTouchX;
    if (run.freeY != 0) z.touch[p] |= kTtTouchY;
  }
  return ip;
}

const uint8_t* opUtp(TtExecState& run, const uint8_t* ip, uint8_t) {
  if (!need(run, 1)) return run.end;
  const int32_t p = pop(run);
  if (!checkPoint(run, run.zp0, p)) return run.end;
  if (run.freeX != 0) run.zones[run.zp0].touch[p] &= static_cast<uint8_t>(~kTtTouchX);
  if (run.freeY != 0) run.zones[run.zp0].touch[p] &= static_cast<uint8_t>(~kTtTouchY);
  return ip;
}

const uint8_t* opIup(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  const TtProgramKind kind = run.global->programKind;
  if (kind != kTtGlyphProgram && !(kind == kTtControlValueProgram && run.zp2 == 0))
    return fail(run, kTtZoneNotAllowed), run.end;
  TtZone& z = run.zones[run.zp2];
  const bool x = opcode & 1;
  const uint8_t flag = x ? kTtTouchX : kTtTouchY;
  int32_t* cur = x ? z.currentX : z.currentY;
  const int32_t* org = x ? z.originalX : z.originalY;
  const bool original = run.global->useOriginal || !z.unscaledX;
  const int32_t* ref = original ? org : (x ? z.unscaledX : z.unscaledY);
  for (int32_t c = 0; c < z.contourCount; ++c) {
    const int32_t s = z.contourStarts[c];
    const int32_t e = z.contourEnds[c];
    if (s > e) continue;
    if (!checkPoint(run, run.zp2, s) || !checkPoint(run, run.zp2, e)) return run.end;
    int32_t first = s;
    while (first <= e && !(z.touch[first] & flag)) ++first;
    if (first > e) continue;
    auto next = [&](int32_t p) { return p == e ? s : p + 1; };
    int32_t a = first;
    do {
      int32_t b = next(a);
      while (!(z.touch[b] & flag)) b = next(b);
      const int32_t lo = ref[a] < ref[b] ? a : b;
      const int32_t hi = lo == a ? b : a;
      const int64_t span = static_cast<int64_t>(ref[hi]) - ref[lo];
      const int64_t currentSpan = static_cast<int64_t>(cur[hi]) - cur[lo];
      const int32_t loShift = wrapSub(cur[lo], org[lo]);
      const int32_t hiShift = wrapSub(cur[hi], org[hi]);
      const int32_t loRef = ref[lo], hiRef = ref[hi], loCur = cur[lo];
      for (int32_t p = next(a); p != b; p = next(p)) {
        if (span == 0 || ref[p] <= loRef) {
          cur[p] = wrapAdd(cur[p], loShift);
        } else if (ref[p] >= hiRef) {
          cur[p] = wrapAdd(cur[p], hiShift);
        } else {
          const int64_t offset = static_cast<int64_t>(ref[p]) - loRef;
          int64_t moved;
          if (span > 0x7FFF || std::llabs(currentSpan) > 0x7FFF) {
            moved = fixMul(static_cast<int32_t>(offset),
                           fixDiv(static_cast<int32_t>(currentSpan), static_cast<int32_t>(span)));
          } else {
            moved = (offset * currentSpan + span / 2) / span;
          }
          cur[p] = static_cast<int32_t>(loCur + moved);
        }
      }
      a = b;
    } while (a != first);
  }
  return ip;
}

const uint8_t* opIsect(TtExecState& run, const uint8_t* ip, uint8_t) {
  if (!need(run, 5)) return run.end;
  const int32_t b1 = pop(run), b0 = pop(run), a1 = pop(run), a0 = pop(run), p = pop(run);
  if (!checkPoint(run, run.zp0, b1) || !checkPoint(run, run.zp0, b0) || !checkPoint(run, run.zp1, a1) ||
      !checkPoint(run, run.zp1, a0) || !checkPoint(run, run.zp2, p))
    return run.end;
  const TtZone& zb = run.zones[run.zp0];
  const TtZone& za = run.zones[run.zp1];
  TtZone& z = run.zones[run.zp2];
  using I = __int128;
  const I ax = za.currentX[a0], ay = za.currentY[a0];
  const I dax = I(za.currentX[a1]) - ax, day = I(za.currentY[a1]) - ay;
  const I bx = zb.currentX[b0], by = zb.currentY[b0];
  const I dbx = I(zb.currentX[b1]) - bx, dby = I(zb.currentY[b1]) - by;
  const I denominator = dax * dby - day * dbx;
  auto clamp = [](I v) {
    return static_cast<int32_t>(v > I(0x7FFFFFFF) ? I(0x7FFFFFFF) : v < -I(0x7FFFFFFF) ? -I(0x7FFFFFFF) : v);
  };
  if (denominator == 0) {
    z.currentX[p] = clamp((ax * 2 + dax + bx * 2 + dbx) / 4);
    z.currentY[p] = clamp((ay * 2 + day + by * 2 + dby) / 4);
  } else {
    // a0 + t·da with t = ((b0 − a0) × db) / (da × db).
    const I numerator = (bx - ax) * dby - (by - ay) * dbx;
    z.currentX[p] = clamp(ax + numerator * dax / denominator);
    z.currentY[p] = clamp(ay + numerator * day / denominator);
  }
  z.touch[p] |= kTtTouchX | kTtTouchY;
  return ip;
}

const uint8_t* opDelta(TtExecState& run, const uint8_t* ip, uint8_t opcode) {
  if (!need(run, 1)) return run.end;
  const int32_t n = pop(run);
  if (n < 0 || !need(run, int64_t{2} * n)) return run.end;
  run.sp -= int64_t{2} * n;
  const int32_t* pairs = run.sp;
  const bool points = opcode == 0x5D || opcode == 0x71 || opcode == 0x72;
  const int which = opcode == 0x5D || opcode == 0x73 ? 0 : (opcode == 0x71 || opcode == 0x74) ? 1 : 2;
  const TtGraphicsState& gs = run.global->active;
  const int32_t k = scaledPpem(run) - (gs.deltaBase + 16 * which);
  if (k < 0 || k > 15) return ip;
  const int shift = gs.deltaShift < 0 ? 0 : gs.deltaShift > 31 ? 31 : gs.deltaShift;
  const bool mode7 = run.hintingMode == kTtOversampledHinting;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t arg = pairs[2 * i];
    const int32_t target = pairs[2 * i + 1];
    const int32_t nibble = (arg >> 4) & 15;
    if (nibble < k) continue;
    if (nibble > k) break;
    const int32_t low = arg & 15;
    const int32_t step = low < 8 ? low - 8 : low - 7;
    const int32_t amount = (step * 64) >> shift;
    if (points) {
      if (mode7 && (std::abs(amount) < 64 || !plainProjection(run))) continue;
      if (!movePoint(run, run.zp0, target, amount)) return run.end;
    } else {
      if (target < 0 || static_cast<uint32_t>(target) >= run.global->cvtCount)
        return fail(run, kTtBadCvt), run.end;
      addCvt(run, target, amount);
    }
  }
  return ip;
}

}  // namespace fontengine::tt
