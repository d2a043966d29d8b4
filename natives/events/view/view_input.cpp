// The View's input handlers: the platform's mouse, double-click, touch and gesture samples enter the player
// through its entry guard, pass the input gate, are measured, reach the legacy "Mouse" listeners (mouse
// only) and then the player's pointer dispatch, which records the pointer, moves drags, feeds the window's
// button tracking and dispatches the script events.
#include "diag/telemetry.h"
#include "natives/events/view/view.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

// Nothing reaches a player that is paused, held at a breakpoint, quitting or not yet playing.
bool View::acceptsInput() const {
  if (player_->paused || player_->isClosing() || !player_->playing) return false;
  return !(player_->debugger && player_->debugger->isSuspended());
}

bool View::handleMouseMove(int32_t x, int32_t y, bool buttonDown, bool movement) {
  bool taken = false;
  player_->enter([&] {
    if (!acceptsInput()) return;
    const SPOINT& last = player_->pointerPosition;
    if (!buttonDown && player_->pointerDisplayList == displayList_ && last.x == x && last.y == y) return;
    TelemetrySpanScope span(telemetry(), ".player.mouse.move");
    player_->broadcastLegacyEvent("Mouse", "onMouseMove", 0, nullptr, nullptr);
    taken = player_->dispatchMouseEvent(displayList_, movement ? kMouseMoveWithMovement : kMouseMove, x, y, 0,
                                        nullptr);
  });
  return taken;
}

bool View::handleMouseDown(int32_t x, int32_t y, int32_t clickCount) {
  bool taken = false;
  player_->enter([&] {
    if (!acceptsInput()) return;
    TelemetrySpanScope span(telemetry(), ".player.mouse.down");
    player_->broadcastLegacyEvent("Mouse", "onMouseDown", 0, nullptr, nullptr);
    taken = player_->dispatchMouseEvent(displayList_, kMouseDown, x, y, clickCount, nullptr);
  });
  return taken;
}

bool View::handleMouseUp(int32_t x, int32_t y, int32_t clickCount) {
  bool taken = false;
  player_->enter([&] {
    if (!acceptsInput()) return;
    TelemetrySpanScope span(telemetry(), ".player.mouse.up");
    player_->broadcastLegacyEvent("Mouse", "onMouseUp", 0, nullptr, nullptr);
    taken = player_->dispatchMouseEvent(displayList_, kMouseUp, x, y, clickCount, nullptr);
  });
  return taken;
}

bool View::handleDoubleClick(int32_t x, int32_t y, int32_t clickCount) {
  bool taken = false;
  player_->enter([&] {
    if (!acceptsInput()) return;
    taken = player_->dispatchMouseEvent(displayList_, kMouseDoubleTap, x, y, clickCount, nullptr);
  });
  return taken;
}

bool View::handleTouch(const TouchEventData& data) {
  constexpr uint8_t kAnyPhase =
      kTouchMove | kTouchBegin | kTouchEnd | kProximityMove | kProximityBegin | kProximityEnd;
  bool taken = false;
  player_->enter([&] {
    TelemetrySpanScope span(telemetry(), ".player.touch");
    if (!(data.stage & kAnyPhase)) return;
    if (player_->paused || player_->isClosing() || !player_->playing) return;
    const bool pureMove = data.stage == kTouchMove;
    if (pureMove && player_->debugger && player_->debugger->isSuspended()) return;
    taken = player_->dispatchTouchEvent(displayList_, data, nullptr);
  });
  return taken;
}

bool View::handleGesture(const GestureEventData& data) {
  bool taken = false;
  player_->enter([&] {
    TelemetrySpanScope span(telemetry(), ".player.gesture", data.type);
    if (player_->isClosing() || !player_->playing) return;
    taken = player_->dispatchGestureEvent(displayList_, data, nullptr);
  });
  return taken;
}

}  // namespace coreplayer
