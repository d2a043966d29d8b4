// The projected-bitmap fill, the software draw of a 3D object's outline and the triangle fills.
#include "render/soft/render_3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/movie/canvas/canvas.h"
#include "render/soft/blend.h"
#include "render/soft/colour_transform_table.h"
#include "render/soft/filter_core.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_display_list.h"

namespace coreplayer {

namespace {

RProjectedData& dataOf(RColor* c) {
  return static_cast<RProjectedData&>(*c->bitmap);
}

// A float texel position as a 32-bit value, rounded: non-finite (a point seen edge-on) counts as 0, and the
// range is held well inside 32 bits so that later steps cannot overflow.
int32_t toTexel(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::clamp(v, -1073741824.0f, 1073741824.0f)));
}

// The 16.16 position along an axis for the mapped value q: with `repeats` q is a 16.16 fraction of the
// bitmap, taken modulo 1 and multiplied by the extent; otherwise a 16.16 texel position limited to
// [0, extent].
int32_t place(int32_t q, int32_t extent, bool repeats) {
  if (repeats) return static_cast<int32_t>((int64_t{q} & 0xFFFF) * std::max(extent, 0));
  return std::clamp(q, 0, std::max(extent, 0));
}

// The pixel at 16.16 position (x, y), or false when its texel lies outside the bitmap.
bool sample(const RProjectedData& d, int32_t x, int32_t y, RPixel* out) {
  const BitmapTexels& b = d.texels;
  // Nearest: the texel whose centre lies closest; smoothing blends it with its right and lower neighbours.
  const bool smooth = (d.samplerFlags & RBitmapData::kSmoothing) != 0;
  const int32_t col = smooth ? x >> 16 : static_cast<int32_t>((int64_t{x} + 0x7FFF) >> 16);
  const int32_t row = smooth ? y >> 16 : static_cast<int32_t>((int64_t{y} + 0x7FFF) >> 16);
  if (col < 0 || row < 0 || col >= b.width() || row >= b.height()) return false;
  *out = smooth ? sampleSmoothClamped(d, x, y) : b.expandedAt(col, row);
  return true;
}

// The pixels of a run of n from column x0 on the context's row, colour table applied: the homogeneous
// coordinates are set up at the run's first pixel centre and stepped by their x coefficients. The run stops
// at the first pixel whose texel lies outside the bitmap; the count painted comes back.
int32_t mapRun(RColor* c, int32_t x0, int32_t n, RPixel* out) {
  const RProjectedData& d = dataOf(c);
  // Both extents below 32,767: the bitmap repeats.
  const bool repeats = d.sMax < 32767 && d.tMax < 32767;
  const float(*m)[4] = d.rows;
  const float x = static_cast<float>(x0) + 0.5f + d.offset[0];
  const float y = static_cast<float>(c->raster->pixelRow) + 0.5f + d.offset[1];
  float u = m[0][0] * x + m[0][1] * y + m[0][2];
  float v = m[1][0] * x + m[1][1] * y + m[1][2];
  float w = m[2][0] * x + m[2][1] * y + m[2][2];
  int32_t i = 0;
  for (; i < n; i++, u += m[0][0], v += m[1][0], w += m[2][0]) {
    float s = 0.0f, t = 0.0f;
    if (w != 0.0f) {
      s = u / w;
      t = v / w;
    }
    if (!sample(d, place(toTexel(s), d.sMax, repeats), place(toTexel(t), d.tMax, repeats), &out[i])) break;
  }
  if (d.colorTable) applyColorTable(*d.colorTable, out, i);
  return i;
}

constexpr int32_t kChunk = 256;

void projectedDraw(RColor* c, int32_t x0, int32_t x1, bool forceOpaque) {
  RRaster* r = c->raster;
  if (!r->writeRow) return;
  RPixelScratch<kChunk> px;
  for (int32_t x = x0; x < x1; x += kChunk) {
    int32_t n = std::min(kChunk, x1 - x);
    int32_t painted = mapRun(c, x, n, px);
    if (painted > 0) r->writeRow(r, x, x + painted, px, forceOpaque);
    if (painted < n) return;
  }
}

// A stopped run leaves the rest of an opaque record's pixels transparent.
void projectedBuild(RColor* c, int32_t x0, int32_t x1, RPixel* buffer) {
  for (int32_t x = x0; x < x1; x += kChunk) {
    int32_t n = std::min(kChunk, x1 - x);
    int32_t painted = mapRun(c, x, n, buffer + (x - x0));
    if (painted < n) {
      std::fill(buffer + (x - x0) + painted, buffer + (x1 - x0), RPixel{0, 0});
      return;
    }
  }
}

void projectedBlend(RColor* c, int32_t x0, int32_t x1, RPixel* buffer) {
  RPixelScratch<kChunk> px;
  for (int32_t x = x0; x < x1; x += kChunk) {
    int32_t n = std::min(kChunk, x1 - x);
    int32_t painted = mapRun(c, x, n, px);
    RPixel* dst = buffer + (x - x0);
    if (c->layerPath && c->mode >= 2) {
      blendGroupedRun(c, px, dst, painted, false);
    } else {
      for (int32_t k = 0; k < painted; k++) dst[k] = blendOver(px[k], dst[k]);
    }
    if (painted < n) return;
  }
}

void projectedPixel(RColor* c, int32_t column) {
  RPixel p{0, 0};
  mapRun(c, column, 1, &p);
  c->setColorPixel(p);
}

}  // namespace

void setProjectedBitmap(RColor* c, std::shared_ptr<FillBitmap> bitmap, uint16_t fillFlags,
                        const ColorTransform& transform, bool transparent, const float rows[3][4],
                        int32_t sMax, int32_t tMax, const float offset[2], int32_t subPixelScale) {
  if (c->bitmap) releaseBitmap(c->bitmap.get());
  c->bitmap.reset();
  if (!bitmap || bitmap->isEmpty()) {
    c->setSolid(nullptr, 0, 0, 0, 0);
    return;
  }
  c->setType(RColor::kProjectedBitmap);
  auto d = std::make_shared<RProjectedData>();
  d->bitmap = std::move(bitmap);
  d->fillFlags = fillFlags;
  d->colorTransform = transform;
  std::memcpy(d->rows, rows, sizeof d->rows);
  d->sMax = sMax;
  d->tMax = tMax;
  d->offset[0] = offset ? offset[0] : 0.0f;
  d->offset[1] = offset ? offset[1] : 0.0f;
  d->subPixelScale = subPixelScale;
  c->mode = transparent || transform.lowersAlpha() ? 1 : 0;
  c->bitmap = std::move(d);
}

void bindProjectedBitmap(RColor* c, RRaster* r) {
  RBitmapData* d = lockBitmapRecord(c, r);
  if (!d) return;
  bool transparent = c->mode != 0 || c->layerPath;
  d->source = d->bitmap.get();
  d->texels = d->source->texels();
  int32_t format = d->source->format();
  if (format < FillBitmap::kIndexed || format > FillBitmap::kPremultiplied32) {
    // No fetcher reads this format: the record paints nothing.
    d->texels.w = d->texels.h = 0;
  }
  d->colorTable = buildColorTable(r->contentVersion, d->colorTransform, transparent);
  d->samplerFlags = 0;
  if ((r->bitmapQuality & 1) && !(d->fillFlags & RBitmapData::kNotSmoothed))
    d->samplerFlags |= RBitmapData::kSmoothing;
  if (d->texels.isEmpty()) {
    c->setSolid(nullptr, 0, 0, 0, 0);
    c->build(r);
    return;
  }
  c->drawRun = projectedDraw;
  c->buildRun = transparent ? projectedBlend : projectedBuild;
  c->pixel = projectedPixel;
}

void offsetProjectedOutline(Renderer3D* record, int32_t dx, int32_t dy) {
  const int n = std::min<int>(record->vertexCount, Renderer3D::kMaxVertices);
  for (int i = 0; i < n; i++) {
    record->polygon[i][0] += static_cast<float>(dx);
    record->polygon[i][1] += static_cast<float>(dy);
  }
}

std::shared_ptr<FillBitmap> canvasFillBitmap(Canvas* canvas) {
  if (!canvas || canvas->lockCount() <= 0 || !canvas->is32Bit() || !canvas->pixels()) return nullptr;
  int32_t w = canvas->width(), h = canvas->height();
  ptrdiff_t step = canvas->rowStep();
  if (w <= 0 || h <= 0 || std::abs(step) < ptrdiff_t{w} * 4 || std::abs(step) > INT32_MAX) return nullptr;
  // The image's top row and the step down; every row lies in the canvas's memory by its own layout.
  return std::make_shared<FillBitmap>(FillBitmap::kPremultiplied32, w, h, static_cast<int32_t>(step),
                                      canvas->row(0), canvas->format() == kPixelArgb32);
}

bool Projected3DDraw::draw(const Renderer3D& r, RRaster* raster, std::shared_ptr<FillBitmap> texture,
                           bool transparent, uintptr_t clipFill, RLayerPath* layerPath) {
  if (!texture || !raster) return false;
  fill.freeCache();
  setProjectedBitmap(&fill, std::move(texture), kFillFlags, ColorTransform::identity(), transparent,
                     r.mapping, r.sMax, r.tMax, r.offset, raster->antialias);
  fill.build(raster);
  PolygonEdge outline[Renderer3D::kMaxVertices];
  edgeCount = static_cast<int>(r.polygonEdges(outline));
  for (int i = 0; i < edgeCount; i++) {
    REdge& e = edges[i];
    e = REdge{};
    CURVE::setLine(&e.curve, outline[i].top, outline[i].bottom);
    e.curve.isLine = 1;
    e.isLine = 1;
    e.kind = REdge::kEvenOdd;
    e.dir = 1;
    e.fillA = &fill;
    e.next = i + 1 < edgeCount ? &edges[i + 1] : nullptr;
  }
  if (edgeCount == 0) return true;
  raster->addEdges(&edges[0], &fill, clipFill, layerPath);
  if (raster->mode3D) raster->flush();
  return true;
}

bool SurfaceList3D::hasGpuRenderer() const {
  return list_->laidOutForGpu;
}

int32_t SurfaceList3D::filterWidth() const {
  return list_->hasFilters() ? list_->filterWidth : list_->surfaceWidth;
}

int32_t SurfaceList3D::filterHeight() const {
  return list_->hasFilters() ? list_->filterHeight : list_->surfaceHeight;
}

int32_t SurfaceList3D::pixelScale() const {
  return list_->pixelScale();
}

SRECT& SurfaceList3D::surfaceBounds() {
  return list_->surfaceBounds;
}

SRECT& SurfaceList3D::filteredBounds() {
  return list_->filteredBounds;
}

size_t SurfaceList3D::filterCount() const {
  return static_cast<size_t>(std::max(list_->filters.count, 0));
}

bool SurfaceList3D::growFilterBounds(size_t index, SRECT* rect, int32_t scale,
                                     const FilterScale& filterScale) {
  BitmapFilterCore* f = list_->filters.head;
  for (size_t i = 0; f && i < index; i++) f = f->next;
  return f && f->growBounds(*rect, *rect, rect, scale, filterScale);
}

bool compositeProjected(SurfaceDisplayList* list, const Renderer3D& r, RRaster* raster, Projected3DDraw* draw,
                        uintptr_t clipFill, RLayerPath* layerPath) {
  if (!list || !draw) return false;
  bool filtered = list->hasFilters() && list->filterSurface();
  Canvas* texture = filtered ? list->filterSurface() : list->surface();
  if (!texture) return false;
  uint32_t lockFlag = filtered ? SurfaceDisplayList::kFilterLocked : SurfaceDisplayList::kSurfaceLocked;
  if (!(list->surfaceFlags & lockFlag)) {
    if (!texture->lock()) return false;
    list->surfaceFlags |= lockFlag;
  }
  return draw->draw(r, raster, canvasFillBitmap(texture), texture->format() == kPixelArgb32, clipFill,
                    layerPath);
}

RasterTriangleFills::RasterTriangleFills(RRaster* raster, RColor** current, RColor** secondCurrent,
                                         RColor* plainFill, float subPixelScale)
    : raster_(raster),
      current_(current),
      secondCurrent_(secondCurrent),
      plainFill_(plainFill),
      rangeFill_(current ? *current : nullptr),
      subPixelScale_(subPixelScale) {}

bool RasterTriangleFills::hasFill() {
  if (!rangeFill_) return false;
  rangeFill_->build(raster_);
  return true;
}

bool RasterTriangleFills::fillIsBitmap() {
  return rangeFill_ && rangeFill_->type == RColor::kBitmap && rangeFill_->bitmap &&
         rangeFill_->bitmap->bitmap;
}

void RasterTriangleFills::setTextureFill(const FloatPoint screenPixels[3], const float uvt[9]) {
  if (!fillIsBitmap()) return;
  const RBitmapData& source = *rangeFill_->bitmap;
  // A repeating fill maps u and v as fractions of the bitmap; a clamped one in texels.
  bool normalized = !(source.fillFlags & RBitmapData::kClipped);
  TriangleMapping mapping;
  if (!mapping.compute(screenPixels, uvt, source.bitmap->width(), source.bitmap->height(), normalized))
    return;
  auto c = std::make_unique<RColor>();
  const float offset[2] = {0.0f, 0.0f};
  setProjectedBitmap(c.get(), source.bitmap, source.fillFlags, source.colorTransform, rangeFill_->mode != 0,
                     mapping.rows, mapping.sMax, mapping.tMax, offset, static_cast<int32_t>(subPixelScale_));
  c->order = counter++;
  c->build(raster_);
  RColor* record = c.get();
  made_.push_back(std::move(c));
  if (current_) *current_ = record;
  if (secondCurrent_) *secondCurrent_ = record;
}

void RasterTriangleFills::setPlainFill() {
  if (!plainFill_) return;
  plainFill_->build(raster_);
  if (current_) *current_ = plainFill_;
  if (secondCurrent_) *secondCurrent_ = plainFill_;
}

void RasterTriangleFills::restoreFill() {
  if (current_) *current_ = rangeFill_;
}

}  // namespace coreplayer
