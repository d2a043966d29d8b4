// Curve to edges. Splits recurse at most 16 deep; a curve that would need a deeper split is dropped.
#include "render/soft/edge_builder.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "render/soft/window.h"

namespace coreplayer {

namespace {

constexpr int kMaxSplitDepth = 16;

// The 16.16 parameter of the y extremum: (y1 - cy) / (y1 - 2 cy + y2), rounded like a fixed quotient.
int32_t extremumParameter(int32_t y1, int32_t cy, int32_t y2) {
  int64_t num = int64_t{y1} - cy;
  if (num == 0) return 0;
  int64_t d = int64_t{y1} - 2 * int64_t{cy} + y2;
  if (d == 0) return num > 0 ? INT32_MAX : INT32_MIN;
  int64_t q = (num << 17) / d;
  int64_t t = (q >> 1) + (q & 1);
  return static_cast<int32_t>(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
}

bool fits16(int32_t v) {
  return v >= -32768 && v <= 32767;
}

}  // namespace

bool monotoneInY(CURVE* c, int32_t* t) {
  int32_t& cy = c->control.y;
  if (c->anchor1.y <= cy && cy <= c->anchor2.y) return true;
  if (cy < c->anchor1.y && int64_t{c->anchor1.y} - cy < 3) {
    cy = c->anchor1.y;
    return true;
  }
  if (cy > c->anchor2.y && int64_t{cy} - c->anchor2.y < 3) {
    cy = c->anchor2.y;
    return true;
  }
  *t = extremumParameter(c->anchor1.y, cy, c->anchor2.y);
  return false;
}

bool REdgePool::grow() {
  try {
    blocks_.push_back(std::make_unique<REdge[]>(kBlockEdges));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void EdgeBuilder::init(int32_t version, Window* window, Window* mainWindow, REdgePool* pool, REdge** list) {
  contentVersion = version;
  mode = 0;
  boundsMatrix.setIdentity();
  useBoundsMatrix = false;
  fillA = fillB = nullptr;
  kind = REdge::kTwoSided;
  layer = 0;
  window_ = window;
  mainWindow_ = mainWindow;
  pool_ = pool;
  list_ = list;
  splitDepth_ = 0;
}

void EdgeBuilder::addCurve(const CURVE& curve) {
  bool keep = window_ ? window_->keepGeometry != 0 : (mainWindow_ && mainWindow_->keepGeometryNoWindow != 0);
  if (keep) {
    // Read-back: the curve exactly as given.
    if (curve.anchor1.y == curve.anchor2.y) return;
    accumulateBounds(curve);
    if (mode & kBoundsOnly) return;
    makeEdge(curve, 1, curve.isLine);
    return;
  }
  add(curve, 1);
}

bool EdgeBuilder::addSplit(const CURVE& a, const CURVE& b, int8_t dir) {
  if (splitDepth_ >= kMaxSplitDepth) return false;
  splitDepth_++;
  add(a, dir);
  add(b, dir);
  splitDepth_--;
  return true;
}

void EdgeBuilder::add(const CURVE& in, int8_t dir) {
  CURVE c = in;
  if (c.anchor1.y > c.anchor2.y) {
    CURVE::reverse(&c);
    dir = static_cast<int8_t>(-dir);
  }
  CURVE a, b;
  const int64_t height = int64_t{c.anchor2.y} - c.anchor1.y;
  if (c.isLine) {
    int64_t width = std::llabs(int64_t{c.anchor2.x} - c.anchor1.x);
    if (contentVersion < 13 && (height > 0x8000 || width > 0x8000)) {
      CURVE::splitHalf(c, &a, &b);
      addSplit(a, b, dir);
      return;
    }
  } else {
    int32_t t = 0;
    if (!monotoneInY(&c, &t)) {
      CURVE::splitAt(c, t, &a, &b);
      addSplit(a, b, dir);
      return;
    }
    SRECT hull = CURVE::hullBounds(c);
    int64_t width = int64_t{hull.xmax} - hull.xmin;
    if (height > 256 || height > INT32_MAX || (contentVersion >= 8 && width > 256)) {
      CURVE::splitHalf(c, &a, &b);
      addSplit(a, b, dir);
      return;
    }
  }
  if (height == 0) return;
  accumulateBounds(c);
  if (mode & kBoundsOnly) return;
  makeEdge(c, dir, c.isLine);
}

void EdgeBuilder::accumulateBounds(const CURVE& in) {
  if (mode == 0) return;
  CURVE c = in;
  if (useBoundsMatrix) {
    c.anchor1 = boundsMatrix.transformPoint(c.anchor1);
    c.control = boundsMatrix.transformPoint(c.control);
    c.anchor2 = boundsMatrix.transformPoint(c.anchor2);
  }
  SRECT r = CURVE::bounds(c);
  for (RColor* f : {fillA, fillB}) {
    if (!f) continue;
    bool mapped = f->type == RColor::kBitmap || f->type == RColor::kGradient;
    if ((mode & kBoundsSecondOfMapped) && mapped) {
      SRECT* b = f->ensureBounds();
      b[1] = SRECT::unionWith(b[1], r);
    }
    if (((mode & kBoundsFirstOfMapped) && mapped) || (mode & kBoundsFirstOfAny)) {
      SRECT* b = f->ensureBounds();
      b[0] = SRECT::unionWith(b[0], r);
    }
  }
}

void EdgeBuilder::makeEdge(const CURVE& in, int8_t dir, bool inputIsLine) {
  CURVE c = in;
  if (contentVersion < 13) {
    bool fits = fits16(c.anchor1.x) && fits16(c.anchor1.y) && fits16(c.control.x) && fits16(c.control.y) &&
                fits16(c.anchor2.x) && fits16(c.anchor2.y);
    if (!fits) {
      // Old content keeps 16-bit coordinates: what lies beyond them becomes a border line (so the fill
      // state still changes there) or is split until it fits.
      SRECT hull = CURVE::hullBounds(c);
      if (hull.ymin > 32639 || hull.ymax <= -32641) return;
      int32_t borderX;
      if (hull.xmax <= -32641) {
        borderX = -32640;
      } else if (hull.xmin >= 32640) {
        borderX = 32639;
      } else {
        // Too deep to split: dropped rather than stored with wrapped coordinates.
        if (splitDepth_ > 15) return;
        CURVE a, b;
        CURVE::splitHalf(c, &a, &b);
        addSplit(a, b, dir);
        return;
      }
      int32_t y0 = std::max(c.anchor1.y, -32640), y1 = std::min(c.anchor2.y, 32639);
      c = {{borderX, y0}, {borderX, (y0 + y1) / 2}, {borderX, y1}, 1};
      inputIsLine = true;
    }
  }
  REdge* e = pool_ ? pool_->allocate() : nullptr;
  if (!e) return;
  e->curve = c;
  e->isLine = inputIsLine || CURVE::flatness(c) < 2;
  e->dir = dir;
  e->layer = layer;
  e->kind = kind;
  e->fillA = fillA;
  e->fillB = fillB;
  e->next = *list_;
  *list_ = e;
}

}  // namespace coreplayer
