// The filter base: list and GPU-object bookkeeping, the growth probe, band splitting and rectangle
// subtraction (see filter_core.h).
#include "render/soft/filter_core.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "render/soft/bitmap_size.h"

namespace coreplayer {

FilterResourceList::~FilterResourceList() {
  while (head_) head_->unlinkFromResources();
}

bool FilterResourceList::contains(const BitmapFilterCore* f) const {
  return f->resourceOwner_ == this;
}

int FilterResourceList::count() const {
  int n = 0;
  for (BitmapFilterCore* f = head_; f; f = f->resourceNext_) n++;
  return n;
}

void FilterResourceList::releaseAll() {
  while (head_) head_->releaseGpuObject();
}

BitmapFilterCore::~BitmapFilterCore() {
  next = nullptr;
  previous = nullptr;
  gpuObject_.reset();
  unlinkFromResources();
}

void BitmapFilterCore::unlinkFromResources() {
  if (!resourceOwner_) return;
  if (resourcePrev_) {
    resourcePrev_->resourceNext_ = resourceNext_;
  } else {
    resourceOwner_->head_ = resourceNext_;
  }
  if (resourceNext_) resourceNext_->resourcePrev_ = resourcePrev_;
  resourceOwner_ = nullptr;
  resourceNext_ = resourcePrev_ = nullptr;
}

void BitmapFilterCore::releaseGpuObject() {
  if (!gpuObject_ || !resourceOwner_) return;
  unlinkFromResources();
  gpuObject_.reset();
}

FilterGpuObject* BitmapFilterCore::gpuObjectFor(FilterGpuContext& context) {
  if (!gpuObject_) gpuObject_ = context.createObjectFor(*this);
  FilterResourceList* list = context.resourceList();
  if (list && resourceOwner_ != list) {
    unlinkFromResources();
    resourceOwner_ = list;
    resourceNext_ = list->head_;
    if (list->head_) list->head_->resourcePrev_ = this;
    list->head_ = this;
  }
  return gpuObject_.get();
}

bool BitmapFilterCore::growthProbe(const FilterScale& scale, int32_t* left, int32_t* top) const {
  SRECT probe{0, 100, 0, 100};
  SRECT out;
  if (!growBounds(probe, probe, &out, 1, scale) || out.isEmpty()) return false;
  *left = -out.xmin;
  *top = -out.ymin;
  return true;
}

void FilterList::append(std::unique_ptr<BitmapFilterCore> f) {
  BitmapFilterCore* p = f.release();
  p->previous = tail;
  p->next = nullptr;
  if (tail) {
    tail->next = p;
  } else {
    head = p;
  }
  tail = p;
  count++;
}

void FilterList::clear() {
  BitmapFilterCore* f = head;
  while (f) {
    BitmapFilterCore* n = f->next;
    delete f;
    f = n;
  }
  head = tail = nullptr;
  count = 0;
}

namespace {

// The rows [y0, y1) of a rectangle, or the rectangle itself when it is empty.
SRECT rowsOf(const SRECT& r, int32_t y0, int32_t y1) {
  if (r.isEmpty()) return r;
  SRECT band = r;
  band.ymin = std::clamp(y0, r.ymin, r.ymax);
  band.ymax = std::clamp(y1, r.ymin, r.ymax);
  return band;
}

}  // namespace

bool applyFilterInBands(BitmapFilterCore& filter, Canvas* src, const SRECT& srcRect, Canvas* dst,
                        const SRECT& dstRect, const SRECT& content, const FilterScale& scale, const void* aux,
                        const SRECT* auxRect, FilterWorkerPool* pool, bool areaTest) {
  if (!src || !dst) return false;
  if (!src->lock(srcRect)) return false;
  if (!dst->lock(dstRect)) {
    src->unlock(false);
    return false;
  }
  int workers = 0;
  int64_t area = int64_t(dstRect.width()) * int64_t(dstRect.height());
  if (pool && (!areaTest || area > kFilterBandMinPixels)) {
    int limit = std::min(15, pool->size() - 1);
    if (limit > 0) workers = std::max(0, std::min(limit, pool->acquireIdle(limit)));
  }
  int32_t h = workers ? int32_t((int64_t(dstRect.ymax) - dstRect.ymin) / (workers + 1)) : 0;
  // The source and auxiliary rectangles follow the destination's rows, offset by their own tops.
  auto band = [&](int i, int32_t y0, int32_t y1, SRECT* s, SRECT* d, SRECT* x) {
    (void)i;
    int32_t dy0 = y0 - dstRect.ymin, dy1 = y1 - dstRect.ymin;
    *d = rowsOf(dstRect, y0, y1);
    *s = rowsOf(srcRect, srcRect.ymin + dy0, srcRect.ymin + dy1);
    if (auxRect) *x = rowsOf(*auxRect, auxRect->ymin + dy0, auxRect->ymin + dy1);
  };
  std::vector<SRECT> rects(size_t(workers) * 3);
  std::atomic<bool> failed{false};
  for (int i = 0; i < workers; i++) {
    int32_t y0 = dstRect.ymin + i * h, y1 = dstRect.ymin + (i + 1) * h;
    SRECT* r = &rects[size_t(i) * 3];
    band(i, y0, y1, &r[0], &r[1], &r[2]);
    pool->post(i, [&, r] {
      if (!filter.applyBand(src, r[0], dst, r[1], content, scale, aux, auxRect ? &r[2] : nullptr)) {
        failed.store(true, std::memory_order_relaxed);
      }
    });
  }
  SRECT s, d, x;
  band(workers, dstRect.ymin + workers * h, dstRect.ymax, &s, &d, &x);
  bool ok = filter.applyBand(src, s, dst, d, content, scale, aux, auxRect ? &x : nullptr);
  for (int i = 0; i < workers; i++) pool->wait(i);
  dst->unlock(false);
  src->unlock(false);
  return ok && !failed.load(std::memory_order_relaxed);
}

int subtractRect(const SRECT& a, const SRECT& b, SRECT pieces[4]) {
  bool touches = !a.isEmpty() && !b.isEmpty() && b.xmin <= a.xmax && a.xmin <= b.xmax && b.ymin <= a.ymax &&
                 a.ymin <= b.ymax;
  if (!touches) {
    pieces[0] = b;
    return 1;
  }
  int n = 0;
  if (b.xmin < a.xmin) pieces[n++] = {b.xmin, a.xmin, b.ymin, b.ymax};
  if (a.xmax < b.xmax) pieces[n++] = {a.xmax, b.xmax, b.ymin, b.ymax};
  int32_t x0 = std::max(a.xmin, b.xmin), x1 = std::min(a.xmax, b.xmax);
  if (b.ymin < a.ymin) pieces[n++] = {x0, x1, b.ymin, a.ymin};
  if (a.ymax < b.ymax) pieces[n++] = {x0, x1, a.ymax, b.ymax};
  return n;
}

FilterPlacement applyFilterAt(BitmapFilterCore& filter, Canvas* src, const SRECT& srcRect,
                              const SRECT& content, Canvas* dst, SPOINT dstPoint, int32_t contentVersion,
                              SRECT* placed) {
  SRECT out;
  if (!filter.growBounds(content, srcRect, &out, 1, FilterScale{})) return FilterPlacement::kBoundsRefused;
  // The output placed at the destination point; every sum must stay within 32 bits.
  const int64_t dx = int64_t{dstPoint.x} - srcRect.xmin, dy = int64_t{dstPoint.y} - srcRect.ymin;
  const int64_t edges[4] = {out.xmin + dx, out.xmax + dx, out.ymin + dy, out.ymax + dy};
  for (int64_t e : edges)
    if (e < INT32_MIN || e > INT32_MAX) return FilterPlacement::kBoundsRefused;
  const SRECT area{int32_t(std::min(edges[0], edges[1])), int32_t(std::max(edges[0], edges[1])),
                   int32_t(std::min(edges[2], edges[3])), int32_t(std::max(edges[2], edges[3]))};
  if (int64_t{area.xmax} - area.xmin > INT32_MAX || int64_t{area.ymax} - area.ymin > INT32_MAX ||
      !isBitmapSizeAllowed(contentVersion, area.xmax - area.xmin, area.ymax - area.ymin))
    return FilterPlacement::kBoundsRefused;
  // A filter writes its output at the source position moved by its own left and top growth: the
  // rectangle handed to it is the placed output moved back by that growth.
  int32_t left = 0, top = 0;
  if (!filter.growthProbe(FilterScale{}, &left, &top)) return FilterPlacement::kBoundsRefused;
  auto moved = [](int32_t edge, int32_t by) {
    return int32_t(std::clamp<int64_t>(int64_t{edge} - by, INT32_MIN, INT32_MAX));
  };
  const SRECT target{moved(area.xmin, left), moved(area.xmax, left), moved(area.ymin, top),
                     moved(area.ymax, top)};
  *placed = area;
  return filter.apply(src, srcRect, dst, target, content, FilterScale{}) ? FilterPlacement::kApplied
                                                                         : FilterPlacement::kApplyFailed;
}

}  // namespace coreplayer
