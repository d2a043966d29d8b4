// The View's mouse, double-click, touch and gesture handlers. Each enters the player through its entry
// guard and hands the event to its consumers in one order: the View's listeners, the gates, the legacy
// clip event and the legacy "Mouse" listeners, the point tracker (mouse focus, tab focus, capture, cursor),
// and the player's pointer dispatch, which keeps the per-pointer rules (button tracking, over/out chains,
// click, release outside, touch points) and raises the script events. Also here: the cursor choice, the
// mouse lock and the pan of zoomed content.
#include <algorithm>

#include "diag/telemetry.h"
#include "natives/events/view/view.h"
#include "natives/events/view/view_scopes.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/window.h"

namespace coreplayer {

namespace {

// Legacy clip-event flags of the three mouse events.
constexpr uint32_t kClipMouseMove = 0x08, kClipMouseDown = 0x10, kClipMouseUp = 0x20;

bool contains(const SRECT& r, int32_t x, int32_t y) {
  return !r.isEmpty() && x >= r.xmin && x <= r.xmax && y >= r.ymin && y <= r.ymax;
}

}  // namespace

void View::addListener(EventListener* listener) {
  if (!listener) return;
  if (!listeners_) listeners_ = std::make_unique<std::vector<EventListener*>>();
  listeners_->push_back(listener);
}

void View::removeListener(EventListener* listener) {
  if (!listeners_) return;
  auto it = std::find(listeners_->begin(), listeners_->end(), listener);
  if (it != listeners_->end()) listeners_->erase(it);
  if (listeners_->empty()) listeners_.reset();
}

bool View::commonGate() {
  if (player_->paused || player_->isClosing() || !player_->playing) return false;
  return !(player_->debugger && player_->debugger->isSuspended());
}

bool View::inputGate() const {
  return player_->inputEnabled && !player_->modalOverlay;
}

bool View::handleMouseMove(int32_t x, int32_t y, bool force) {
  bool taken = false;
  player_->enter([&] {
    if (listeners_) {
      // A hook may remove listeners: the walk runs over the list as it was.
      const std::vector<EventListener*> hooks = *listeners_;
      for (EventListener* l : hooks)
        if (l->mouseMove(this, x, y)) return;
    }
    if (!commonGate()) return;
    const SPOINT& last = player_->pointerPosition;
    if (!force && player_->pointerDisplayList == displayList_ && last.x == x && last.y == y) return;
    if (!inputGate()) return;
    TelemetrySpanScope span(".player.mouse.move", telemetry());
    if ((rootVersion(player_) >= 6 && player_->mouseButtonDown) || contains(bounds(), x, y))
      taken |= player_->broadcastClipEvent(kClipMouseMove, 0);
    player_->broadcastLegacyEvent("Mouse", "onMouseMove", 0, nullptr, nullptr);
    // The field of a press follows the pointer while the button is held.
    if (SObject* text = textFocusField();
        text && text->editText()->trackPointer(SPOINT{x, y}, player_->buttonDownByte ? 1 : 4, 0)) {
      player_->dispatchMouseEvent(displayList_, kMouseMove, x, y, 0, nullptr);
      taken = true;
      return;
    }
    if (player_->panning) {
      pan(x, y);
      taken = true;
    } else {
      taken |= trackButtonPoint(SPOINT{x, y}, player_->mouseButtonDown, 0);
    }
    // The dispatch records the position and moves a drag inside the view.
    taken |= player_->dispatchMouseEvent(displayList_, kMouseMove, x, y, 0, nullptr);
  });
  return taken;
}

bool View::handleMouseDown(int32_t x, int32_t y, int32_t clickCount) {
  bool taken = false;
  player_->enter([&] {
    if (player_->isClosing()) return;
    if (listeners_) {
      const std::vector<EventListener*> hooks = *listeners_;
      for (EventListener* l : hooks)
        if (l->mouseDown(this, x, y)) return;
    }
    if (player_->paused) return;
    if (isMouseLocked()) x = y = 0;
    TelemetrySpanScope span(".player.mouse.down", telemetry());
    if (!commonGate()) return;
    struct ButtonDownOnExit {
      CorePlayer* player;
      ~ButtonDownOnExit() {
        if (PlatformGlobals::isLivePlayer(player)) player->buttonDownByte = true;
      }
    } onExit{player_};
    player_->mousePressed = true;
    player_->mouseButtonDown = true;
    if (!inputGate()) return;
    taken |= player_->broadcastClipEvent(kClipMouseDown, 0);
    player_->broadcastLegacyEvent("Mouse", "onMouseDown", 0, nullptr, nullptr);
    taken |= trackButtonPoint(SPOINT{x, y}, true, clickCount);
    taken |= player_->dispatchMouseEvent(displayList_, kMouseDown, x, y, clickCount, nullptr);
    // A press on nothing while the content is zoomed starts a pan.
    if (!displayList_->zoomRect.isEmpty() && !displayList_->buttonTargetAt(x, y)) {
      player_->panOrigin = SPOINT{x, y};
      player_->panning = true;
      client_->captureMouse();
    }
  });
  return taken;
}

bool View::handleMouseUp(int32_t x, int32_t y, int32_t clickCount) {
  bool taken = false;
  if (player_->isClosing()) return false;
  player_->enter([&] {
    // The byte goes however the handler ends.
    struct ButtonUpOnExit {
      CorePlayer* player;
      ~ButtonUpOnExit() {
        if (PlatformGlobals::isLivePlayer(player)) player->buttonDownByte = false;
      }
    } onExit{player_};
    client_->releaseMouse();
    if (listeners_) {
      const std::vector<EventListener*> hooks = *listeners_;
      for (EventListener* l : hooks)
        if (l->mouseUp(this, x, y)) return;
    }
    if (player_->paused) return;
    if (isMouseLocked()) x = y = 0;
    TelemetrySpanScope span(".player.mouse.up", telemetry());
    FlagScope gesture(player_->userGesture);
    // Only a release that follows an accepted press is dispatched.
    if (!player_->mousePressed) return;
    player_->mousePressed = false;
    player_->mouseButtonDown = false;
    if (!inputGate()) return;
    taken |= player_->broadcastClipEvent(kClipMouseUp, 0);
    player_->broadcastLegacyEvent("Mouse", "onMouseUp", 0, nullptr, nullptr);
    // The release of a press on the focused text field ends its selection or follows its link.
    if (SObject* text = textFocusField();
        text && text->editText()->trackPointer(SPOINT{x, y}, 2, clickCount)) {
      player_->dispatchMouseEvent(displayList_, kMouseUp, x, y, clickCount, nullptr);
      taken = true;
      return;
    }
    if (player_->panning) {
      player_->panning = false;
      player_->dispatchMouseEvent(displayList_, kMouseUp, x, y, clickCount, nullptr);
      taken = true;
      return;
    }
    taken |= trackButtonPoint(SPOINT{x, y}, false, clickCount);
    taken |= player_->dispatchMouseEvent(displayList_, kMouseUp, x, y, clickCount, nullptr);
  });
  return taken;
}

bool View::handleDoubleClick(int32_t x, int32_t y, int32_t clickCount) {
  bool taken = false;
  player_->enter([&] {
    struct ButtonUpOnExit {
      CorePlayer* player;
      ~ButtonUpOnExit() {
        if (PlatformGlobals::isLivePlayer(player)) player->buttonDownByte = false;
      }
    } onExit{player_};
    if (player_->isClosing()) return;
    client_->releaseMouse();
    if (!commonGate()) return;
    FlagScope gesture(player_->userGesture);
    if (!inputGate()) return;
    if (clickCount == 2)
      taken |= player_->dispatchMouseEvent(displayList_, kMouseDoubleTap, x, y, 2, nullptr);
  });
  return taken;
}

bool View::trackButtonPoint(SPOINT point, bool buttonDown, int32_t clickCount) {
  if (player_->paused) return false;
  TelemetrySpanScope span(".buttonpoint", telemetry());
  SObject* hit = displayList_->buttonTargetAt(point.x, point.y);
  // A press here is a press that the platform's button byte has not seen yet.
  const bool press = buttonDown && !player_->buttonDownByte;
  bool changed = false;
  // The link under the pointer takes its hover (or, pressed, active) style; the field left loses it.
  SObject* const field = hit && hit->kind() == kEditTextChar && hit->editText() ? hit : nullptr;
  if (SObject* left = displayList_->linkHoverNode; left && left != field && left->editText())
    left->editText()->updateLinkHover(nullptr, false);
  displayList_->linkHoverNode = field;
  if (field) {
    field->editText()->updateLinkHover(&point, player_->mouseButtonDown);
    return trackTextField(hit, point, buttonDown, clickCount);
  }
  displayList_->textInputState = 0;
  if (press && hit) {
    const int32_t version = player_->contentVersion();
    bool mayFocus = true;
    if (version >= 9) mayFocus = !displayList_->sendFocusChange(hit, kFocusByPointer, 0);
    // An ancestor that keeps its children out of the tab order keeps this one from taking focus.
    for (SObject* a = hit->parent(); mayFocus && a; a = a->parent())
      if (displayList_->legacyFlag(a, "tabChildren") == 0) mayFocus = false;
    if (mayFocus && displayList_->showFocusRect) {
      displayList_->focusRectNode = nullptr;
      displayList_->focusRect.setEmpty();
      if (displayList_->isTabEnabled(hit, nullptr)) {
        displayList_->focusRectNode = hit;
        displayList_->focusRect = displayList_->stageBoundsOf(hit);
        displayList_->moveKeyboardFocus(hit, kFocusByPointer, nullptr);
      } else {
        displayList_->moveKeyboardFocus(nullptr, kFocusByPointer, nullptr);
      }
      changed = true;
    }
  }
  // The capture follows the button: a press on something captures the pointer (the native view keeps
  // sending while the button is down), a release lets it go; moves leave it as it is.
  if (press && hit) client_->captureMouse();
  if (!buttonDown && player_->buttonDownByte) client_->releaseMouse();
  if (!isMouseLocked() && client_->hasCursor()) updateCursor();
  return changed;
}

bool View::trackTextField(SObject* hit, SPOINT point, bool buttonDown, int32_t clickCount) {
  NodeTextField* field = hit->editText();
  if (!buttonDown) {
    client_->releaseMouse();
  } else if (!player_->buttonDownByte) {
    if (player_->contentVersion() >= 9 && displayList_->sendFocusChange(hit, kFocusByPointer, 0))
      return false;
    client_->captureMouse();
    // A press on a field without the focus gives it the focus first; the focused field then takes the press.
    if (displayList_->textFocus != hit) displayList_->setTextInputFocus(hit, true);
    if (displayList_->textFocus == hit) field->trackPointer(point, 0, clickCount);
  }
  // The cursor over the field: a hand over a link, the text cursor over selectable text.
  displayList_->textInputState = field->linkUnder(point)                           ? 1
                                 : (field->textFlags() & NodeTextField::kNoSelect) ? 0
                                                                                   : 2;
  if (!isMouseLocked() && client_->hasCursor()) updateCursor();
  return true;
}

SObject* View::textFocusField() const {
  SObject* text = displayList_->textFocus;
  return text && text->kind() == kEditTextChar && text->editText() ? text : nullptr;
}

bool View::wantsHandCursor(SObject* node) {
  if (node != handCursorNode_) {
    handCursorNode_ = node;
    handCursorAnswer_ = node->getAvm1Property("useHandCursor", true);
  }
  return handCursorAnswer_;
}

int32_t View::computeCursor() {
  // A cursor the script chose holds over whatever lies under the pointer.
  if (player_->scriptCursor >= 0) {
    cursorKind_ = isMouseLocked() || player_->pointerHidden ? 0 : player_->scriptCursor;
    return cursorKind_;
  }
  int32_t kind = 1;
  SObject* node = displayList_->buttonTargetAt(player_->pointerPosition.x, player_->pointerPosition.y);
  // Hidden by script (Mouse.hide) or locked.
  if (isMouseLocked() || player_->pointerHidden) {
    kind = 0;
  } else if (!node) {
    kind = displayList_->zoomRect.isEmpty() ? 1 : 3;
  } else if (node->kind() == kButtonChar || node->actsAsButton()) {
    kind = wantsHandCursor(node) ? 2 : 1;
  }
  if (displayList_->textInputState == 1) kind = 2;
  if (displayList_->textInputState == 2)
    kind = !client_->isFullScreen() || client_->isFullScreenInteractive() ? 4 : 1;
  cursorKind_ = kind;
  return kind;
}

void View::updateCursor() {
  player_->setCursor(computeCursor());
}

bool View::isMouseLocked() {
  if (client_->isFullScreen() && player_->mouseLockAllowed && mouseLocked_) return true;
  mouseLocked_ = false;
  return false;
}

void View::setMouseLock(bool on) {
  const bool allowed = client_->isFullScreen() && player_->mouseLockAllowed;
  on = on && allowed;
  if (on == mouseLocked_) return;
  mouseLocked_ = on;
  player_->setCursor(computeCursor());
}

SRECT View::panRectangle(const SRECT& frame, const SRECT& view, SPOINT origin, SPOINT point,
                         const SRECT& panRect) {
  const int32_t dx = std::clamp(origin.x - point.x, std::min(frame.xmin - view.xmin, 0),
                                std::max(frame.xmax - view.xmax, 0));
  const int32_t dy = std::clamp(origin.y - point.y, std::min(frame.ymin - view.ymin, 0),
                                std::max(frame.ymax - view.ymax, 0));
  if (panRect.isEmpty()) return panRect;
  return SRECT{view.xmin + dx, view.xmax + dx, view.ymin + dy, view.ymax + dy};
}

void View::pan(int32_t x, int32_t y) {
  ScriptPlayer* root = displayList_->shownMovie();
  if (!root) return;
  const MATRIX toView = stageToViewMatrix();
  MATRIX toStage;
  if (!toView.invert(&toStage)) return;
  const SRECT moved = panRectangle(toView.transformRect(root->frameRect), bounds(), player_->panOrigin,
                                   SPOINT{x, y}, displayList_->zoomRect);
  if (!moved.isEmpty()) displayList_->zoomRect = toStage.transformRect(moved);
  displayList_->resizeView(0);
  displayList_->window()->invalidateWholeStage();
  player_->panOrigin = SPOINT{x, y};
}

bool View::handleTouch(const TouchEventData& data) {
  constexpr uint8_t kAnyPhase =
      kTouchMove | kTouchBegin | kTouchEnd | kProximityMove | kProximityBegin | kProximityEnd;
  bool taken = false;
  player_->enter([&] {
    TelemetrySpanScope span(".player.touch", telemetry());
    if (!(data.stage & kAnyPhase) || touchListenerCount() == 0) return;
    if (player_->paused || player_->isClosing() || !player_->playing) return;
    const bool pureMove = data.stage == kTouchMove;
    if (pureMove && player_->debugger && player_->debugger->isSuspended()) return;
    if (!inputGate()) return;
    // The dispatch moves this finger's drag (an end, or a move inside the view) before its events.
    taken = player_->dispatchTouchEvent(displayList_, data, nullptr);
    if (data.stage & (kTouchBegin | kTouchEnd)) client_->releaseMouse();
  });
  return taken;
}

bool View::handleGesture(GestureEventData data) {
  // Every phase but a lone begin or a lone all goes to the target the gesture began on.
  data.continuation = data.phase != 2 && data.phase != 8;
  bool taken = false;
  player_->enter([&] {
    TelemetrySpanScope span(".player.gesture", telemetry(), true, data.type);
    if (gestureListenerCount() == 0 || player_->isClosing()) return;
    if (player_->paused || !player_->playing || !inputGate()) return;
    taken = player_->dispatchGestureEvent(displayList_, data, nullptr);
    client_->releaseMouse();
  });
  return taken;
}

}  // namespace coreplayer
