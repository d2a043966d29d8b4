// View sizing: which rectangles and which mode the camera gets, the stage size scripts see, the zoom
// rectangle of the debugger's commands and the full-screen source rectangle.
#include "player/core/player/player_display_list.h"

#include <algorithm>
#include <cmath>

#include "diag/telemetry/tlm_records.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/window.h"

namespace coreplayer {

namespace {

constexpr int32_t kFullScreenSourceLimit = 2880;

SRECT scaled(const SRECT& r, float s) {
  return SRECT{static_cast<int32_t>(r.xmin * s), static_cast<int32_t>(r.xmax * s),
               static_cast<int32_t>(r.ymin * s), static_cast<int32_t>(r.ymax * s)};
}

// A device-pixel extent in stage pixels.
int32_t devicePixelsToStage(int32_t value, double ratio) {
  if (!(ratio > 0)) return value;
  return static_cast<int32_t>(std::lround(value / ratio));
}

}  // namespace

ScriptPlayer* PlayerDisplayList::shownMovie() const {
  return rootMovie ? rootMovie : player_->rootMovie();
}

void PlayerDisplayList::resizeView(int kind) {
  onResize(kind);
  if (!view_) return;
  const SRECT v = view_->bounds();
  player_->updateScreenResolution(v.width(), v.height());
  ScriptPlayer* r = shownMovie();
  const SRECT frame = r ? r->frameRect : SRECT{};
  if (player_->contentVersion() >= 8) {
    bestQuality = player_->bestQuality;
    reducedQuality = player_->frameQuality == 0;
  } else {
    reducedQuality = r && r->frameCount >= 2 && !player_->bestQuality;
    bestQuality = false;
  }
  SRECT source = frame;
  SRECT destination = v;
  uint32_t mode = viewFlags;
  if (!player_->fullScreenSourceRect.isEmpty() && view_->isFullScreen()) {
    destination = player_->fullScreenSourceRect;
    mode = kNoAlignment | kScaleNoScale;
  } else if (!zoomRect.isEmpty() && scaleMode() != kScaleNoScale) {
    source = zoomRect;
  }
  view_->setCamera(source, destination, player_->frameQuality, mode);
  // The window's stage matrix follows the camera; it repaints only when the matrix or quality changed.
  if (window_) window_->computeStageMatrix(source, destination, player_->frameQuality, int32_t(mode & 0x1FF));
  if (player_->avmCore) player_->avmCore->stageViewChanged(this);
  if (kind == 1) view_->redrawNow();
  if (kind == 2) view_->updateSurfaces();
  if (::Telemetry* telemetry = player_->telemetryObject(); telemetry && telemetry->active) {
    diag::TlmRectRecord shown(0, v.width(), 0, v.height());
    telemetry->writeRecord(".player.view.resize", &shown, false);
  }
}

void PlayerDisplayList::onResize(int) {
  if (!view_) return;
  if (player_->maxSwfVersion < 9 || scaleMode() == kScaleNoScale) {
    SRECT b = view_->bounds();
    const bool fullScreen = view_->isFullScreen();
    if (!fullScreen && contentScale != 1.0f) b = scaled(b, contentScale);
    int32_t w = b.width();
    int32_t h = b.height();
    if (!(!player_->fullScreenSourceRect.isEmpty() && fullScreen)) {
      w = devicePixelsToStage(w, view_->pixelRatio());
      h = devicePixelsToStage(h, view_->pixelRatio());
    }
    if (stageWidth == w && stageHeight == h && w != 0 && h != 0) {
      refreshFocusRect();
      return;
    }
    stageWidth = w;
    stageHeight = h;
    refreshFocusRect();
    if (player_->clearing) return;
    if (player_->avmCore) player_->avmCore->stageResized(this);
    player_->broadcastLegacyEvent("Stage", "onResize", 0, nullptr, nullptr);
    return;
  }
  ScriptPlayer* r = shownMovie();
  const SRECT f = r ? r->frameRect : SRECT{0, 0, 0, 0};
  stageWidth = (f.xmax - f.xmin) / 20;
  stageHeight = (f.ymax - f.ymin) / 20;
  refreshFocusRect();
}

void PlayerDisplayList::refreshFocusRect() {
  if (!focusRectNode || player_->isClosing() || focusRect.isEmpty()) return;
  const int setting = focusRectNode->focusRect();
  if (!(setting == 1 || (setting == -1 && showFocusRect))) return;
  focusRect = stageBoundsOf(focusRectNode);
  redrawFocusRect();
}

void PlayerDisplayList::zoomTo(int32_t width, int32_t height, SPOINT centre) {
  if (!view_ || player_->paused) return;
  if (scaleMode() == kScaleNoScale) setScaleMode(kScaleShowAll);
  const SRECT v = view_->bounds();
  // The zoom rectangle is never smaller in twips than the view is in pixels: at most 20 times.
  const int32_t f = std::max(v.width(), width);
  const int32_t g = std::max(v.height(), height);
  SRECT z{centre.x - f / 2, centre.x + f / 2, centre.y - g / 2, centre.y + g / 2};
  ScriptPlayer* r = shownMovie();
  const SRECT frame = r ? r->frameRect : SRECT{};
  if (z.xmin < frame.xmin) {
    z.xmax += frame.xmin - z.xmin;
    z.xmin = frame.xmin;
  }
  if (z.xmax > frame.xmax) {
    z.xmin -= z.xmax - frame.xmax;
    z.xmax = frame.xmax;
  }
  if (z.ymin < frame.ymin) {
    z.ymax += frame.ymin - z.ymin;
    z.ymin = frame.ymin;
  }
  if (z.ymax > frame.ymax) {
    z.ymin -= z.ymax - frame.ymax;
    z.ymax = frame.ymax;
  }
  zoomRect = SRECT::intersect(z, frame);
  if (zoomRect.isEmpty() || (f >= frame.width() && g >= frame.height())) {
    zoomShowAll();
    return;
  }
  resizeView(2);
}

void PlayerDisplayList::zoomBy(int32_t factor, const SPOINT* viewPoint) {
  if (!view_ || player_->paused) return;
  MATRIX inverse;
  view_->stageToViewMatrix().invert(&inverse);
  const SRECT visible = inverse.transformRect(view_->bounds());
  zoomRect = visible;
  SPOINT centre = viewPoint ? inverse.transformPoint(*viewPoint)
                            : SPOINT{visible.xmin + visible.width() / 2, visible.ymin + visible.height() / 2};
  const auto w = static_cast<int32_t>((int64_t{visible.width()} * factor + 0x8000) >> 16);
  const auto h = static_cast<int32_t>((int64_t{visible.height()} * factor + 0x8000) >> 16);
  zoomTo(w, h, centre);
}

void PlayerDisplayList::zoomShowAll() {
  if (player_->paused) return;
  if (scaleMode() == kScaleNoScale) setScaleMode(kScaleShowAll);
  zoomRect.setEmpty();
  resizeView(2);
}

void PlayerDisplayList::zoom100() {
  if (!view_ || player_->paused) return;
  if (viewFlags & kZoom100Allowed) {
    const SRECT v = view_->bounds();
    zoomRect = SRECT{0, v.width() * 20, 0, v.height() * 20};
  } else {
    zoomRect.setEmpty();
    setScaleMode(kScaleNoScale);
  }
  resizeView(2);
}

std::unique_ptr<DisplayListPart> PlayerParts::mainDisplayList(CorePlayer* p) {
  return std::make_unique<PlayerDisplayList>(p);
}

void CorePlayer::setFullScreenSourceRect(const SRECT& rect) {
  SRECT r = rect;
  if (!r.isEmpty()) {
    if (r.xmax - r.xmin >= kFullScreenSourceLimit) r.xmax = r.xmin + kFullScreenSourceLimit;
    if (r.ymax - r.ymin >= kFullScreenSourceLimit) r.ymax = r.ymin + kFullScreenSourceLimit;
  }
  const bool changed = !(r == fullScreenSourceRect);
  fullScreenSourceRect = r;
  auto* main = dynamic_cast<PlayerDisplayList*>(mainDisplayList.get());
  if (changed && main && main->view() && main->view()->isFullScreen()) {
    main->resizeView(2);
    main->view()->fullScreenUpdate();
  }
}

}  // namespace coreplayer
