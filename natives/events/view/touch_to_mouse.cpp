#include "natives/events/view/touch_to_mouse.h"

#include "natives/events/view/view.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_pointer.h"

namespace coreplayer {

bool mapTouchToMouse(View& view, const TouchEventData& touch) {
  auto* pointer = dynamic_cast<PlayerPointer*>(view.player()->pointerInput.get());
  if (!pointer || !pointer->dispatcher().mapTouchToMouse) return false;
  const auto x = static_cast<int32_t>(touch.x), y = static_cast<int32_t>(touch.y);
  if (touch.stage & kTouchBegin) {
    const bool moved = view.handleMouseMove(x, y, true);
    return view.handleMouseDown(x, y, 1) || moved;
  }
  if (touch.stage & kTouchEnd) return view.handleMouseUp(x, y, 1);
  if (touch.stage == kTouchMove) return view.handleMouseMove(x, y, false);
  return false;
}

}  // namespace coreplayer
