// Single-pixel access, seed fill, colour bounds, threshold and compare.
#include "render/soft/bitmap_pixels.h"

#include <algorithm>
#include <vector>

#include "render/soft/bitmap_core.h"
#include "render/soft/colour_math.h"

namespace coreplayer {

namespace {

constexpr size_t kFillStackSegments = 16000;

bool isTransparent(const Canvas& c) {
  return c.format() == kPixelArgb32;
}

SRECT wholeCanvas(const Canvas& c) {
  return {0, c.width(), 0, c.height()};
}

// Extends an inclusive rectangle by a point.
void addPoint(SRECT* r, int32_t x, int32_t y) {
  if (r->isEmpty()) {
    *r = {x, x, y, y};
    return;
  }
  r->xmin = std::min(r->xmin, x);
  r->xmax = std::max(r->xmax, x);
  r->ymin = std::min(r->ymin, y);
  r->ymax = std::max(r->ymax, y);
}

}  // namespace

void SBitmapCore::setPixel(int32_t x, int32_t y, uint32_t rgb) {
  Canvas* c = canvas();
  if (!c || !c->hasStorage() || x < 0 || y < 0 || x >= c->width() || y >= c->height()) return;
  uint32_t* p = row(y) + x;
  uint32_t w = rgb | 0xFF000000u;
  if (isTransparent(*c)) w = multiplyArgbByAlpha(w, *p >> 24);
  *p = w;
  changed({x, x + 1, y, y + 1}, true);
}

bool floodFillCanvas(Canvas& canvas, const SRECT& bounds, int32_t x, int32_t y, uint32_t fill,
                     SRECT* changed) {
  if (changed) changed->setEmpty();
  const SRECT area = SRECT::intersect(bounds, wholeCanvas(canvas));
  if (area.isEmpty() || x < area.xmin || x >= area.xmax || y < area.ymin || y >= area.ymax) return false;
  if (!canvas.hasStorage() || !canvas.is32Bit()) return false;
  CanvasLock lock(&canvas, area);
  if (!lock.ok()) return false;
  PixelRows rows(canvas);
  const uint32_t seed = rows.row(y)[x];
  if (canvas.format() == kPixelRgb32) fill |= 0xFF000000u;
  if (fill == seed) return false;

  // Heckbert's scanline seed fill: each segment names the row it was found on, its columns and the
  // direction of the row to scan next.
  struct Segment {
    int32_t y, xl, xr, dy;
  };
  std::vector<Segment> stack;
  stack.reserve(kFillStackSegments);
  bool overflow = false;
  auto push = [&](int32_t row, int32_t xl, int32_t xr, int32_t dy) {
    const int64_t next = int64_t{row} + dy;
    if (next < area.ymin || next >= area.ymax) return;
    if (stack.size() >= kFillStackSegments) {
      overflow = true;
      return;
    }
    stack.push_back({row, xl, xr, dy});
  };
  bool wrote = false;
  SRECT written;
  auto put = [&](uint32_t* p, int32_t px, int32_t py) {
    *p = fill;
    wrote = true;
    addPoint(&written, px, py);
  };
  // Both directions from the seed row, so that the rows above and below the seed are each scanned whole.
  push(y, x, x, 1);
  push(y + 1, x, x, -1);
  while (!stack.empty() && !overflow) {
    const Segment s = stack.back();
    stack.pop_back();
    const int32_t row = s.y + s.dy, x1 = s.xl, x2 = s.xr, dy = s.dy;
    uint32_t* line = rows.row(row);
    int32_t px = x1;
    for (; px >= area.xmin && line[px] == seed; px--) put(line + px, px, row);
    // When the segment's left end is not seed-coloured, go straight to the search for the next seed pixel.
    bool scan = px < x1;
    int32_t left = px + 1;
    if (scan) {
      if (left < x1) push(row, left, x1 - 1, -dy);
      px = x1 + 1;
    }
    for (;;) {
      if (scan) {
        for (; px < area.xmax && line[px] == seed; px++) put(line + px, px, row);
        push(row, left, px - 1, dy);
        if (px > x2 + 1) push(row, x2 + 1, px - 1, -dy);
      }
      scan = true;
      for (px++; px <= x2 && line[px] != seed; px++) {
      }
      left = px;
      if (px > x2) break;
    }
  }
  if (changed && wrote) *changed = written;
  return wrote;
}

bool colorBoundsCanvas(Canvas& canvas, const SRECT& rect, uint32_t mask, uint32_t color, SRECT* result,
                       bool findColor) {
  *result = {0, 0, 0, 0};
  if (!canvas.hasStorage() || !canvas.is32Bit()) return false;
  const SRECT r = SRECT::intersect(rect, wholeCanvas(canvas));
  CanvasLock lock(&canvas, r.isEmpty() ? rect : r, true);
  if (!lock.ok()) return false;
  if (r.isEmpty() || r.width() == 0 || r.height() == 0) return true;
  if (canvas.format() == kPixelRgb32) {
    mask |= 0xFF000000u;
    color |= 0xFF000000u;
  }
  PixelRows rows(canvas);
  const int32_t w = r.width(), h = r.height();
  auto qualifies = [&](int32_t x, int32_t y) {
    return ((rows.row(r.ymin + y)[r.xmin + x] & mask) == color) == findColor;
  };
  int32_t top = -1, t = 0;
  for (int32_t y = 0; y < h && top < 0; y++) {
    for (int32_t x = 0; x < w; x++) {
      if (qualifies(x, y)) {
        top = y;
        t = x;
        break;
      }
    }
  }
  if (top < 0) return true;
  int32_t bottom = top, v = t;
  bool found = false;
  for (int32_t y = h - 1; y >= top && !found; y--) {
    for (int32_t x = w - 1; x >= 0; x--) {
      if (qualifies(x, y)) {
        bottom = y;
        v = x;
        found = true;
        break;
      }
    }
  }
  int32_t left = std::min(t, v), right = std::max(t, v);
  if (top != bottom) {
    auto columnHas = [&](int32_t x) {
      for (int32_t y = top; y <= bottom; y++) {
        if (qualifies(x, y)) return true;
      }
      return false;
    };
    for (int32_t x = 0; x < left; x++) {
      if (columnHas(x)) {
        left = x;
        break;
      }
    }
    for (int32_t x = w - 1; x > right; x--) {
      if (columnHas(x)) {
        right = x;
        break;
      }
    }
  }
  *result = {left, right + 1, top, bottom + 1};
  return true;
}

int32_t SBitmapCore::threshold(Canvas* dst, SRECT srcRect, SPOINT dstPoint, uint32_t thresholdValue,
                               uint32_t color, uint32_t mask, int32_t op, bool copySource) {
  Canvas* src = canvas();
  if (!src || !dst) return 0;
  if (!clipRectPair(&srcRect, src->width(), src->height(), &dstPoint.x, &dstPoint.y, dst->width(),
                    dst->height())) {
    return 0;
  }
  if (!src->is32Bit() || !dst->is32Bit() || !src->hasStorage() || !dst->hasStorage()) return 0;
  const SRECT dstRect{dstPoint.x, dstPoint.x + srcRect.width(), dstPoint.y, dstPoint.y + srcRect.height()};
  CanvasLock dstLock(dst, dstRect);
  if (!dstLock.ok()) return 0;
  CanvasLock srcLock(src, srcRect, true);
  if (!srcLock.ok()) return 0;
  if (op < 0 || op > 5) return 0;
  const uint32_t t = thresholdValue & mask;
  PixelRows in(*src), out(*dst);
  int32_t count = 0;
  for (int32_t y = 0; y < srcRect.height(); y++) {
    const uint32_t* s = in.row(srcRect.ymin + y) + srcRect.xmin;
    uint32_t* d = out.row(dstPoint.y + y) + dstPoint.x;
    for (int32_t x = 0; x < srcRect.width(); x++) {
      const uint32_t word = s[x], v = word & mask;
      bool hit = false;
      switch (op) {
        case 0:
          hit = v < t;
          break;
        case 1:
          hit = v > t;
          break;
        case 2:
          hit = v == t;
          break;
        case 3:
          hit = v != t;
          break;
        case 4:
          hit = v <= t;
          break;
        default:
          hit = v >= t;
          break;
      }
      if (hit) {
        d[x] = color;
        count++;
      } else if (copySource) {
        d[x] = word;
      }
    }
  }
  return count;
}

SBitmapCore* SBitmapCore::compare(const SBitmapCore* other) const {
  Canvas* a = canvas();
  Canvas* b = other ? other->canvas() : nullptr;
  if (!a || !b || a->width() != b->width() || a->height() != b->height()) return nullptr;
  if (!a->hasStorage() || !b->hasStorage() || !a->is32Bit() || !b->is32Bit()) return nullptr;
  CanvasLock lockA(a, wholeCanvas(*a), true);
  if (!lockA.ok()) return nullptr;
  CanvasLock lockB(b, wholeCanvas(*b), true);
  if (!lockB.ok()) return nullptr;
  const bool alphaA = isTransparent(*a), alphaB = isTransparent(*b);
  SBitmapCore* result = nullptr;
  for (int32_t y = 0; y < a->height(); y++) {
    const uint32_t* ra = row(y);
    const uint32_t* rb = other->row(y);
    for (int32_t x = 0; x < a->width(); x++) {
      uint32_t pa = alphaA ? ra[x] : ra[x] | 0xFF000000u;
      uint32_t pb = alphaB ? rb[x] : rb[x] | 0xFF000000u;
      if (pa == pb) continue;
      if (!result) {
        result = create(host_);
        result->initWithSize(a->width(), a->height(), true, 0, false);
        if (!result->isValid()) {
          delete result;
          return nullptr;
        }
      }
      if (alphaA) pa = unmultiplyArgb(pa);
      if (alphaB) pb = unmultiplyArgb(pb);
      uint32_t diff;
      if ((pa & 0xFFFFFF) != (pb & 0xFFFFFF)) {
        auto channel = [&](int shift) { return (((pa >> shift) - (pb >> shift)) & 0xFF) << shift; };
        diff = 0xFF000000u | channel(16) | channel(8) | channel(0);
      } else {
        diff = ((((pa >> 24) - (pb >> 24)) & 0xFF) << 24) | 0xFFFFFF;
      }
      result->setPixel32(x, y, diff);
    }
  }
  return result;
}

}  // namespace coreplayer
