// Touch drags: a clip follows one finger. Each touch point keeps a drag of its own (node, anchor, limits),
// and every operation runs the mouse drag's code with the touch point's values swapped into the player for
// its duration: the pointer position is the finger's last sample, so the drop target is the node under the
// finger.
#include "player/core/player/core_player.h"
#include "player/core/player/player_pointer.h"
#include "player/movie/timeline/script_thread.h"

namespace coreplayer {

namespace {

using TouchPoint = PointerDispatcher::TouchPointState;

TouchPoint* touchPointOf(CorePlayer* player, int32_t id) {
  auto* pointer = dynamic_cast<PlayerPointer*>(player->pointerInput.get());
  return pointer ? pointer->dispatcher().touchPoint(id) : nullptr;
}

// The player's mouse drag and pointer position, replaced by the touch point's until the scope ends.
class TouchDragScope {
 public:
  TouchDragScope(CorePlayer* player, const TouchPoint& point)
      : player_(player),
        position_(player->pointerPosition),
        node_(player->dragNode),
        inProgress_(player->dragInProgress),
        anchor_(player->dragAnchor),
        bounds_(player->dragBounds) {
    player->pointerPosition = SPOINT{static_cast<int32_t>(point.data.x), static_cast<int32_t>(point.data.y)};
    player->dragNode = displayNode(point.dragNode);
    player->dragInProgress = point.dragging;
    player->dragAnchor = point.dragAnchor;
    player->dragBounds = point.dragBounds;
  }
  ~TouchDragScope() {
    player_->pointerPosition = position_;
    player_->dragNode = node_;
    player_->dragInProgress = inProgress_;
    player_->dragAnchor = anchor_;
    player_->dragBounds = bounds_;
  }
  TouchDragScope(const TouchDragScope&) = delete;
  TouchDragScope& operator=(const TouchDragScope&) = delete;

 private:
  CorePlayer* player_;
  SPOINT position_;
  SObject* node_;
  bool inProgress_;
  SPOINT anchor_;
  SRECT bounds_;
};

}  // namespace

void CorePlayer::startTouchDrag(int32_t touchId, ScriptThread* timeline, bool lockCenter, bool hasBounds,
                                int32_t left, int32_t top, int32_t right, int32_t bottom) {
  TouchPoint* point = touchPointOf(this, touchId);
  if (!point || !timeline || !timeline->displayNode) return;
  TouchDragScope scope(this, *point);
  startDrag(timeline, lockCenter, hasBounds, left, top, right, bottom);
  point->dragNode = pointerNode(dragNode);
  point->dragging = true;
  point->dragAnchor = dragAnchor;
  point->dragBounds = dragBounds;
}

bool CorePlayer::touchDragMove(int32_t touchId, SPOINT* point) {
  TouchPoint* touch = touchPointOf(this, touchId);
  if (!touch || !touch->dragNode) return false;
  TouchDragScope scope(this, *touch);
  dragMove(point);
  touch->dragAnchor = dragAnchor;
  return true;
}

void CorePlayer::stopTouchDrag(int32_t touchId) {
  TouchPoint* point = touchPointOf(this, touchId);
  if (!point) return;
  {
    TouchDragScope scope(this, *point);
    updateDropTarget();
  }
  point->dragNode = nullptr;
  point->dragging = false;
}

}  // namespace coreplayer
