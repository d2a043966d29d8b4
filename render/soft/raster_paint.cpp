// The life of a context around the scan loop: binding to a target and clip, the stage background and erase
// rectangles, rectangles painted opaque, and the paint pass, which splits large areas into bands of whole
// pixel rows rendered in parallel on band clones of the context. The clones share the buckets and edges
// read-only and keep their own active lists, pools and colour-record clones.
#include <algorithm>
#include <cstring>

#include "diag/telemetry.h"
#include "render/soft/raster_context.h"
#include "render/soft/raster_tables.h"
#include "render/soft/surface_canvas.h"

namespace coreplayer {

namespace {

int32_t floorTo(int32_t v, int32_t a) {
  return v & ~(a - 1);
}

int32_t ceilTo(int32_t v, int32_t a) {
  return static_cast<int32_t>((int64_t{v} + a - 1) & ~int64_t{a - 1});
}

SRECT scaleRect(const SRECT& r, int32_t f) {
  if (r.isEmpty()) return r;
  return {r.xmin * f, r.xmax * f, r.ymin * f, r.ymax * f};
}

// A vertical edge from (x, y0) down to (x, y1).
void verticalEdge(REdge* e, RColor* fill, int32_t x, int32_t y0, int32_t y1, uint8_t kind, int8_t dir) {
  CURVE::setLine(&e->curve, {x, y0}, {x, y1});
  e->isLine = 1;
  e->fillA = fill;
  e->fillB = nullptr;
  e->kind = kind;
  e->dir = dir;
  e->next = nullptr;
}

void renderBandJob(void* arg) {
  RRaster* r = static_cast<RRaster*>(arg);
  r->renderBand(r->bandStartScan, r->bandTop, r->bandBottom);
}

}  // namespace

RRaster::RRaster() {
  renderTables();
  background_.setType(RColor::kSolid);
  for (REdge& e : backgroundEdges_) {
    e.kind = REdge::kEvenOdd;
    e.fillA = &background_;
  }
  bitmapRectEdges_.reserve(2 * kMaxBitmapRects);
}

RRaster::~RRaster() {
  for (RRaster*& b : bands) {
    delete b;
    b = nullptr;
  }
  delete eraseFill_;
  releaseBitmapRects();
}

void RRaster::attach(Canvas* target, const SRECT* rect, int32_t antialiasFactor) {
  contentVersion = player ? player->contentVersion() : 0;
  maxStack = contentVersion < 8 ? 12 : 24;
  if (antialiasFactor != 0) antialias = antialiasFactor;
  canvas = target;
  SRECT c;
  if (target) {
    bottomUp = target->isBottomUp();
    height = target->height();
    bool direct = !target->getGPUDrawing() && target->hasStorage();
    pixels = direct ? target->pixels() : nullptr;
    rowBytes = direct ? target->getRowBytes() : 0;
    pixelsEnd = pixels ? pixels + static_cast<ptrdiff_t>(rowBytes) * height : nullptr;
    xOffset = 0;
    pixelFormat = target->format();
    writeRow = writeRowFor(pixelFormat);
    readRow = readRowFor(pixelFormat);
    solidFill_ = fillSolidFor(pixelFormat);
    int32_t w = target->width(), h = target->height();
    c = {std::min(w, 0), std::max(w, 0), std::min(h, 0), std::max(h, 0)};
    bounds = c;
  } else {
    pixels = pixelsEnd = nullptr;
    rowBytes = 0;
    writeRow = nullptr;
    solidFill_ = nullptr;
  }
  // Without a canvas (a GPU pass) the rectangle alone is the clip the nodes are tested against.
  if (rect) c = target ? SRECT::intersect(c, *rect) : *rect;
  setClip(scaleRect(c, antialias));
}

void RRaster::setDirtyRects(const SRECT* rects, int n) {
  dirtyCount = std::clamp(n, 0, 3);
  for (int i = 0; i < dirtyCount; i++) dirty[i] = scaleRect(rects[i], antialias);
}

bool RRaster::intersectsDirty(const SRECT& r) const {
  if (r.isEmpty()) return false;
  for (int i = 0; i < dirtyCount; i++) {
    const SRECT& d = dirty[i];
    if (r.xmin <= d.xmax && d.xmin <= r.xmax && r.ymin <= d.ymax && d.ymin <= r.ymax) return true;
  }
  return false;
}

void RRaster::setBackground(SRGB color, bool eraseOnly, const SRECT* eraseRects, int n) {
  readBackground = false;
  background_.order = 0;
  if (eraseOnly) {
    background_.setType(RColor::kErase);
  } else {
    if (background_.type == RColor::kErase) background_.setType(background_.savedType);
    background_.setSolid(nullptr, (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF, 255);
  }
  background_.freeCache();
  background_.build(this);
  verticalEdge(&backgroundEdges_[0], &background_, clip.xmin, clip.ymin, clip.ymax, REdge::kEvenOdd, 1);
  verticalEdge(&backgroundEdges_[1], &background_, clip.xmax, clip.ymin, clip.ymax, REdge::kEvenOdd, 1);
  backgroundEdges_[0].next = &backgroundEdges_[1];
  addEdges(&backgroundEdges_[0], &background_, 0);
  if (!eraseOnly) addEraseRects(eraseRects, n);
}

void RRaster::addEraseRects(const SRECT* rects, int n) {
  eraseEdges_.clear();
  if (n <= 0 || !rects) return;
  if (!eraseFill_) {
    eraseFill_ = new RColor;
    eraseFill_->setType(RColor::kErase);
  }
  eraseEdges_.assign(static_cast<size_t>(2 * n + 1), REdge{});
  eraseFill_->order = 0;
  eraseFill_->freeCache();
  eraseFill_->build(this);
  REdge* head = nullptr;
  REdge** link = &head;
  size_t used = 0;
  for (int i = 0; i < n; i++) {
    const SRECT& r = rects[i];
    if (r.isEmpty() || r.xmin >= r.xmax || r.ymin >= r.ymax) continue;
    SRECT s = scaleRect(r, antialias);
    REdge* left = &eraseEdges_[used++];
    REdge* right = &eraseEdges_[used++];
    verticalEdge(left, eraseFill_, s.xmin, s.ymin, s.ymax, REdge::kWinding, 1);
    verticalEdge(right, eraseFill_, s.xmax, s.ymin, s.ymax, REdge::kWinding, -1);
    *link = left;
    left->next = right;
    link = &right->next;
  }
  addEdges(head, eraseFill_, 0);
}

bool RRaster::addBitmapRect(const SRECT& rect, std::shared_ptr<FillBitmap> bitmap, const SRECT* source,
                            bool smooth) {
  if (bitmapRects_.size() >= static_cast<size_t>(kMaxBitmapRects)) return false;
  if (rect.isEmpty() || rect.xmin >= rect.xmax || rect.ymin >= rect.ymax) return true;
  RColor* fill = new RColor;
  bitmapRects_.push_back(fill);
  if (bitmap && source) {
    fill->setBitmapRect(std::move(bitmap), rect, *source, smooth);
  } else {
    fill->setSolid(nullptr, 0, 0, 0, 255);
  }
  fill->order = 0;
  fill->build(this);
  SRECT s = scaleRect(rect, antialias);
  // Reserved for 16 rectangles: the edges never move while the pass holds them.
  bitmapRectEdges_.emplace_back();
  REdge* left = &bitmapRectEdges_.back();
  bitmapRectEdges_.emplace_back();
  REdge* right = &bitmapRectEdges_.back();
  verticalEdge(left, fill, s.xmin, s.ymin, s.ymax, REdge::kWinding, 1);
  verticalEdge(right, fill, s.xmax, s.ymin, s.ymax, REdge::kWinding, -1);
  left->next = right;
  addEdges(left, fill, 0);
  return true;
}

void RRaster::releaseBitmapRects() {
  bitmapRectEdges_.clear();
  for (RColor* c : bitmapRects_) delete c;
  bitmapRects_.clear();
}

void RRaster::releaseBackground() {
  background_.freeCache();
  if (eraseFill_) eraseFill_->freeCache();
}

bool RRaster::enter3DMode() {
  if (mode3D) return false;
  mode3D = true;
  return true;
}

void RRaster::flush() {
  if (clearOnFirstFlush && flushCount == 0 && pixels && writeRow) {
    RPixel zero[256] = {};
    for (int32_t row = bounds.ymin; row < bounds.ymax; row++) {
      beginRow(row);
      for (int32_t x = bounds.xmin; x < bounds.xmax; x += 256) {
        writeRow(this, x, std::min(bounds.xmax, x + 256), zero, false);
      }
    }
  }
  flushCount++;
  if (!hasEdges) return;
  if (!paintSuppressed) paintBits();
  beginPaint();
  readBackground = true;
}

void RRaster::copyForBand(const RRaster& m) {
  antialias = m.antialias;
  bitmapQuality = m.bitmapQuality;
  dither16 = m.dither16;
  linearLight = m.linearLight;
  layerCounter = m.layerCounter;
  readBackground = m.readBackground;
  hasEdges = m.hasEdges;
  paintSuppressed = m.paintSuppressed;
  layerBlendsEnabled = m.layerBlendsEnabled;
  canvas = m.canvas;
  clip = m.clip;
  bounds = m.bounds;
  player = m.player;
  buckets = m.buckets;
  bucketBits_ = m.bucketBits_;
  bucketCount = m.bucketCount;
  contentVersion = m.contentVersion;
  maxStack = m.maxStack;
  flattenAlpha = m.flattenAlpha;
  writeRow = m.writeRow;
  readRow = m.readRow;
  solidFill_ = m.solidFill_;
  floatEdges = m.floatEdges;
  mode3D = m.mode3D;
  bottomUp = m.bottomUp;
  reuseSublines = m.reuseSublines;
  pixels = m.pixels;
  rowBytes = m.rowBytes;
  pixelsEnd = m.pixelsEnd;
  pixelFormat = m.pixelFormat;
  height = m.height;
  xOffset = m.xOffset;
  activeTop = activeBottom = nullptr;
  activeEdges = nullptr;
  classCount[0] = classCount[1] = classCount[2] = 0;
  verticalEdges_ = 0;
  rowShift = 0;
}

void RRaster::resetPools() {
  activeEdgeAllocator->reset();
  row_.clear();
}

void RRaster::paintBits() {
  if (!pixels) return;
  TelemetrySpanScope span(".rend.paintbits", player ? player->telemetry() : nullptr);
  if (readBackground) {
    readRow = readRowFor(pixelFormat);
  } else if (canvas && canvas->getGPUDrawing()) {
    readRow = readRowClear;
    layerBlendsEnabled = false;
  } else {
    readRow = readRowWhite;
  }
  floatEdges = (player ? player->contentVersion() : contentVersion) > 12;
  const int32_t a = antialias;
  int32_t top = std::max(clip.ymin, floorTo(edgeYMin, a));
  int32_t bottom = std::min(clip.ymax, ceilTo(edgeYMax, a));
  int32_t left = std::max(clip.xmin, floorTo(edgeXMin, a));
  int32_t right = std::min(clip.xmax, ceilTo(edgeXMax, a));
  int32_t h = bottom - top;
  if (h <= 0) return;
  int n = 0;
  int32_t bandRows = 0;
  if (workers && right > left) {
    int64_t area = int64_t{h / a} * ((right - left) / a);
    if (area > 5000 && h >= 8 * workers->processorCount()) {
      n = std::clamp(workers->acquireIdle(kMaxWorkers), 0, kMaxWorkers);
      if (n >= 1) bandRows = a * (h / ((n + 1) * a));
    }
  }
  if (n == 0) {
    renderBand(top, top, bottom);
    resetPools();
    return;
  }
  // The last band, the calling thread's, is made before any worker starts.
  for (int i = n; i >= 0; i--) {
    if (!bands[i]) {
      bands[i] = new RRaster;
      bands[i]->bandIndex = i;
    }
    RRaster* b = bands[i];
    b->copyForBand(*this);
    b->bandStartScan = top;
    b->bandTop = top + i * bandRows;
    b->bandBottom = i < n ? top + (i + 1) * bandRows : bottom;
    if (i < n) workers->post(i, renderBandJob, b);
  }
  renderBandJob(bands[n]);
  for (int i = 0; i < n; i++) workers->wait(i);
  resetPools();
  for (int i = 0; i <= n; i++) bands[i]->resetPools();
}

}  // namespace coreplayer
