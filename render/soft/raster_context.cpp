// Edge bucketing and the active edge list. Edges stay owned by their callers; the context only links them
// (`nextInBucket`) and draws active edges from its band's pool.
#include "render/soft/raster_context.h"

#include <algorithm>
#include <memory>
#include <new>

#include "render/soft/blend.h"
#include "render/soft/raster_tables.h"
#include "render/soft/surface_canvas.h"

namespace coreplayer {

namespace {

void clearCloneChain(RColor* record) {
  for (RColor* r = record; r; r = r->clipRecord()) r->clearBandClones();
}

}  // namespace

void RRaster::setPlayer(RasterPlayer* p) {
  player = p;
  contentVersion = p ? p->contentVersion() : 0;
  maxStack = contentVersion < 8 ? 12 : 24;
  floatEdges = contentVersion > 12;
}

void RRaster::setClip(const SRECT& subPixelClip) {
  clip = subPixelClip;
  dirtyCount = 1;
  dirty[0] = clip;
  int64_t rows = clip.isEmpty() ? 0 : int64_t{clip.ymax} - clip.ymin + 1;
  bucketCount = static_cast<int32_t>(std::clamp<int64_t>(rows, 0, INT32_MAX));
}

void RRaster::beginPaint() {
  if (static_cast<size_t>(bucketCount) > buckets.size()) {
    try {
      buckets.assign(static_cast<size_t>(bucketCount), nullptr);
      bucketBits_.assign((buckets.size() + 63) / 64, 0);
    } catch (const std::bad_alloc&) {
      std::vector<REdge*>().swap(buckets);
      std::vector<uint64_t>().swap(bucketBits_);
    }
  } else {
    // Only the buckets that were given edges are cleared.
    for (size_t w = 0; w < bucketBits_.size(); w++) {
      for (uint64_t bits = bucketBits_[w]; bits; bits &= bits - 1)
        buckets[w * 64 + static_cast<size_t>(__builtin_ctzll(bits))] = nullptr;
      bucketBits_[w] = 0;
    }
  }
  activeTop = activeBottom = nullptr;
  activeEdges = nullptr;
  insertHint_ = nullptr;
  edgeMarksValid_ = false;
  wholeTraced_ = false;
  activeEdgeAllocator->reset();
  needSort = false;
  edgeYMin = 2147483647;
  edgeYMax = 0;
  edgeXMin = 2147483647;
  edgeXMax = 0;
  hasEdges = false;
  paintSuppressed = true;
  layerCounter = 0;
  classCount[0] = classCount[1] = classCount[2] = 0;
  verticalEdges_ = 0;
  rowShift = 0;
}

bool RRaster::addEdges(REdge* edges, RColor* fills, uintptr_t clipFill, RLayerPath* layerPath) {
  if (canvas && canvas->getGPUDrawing()) return false;
  if (fills) {
    bool allClear = true;
    for (RColor* f = fills; f && allClear; f = f->next) {
      allClear = f->type == RColor::kSolid && f->color[3] == 0;
    }
    if (allClear) return false;
  }
  bucketEdges(edges, fills == nullptr);
  const int levels = layerPath ? std::min<int>(layerPath->levelCount, RLayerPath::kMaxLevels) : 0;
  if (layerPath && levels == 0) layerPath = nullptr;
  // Only made for a shape in blend groups: a path is a few hundred bytes to clear (even an empty
  // std::optional of one is cleared).
  std::unique_ptr<RLayerPath> grouped;
  if (layerPath) {
    layerPath->levelId[levels - 1] = static_cast<uint16_t>(layerCounter >> 16);
    grouped = std::make_unique<RLayerPath>(*layerPath);
    grouped->levelCount = static_cast<uint8_t>(levels);
    // The shape's own records composite as one group inside the level that blends.
    if (levels < RLayerPath::kMaxLevels && grouped->levelMode[levels - 1] != kBlendNormal) {
      grouped->levelId[levels] = grouped->levelId[levels - 1];
      grouped->levelMode[levels] = kBlendNormal;
      grouped->levelTransform[levels] = nullptr;
      grouped->levelShader[levels] = nullptr;
      grouped->levelCount++;
    }
  }
  for (RColor* f = fills; f; f = f->next) {
    f->order = static_cast<uint32_t>(layerCounter) | (f->order & 0xFFFF);
    f->clipLink = clipFill;
    f->activeHint = nullptr;
    if (f->isGlyphType()) flattenAlpha = true;
    f->setLayerPath(grouped ? std::make_unique<RLayerPath>(*grouped) : nullptr);
    if (layerPath) flattenAlpha = true;
    f->prepareForPass(this);
    f->clearBandClones();
  }
  clearCloneChain(clipFill > 1 ? reinterpret_cast<RColor*>(clipFill) : nullptr);
  layerCounter += 0x10000;
  return true;
}

void RRaster::bucketEdges(REdge* edges, bool clearState) {
  if (canvas && canvas->getGPUDrawing()) return;
  if (!edges || bucketCount <= 0 || buckets.size() < static_cast<size_t>(bucketCount)) return;
  for (REdge* e = edges; e; e = e->next) {
    if (!e->fillA) {
      // Damaged content: the rest of this list is not drawn.
      if (player) player->flagContentError();
      return;
    }
    if (clearState) {
      clearCloneChain(e->fillA);
      clearCloneChain(e->fillB);
    }
    const CURVE& c = e->curve;
    if (clip.ymax >= c.anchor1.y && clip.ymin < c.anchor2.y) {
      int64_t index = std::clamp<int64_t>(int64_t{c.anchor1.y} - clip.ymin, 0, bucketCount - 1);
      e->nextInBucket = buckets[index];
      buckets[index] = e;
      bucketBits_[static_cast<size_t>(index) / 64] |= uint64_t{1} << (index % 64);
      edgeYMin = std::min(edgeYMin, c.anchor1.y);
      edgeYMax = std::max(edgeYMax, c.anchor2.y);
      edgeXMin = std::min({edgeXMin, c.anchor1.x, c.anchor2.x, c.control.x});
      edgeXMax = std::max({edgeXMax, c.anchor1.x, c.anchor2.x, c.control.x});
    }
  }
  hasEdges = true;
  paintSuppressed = false;
}

int32_t RRaster::nextBucketRow(int32_t from, int32_t end) const {
  const int64_t lo = std::max<int64_t>(int64_t{from} - clip.ymin, 0);
  const int64_t hi = std::min<int64_t>(
      {int64_t{end} - clip.ymin, int64_t{bucketCount}, static_cast<int64_t>(bucketBits_.size()) * 64});
  for (int64_t i = lo; i < hi;) {
    if (uint64_t bits = bucketBits_[static_cast<size_t>(i / 64)] >> (i % 64)) {
      i += __builtin_ctzll(bits);
      return i < hi ? static_cast<int32_t>(clip.ymin + i) : end;
    }
    i = (i | 63) + 1;
  }
  return end;
}

bool RRaster::holdsEdge(const REdge* edge) const {
  if (clip.isEmpty() || buckets.size() < static_cast<size_t>(bucketCount)) return false;
  int64_t index = int64_t{edge->curve.anchor1.y} - clip.ymin;
  if (index < 0 || index >= bucketCount) return false;
  for (const REdge* e = buckets[index]; e; e = e->nextInBucket) {
    if (e == edge) return true;
  }
  return false;
}

uint8_t RRaster::edgeClassOf(const REdge* edge) const {
  const int32_t mask = antialias - 1;
  const CURVE& c = edge->curve;
  bool aligned = edge->isLine && c.anchor1.x == c.anchor2.x && (c.anchor1.x & mask) == 0 &&
                 (c.anchor1.y < clip.ymin || (c.anchor1.y & mask) == 0) &&
                 (c.anchor2.y >= clip.ymax || (c.anchor2.y & mask) == 0);
  if (!aligned) return 2;
  return edge->fillA && edge->fillA->type == RColor::kClip ? 0 : 1;
}

void RRaster::addStartingEdges(int32_t row) {
  addStartingEdgesAt(row, row);
}

void RRaster::addStartingEdgesAt(int32_t bucketRow, int32_t crossing) {
  if (bucketCount <= 0 || buckets.size() < static_cast<size_t>(bucketCount)) return;
  int64_t index = int64_t{bucketRow} - clip.ymin;
  if (index < 0 || index >= bucketCount) return;
  insertHint_ = nullptr;
  // The records of the edges are read below: their loads are started first, side by side.
  for (REdge* e = buckets[index]; e; e = e->nextInBucket) __builtin_prefetch(e->fillA);
  for (REdge* e = buckets[index]; e; e = e->nextInBucket) {
    if (e->curve.anchor2.y <= crossing) continue;
    if (!e->fillA || !e->fillA->raster) continue;
    RActiveEdge* a = activeEdgeAllocator->allocate();
    if (!a) break;  // the pool cannot grow: the rest of this sub-scanline's edges are dropped
    a->setup(this, e, crossing, antialias == 1);
    a->serial = ++edgeSerial_ == 0 ? ++edgeSerial_ : edgeSerial_;  // 0 stands for no edge
    a->edgeClass = edgeClassOf(e);
    classCount[a->edgeClass]++;
    verticalEdges_ += a->stepKind == RActiveEdge::kVertical;
    insertActive(a);
  }
}

void RRaster::insertActive(RActiveEdge* a) {
  // Insert after the last edge whose x is <= a's, so equal x keeps insertion order. While the list is
  // sorted, that place is the same from wherever the walk starts: the first edge of a bucket starts from
  // the nearest mark before it rather than from the front.
  RActiveEdge* after = insertHint_;
  if (!after && !needSort && edgeMarksValid_ && !edgeMarks_.empty()) {
    auto m = std::upper_bound(edgeMarks_.begin(), edgeMarks_.end(), a->x,
                              [](int32_t x, const RActiveEdge* e) { return x < e->x; });
    if (m != edgeMarks_.begin()) after = *(m - 1);
  }
  while (after && after->x > a->x) after = after->prev;
  for (;;) {
    RActiveEdge* n = after ? after->next : activeEdges;
    if (!n || n->x > a->x) break;
    after = n;
  }
  a->prev = after;
  a->next = after ? after->next : activeEdges;
  if (a->next) a->next->prev = a;
  if (after) {
    after->next = a;
  } else {
    activeEdges = a;
  }
  insertHint_ = a;
  edgeListVersion_++;
}

void RRaster::sortActiveEdges() {
  if (!needSort) return;
  needSort = false;
  RActiveEdge* e = activeEdges ? activeEdges->next : nullptr;
  while (e) {
    RActiveEdge* following = e->next;
    if (e->x < e->prev->x) {
      edgeMarksValid_ = false;
      edgeListVersion_++;
      e->prev->next = e->next;
      if (e->next) e->next->prev = e->prev;
      RActiveEdge* after = e->prev;
      while (after && after->x > e->x) after = after->prev;
      e->prev = after;
      e->next = after ? after->next : activeEdges;
      e->next->prev = e;
      if (after) {
        after->next = e;
      } else {
        activeEdges = e;
      }
    }
    e = following;
  }
}

void RRaster::retire(RActiveEdge* e) {
  if (e->prev) {
    e->prev->next = e->next;
  } else {
    activeEdges = e->next;
  }
  if (e->next) e->next->prev = e->prev;
  classCount[e->edgeClass]--;
  verticalEdges_ -= e->stepKind == RActiveEdge::kVertical;
  if (insertHint_ == e) insertHint_ = nullptr;
  edgeMarksValid_ = false;
  edgeListVersion_++;
  activeEdgeAllocator->release(e);
}

void RRaster::stepActiveEdges(int32_t t) {
  for (RActiveEdge* e = activeEdges; e;) {
    RActiveEdge* following = e->next;
    if (t >= e->yEnd) {
      retire(e);
    } else if (e->step(t)) {
      needSort = true;
    }
    e = following;
  }
}

}  // namespace coreplayer
