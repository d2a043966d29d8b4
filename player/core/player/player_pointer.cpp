// The player's entries of pointer input and the stage its dispatch sees. A mouse move, press or release also
// records where the pointer is, whether its button is down and which display list holds it, as the button
// tracking last saw it: the frame pass re-checks the pointer there after the display list changed.
#include "player/core/player/player_pointer.h"

#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/button_states.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"

namespace coreplayer {

PointerDispatcher& PlayerPointer::dispatcherFor(DisplayListPart* window) {
  window_ = dynamic_cast<PlayerDisplayList*>(window);
  dispatcher_.setButtons(window_);
  return dispatcher_;
}

PointerNode* PlayerPointer::hitTest(int32_t x, int32_t y) {
  return window_ ? pointerNode(window_->buttonTargetAt(x, y)) : nullptr;
}

PointerNode* PlayerPointer::stageRoot() {
  return window_ ? pointerNode(window_->root) : nullptr;
}

// A node that goes leaves the dispatcher's slots (forgetNode); one destroyed by a listener during a sample
// is still allocated until the next collection, and counts as gone.
bool PlayerPointer::isLive(PointerNode* node) {
  return node && !displayNode(node)->isDestroyed();
}

bool PlayerPointer::isStaticText(PointerNode* node) {
  NodeTextField* field = displayNode(node)->editText();
  return field && (field->textFlags() & NodeTextField::kWasStatic);
}

bool PlayerPointer::trackAsMenu(PointerNode* node) {
  ButtonHost* buttons = player_->buttonHost();
  return buttons && buttons->tracksAsMenu(displayNode(node));
}

int32_t PlayerPointer::contentVersion() {
  return player_->contentVersion();
}

bool PlayerPointer::paused() {
  return player_->paused;
}

namespace {

PlayerPointer* playerPointer(CorePlayer* player) {
  return dynamic_cast<PlayerPointer*>(player->pointerInput.get());
}

}  // namespace

bool CorePlayer::dispatchMouseEvent(DisplayListPart* window, int32_t kind, int32_t x, int32_t y,
                                    int32_t clickCount, bool* handled) {
  if (handled) *handled = false;
  PlayerPointer* pointer = playerPointer(this);
  if (!pointer || paused) return false;
  if (kind == kMouseMove || kind == kMouseMoveWithMovement || kind == kMouseDown || kind == kMouseUp) {
    if (kind == kMouseDown) mouseButtonDown = true;
    if (kind == kMouseUp) mouseButtonDown = false;
    pointerPosition = SPOINT{x, y};
    pointerDisplayList = window;
    pointerState = mouseButtonDown ? 1 : 0;
  }
  return pointer->dispatcherFor(window).dispatchMouseEvent(kind, x, y, clickCount, handled);
}

bool CorePlayer::dispatchTouchEvent(DisplayListPart* window, const TouchEventData& data, bool* handled) {
  if (handled) *handled = false;
  PlayerPointer* pointer = playerPointer(this);
  if (!pointer) return false;
  return pointer->dispatcherFor(window).dispatchTouchEvent(data, handled);
}

bool CorePlayer::dispatchGestureEvent(DisplayListPart* window, const GestureEventData& data, bool* handled) {
  if (handled) *handled = false;
  PlayerPointer* pointer = playerPointer(this);
  if (!pointer) return false;
  return pointer->dispatcherFor(window).dispatchGestureEvent(data, handled);
}

}  // namespace coreplayer
