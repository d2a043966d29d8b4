// The window: construction, the GPU choice, the device matrix and hit testing with its cache.
#include "render/soft/window.h"

#include <vector>

#include "render/soft/raster_context.h"

namespace coreplayer {

namespace {

bool contains(const SRECT& outer, const SRECT& inner) {
  return inner.xmin >= outer.xmin && inner.xmax <= outer.xmax && inner.ymin >= outer.ymin &&
         inner.ymax <= outer.ymax;
}

bool insideInclusive(const SRECT& r, SPOINT p) {
  return !r.isEmpty() && p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

// The node's chain from itself up to the root.
std::vector<const WindowNode*> ancestry(const WindowNode* n) {
  std::vector<const WindowNode*> chain;
  for (; n; n = n->parent()) chain.push_back(n);
  return chain;
}

}  // namespace

bool drawnBelow(const WindowNode* a, const WindowNode* b) {
  std::vector<const WindowNode*> ca = ancestry(a), cb = ancestry(b);
  // Walk down from the root while the chains agree; the first differing pair are siblings.
  size_t ia = ca.size(), ib = cb.size();
  while (ia > 0 && ib > 0 && ca[ia - 1] == cb[ib - 1]) {
    ia--;
    ib--;
  }
  if (ia == 0 || ib == 0 || ia == ca.size()) return false;  // one contains the other, or no common root
  const WindowNode* sa = ca[ia - 1];
  const WindowNode* sb = cb[ib - 1];
  for (const WindowNode* s = sa->parent()->firstChild(); s; s = s->nextSibling()) {
    if (s == sa) return true;
    if (s == sb) return false;
  }
  return false;
}

Window::Window(WindowHost* host) : host_(host), mainList_(std::make_unique<RenderTarget>()) {
  raster_ = &mainList_->raster;
  stageMatrix.setIdentity();
}

WindowGpuRenderer* Window::gpuRenderer() const {
  if (host_->softwareOnly()) return nullptr;
  return host_->gpuRenderer();
}

MATRIX Window::deviceMatrix() const {
  MATRIX m = stageMatrix;
  int32_t scale = pixelScale();
  if (scale <= 1) return m;
  if (m.isFloat()) {
    m.setFloatComponents(m.fa() / scale, m.fb() / scale, m.fc() / scale, m.fd() / scale);
  } else {
    m.a /= scale;
    m.b /= scale;
    m.c /= scale;
    m.d /= scale;
  }
  m.tx /= scale;
  m.ty /= scale;
  return m;
}

RRaster* Window::swapRasterContext(RRaster* raster) {
  RRaster* old = raster_;
  raster_ = raster;
  raster_->setPlayer(old->player);
  return old;
}

void Window::clearHitCache() {
  hitCacheValid_ = false;
  hitCacheKind_ = 0;
  hitCachePoint_ = {};
  hitCacheResult_ = nullptr;
}

WindowNode* Window::hitTestPoint(SPOINT devicePoint) {
  if (!root_) return nullptr;
  int32_t scale = pixelScale();
  return root_->hitTestAll({devicePoint.x * scale, devicePoint.y * scale});
}

void Window::freeRenderCaches() {
  if (root_) root_->freeRenderCaches();
}

WindowNode* Window::hitTest(SPOINT devicePoint, int32_t kind) {
  if (host_->hitTestingOff()) return nullptr;
  const int32_t scale = pixelScale();
  const SPOINT p{devicePoint.x * scale, devicePoint.y * scale};
  const SRECT& stage = mainList_->stageRect;
  if (!insideInclusive(stage, p)) return nullptr;
  if (hitCacheValid_ && hitCacheKind_ == kind && hitCachePoint_.x == p.x && hitCachePoint_.y == p.y) {
    return hitCacheResult_;
  }
  hitCacheResult_ = nullptr;
  hitCachePoint_ = p;
  hitCacheKind_ = kind;
  // A cache filled while a render calculation is pending would describe the old tree.
  hitCacheValid_ = !renderCalcNeeded_;

  HitTestRecord record;
  record.point = p;
  record.kind = kind;
  const int32_t box = 40 * scale;
  record.searchBox = SRECT::intersect({p.x - box, p.x + box, p.y - box, p.y + box}, stage);
  if (root_) root_->hitTestTree(&record, stageMatrix);
  hitCacheResult_ = selectHit(record);
  return hitCacheResult_;
}

WindowNode* Window::selectHit(const HitTestRecord& record) {
  if (!record.hit) return record.candidate;
  if (!record.candidate) return record.hit;
  SRECT hitBounds = record.hit->globalBounds();
  SRECT candBounds = record.candidate->globalBounds();
  if (hitBounds.isEmpty() || candBounds.isEmpty() || !contains(hitBounds, candBounds)) return record.hit;
  if (host_->contentVersion() >= 17 && drawnBelow(record.candidate, record.hit)) return record.hit;
  if (DirtyRegion::area(hitBounds) <= 20 * DirtyRegion::area(candBounds)) return record.hit;
  if (record.candidateDistance > 19) return record.hit;
  return record.candidate;
}

}  // namespace coreplayer
