#include "player/movie/draw/drawing_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/movie/node/sobject.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc_object.h"

namespace coreplayer {

namespace {

void put8(uint32_t* w, size_t offset, uint8_t v) {
  reinterpret_cast<uint8_t*>(w)[offset] = v;
}
template <typename T>
void put(uint32_t* w, size_t offset, T v) {
  std::memcpy(reinterpret_cast<uint8_t*>(w) + offset, &v, sizeof v);
}
uint32_t header(uint8_t type, uint8_t words) {
  return type | (uint32_t{words} << 8);
}

int32_t clampPercent(int32_t alpha) {
  return std::clamp(alpha, 0, 100);
}

}  // namespace

// ---- DrawRecord ----

int16_t DrawRecord::s16At(size_t offset) const {
  int16_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(words) + offset, sizeof v);
  return v;
}
uint16_t DrawRecord::u16At(size_t offset) const {
  uint16_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(words) + offset, sizeof v);
  return v;
}
int32_t DrawRecord::i32At(size_t offset) const {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(words) + offset, sizeof v);
  return v;
}
uint32_t DrawRecord::u32At(size_t offset) const {
  return static_cast<uint32_t>(i32At(offset));
}
const void* DrawRecord::pointerAt(size_t offset) const {
  const void* v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(words) + offset, sizeof v);
  return v;
}

GraphicsPathRange DrawRecord::pathRange() const {
  GraphicsPathRange r;
  r.firstCommand = u32At(4);
  r.endCommand = u32At(8);
  r.firstData = u32At(12);
  r.endData = u32At(16);
  r.winding = i32At(20);
  r.continuation = i32At(24) != 0;
  return r;
}

GraphicsTriangleRange DrawRecord::triangleRange() const {
  GraphicsTriangleRange r;
  r.firstData = u32At(4);
  r.endData = u32At(8);
  r.firstIndex = u32At(12);
  r.endIndex = u32At(16);
  r.firstUvt = u32At(20);
  r.endUvt = u32At(24);
  r.culling = i32At(28);
  return r;
}

// ---- lifetime ----

uint32_t drawingVersion(const SObject* node) {
  return node ? node->getSwfVersion() : SObject::kNoTimelineVersion;
}

DrawingList* DrawingList::create(SObject* node) {
  auto* list = new DrawingList();
  list->node_ = node;
  list->reset(node);
  return list;
}

DrawingList::~DrawingList() {
  reset(nullptr);
  QZgc::systemFree(buffer_);
}

void DrawingList::release() {
  delete this;
}

uint8_t DrawingList::recordWords(uint8_t type) {
  static constexpr uint8_t kWords[] = {3, 8, 3, 3, 5, 7, 4, 1, 6, 8, 7, 8, 1};
  return type < sizeof kWords ? kWords[type] : 0;
}

void DrawingList::freeOwned(const DrawRecord& r) {
  switch (r.type()) {
    case kDrawGradient:
      delete r.matrix();
      delete r.gradient();
      break;
    case kDrawBitmap:
      delete r.matrix();
      if (const DrawBitmapSource* s = r.bitmapSource(); s && s->users && s->node)
        s->users->removeUser(s->node);
      delete r.bitmapSource();
      break;
    case kDrawShader:
      delete r.matrix();
      if (DrawShader* s = r.shader()) s->release();
      break;
    default:
      break;
  }
}

void DrawingList::markChanged(SObject* node) {
  if (!node) return;
  uint32_t bits = SObject::kChanged;
  if (node->hasActiveCachedSurface()) bits |= SObject::kSurfaceChanged;
  node->setDirty(bits);
  node->releaseRenderObjects();
}

void DrawingList::reset(SObject* node) {
  forEach([this](const DrawRecord& r) { freeOwned(r); });
  count_ = 0;
  usedWords_ = 0;
  last_ = nullptr;
  if (pathStore_) pathStore_->clear();
  strokeBounds.setEmpty();
  edgeBounds.setEmpty();
  boundsStale = false;
  markChanged(node);
  hasUnscaledStrokes = hasScaledStrokes = false;
  lineWidth = miterLimit = maxMiterLimit = 0;
  penX = penY = 0;
  dropGpuCaches(node);
}

void DrawingList::releaseEmptyBuffer() {
  if (count_ != 0 || !buffer_) return;
  QZgc::systemFree(buffer_);
  buffer_ = nullptr;
  capacityWords_ = 0;
}

void DrawingList::setGpuCache(int slot, NodeResource* cache) {
  gpuCache_[slot & 1] = cache;
}

void DrawingList::dropGpuCaches(SObject*) {
  for (NodeResource*& cache : gpuCache_) {
    NodeResource* c = cache;
    cache = nullptr;
    if (c) c->release();
  }
}

void DrawingList::cacheReleased(NodeResource* cache) {
  for (NodeResource*& slot : gpuCache_)
    if (slot == cache) slot = nullptr;
}

// ---- appending ----

uint32_t* DrawingList::reserve(uint8_t words) {
  if (uint64_t{usedWords_} + words > capacityWords_) {
    uint64_t grown = capacityWords_ == 0 ? kFirstCapacityWords : uint64_t{capacityWords_} * 3 / 2;
    grown = std::max<uint64_t>(grown, uint64_t{usedWords_} + words);
    if (grown * sizeof(uint32_t) > UINT32_MAX) QZgc::abortTooLargeAllocation();
    auto* next = static_cast<uint32_t*>(QZgc::systemAlloc(grown * sizeof(uint32_t)));
    if (usedWords_) std::memcpy(next, buffer_, size_t{usedWords_} * sizeof(uint32_t));
    if (last_) last_ = next + (last_ - buffer_);
    QZgc::systemFree(buffer_);
    buffer_ = next;
    capacityWords_ = static_cast<uint32_t>(grown);
  }
  return buffer_ + usedWords_;
}

void DrawingList::extendBounds(const SRECT& edges, int32_t halfWidth, int version) {
  if (version >= 8) {
    edgeBounds = SRECT::unionWith(edgeBounds, edges);
    strokeBounds = SRECT::unionWith(strokeBounds, SRECT::outset(edges, halfWidth));
  } else {
    strokeBounds = SRECT::unionWith(strokeBounds, SRECT::outset(edges, lineWidth));
  }
}

void DrawingList::append(SObject* node, const uint32_t* words) {
  const int version = static_cast<int>(drawingVersion(node));
  DrawRecord in{words};
  const uint8_t size = recordWords(in.type());
  if (size == 0) return;
  uint32_t* out = reserve(size);
  std::memcpy(out, words, size_t{size} * sizeof(uint32_t));
  out[0] = (out[0] & 0xffff0000u) | header(in.type(), size);
  DrawRecord r{out};
  const int32_t h = strokeHalfWidth(lineWidth, miterLimit);
  const SPOINT pen{penX, penY};
  switch (r.type()) {
    case kDrawMoveTo:
      if (r.byteAt(2) == 0) penX = r.i32At(4), penY = r.i32At(8);
      break;
    case kDrawLineTo: {
      SPOINT to{r.i32At(4), r.i32At(8)};
      SRECT seg{std::min(pen.x, to.x), std::max(pen.x, to.x), std::min(pen.y, to.y), std::max(pen.y, to.y)};
      extendBounds(seg, h, version);
      penX = to.x, penY = to.y;
      break;
    }
    case kDrawCurveTo: {
      SPOINT c{r.i32At(4), r.i32At(8)}, a{r.i32At(12), r.i32At(16)};
      extendBounds(quadraticCurveBounds(pen, c, a), h, version);
      penX = a.x, penY = a.y;
      break;
    }
    case kDrawCubicTo: {
      float cubic[8] = {static_cast<float>(pen.x), static_cast<float>(pen.y)};
      for (int i = 0; i < 6; i++) cubic[2 + i] = static_cast<float>(r.i32At(4 + 4 * i));
      float b[4];
      cubicBounds(cubic, b);
      SRECT seg{static_cast<int32_t>(std::lround(b[0])), static_cast<int32_t>(std::lround(b[1])),
                static_cast<int32_t>(std::lround(b[2])), static_cast<int32_t>(std::lround(b[3]))};
      edgeBounds = SRECT::unionWith(edgeBounds, seg);
      strokeBounds = SRECT::unionWith(strokeBounds, SRECT::outset(seg, h));
      penX = r.i32At(20), penY = r.i32At(24);
      break;
    }
    case kDrawLineStyle: {
      lineWidth = r.s16At(8);
      miterLimit = r.u16At(4);
      const uint16_t scale = r.u16At(6) & kLineScaleMask;
      if (scale != 0) hasUnscaledStrokes = true;
      if (scale != kLineScaleNone) hasScaledStrokes = true;
      break;
    }
    case kDrawPath: {
      SRECT fill, stroke;
      SPOINT p = pen;
      if (pathStore_)
        pathStore_->pathBounds(r.pathRange(), version, lineWidth, miterLimit, &fill, &stroke, &p);
      edgeBounds = SRECT::unionWith(edgeBounds, fill);
      strokeBounds = SRECT::unionWith(strokeBounds, stroke);
      penX = p.x, penY = p.y;
      break;
    }
    case kDrawTriangles: {
      SRECT fill, stroke;
      if (pathStore_) pathStore_->vertexBounds(r.triangleRange(), lineWidth, miterLimit, &fill, &stroke);
      edgeBounds = SRECT::unionWith(edgeBounds, fill);
      strokeBounds = SRECT::unionWith(strokeBounds, stroke);
      break;
    }
    default:
      break;
  }
  last_ = out;
  usedWords_ += size;
  count_++;
  if (invalidateOnChange) markChanged(node);
  if (version < 8) edgeBounds = strokeBounds;
  if (maxMiterLimit > 0) boundsStale = true;
}

void DrawingList::beginFill(SObject* node, uint32_t color, bool noFill, int32_t alphaPercent) {
  uint32_t w[3] = {header(kDrawSolidFill, 3)};
  put8(w, 4, noFill ? 1 : 0);
  put<int16_t>(w, 6, static_cast<int16_t>(clampPercent(alphaPercent) * 255));
  put<uint32_t>(w, 8, color & 0xffffff);
  append(node, w);
}

void DrawingList::endFill(SObject* node) {
  uint32_t w[1] = {header(kDrawEndFill, 1)};
  append(node, w);
}

void DrawingList::lineStyle(SObject* node, int32_t thicknessPixels, uint32_t color, bool noLine,
                            uint16_t flags, int32_t miterLimit8_8, int32_t alphaPercent) {
  int32_t miter = 0;
  if (flags & kLineMiterJoin) miter = std::clamp(miterLimit8_8, 256, 0xffff);
  maxMiterLimit = std::max(maxMiterLimit, miter);
  uint32_t w[4] = {header(kDrawLineStyle, 4)};
  put8(w, 2, noLine ? 1 : 0);
  put<uint16_t>(w, 4, static_cast<uint16_t>(miter));
  put<uint16_t>(w, 6, flags);
  put<int16_t>(w, 8, static_cast<int16_t>(std::clamp(thicknessPixels, 0, 255) * 20));
  put<int16_t>(w, 10, static_cast<int16_t>(clampPercent(alphaPercent) * 255));
  put<uint32_t>(w, 12, color);
  append(node, w);
}

void DrawingList::beginGradient(SObject* node, bool linear, int32_t count, const uint32_t* colors,
                                const int32_t* alphas, const int32_t* ratios, const MATRIX& matrix,
                                uint32_t flags, bool isLine) {
  if (count < 0 || count > DrawGradientStops::kMaxStops) return;
  for (int32_t i = 0; i < count; i++)
    if (ratios[i] > 255 || ratios[i] < 0) return;
  auto* stops = new DrawGradientStops();
  stops->count = count;
  for (int32_t i = 0; i < count; i++) {
    stops->ratios[i] = static_cast<uint8_t>(ratios[i]);
    uint32_t alpha = static_cast<uint32_t>(clampPercent(alphas[i]) * 255 / 100);
    stops->colors[i] = (alpha << 24) | (colors[i] & 0xffffff);
  }
  appendGradient(node, linear, stops, matrix, flags, isLine, false);
}

void DrawingList::noGradient(SObject* node, uint32_t flags, bool isLine) {
  appendGradient(node, false, new DrawGradientStops(), MATRIX::identity(), flags, isLine, true);
}

void DrawingList::appendGradient(SObject* node, bool linear, DrawGradientStops* stops, const MATRIX& matrix,
                                 uint32_t flags, bool isLine, bool none) {
  uint32_t w[8] = {header(kDrawGradient, 8)};
  put8(w, 4, none ? 1 : 0);
  put8(w, 5, isLine ? 1 : 0);
  put<int16_t>(w, 6, linear ? 1 : 0);
  put<const void*>(w, 8, new MATRIX(matrix));
  put<const void*>(w, 16, stops);
  put<uint32_t>(w, 24, flags);
  append(node, w);
}

void DrawingList::beginBitmap(SObject* node, const DrawBitmapSource& source, const MATRIX& matrix,
                              bool clipped, bool smooth, bool isLine) {
  uint32_t w[6] = {header(kDrawBitmap, 6)};
  put8(w, 4, 1);
  put8(w, 5, isLine ? 1 : 0);
  put8(w, 6, clipped ? 1 : 0);
  put8(w, 7, smooth ? 1 : 0);
  put<const void*>(w, 8, new MATRIX(matrix));
  auto* s = new DrawBitmapSource(source);
  s->node = node;
  if (s->users && node) s->users->addUser(node);
  put<const void*>(w, 16, s);
  append(node, w);
}

void DrawingList::beginShader(SObject* node, DrawShader* shader, const MATRIX& matrix, bool isLine) {
  if (shader) shader->retain();
  uint32_t w[8] = {header(kDrawShader, 8)};
  put8(w, 4, 1);
  put8(w, 5, isLine ? 1 : 0);
  put<const void*>(w, 8, new MATRIX(matrix));
  put<const void*>(w, 16, shader);
  append(node, w);
}

void DrawingList::moveTo(SObject* node, int32_t x, int32_t y, uint8_t flag) {
  uint32_t w[3] = {header(kDrawMoveTo, 3)};
  put8(w, 2, flag);
  put<int32_t>(w, 4, x);
  put<int32_t>(w, 8, y);
  append(node, w);
}

void DrawingList::lineTo(SObject* node, int32_t x, int32_t y, uint8_t flag) {
  uint32_t w[3] = {header(kDrawLineTo, 3)};
  put8(w, 3, flag);
  put<int32_t>(w, 4, x);
  put<int32_t>(w, 8, y);
  append(node, w);
  dropGpuCaches(node);
}

void DrawingList::curveTo(SObject* node, int32_t cx, int32_t cy, int32_t ax, int32_t ay) {
  uint32_t w[5] = {header(kDrawCurveTo, 5)};
  const int32_t v[4] = {cx, cy, ax, ay};
  for (int i = 0; i < 4; i++) put<int32_t>(w, 4 + 4 * i, v[i]);
  append(node, w);
  dropGpuCaches(node);
}

void DrawingList::cubicCurveTo(SObject* node, int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t ax,
                               int32_t ay) {
  uint32_t w[7] = {header(kDrawCubicTo, 7)};
  const int32_t v[6] = {c1x, c1y, c2x, c2y, ax, ay};
  for (int i = 0; i < 6; i++) put<int32_t>(w, 4 + 4 * i, v[i]);
  append(node, w);
  dropGpuCaches(node);
}

void DrawingList::ensurePathStore(SObject* node) {
  if (!pathStore_) pathStore_ = std::make_unique<GraphicsPathData>(node ? QZgc::gcOf(node) : nullptr);
}

bool DrawingList::lastIsPathWithWinding(int32_t winding) const {
  if (!last_) return false;
  DrawRecord r{last_};
  return r.type() == kDrawPath && r.i32At(20) == winding;
}

void DrawingList::drawPath(SObject* node, const int32_t* commands, int32_t commandCount,
                           const float* coordinates, int32_t coordinateCount, int32_t winding) {
  if (commandCount <= 0 || coordinateCount < 2) return;
  ensurePathStore(node);
  GraphicsPathRange range;
  int32_t* c = pathStore_->appendCommands(static_cast<uint32_t>(commandCount) + 1, &range.firstCommand,
                                          &range.endCommand);
  std::copy(commands, commands + commandCount, c);
  c[commandCount] = kPathMoveTo;
  float* d =
      pathStore_->appendData(static_cast<uint32_t>(coordinateCount) + 2, &range.firstData, &range.endData);
  for (int32_t i = 0; i < coordinateCount; i++) d[i] = coordinates[i] * 20.0f;
  d[coordinateCount] = d[coordinateCount + 1] = 0;
  const bool continues = lastIsPathWithWinding(winding);
  if (!continues) moveTo(node, 0, 0, 1);
  uint32_t w[7] = {header(kDrawPath, 7)};
  put<uint32_t>(w, 4, range.firstCommand);
  put<uint32_t>(w, 8, range.endCommand);
  put<uint32_t>(w, 12, range.firstData);
  put<uint32_t>(w, 16, range.endData);
  put<int32_t>(w, 20, winding);
  put<int32_t>(w, 24, continues ? 1 : 0);
  append(node, w);
  dropGpuCaches(node);
}

void DrawingList::drawTriangles(SObject* node, const float* vertices, int32_t vertexCount,
                                const int32_t* indices, int32_t indexCount, const float* uvt,
                                int32_t uvtCount, int32_t culling) {
  ensurePathStore(node);
  GraphicsTriangleRange range;
  const uint32_t nv = static_cast<uint32_t>(std::max(vertexCount, 0));
  float* v = pathStore_->appendData(nv, &range.firstData, &range.endData);
  for (uint32_t i = 0; i < nv; i++) v[i] = vertices[i] * 20.0f;
  const uint32_t ni = static_cast<uint32_t>(std::max(indexCount, 0));
  int32_t* ix = pathStore_->appendCommands(ni, &range.firstIndex, &range.endIndex);
  if (ni) std::copy(indices, indices + ni, ix);
  const uint32_t nu = static_cast<uint32_t>(std::max(uvtCount, 0));
  float* u = pathStore_->appendUvt(nu, &range.firstUvt, &range.endUvt);
  if (nu) std::copy(uvt, uvt + nu, u);
  moveTo(node, 0, 0, 1);
  uint32_t w[8] = {header(kDrawTriangles, 8)};
  put<uint32_t>(w, 4, range.firstData);
  put<uint32_t>(w, 8, range.endData);
  put<uint32_t>(w, 12, range.firstIndex);
  put<uint32_t>(w, 16, range.endIndex);
  put<uint32_t>(w, 20, range.firstUvt);
  put<uint32_t>(w, 24, range.endUvt);
  put<int32_t>(w, 28, culling);
  append(node, w);
  dropGpuCaches(node);
}

// ---- copying and queries ----

DrawingList* DrawingList::copyFrom(const DrawingList& source, SObject* node) {
  DrawingList* list = create(node);
  if (source.pathStore_)
    list->pathStore_ = GraphicsPathData::copy(*source.pathStore_, node ? QZgc::gcOf(node) : nullptr);
  list->maxMiterLimit = source.maxMiterLimit;
  source.forEach([&](const DrawRecord& r) {
    uint32_t w[8] = {};
    std::memcpy(w, r.words, size_t{r.sizeWords()} * sizeof(uint32_t));
    switch (r.type()) {
      case kDrawGradient:
        put<const void*>(w, 8, new MATRIX(*r.matrix()));
        put<const void*>(w, 16, new DrawGradientStops(*r.gradient()));
        break;
      case kDrawBitmap: {
        put<const void*>(w, 8, new MATRIX(*r.matrix()));
        DrawBitmapSource* s = new DrawBitmapSource(*r.bitmapSource());
        s->node = node;
        if (s->users && node) s->users->addUser(node);
        put<const void*>(w, 16, s);
        break;
      }
      case kDrawShader:
        put<const void*>(w, 8, new MATRIX(*r.matrix()));
        if (DrawShader* s = r.shader()) s->retain();
        break;
      default:
        break;
    }
    list->append(node, w);
  });
  return list;
}

DrawRecord DrawingList::record(uint32_t index) const {
  const uint32_t* p = buffer_;
  for (uint32_t i = 0; i < index && i < count_; i++) p += DrawRecord{p}.sizeWords();
  return DrawRecord{index < count_ ? p : nullptr};
}

SRECT DrawingList::bounds(bool withStrokes) {
  if (withStrokes && boundsStale && drawingVersion(node_) >= 8) {
    strokeBounds = computeBounds(node_, MATRIX::identity(false));
    boundsStale = false;
  }
  return withStrokes ? strokeBounds : edgeBounds;
}

}  // namespace coreplayer
