// The render pass of a window: the render calculation gathers invalid areas into the main dirty region, the
// pass turns them into at most three device rectangles for the update pass, and the presented region keeps
// what the view must put on screen. Also the background colour, stage changes and the content walk.
#include <vector>

#include "diag/telemetry.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/window.h"

namespace coreplayer {

namespace {

bool touches(const SRECT& r, const SRECT& s) {
  return r.xmin <= s.xmax && s.xmin <= r.xmax && r.ymin <= s.ymax && s.ymin <= r.ymax;
}

constexpr size_t kMaxContentRects = 256;

}  // namespace

void Window::renderCalc() {
  WindowGpuRenderer* gpu = gpuRenderer();
  if (gpu) gpu->activate();
  TelemetrySpanScope span(".rend.calc", host_->telemetry());
  if (renderCalcNeeded_) {
    if (host_->hasCachedSurfaces()) {
      host_->layoutPass(root_, stageMatrix);
      gpuVectorRefresh = true;
    }
    if (root_) root_->calcRender(stageMatrix);
    renderCalcNeeded_ = false;
  }
  RenderTarget& list = *mainList_;
  if (gpu && rendering_ && gpuVectorRefresh && host_->hasCachedSurfaces() && !list.dirty.isEmpty() &&
      list.canvas) {
    TelemetrySpanScope gpuSpan(".rend.calc.gpuvec", host_->telemetry());
    SRECT canvasRect{0, list.canvas->width(), 0, list.canvas->height()};
    // A failed lock leaves the refresh pending for the next frame.
    if (list.canvas->lock(canvasRect)) {
      gpu->setPixelScale(pixelScale());
      host_->drawGpuVectors(root_, raster_, canvasRect);
      gpuVectorRefresh = false;
      list.canvas->unlock(false);
    }
  }
  collectContentRects();
}

void Window::render() {
  rendering_ = true;
  host_->markRenderedFrame(true);
  renderCalc();
  RenderTarget& list = *mainList_;
  const int32_t scale = pixelScale();
  if (!host_->beginFrame(scale)) {
    // Nothing is drawn; the next frame redraws everything.
    list.invalidateWholeStage();
  } else {
    if (!list.dirty.isEmpty() && list.canvas) {
      list.dirty.makeDisjoint();
      SRECT rects[4];
      int n = 0;
      for (int i = 0; i < list.dirty.count; i++) {
        SRECT r = SRECT::toDevice(list.dirty.rects[i], scale);
        if (!r.isEmpty() && r.xmin < r.xmax && r.ymin < r.ymax) rects[n++] = r;
      }
      if (n > 0 && !host_->softwareOnly() && host_->gpuRenderer()) {
        updateRects(rects, n);
        for (int i = 0; i < n; i++) addPresentedRect(rects[i]);
      } else {
        for (int i = 0; i < n; i++) {
          updateRects(&rects[i], 1);
          addPresentedRect(rects[i]);
          if (host_->aborted()) break;
        }
      }
    }
    list.dirtyBounds = SRECT::empty();
    list.dirty.clear();
    host_->endFrame();
  }
  host_->markRenderedFrame(false);
  rendering_ = false;
  WindowGpuRenderer* gpu = gpuRenderer();
  if (gpu && gpu->hasRenderCache()) gpu->endOfFrameHousekeeping();
}

void Window::addPresentedRect(const SRECT& deviceRect) {
  if (presented_.count == 4) presented_.mergeCheapestPair(true);
  if (presented_.count > 3) return;
  SRECT visible = host_->visibleRect();
  SRECT r = visible.isEmpty() ? deviceRect : SRECT::intersect(deviceRect, visible);
  if (r.isEmpty()) return;
  presented_.append(r);
}

int Window::takePresentedRects(SRECT* out) {
  renderCalc();
  const DirtyRegion& dirty = mainList_->dirty;
  for (int i = 0; i < dirty.count; i++) addPresentedRect(SRECT::toDevice(dirty.rects[i], pixelScale()));
  presented_.makeDisjoint();
  for (int i = 0; i < presented_.count; i++) out[i] = presented_.rects[i];
  return presented_.count;
}

void Window::setBackgroundColor(uint32_t argb, int32_t priority) {
  if (priority != -1 && backgroundPriority_ >= priority) return;
  if (argb != backgroundColor_) {
    mainList_->invalidateWholeStage();
    backgroundColor_ = argb;
    backgroundColorCopy_ = argb;
  }
  if (priority != -1) backgroundPriority_ = priority;
}

void Window::stageChanged() {
  mainList_->updateStageRect();
  mainList_->invalidateWholeStage();
  if (root_) root_->setDirty(1);
  host_->refreshFocusRect();
  if (host_->hasView()) host_->viewChanged();
  if (!root_) return;
  for (WindowNode* child = root_->firstChild(); child; child = child->nextSibling()) {
    if (child->wantsLayoutNotification()) child->notifyLayout();
  }
}

void Window::collectContentRects() {
  contentRects_.clear();
  if (!raster_ || !host_->hasView()) return;
  const WindowViewState view = host_->viewState();
  if (!view.softwareComposited) return;
  bool coversAll = view.stage3dLayerActive ? !view.stage3dBelowList : view.stageVideoPlane;
  const SRECT& stage = mainList_->stageRect;
  const int32_t scale = pixelScale();

  // Depth-first in child order over visible nodes, without recursion (trees made by script can be deep).
  WindowNode* node = root_;
  while (node && !coversAll) {
    bool descend = true;
    SRECT surfaceRect;
    if (node->cachedSurfaceRect(&surfaceRect)) {
      if (touches(surfaceRect, stage)) contentRects_.push_back(surfaceRect);
      descend = false;
    } else if (node != root_ && !node->excludedFromRender()) {
      SRECT b = node->deviceBounds();
      if (!b.isEmpty()) {
        b = {b.xmin - scale, b.xmax + scale, b.ymin - scale, b.ymax + scale};
        if (touches(b, stage)) {
          if (!contentRects_.empty() && touches(contentRects_.back(), b)) {
            contentRects_.back() = SRECT::unionWith(contentRects_.back(), b);
          } else {
            contentRects_.push_back(b);
          }
        }
      }
    }
    if (contentRects_.size() >= kMaxContentRects) {
      coversAll = true;
      break;
    }
    // Next node: the first visible child, else the next visible sibling of this node or an ancestor.
    WindowNode* nextNode = nullptr;
    if (descend) {
      for (WindowNode* c = node->firstChild(); c && !nextNode; c = c->nextSibling()) {
        if (c->isVisible()) nextNode = c;
      }
    }
    for (WindowNode* up = node; !nextNode && up && up != root_; up = up->parent()) {
      for (WindowNode* s = up->nextSibling(); s && !nextNode; s = s->nextSibling()) {
        if (s->isVisible()) nextNode = s;
      }
    }
    node = nextNode;
  }

  if (contentRects_.empty()) contentRects_.push_back(SRECT::empty());
  if (coversAll) {
    contentRects_.clear();
    return;
  }
  for (size_t a = 0; a < contentRects_.size(); a++) {
    for (size_t b = a + 1; b < contentRects_.size(); b++) {
      SRECT& ra = contentRects_[a];
      SRECT& rb = contentRects_[b];
      if (ra.isEmpty() || rb.isEmpty() || !touches(ra, rb)) continue;
      ra = SRECT::unionWith(ra, rb);
      rb.setEmpty();
      a = SIZE_MAX;  // restart from the first entry
      break;
    }
  }
  if (scale != 1) {
    for (SRECT& r : contentRects_) {
      if (!r.isEmpty()) r = SRECT::toDevice(r, scale);
    }
  }
}

}  // namespace coreplayer
