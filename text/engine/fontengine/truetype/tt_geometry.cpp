// The primitives the point instructions rest on: the vectors and their move, project and dual-project hooks,
// the eight round functions with engine compensation, and control-value access when pixels are not square
// (reads and the single width scaled by the CVT scale along the projection, writes divided by it).
#include <algorithm>
#include <cstdlib>

#include "text/engine/fontengine/core/fixed_math.h"
#include "text/engine/fontengine/truetype/tt_internal.h"

namespace fontengine::tt {

namespace {

void moveX(TtExecState&, TtZone& zone, int32_t p, int32_t d) {
  zone.currentX[p] = wrapAdd(zone.currentX[p], d);
  zone.touch[p] |= kTtTouchX;
}
void moveY(TtExecState&, TtZone& zone, int32_t p, int32_t d) {
  zone.currentY[p] = wrapAdd(zone.currentY[p], d);
  zone.touch[p] |= kTtTouchY;
}
void moveGeneral(TtExecState& run, TtZone& zone, int32_t p, int32_t d) {
  const int32_t dot = run.projFreeDot;
  if (run.freeX != 0) {
    const int32_t dx = dot == 0x4000      ? mul2Dot14(d, run.freeX)
                       : run.freeX == dot ? d
                                          : fixMulDiv(d, run.freeX, dot);
    zone.currentX[p] = wrapAdd(zone.currentX[p], dx);
    zone.touch[p] |= kTtTouchX;
  }
  if (run.freeY != 0) {
    const int32_t dy = dot == 0x4000      ? mul2Dot14(d, run.freeY)
                       : run.freeY == dot ? d
                                          : fixMulDiv(d, run.freeY, dot);
    zone.currentY[p] = wrapAdd(zone.currentY[p], dy);
    zone.touch[p] |= kTtTouchY;
  }
}

int32_t projectX(const TtExecState&, int32_t dx, int32_t) {
  return dx;
}
int32_t projectY(const TtExecState&, int32_t, int32_t dy) {
  return dy;
}
int32_t projectGeneral(const TtExecState& run, int32_t dx, int32_t dy) {
  return wrapAdd(mul2Dot14(dx, run.projX), mul2Dot14(dy, run.projY));
}
int32_t dualProjectGeneral(const TtExecState& run, int32_t dx, int32_t dy) {
  if (!run.usesDualVector) return projectGeneral(run, dx, dy);
  return wrapAdd(mul2Dot14(dx, run.dualX), mul2Dot14(dy, run.dualY));
}

int32_t guardDot(int32_t v) {
  return std::abs(v) < 0x400 ? (v >= 0 ? 0x4000 : -0x4000) : v;
}

}  // namespace

void recomputeDot(TtExecState& run) {
  run.projFreeDot = guardDot(wrapAdd(mul2Dot14(run.projX, run.freeX), mul2Dot14(run.projY, run.freeY)));
  run.cvtScaleCache = 0;
}

void setBothToAxis(TtExecState& run, bool yAxis) {
  run.projX = run.freeX = yAxis ? 0 : 0x4000;
  run.projY = run.freeY = yAxis ? 0x4000 : 0;
  run.usesDualVector = false;
  run.move = yAxis ? moveY : moveX;
  run.project = run.dualProject = yAxis ? projectY : projectX;
  run.projFreeDot = 0x4000;
  run.cvtScaleCache = 0;
  if (run.axisState != 0) run.axisState = yAxis ? 2 : 1;
}

void setProjectionToAxis(TtExecState& run, bool yAxis) {
  run.projX = yAxis ? 0 : 0x4000;
  run.projY = yAxis ? 0x4000 : 0;
  run.usesDualVector = false;
  run.project = run.dualProject = yAxis ? projectY : projectX;
  run.move = moveGeneral;
  run.projFreeDot = guardDot(yAxis ? run.freeY : run.freeX);
  run.cvtScaleCache = 0;
  run.axisState = 0;
}

void setFreedomToAxis(TtExecState& run, bool yAxis) {
  run.freeX = yAxis ? 0 : 0x4000;
  run.freeY = yAxis ? 0x4000 : 0;
  run.move = moveGeneral;
  run.projFreeDot = guardDot(yAxis ? run.projY : run.projX);
  run.cvtScaleCache = 0;
  run.axisState = 0;
}

void setVectorsChanged(TtExecState& run) {
  run.move = moveGeneral;
  run.project = projectGeneral;
  run.dualProject = dualProjectGeneral;
  recomputeDot(run);
  run.axisState = 0;
}

void normaliseVector(int32_t dx, int32_t dy, int16_t& x, int16_t& y) {
  int64_t vx = dx;
  int64_t vy = dy;
  if (vx == 0 && vy == 0) {
    x = 0x4000;
    y = 0;
    return;
  }
  auto big = [&] { return std::max(std::llabs(vx), std::llabs(vy)); };
  while (big() >= (int64_t{1} << 30)) {
    vx /= 2;
    vy /= 2;
  }
  while (big() < (int64_t{1} << 28)) {
    vx *= 2;
    vy *= 2;
  }
  const int64_t length = wideSqrt(vx * vx + vy * vy);
  auto component = [&](int64_t v) {
    const int64_t n = v * 0x4000;
    return static_cast<int16_t>((n >= 0 ? n + length / 2 : n - length / 2) / length);
  };
  x = component(vx);
  y = component(vy);
}

bool movePoint(TtExecState& run, int zone, int32_t point, int32_t distance) {
  if (!checkPoint(run, zone, point)) return false;
  run.move(run, run.zones[zone], point, distance);
  return true;
}

// ---- rounding ----

int32_t roundValue(const TtExecState& run, TtRoundState state, int32_t x, int32_t compensation) {
  const TtGraphicsState& gs = run.global->active;
  const int64_t g = gridStep(run);
  const int64_t m = std::llabs(static_cast<int64_t>(x)) + compensation;
  const int64_t sign = x < 0 ? -1 : 1;
  int64_t v = 0;
  switch (state) {
    case kTtRoundToGrid:
      v = (m + g / 2) & -g;
      break;
    case kTtRoundToHalfGrid:
      v = (m & -g) + g / 2;
      if (x != 0 && v < 0) return static_cast<int32_t>(sign * (g / 2));
      break;
    case kTtRoundToDoubleGrid:
      v = (m + g / 4) & -(g / 2);
      break;
    case kTtRoundOff:
      v = m;
      break;
    case kTtRoundUpToGrid:
      v = (m + g - 1) & -g;
      break;
    case kTtRoundDownToGrid:
      v = m & -g;
      break;
    case kTtSuperRound: {
      const int64_t t = axisFactor(run);
      v = gs.superRoundPhase + ((gs.superRoundThreshold + m * t - gs.superRoundPhase) & gs.superRoundMask);
      if (x != 0 && v < 0) return static_cast<int32_t>(sign * gs.superRoundPhase / t);
      return static_cast<int32_t>(sign * (v / t));
    }
    case kTtSuperRound45: {
      const int64_t t = axisFactor(run);
      const int64_t p45 = gs.superRound45Period != 0 ? gs.superRound45Period : 1;
      const int64_t q = ((gs.superRoundThreshold + m * t - gs.superRoundPhase) * 0x4000 / p45) & -64;
      v = gs.superRoundPhase + ((q * p45 + 0x2000) >> 14);
      if (x != 0 && v < 0) return static_cast<int32_t>(sign * gs.superRoundPhase / t);
      return static_cast<int32_t>(sign * (v / t));
    }
  }
  if (x != 0 && v < 0) return 0;
  return static_cast<int32_t>(sign * v);
}

int32_t roundActive(const TtExecState& run, int32_t x, int32_t compensation) {
  return roundValue(run, run.global->active.roundState, x, compensation);
}

int32_t compensateOnly(int32_t d, int32_t compensation) {
  if (d >= 0) {
    const int32_t r = wrapAdd(d, compensation);
    return r < 0 ? 0 : r;
  }
  const int32_t r = wrapSub(d, compensation);
  return r > 0 ? 0 : r;
}

void decodeSuperRound(TtGraphicsState& state, int32_t selector, bool degrees45) {
  static constexpr int16_t kPeriods[4] = {32, 64, 128, 999};
  static constexpr int16_t kPeriods45[4] = {23, 45, 91, 4};
  static constexpr int16_t kP45[4] = {5795, 11591, 23182, 999};
  const int periodBits = (selector >> 6) & 3;
  const int32_t period = degrees45 ? kPeriods45[periodBits] : kPeriods[periodBits];
  switch ((selector >> 4) & 3) {
    case 0:
      state.superRoundPhase = 0;
      break;
    case 1:
      state.superRoundPhase = static_cast<int16_t>((period + 2) >> 2);
      break;
    case 2:
      state.superRoundPhase = static_cast<int16_t>((period + 1) >> 1);
      break;
    default:
      state.superRoundPhase = static_cast<int16_t>((3 * period + 2) >> 2);
      break;
  }
  const int32_t t = selector & 15;
  state.superRoundThreshold = static_cast<int16_t>(t == 0 ? period - 1 : (period * (t - 4) + 4) >> 3);
  state.superRoundPeriod = static_cast<int16_t>(period);
  if (degrees45) {
    state.superRound45Period = kP45[periodBits];
  } else {
    state.superRoundMask = -period;
  }
}

// ---- control values ----

int32_t cvtProjectionScale(TtExecState& run) {
  if (run.cvtScaleCache != 0) return run.cvtScaleCache;
  const TtGlobalState& global = *run.global;
  int32_t scale;
  if (run.projY == 0) {
    scale = global.xRatio;
  } else if (run.projX == 0) {
    scale = global.yRatio;
  } else {
    const int64_t a = (static_cast<int64_t>(run.projX) * global.xRatio) >> 14;
    const int64_t b = (static_cast<int64_t>(run.projY) * global.yRatio) >> 14;
    scale = wideSqrt(a * a + b * b);
    if (scale > 0x10000) scale = 0x10000;
  }
  run.cvtScaleCache = scale;
  return scale;
}

int32_t readCvt(TtExecState& run, int32_t index) {
  const int32_t v = static_cast<uint32_t>(index) < run.global->cvtCount ? run.global->cvt[index] : 0;
  return run.scaledCvt ? fixMul(v, cvtProjectionScale(run)) : v;
}

void writeCvtPixels(TtExecState& run, int32_t index, int32_t value) {
  run.global->cvt[index] = run.scaledCvt && value != 0 ? fixDiv(value, cvtProjectionScale(run)) : value;
}

void addCvt(TtExecState& run, int32_t index, int32_t amount) {
  const int32_t d = run.scaledCvt ? fixDiv(amount, cvtProjectionScale(run)) : amount;
  run.global->cvt[index] = wrapAdd(run.global->cvt[index], d);
}

int32_t singleWidth(TtExecState& run) {
  const int32_t w = run.global->active.singleWidthScaled;
  return run.scaledCvt ? fixMul(w, cvtProjectionScale(run)) : w;
}

int32_t scaledPpem(TtExecState& run) {
  const int32_t ppem = run.global->ppem;
  return run.scaledCvt ? fixMul(ppem, cvtProjectionScale(run)) : ppem;
}

int32_t scaleCvtValue(const TtGlobalState& global, int32_t funits) {
  return global.cvtScaleFunction ? global.cvtScaleFunction(global.cvtScale, funits) : funits;
}

}  // namespace fontengine::tt
