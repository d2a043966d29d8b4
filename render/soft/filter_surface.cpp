// The filter surface of a cached display object (see filter_surface.h).
#include "render/soft/filter_surface.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "diag/telemetry.h"
#include "render/soft/colour_transform_table.h"
#include "render/soft/raster_pixels.h"
#include "render/soft/surface_display_list.h"
#include "render/soft/surface_rects.h"

namespace coreplayer {

namespace {

void touchRecord(SurfaceDisplayList& list, Canvas* c) {
  touchCanvasItem(c);
}

FilterWorkerPool* poolOf(const SurfaceDisplayList& list) {
  return list.filters.head ? list.filters.head->environment.pool : nullptr;
}

// The tables of a general transform: mode premultiplied when alpha drops or may turn negative, else by the
// canvas format.
void buildTables(const ColorTransform& t, uint32_t format, ColorTransformTable* table) {
  buildChannelTable(t.redMul, t.redAdd, table->red);
  buildChannelTable(t.greenMul, t.greenAdd, table->green);
  buildChannelTable(t.blueMul, t.blueAdd, table->blue);
  buildChannelTable(t.alphaMul, t.alphaAdd, table->alpha);
  table->alpha[0] = 0;
  bool premultiplied = t.alphaMul < 256 || t.alphaAdd < 0 || format == kPixelArgb32;
  table->mode = premultiplied ? ColorTransformTable::kPremultiplied : ColorTransformTable::kDirect;
  table->blueMul = t.blueMul, table->greenMul = t.greenMul, table->redMul = t.redMul;
  table->alphaMul = t.alphaMul;
  table->blueAdd = t.blueAdd, table->greenAdd = t.greenAdd, table->redAdd = t.redAdd;
  table->alphaAdd = t.alphaAdd;
}

}  // namespace

FilterScale filterScaleOf(const SurfaceDisplayList& list) {
  if (list.raster.mode3D || !list.hasWindow) return {1, 1};
  return list.stageScale;
}

void colorTransformBand(Canvas& canvas, const SRECT& band, const ColorTransform& t) {
  SRECT r = SRECT::intersect(band, {0, canvas.width(), 0, canvas.height()});
  if (r.isEmpty() || !canvas.pixels()) return;
  const int32_t w = r.width();
  if (t.redMul == 256 && t.greenMul == 256 && t.blueMul == 256 && t.alphaAdd == 0 && t.redAdd == 0 &&
      t.greenAdd == 0 && t.blueAdd == 0) {
    if (!canvas.is32Bit()) return;  // 16-bit pixels carry no alpha to scale
    const uint32_t k = uint32_t(std::clamp<int32_t>(t.alphaMul, 0, 256));
    for (int32_t y = r.ymin; y < r.ymax; y++) {
      uint32_t* p = canvas.pixel32(r.xmin, y);
      for (int32_t x = 0; x < w; x++) {
        uint32_t v = p[x];
        p[x] =
            ((((v >> 8) & 0x00FF00FFu) * k) & 0xFF00FF00u) | ((((v & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu);
      }
    }
    return;
  }
  auto table = std::make_unique<ColorTransformTable>();
  buildTables(t, canvas.format(), table.get());
  std::vector<RPixel> line(static_cast<size_t>(w));
  for (int32_t y = r.ymin; y < r.ymax; y++) {
    if (canvas.is32Bit()) {
      uint32_t* p = canvas.pixel32(r.xmin, y);
      expandPixels(line.data(), p, w);
      applyColorTable(*table, line.data(), w);
      packPixels(p, line.data(), w);
    } else {
      uint16_t* p = reinterpret_cast<uint16_t*>(canvas.row(y)) + r.xmin;
      for (int32_t x = 0; x < w; x++) line[size_t(x)] = expand555(p[x]);
      applyColorTable(*table, line.data(), w);
      for (int32_t x = 0; x < w; x++) p[x] = pack555(line[size_t(x)]);
    }
  }
}

void applyColorTransformToCanvas(Canvas* canvas, const SRECT& rect, const ColorTransform& t,
                                 FilterWorkerPool* pool) {
  if (!canvas || t.flags == 0 || rect.isEmpty()) return;
  if (canvas->getGPUDrawing() || !canvas->lock(rect)) return;
  // The same worker count rule as the filters' bands: the caller is one of the pool's processors.
  const int limit = pool ? std::min(15, pool->size() - 1) : 0;
  const int32_t n = limit > 0 ? std::clamp(pool->acquireIdle(limit), 0, limit) : 0;
  const int32_t h = (rect.ymax - rect.ymin) / (n + 1);
  for (int32_t i = 1; i <= n; i++) {
    SRECT band{rect.xmin, rect.xmax, rect.ymin + (i - 1) * h, rect.ymin + i * h};
    pool->post(i - 1, [canvas, band, t] { colorTransformBand(*canvas, band, t); });
  }
  colorTransformBand(*canvas, {rect.xmin, rect.xmax, rect.ymin + n * h, rect.ymax}, t);
  for (int32_t i = 0; i < n; i++) pool->wait(i);
  canvas->unlock(false);
}

bool runFilterChain(SurfaceDisplayList& list, const FilterScale& scale, ::Telemetry* telemetry) {
  const bool result = runFilterChainOver(list, list.surface(), list.filterSurface(), scale, telemetry);
  if (list.surfaceColorTransform.flags != 0) {
    applyColorTransformToCanvas(list.filterSurface(), {0, list.filterWidth, 0, list.filterHeight},
                                list.surfaceColorTransform, poolOf(list));
  }
  return result;
}

bool runFilterChainOver(SurfaceDisplayList& list, Canvas* source, Canvas* filtered, const FilterScale& scale,
                        ::Telemetry* telemetry) {
  SRECT a = orderedRect(list.surfaceWidth, list.surfaceHeight);
  SRECT b = orderedRect(list.filterWidth, list.filterHeight);
  std::unique_ptr<Canvas> intermediate;  // the previous filter's output, alive until the next has read it
  bool result = false;
  for (BitmapFilterCore* f = list.filters.head; f; f = f->next) {
    result = f->growBounds(a, a, &b, 1, scale);
    if (!result) return false;
    TelemetrySpanScope span(".rend.surface.filter", telemetry, false, f->className());
    std::unique_ptr<Canvas> made;
    Canvas* dst = filtered;
    if (f->next) {
      CanvasFactory* view = f->environment.factory;
      made = view ? view->createCanvas(b.width(), b.height(), kPixelArgb32, 0x2100) : nullptr;
      dst = made.get();
    }
    result = f->apply(source, a, dst, b, a, scale);
    intermediate = std::move(made);
    if (dst) a = {0, dst->width(), 0, dst->height()};
    source = dst;
  }
  return result;
}

void runSingleFilterOnDirtyRects(SurfaceDisplayList& list, int32_t pixelScale, const FilterScale& scale,
                                 ::Telemetry* telemetry) {
  BitmapFilterCore* f = list.filters.head;
  if (!f) return;
  const SRECT a{0, list.surfaceWidth, 0, list.surfaceHeight};
  TelemetrySpanScope span(".rend.surface.filter", telemetry, false, f->className());
  for (int32_t i = 0; i < list.dirty.count; i++) {
    SRECT r = coveringPixels(list.dirty.rects[i], pixelScale);
    SRECT g;
    if (!f->growBounds(a, r, &g, 1, scale)) break;
    f->apply(list.surface(), r, list.filterSurface(), g, a, scale);
    if (list.surfaceColorTransform.flags != 0) {
      // The filter surface's pixel (0, 0) shows the source position of the probe's grown corner.
      SRECT probe{0, 100, 0, 100};
      if (!f->growBounds(probe, probe, &probe, 1, scale)) break;
      SRECT moved{g.xmin - probe.xmin, g.xmax - probe.xmin, g.ymin - probe.ymin, g.ymax - probe.ymin};
      applyColorTransformToCanvas(list.filterSurface(), moved, list.surfaceColorTransform, poolOf(list));
    }
  }
}

LentFilterFactory::LentFilterFactory(FilterList& filters, CanvasFactory* view) {
  if (!view) return;
  for (BitmapFilterCore* f = filters.head; f; f = f->next) {
    if (f->environment.factory) continue;
    f->environment.factory = view;
    lent_.push_back(f);
  }
}

LentFilterFactory::~LentFilterFactory() {
  for (BitmapFilterCore* f : lent_) f->environment.factory = nullptr;
}

void updateFilterSurface(SurfaceDisplayList& list, int32_t pixelScale, bool scrolled, ::Telemetry* telemetry,
                         CanvasFactory* view) {
  if (!list.hasFilters()) return;
  LentFilterFactory lent(list.filters, view);
  const bool refilter = list.surfaceFlags & SurfaceDisplayList::kRefilter;
  if (!refilter && list.dirty.isEmpty()) return;
  Canvas* surface = list.surface();
  Canvas* filtered = list.filterSurface();
  if (!surface || !filtered || !surface->hasStorage() || !filtered->hasStorage()) return;
  touchRecord(list, surface);
  touchRecord(list, filtered);
  const FilterScale scale = filterScaleOf(list);
  if (refilter || scrolled || list.dirty.isEmpty() || list.filters.count != 1) {
    runFilterChain(list, scale, telemetry);
  } else {
    runSingleFilterOnDirtyRects(list, pixelScale, scale, telemetry);
  }
}

}  // namespace coreplayer
