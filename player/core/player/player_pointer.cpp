// The player's entries of pointer input and the stage its dispatch sees. Before the dispatch, the entries do
// what the input layer does with a sample: a mouse move, press or release records where the pointer is,
// whether its button is down and which display list holds it, as the button tracking last saw it (the frame
// pass re-checks the pointer there after the display list changed); a move inside the view and a release
// move the mouse drag, and a finger's move inside the view and its end move that touch point's drag. Each
// entry runs inside its sampler pseudo-frame ("[mouseEvent]", "[touchEvent]", "[gestureEvent]").
#include "player/core/player/player_pointer.h"

#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/sampler_frame.h"
#include "player/movie/node/button_states.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

PointerDispatcher& PlayerPointer::dispatcherFor(DisplayListPart* window) {
  window_ = dynamic_cast<PlayerDisplayList*>(window);
  dispatcher_.setButtons(window_);
  return dispatcher_;
}

bool PlayerPointer::inView(int32_t x, int32_t y) const {
  StageView* view = window_ ? window_->view() : nullptr;
  if (!view) return false;
  const SRECT bounds = view->bounds();
  return x >= bounds.xmin && x <= bounds.xmax && y >= bounds.ymin && y <= bounds.ymax;
}

bool PlayerPointer::inMovieFrame(int32_t x, int32_t y) const {
  ScriptPlayer* movie = player_->rootMovie();
  MATRIX toStage;
  if (!window_ || !movie || !window_->viewMatrix().invert(&toStage, player_->usesFloatMatrices()))
    return false;
  const SPOINT p = toStage.transformPoint({x, y});
  const SRECT& frame = movie->frameRect;
  return p.x >= frame.xmin && p.x <= frame.xmax && p.y >= frame.ymin && p.y <= frame.ymax;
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

bool PlayerPointer::onStage(PointerNode* node) {
  if (!isLive(node) || !window_) return false;
  SObject* n = displayNode(node);
  while (n && n != window_->root) n = n->parent();
  return n != nullptr;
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
  SamplerFrameScope frame(avmCore.get(), "[mouseEvent]");
  PointerDispatcher& dispatcher = pointer->dispatcherFor(window);
  const bool move = kind == kMouseMove || kind == kMouseMoveWithMovement;
  if (move || kind == kMouseDown || kind == kMouseUp) {
    if (kind == kMouseDown) mouseButtonDown = true;
    if (kind == kMouseUp) mouseButtonDown = false;
    pointerPosition = SPOINT{x, y};
    pointerDisplayList = window;
    pointerState = mouseButtonDown ? 1 : 0;
    // Content of version 5 and earlier sees no pointer while it is outside the movie's frame.
    if (contentVersion() <= 5 && !pointer->inMovieFrame(x, y)) pointerState = -1;
  }
  if (dragNode && ((move && pointer->inView(x, y)) || kind == kMouseUp)) {
    SPOINT point{x, y};
    dragMove(&point);
  }
  return dispatcher.dispatchMouseEvent(kind, x, y, clickCount, handled);
}

bool CorePlayer::dispatchTouchEvent(DisplayListPart* window, const TouchEventData& data, bool* handled) {
  if (handled) *handled = false;
  PlayerPointer* pointer = playerPointer(this);
  if (!pointer || paused) return false;
  SamplerFrameScope frame(avmCore.get(), "[touchEvent]");
  PointerDispatcher& dispatcher = pointer->dispatcherFor(window);
  SPOINT point{static_cast<int32_t>(data.x), static_cast<int32_t>(data.y)};
  if ((data.stage & kTouchEnd) || ((data.stage & kTouchMove) && pointer->inView(point.x, point.y)))
    touchDragMove(data.id, &point);
  return dispatcher.dispatchTouchEvent(data, handled);
}

bool CorePlayer::dispatchGestureEvent(DisplayListPart* window, const GestureEventData& data, bool* handled) {
  if (handled) *handled = false;
  PlayerPointer* pointer = playerPointer(this);
  if (!pointer || paused) return false;
  SamplerFrameScope frame(avmCore.get(), "[gestureEvent]");
  return pointer->dispatcherFor(window).dispatchGestureEvent(data, handled);
}

int32_t CorePlayer::getInputMode() const {
  const auto* pointer = dynamic_cast<const PlayerPointer*>(pointerInput.get());
  return pointer ? pointer->dispatcher().inputMode() : 0;
}

int32_t CorePlayer::supportedInputModes() {
  PlayerPointer* pointer = playerPointer(this);
  if (!pointer) return 0;
  const PointerDispatcher& dispatcher = pointer->dispatcher();
  return dispatcher.maxTouchPoints() > 0 ? 3 : dispatcher.supportedInputKinds;
}

int32_t CorePlayer::maxTouchPoints() {
  PlayerPointer* pointer = playerPointer(this);
  return pointer ? pointer->dispatcher().maxTouchPoints() : 0;
}

std::vector<const char*> CorePlayer::supportedGestures() {
  PlayerPointer* pointer = playerPointer(this);
  return pointer ? pointer->dispatcher().supportedGestures() : std::vector<const char*>{};
}

bool CorePlayer::setInputMode(int32_t mode) {
  PlayerPointer* pointer = playerPointer(this);
  return pointer && mode >= 0 && mode <= 0xff && pointer->dispatcher().setInputMode(uint8_t(mode));
}

}  // namespace coreplayer
