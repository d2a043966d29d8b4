// The update pass of a window in software: lock the canvas over the rectangles, bind the rasteriser to it,
// lay the background (with holes for stage videos), let the display list add its edges, add the overlays and
// paint. The GPU path hands the rectangles and the background to the GPU renderer instead.
#include <algorithm>

#include "diag/telemetry.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/window.h"

namespace coreplayer {

namespace {

constexpr int kMaxHoles = 128;
constexpr uint32_t kFocusColor = 0xFFFFFF00;

// Clears a pixel rectangle of a locked canvas to transparent.
void clearRect(Canvas* canvas, const SRECT& r) {
  if (!canvas->hasStorage() || r.isEmpty()) return;
  int32_t bpp = canvas->is32Bit() ? 4 : 2;
  int32_t x0 = std::clamp(r.xmin, 0, canvas->width()), x1 = std::clamp(r.xmax, 0, canvas->width());
  int32_t y0 = std::clamp(r.ymin, 0, canvas->height()), y1 = std::clamp(r.ymax, 0, canvas->height());
  for (int32_t y = y0; y < y1; y++)
    std::fill(canvas->row(y) + x0 * bpp, canvas->row(y) + x1 * bpp, uint8_t{0});
}

}  // namespace

void Window::addFrame(const SRECT& rect, int32_t thickness, uint32_t argb) {
  if (rect.isEmpty()) return;
  auto fill = std::make_unique<RColor>();
  fill->setSolid(nullptr, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
  fill->order = 0xFFFF;  // above everything of its layer
  fill->build(raster_);
  const int32_t t = std::min({thickness, (rect.xmax - rect.xmin + 1) / 2, (rect.ymax - rect.ymin + 1) / 2});
  const SRECT bars[4] = {{rect.xmin, rect.xmin + t, rect.ymin, rect.ymax},
                         {rect.xmax - t, rect.xmax, rect.ymin, rect.ymax},
                         {rect.xmin + t, rect.xmax - t, rect.ymin, rect.ymin + t},
                         {rect.xmin + t, rect.xmax - t, rect.ymax - t, rect.ymax}};
  auto edges = std::make_unique<REdge[]>(8);
  REdge* head = nullptr;
  for (int i = 0; i < 4; i++) {
    const SRECT& b = bars[i];
    if (b.xmin >= b.xmax || b.ymin >= b.ymax) continue;
    REdge* left = &edges[2 * i];
    REdge* right = &edges[2 * i + 1];
    for (REdge* e : {left, right}) {
      int32_t x = e == left ? b.xmin : b.xmax;
      CURVE::setLine(&e->curve, {x, b.ymin}, {x, b.ymax});
      e->isLine = 1;
      e->kind = REdge::kWinding;
      e->dir = e == left ? 1 : -1;
      e->fillA = fill.get();
    }
    right->next = head;
    left->next = right;
    head = left;
  }
  raster_->addEdges(head, fill.get(), 0);
  overlayFills_.push_back(std::move(fill));
  overlayEdges_.push_back(std::move(edges));
}

void Window::drawForGpu(const SRECT* rects, int count) {
  WindowGpuRenderer* gpu = gpuRenderer();
  SRECT bounds;
  for (int i = 0; i < count; i++) {
    if (!rects[i].isEmpty()) bounds = SRECT::unionWith(bounds, rects[i]);
  }
  if (!gpu || bounds.isEmpty()) return;
  // The rasteriser paints nothing: it keeps the rectangles the walk tests the nodes against.
  raster_->attach(nullptr, &bounds, pixelScale());
  raster_->setDirtyRects(rects, count);
  host_->adjustDrawingNesting(1);
  if (root_) root_->draw(raster_, stageMatrix, stageColorTransform);
  host_->adjustDrawingNesting(-1);
  if (host_->aborted()) return;
  if (focusNode && focusRectShown && !focusRect.isEmpty())
    gpu->strokeRect(focusRect, 3 * pixelScale(), kFocusColor);
  if (host_->showRedrawRegions()) {
    const int32_t s = pixelScale();
    gpu->strokeRect({bounds.xmin * s, bounds.xmax * s, bounds.ymin * s, bounds.ymax * s}, s,
                    redrawRegionColor);
  }
}

void Window::updateRects(const SRECT* rects, int count) {
  TelemetrySpanScope span(".rend.update", host_->telemetry());
  TelemetryRenderPassScope regions(host_->telemetry());
  SRECT bounds;
  for (int i = 0; i < count; i++) {
    if (!rects[i].isEmpty()) bounds = SRECT::unionWith(bounds, rects[i]);
  }
  const uint32_t background = transparent ? 0 : backgroundColor_;
  if (WindowGpuRenderer* gpu = gpuRenderer()) {
    gpu->activate();
    gpu->setPixelScale(pixelScale());
    host_->renderWithGpu(rects, count, background);
    return;
  }
  Canvas* canvas = mainList_->canvas;
  if (!canvas || bounds.isEmpty() || !canvas->lock(bounds)) return;

  raster_->attach(canvas, &bounds, pixelScale());
  raster_->setDirtyRects(rects, count);
  raster_->beginPaint();
  if (transparent) {
    clearRect(canvas, bounds);
    raster_->readBackground = true;
  } else if (background != 0) {
    SRECT holes[kMaxHoles];
    int n = std::clamp(host_->stageVideoRects(holes, kMaxHoles), 0, kMaxHoles);
    if (!stage3DHole.isEmpty() && n < kMaxHoles) holes[n++] = stage3DHole;
    raster_->setBackground(background, false, holes, n);
  } else {
    if (host_->clearRequested()) clearRect(canvas, bounds);
    raster_->readBackground = true;
  }

  host_->adjustDrawingNesting(1);
  if (root_) root_->draw(raster_, stageMatrix, stageColorTransform);
  host_->adjustDrawingNesting(-1);

  if (!host_->aborted()) {
    if (focusNode && focusRectShown && !focusRect.isEmpty())
      addFrame(focusRect, 3 * pixelScale(), kFocusColor);
    if (host_->showRedrawRegions()) addFrame(raster_->clip, pixelScale(), redrawRegionColor);
    raster_->flush();
    // Device text goes onto the canvas after the edges, so that they do not paint over it.
    if (root_) root_->drawDeviceText(canvas, bounds);
  }
  overlayFills_.clear();
  overlayEdges_.clear();
  raster_->releaseBitmapRects();
  if (background != 0) raster_->releaseBackground();
  canvas->unlock(false);
}

}  // namespace coreplayer
