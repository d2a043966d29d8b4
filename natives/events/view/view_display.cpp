// The View's display side: choosing, making, resizing and dropping the display context through the client,
// the canvas the window's main list draws into, and the frame's way to the screen — the render pass inside
// the display steps, the device rectangles it painted, the flush within the context's frame and GPU lock.
#include <algorithm>

#include "diag/telemetry.h"
#include "natives/events/view/view.h"
#include "player/core/player/core_player.h"
#include "render/soft/window.h"

namespace coreplayer {

namespace {

// Why the display's GPU lock is held: the stage-video step of a present, and a flush (on behalf of the
// display context, whose own present then sees itself as the last holder).
constexpr int32_t kPresentLockKind = 20;
constexpr int32_t kFlushLockKind = 4;

}  // namespace

const char* View::displayModeName(uint32_t mode, bool fullScreen) {
  if (fullScreen) return "fullscreen";
  static constexpr const char* kNames[] = {"auto", "cpu", "gpu", "direct", "windowless", "transparent"};
  return mode < std::size(kNames) ? kNames[mode] : "";
}

bool View::attachStageCanvas() {
  Canvas* canvas = displayContext_ ? displayContext_->stageSurface() : nullptr;
  RenderTarget& main = displayList_->window()->mainList();
  if (main.canvas == canvas) return false;
  // The canvas stays the display context's: the list only borrows it.
  main.setCanvas(canvas);
  return true;
}

std::unique_ptr<DisplayContext> View::chooseDisplayMode(const SRECT& bounds) {
  if (bounds.isEmpty() || bounds.width() <= 0 || bounds.height() <= 0) return nullptr;
  const bool fullScreen = client_->isFullScreen();
  const bool preference = client_->prefersHardware();
  DisplayRequest request;
  request.width = bounds.width();
  request.height = bounds.height();
  SRECT screen;
  client_->screenBounds(&screen);
  request.screenWidth = fullScreen && !screen.isEmpty() ? screen.width() : request.width;
  request.screenHeight = fullScreen && !screen.isEmpty() ? screen.height() : request.height;
  const uint32_t mode = renderMode_;
  const bool tryHardware =
      hardwareAllowed && (mode == 2 || mode == 3 || (mode == 0 && (preference || fullScreen)));
  request.mode = mode == 2 || (mode == 0 && preference) ? 3 : mode;
  std::unique_ptr<DisplayContext> made;
  for (bool hardware : {true, false}) {
    if (hardware && !tryHardware) continue;
    request.hardware = hardware;
    made = client_->createDisplayContext(request);
    if (made) break;
  }
  if (::Telemetry* t = telemetry())
    t->writeString(".rend.display.mode", displayModeName(request.mode, made && made->isFullScreen()));
  return made;
}

bool View::installDisplayContext(const SRECT& bounds) {
  std::unique_ptr<DisplayContext> made;
  {
    TelemetrySpanScope span(".rend.display.create", telemetry());
    made = chooseDisplayMode(bounds);
  }
  if (!made) return false;
  {
    host::CriticalSectionLock hold(lock_);
    displayContext_ = std::move(made);
  }
  if (attachStageCanvas()) displayList_->window()->invalidateWholeStage();
  return true;
}

bool View::resizeDisplayContext(int32_t width, int32_t height) {
  if (displayContext_->canFit(width, height)) return true;
  // The context replaces its canvas on the way and the old one goes: the window lets go of it first (a new
  // canvas may even come back at the old one's address, which a comparison would take for the same).
  displayList_->window()->mainList().setCanvas(nullptr);
  bool followed;
  {
    TelemetrySpanScope span(".rend.display.resize", telemetry());
    followed = displayContext_->configurationChanged(width, height);
  }
  if (!followed) {
    dropDisplayContext();
    return false;
  }
  displayContext_->setFlags(false, false);
  attachStageCanvas();
  displayList_->window()->invalidateWholeStage();
  displayList_->resizeView(0);
  return true;
}

bool View::createDisplay(bool) {
  if (!displayEnabled || player_->isClosing()) return false;
  SRECT bounds;
  client_->windowConfiguration(&bounds);
  if (displayContext_) {
    if (bounds.isEmpty() || bounds.width() < 1 || bounds.height() < 1) return false;
    if (!resizeDisplayContext(bounds.width(), bounds.height())) return false;
  } else if (!installDisplayContext(bounds)) {
    return false;
  }
  return client_->canCreateDisplay() && client_->displayReady();
}

void View::dropDisplayContext() {
  // A 3D device may draw into the display context: its context goes first.
  if (displayContext_ && releaseStage3DContext) {
    if (korvex::ScriptObject* stage3D = getStage3D(0)) releaseStage3DContext(stage3D);
  }
  std::unique_ptr<DisplayContext> old;
  {
    host::CriticalSectionLock hold(lock_);
    old = std::move(displayContext_);
  }
  if (old && client_ && !destroying_) client_->displayContextDropped(old.get());
  if (!old || !displayList_) return;
  // The window must not draw into the canvas that goes with the context.
  attachStageCanvas();
  displayList_->window()->invalidateWholeStage();
}

std::unique_ptr<Canvas> View::createCanvas(int32_t width, int32_t height, uint32_t format, int32_t flags) {
  if (displayContext_) return displayContext_->createCanvas(width, height, format, flags);
  if (flags & 0x100) return client_->createCanvas(width, height, format, flags);
  return nullptr;
}

void View::present() {
  if (displayContext_ && displayContext_->openFrame()) {
    DisplayGPULock::Scope hold(displayContext_->lock(), kPresentLockKind);
    layoutStageVideos();
    displayContext_->closeFrame();
  }
  if (client_->needsFirstPresent()) {
    client_->recreateDisplay();
    return;
  }
  displayList_->broadcastRender();
  // A display made or resized here is drawn into by this very pass.
  createDisplay(false);
  Window* window = displayList_->window();
  window->render();
  SRECT rects[4];
  const int32_t count = window->takePresentedRects(rects);
  window->clearPresentedRects();
  if (count > 0) {
    paintDirty(rects, count);
  } else {
    flushDisplay();
  }
}

void View::paintDirty(const SRECT* rects, int32_t count) {
  SRECT painted[4];
  count = std::min<int32_t>(count, std::size(painted));
  std::copy(rects, rects + count, painted);
  // While the window draws into a canvas the frame goes out in one piece.
  if (displayList_->window()->mainList().canvas) {
    for (int32_t i = 1; i < count; i++) painted[0] = SRECT::unionWith(painted[0], painted[i]);
    count = std::min<int32_t>(count, 1);
  }
  client_->beginPaint();
  if (displayContext_ && !displayContext_->keepsPartialFrames())
    displayList_->window()->invalidateWholeStage();
  bool worked = false;
  for (int32_t i = 0; i < count; i++) worked |= paintRect(painted[i], false);
  if (displayContext_ && worked) flushDisplay();
}

bool View::paintRect(const SRECT& rect, bool flush) {
  bool worked = false;
  if (createDisplay(true) && displayContext_) {
    const SRECT surface{0, displayContext_->targetWidth(), 0, displayContext_->targetHeight()};
    const SRECT clipped = SRECT::intersect(rect, surface);
    if (!clipped.isEmpty() && clipped.width() > 0 && clipped.height() > 0)
      worked = displayContext_->paint(clipped.xmin, clipped.ymin, clipped.width(), clipped.height());
  } else if (!displayContext_) {
    client_->paintWithoutContext(bounds());
  }
  if (flush) flushDisplay();
  return worked;
}

void View::flushDisplay() {
  if (!displayContext_ || displayContext_->targetWidth() <= 0 || !displayContext_->openFrame()) return;
  {
    DisplayGPULock::Scope hold(displayContext_->lock(), kFlushLockKind, displayContext_.get());
    layoutStageVideos();
    displayContext_->present();
  }
  displayContext_->closeFrame();
}

}  // namespace coreplayer
