// Active edge set-up and stepping. Straight edges move by a 16.16 slope per sub-scanline (fixed variant) or
// recompute x from their top (float variant); quadratic curves are forward-differenced with the reciprocal
// tables, 2 steps per sub-scanline of height. The chord variants (used when there is no supersampling) take
// x on the chord between the last two curve points instead of at the point reached.
#include "render/soft/edge.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "player/movie/geom/fixed_arith.h"
#include "render/soft/raster_context.h"
#include "render/soft/raster_tables.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace coreplayer {

namespace {

int32_t rintFloat(float v) {
  // Inside the 32-bit range the nearest integer in the current rounding mode, as the general conversion
  // gives it, without its call; outside it the general conversion's wrapped result.
  if (v > -2147483648.0f && v < 2147483648.0f) {
#if defined(__x86_64__)
    // The processor's conversion rounds in the current mode, as lrint does, without the library call.
    return _mm_cvtss_si32(_mm_set_ss(v));
#else
    return static_cast<int32_t>(std::lrint(v));
#endif
  }
  return rintToInt32(static_cast<double>(v));
}

// Two lanes used (x, y), padded to a full vector.
typedef float Float2 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

int32_t roundFixed(int64_t v) {
  return static_cast<int32_t>((v + 0x8000) >> 16);
}

// n / d rounded to nearest, halves away from zero; d != 0.
__int128 roundDiv(__int128 n, __int128 d) {
  __int128 q = n / d, r = n % d;
  __int128 ar = r < 0 ? -r : r, ad = d < 0 ? -d : d;
  if (2 * ar >= ad) q += ((n < 0) != (d < 0)) ? -1 : 1;
  return q;
}

}  // namespace

void RActiveEdge::setup(RRaster* raster, const REdge* edge, int32_t y, bool interpolate) {
  place(edge, y, raster->floatEdges, interpolate);
  fillA = edge->fillA ? edge->fillA->forBand(raster) : nullptr;
  fillB = edge->fillB ? edge->fillB->forBand(raster) : nullptr;
  dir = edge->dir;
  kind = edge->kind;
}

void RActiveEdge::place(const REdge* edge, int32_t y, bool floatEdges, bool interpolate) {
  // A record from the pool holds what its last edge left: everything a new edge is read by is written here.
  // The runs of a traced crossing are read only after one was traced (traceId), the fields of the other
  // stepping variants never.
  next = prev = nullptr;
  traceId = tracedAfter = 0;
  runCount = 0;
  stretchRow = 0;
  groundBefore = groundAfter = 0;
  beforeState = afterState = 0;
  beforeRecord = afterRecord = nullptr;
  stepsLeft = 0;
  const CURVE& c = edge->curve;
  const int32_t ex1 = c.anchor1.x, ey1 = c.anchor1.y, cx = c.control.x, cy = c.control.y;
  const int32_t ex2 = c.anchor2.x, ey2 = c.anchor2.y;
  x1 = ex1;
  y1 = ey1;
  if (edge->isLine) {
    int64_t dx = int64_t{ex2} - ex1, dy = int64_t{ey2} - ey1;
    if (floatEdges) {
      float slope = dy != 0 ? static_cast<float>(dx) / static_cast<float>(dy) : static_cast<float>(dx);
      fstepX = slope;
      x = rintFloat(slope * static_cast<float>(int64_t{y} - ey1) + static_cast<float>(ex1));
      stepKind = slope == 0 ? kVertical : kFloatLine;
    } else {
      int64_t slope = dy != 0 ? (dx * 65536) / dy : dx * 65536;
      stepX = slope;
      posX = slope * (int64_t{y} - ey1) + int64_t{ex1} * 65536;
      x = roundFixed(posX);
      stepKind = slope == 0 ? kVertical : kFixedLine;
    }
  } else {
    // The tables hold step counts up to 512, so a curve may be 256 sub-scanlines tall. A taller one is
    // stepped with 512 steps (coarser, but it still ends at its second anchor) rather than read past them.
    int64_t n = std::clamp<int64_t>(2 * (int64_t{ey2} - ey1), 0, kMaxCurveSteps);
    stepsLeft = static_cast<int32_t>(n);
    const RenderTables& tables = renderTables();
    int64_t d1x = 2 * (int64_t{cx} - ex1), d1y = 2 * (int64_t{cy} - ey1);
    int64_t d2x = 2 * (int64_t{ex1} + ex2 - 2 * int64_t{cx}),
            d2y = 2 * (int64_t{ey1} + ey2 - 2 * int64_t{cy});
    if (floatEdges) {
      float r = tables.reciprocalFloat[n];
      float r2 = r * r;
      fstepX = r * static_cast<float>(d1x);
      fstepY = r * static_cast<float>(d1y);
      fstep2X = r2 * static_cast<float>(d2x);
      fstep2Y = r2 * static_cast<float>(d2y);
      fposX = static_cast<float>(ex1);
      fposY = static_cast<float>(ey1);
      stepKind = interpolate ? kFloatCurveChord : kFloatCurve;
    } else {
      int64_t r = tables.reciprocal[n];
      int64_t r2 = (r * r + 0x800000) >> 24;
      stepX = d1x * r;
      stepY = d1y * r;
      step2X = d2x * r2;
      step2Y = d2y * r2;
      posX = int64_t{ex1} * 65536;
      posY = int64_t{ey1} * 65536;
      stepKind = interpolate ? kFixedCurveChord : kFixedCurve;
    }
    x = ex1;
    if (ey1 < y) step(y);
  }
  yEnd = ey2;
}

// Out of line: its wide arithmetic needs registers that the other variants' steps would otherwise save and
// restore on every call.
__attribute__((noinline)) bool RActiveEdge::stepFixedCurve(int32_t t) {
  const int32_t before = x;
  int64_t target = int64_t{t} * 65536;
  int64_t prevX = posX, prevY = posY;
  // Stepped in locals: the compiler keeps them in registers rather than in the edge.
  int64_t px = posX, py = posY, sx = stepX, sy = stepY;
  int32_t left = stepsLeft;
  while (left >= 0 && py < target) {
    px += sx >> 8;
    py += sy >> 8;
    sx += step2X;
    sy += step2Y;
    left--;
  }
  posX = px;
  posY = py;
  stepX = sx;
  stepY = sy;
  stepsLeft = left;
  if (stepKind == kFixedCurve) {
    x = roundFixed(posX);
  } else if (posY != prevY) {
    __int128 num = ((static_cast<__int128>(target - posY) * (posX - prevX)) + 0x8000) >> 16;
    __int128 correction = roundDiv(num * 65536, posY - prevY);
    x = static_cast<int32_t>((static_cast<__int128>(posX) + correction + 0x8000) >> 16);
  }
  return x != before;
}

bool RActiveEdge::step(int32_t t) {
  switch (stepKind) {
    case kVertical:
      return false;
    case kFixedLine: {
      posX += stepX;
      int32_t nx = roundFixed(posX);
      bool changed = nx != x;
      x = nx;
      return changed;
    }
    case kFloatLine: {
      int32_t nx = rintFloat(fstepX * static_cast<float>(int64_t{t} - y1) + static_cast<float>(x1));
      bool changed = nx != x;
      x = nx;
      return changed;
    }
    case kFixedCurve:
    case kFixedCurveChord:
      return stepFixedCurve(t);
    case kFloatCurve:
    case kFloatCurveChord: {
      const int32_t before = x;
      float target = static_cast<float>(t);
      float prevX = fposX, prevY = fposY;
      // x and y side by side, each lane the same single-precision additions in the same order as one at a
      // time: the position and the step each wait only for their own last addition.
      Float2 p = {fposX, fposY, 0, 0}, s = {fstepX, fstepY, 0, 0};
      const Float2 s2 = {fstep2X, fstep2Y, 0, 0};
      int32_t left = stepsLeft;
      // A tall curve takes no step or one on most sub-scanlines, in no pattern a branch could predict: the
      // first step is taken or left by a mask. When it is left, the loop's test fails as it would have.
      const int32_t take = -static_cast<int32_t>((left >= 0) & (p[1] < target));
      const Int4 m = {take, take, take, take};
      p = reinterpret_cast<Float2>((reinterpret_cast<Int4>(p + s) & m) | (reinterpret_cast<Int4>(p) & ~m));
      s = reinterpret_cast<Float2>((reinterpret_cast<Int4>(s + s2) & m) | (reinterpret_cast<Int4>(s) & ~m));
      left += take;
      while (left >= 0 && p[1] < target) {
        p += s;
        s += s2;
        left--;
      }
      fposX = p[0];
      fposY = p[1];
      fstepX = s[0];
      fstepY = s[1];
      stepsLeft = left;
      if (stepKind == kFloatCurve) {
        x = rintFloat(fposX);
      } else if (fposY != prevY) {
        x = rintFloat(fposX + (fposX - prevX) * (target - fposY) / (fposY - prevY));
      }
      return x != before;
    }
  }
  return false;
}

RActiveEdge* RActiveEdgeAllocator::allocate() {
  RActiveEdge* e;
  if (free_) {
    e = free_;
    free_ = e->next;
  } else {
    if (block_ < blocks_.size() && used_ == kBlockEdges) {
      block_++;
      used_ = 0;
    }
    if (block_ == blocks_.size()) {
      if (blocks_.size() >= maxBlocks_) return nullptr;
      try {
        blocks_.push_back(std::make_unique<RActiveEdge[]>(kBlockEdges));
      } catch (const std::bad_alloc&) {
        return nullptr;
      }
      used_ = 0;
    }
    e = &blocks_[block_][used_++];
  }
  // Not cleared: RActiveEdge::setup writes what a new edge needs.
  return e;
}

void RActiveEdgeAllocator::release(RActiveEdge* e) {
  e->next = free_;
  free_ = e;
}

void RActiveEdgeAllocator::reset() {
  block_ = 0;
  used_ = 0;
  free_ = nullptr;
}

bool REdge::hitTest(const REdge* edges, RColor* fills, SPOINT point) {
  for (RColor* f = fills; f; f = f->next) f->fillState = 0;
  for (const REdge* e = edges; e; e = e->next) {
    if (!e->fillA || e->curve.anchor1.y > point.y || point.y >= e->curve.anchor2.y) continue;
    if (CURVE::crossings(e->curve, point) == 0) continue;
    applyCrossing(e->kind, e->dir, e->fillA, e->fillB);
  }
  bool inside = false;
  for (RColor* f = fills; f; f = f->next) {
    if (f->fillState != 0) inside = true;
    f->fillState = 0;
  }
  return inside;
}

}  // namespace coreplayer
