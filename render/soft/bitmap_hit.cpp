// Pixel-level hit tests of a placed bitmap against a point, a rectangle or another placed bitmap. An
// opaque bitmap hits with its whole rectangle, a transparent one where its alpha reaches the threshold.
// Placed rectangles are computed in 64 bits; one that leaves the signed 32-bit range never hits.
#include <algorithm>

#include "render/soft/bitmap_core.h"
#include "render/soft/bitmap_pixels.h"

namespace coreplayer {

namespace {

// The rectangle of a w x h bitmap placed at p (a negative size normalised); false when an edge does not
// fit in signed 32 bits.
bool placedRect(SPOINT p, int32_t w, int32_t h, SRECT* out) {
  int64_t x0 = p.x, x1 = int64_t{p.x} + w, y0 = p.y, y1 = int64_t{p.y} + h;
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  if (!fits(x0) || !fits(x1) || !fits(y0) || !fits(y1)) return false;
  *out = {int32_t(x0), int32_t(x1), int32_t(y0), int32_t(y1)};
  return true;
}

bool isTransparent(const Canvas* c) {
  return c && c->format() == kPixelArgb32;
}

}  // namespace

bool SBitmapCore::hitTestPoint(uint32_t thresholdValue, SPOINT position, SPOINT point) const {
  SRECT r;
  if (!canvas() || !placedRect(position, getWidth(), getHeight(), &r)) return false;
  // The right and bottom edges count as inside.
  if (point.x < r.xmin || point.x > r.xmax || point.y < r.ymin || point.y > r.ymax) return false;
  if (!isTransparent(canvas())) return true;
  const uint32_t p =
      getPixel32(int32_t(int64_t{point.x} - position.x), int32_t(int64_t{point.y} - position.y));
  return p > (thresholdValue << 24);
}

bool SBitmapCore::hitTestRect(uint32_t thresholdValue, SPOINT position, const SRECT& rect) const {
  SRECT placed;
  Canvas* c = canvas();
  if (!c || !placedRect(position, getWidth(), getHeight(), &placed)) return false;
  const SRECT hit = SRECT::intersect(placed, rect);
  if (hit.isEmpty() || hit.width() == 0 || hit.height() == 0) return false;
  if (!isTransparent(c)) return true;
  if (!c->hasStorage()) return false;
  // Into the bitmap's own coordinates; the intersection lies inside the placed rectangle.
  const SRECT local{int32_t(int64_t{hit.xmin} - position.x), int32_t(int64_t{hit.xmax} - position.x),
                    int32_t(int64_t{hit.ymin} - position.y), int32_t(int64_t{hit.ymax} - position.y)};
  const SRECT inside = SRECT::intersect(local, {0, getWidth(), 0, getHeight()});
  if (inside.isEmpty()) return false;
  CanvasLock lock(c, inside, true);
  if (!lock.ok()) return false;
  const uint32_t limit = thresholdValue << 24;
  for (int32_t y = inside.ymin; y < inside.ymax; y++) {
    const uint32_t* px = row(y);
    for (int32_t x = inside.xmin; x < inside.xmax; x++) {
      if (px[x] >= limit) return true;
    }
  }
  return false;
}

bool SBitmapCore::hitTestBitmap(uint32_t thresholdValue, SPOINT position, const SBitmapCore& other,
                                uint32_t otherThreshold, SPOINT otherPosition) const {
  SRECT r1, r2;
  Canvas* c1 = canvas();
  Canvas* c2 = other.canvas();
  if (!c1 || !c2 || !placedRect(position, getWidth(), getHeight(), &r1) ||
      !placedRect(otherPosition, other.getWidth(), other.getHeight(), &r2)) {
    return false;
  }
  const bool alpha1 = isTransparent(c1), alpha2 = isTransparent(c2);
  if (!alpha1 && alpha2) return other.hitTestRect(otherThreshold, otherPosition, r1);
  if (alpha1 && !alpha2) return hitTestRect(thresholdValue, position, r2);
  if (!alpha1) {
    // Rectangles that only touch hit.
    return r2.xmax >= r1.xmin && r1.xmax >= r2.xmin && r2.ymax >= r1.ymin && r1.ymax >= r2.ymin;
  }
  const SRECT i{std::max(r1.xmin, r2.xmin), std::min(r1.xmax, r2.xmax), std::max(r1.ymin, r2.ymin),
                std::min(r1.ymax, r2.ymax)};
  if (i.xmax <= i.xmin || i.ymax <= i.ymin) return false;
  if (!c1->hasStorage() || !c2->hasStorage()) return false;
  auto local = [](const SRECT& r, SPOINT p) {
    return SRECT{int32_t(int64_t{r.xmin} - p.x), int32_t(int64_t{r.xmax} - p.x),
                 int32_t(int64_t{r.ymin} - p.y), int32_t(int64_t{r.ymax} - p.y)};
  };
  const SRECT l1 = local(i, position), l2 = local(i, otherPosition);
  CanvasLock lock2(c2, l2, true);
  if (!lock2.ok()) return false;
  CanvasLock lock1(c1, l1, true);
  if (!lock1.ok()) return false;
  const uint32_t limit1 = thresholdValue << 24, limit2 = otherThreshold << 24;
  for (int32_t y = 0; y < i.height(); y++) {
    const uint32_t* p1 = row(l1.ymin + y) + l1.xmin;
    const uint32_t* p2 = other.row(l2.ymin + y) + l2.xmin;
    for (int32_t x = 0; x < i.width(); x++) {
      if (p1[x] >= limit1 && p2[x] >= limit2) return true;
    }
  }
  return false;
}

}  // namespace coreplayer
