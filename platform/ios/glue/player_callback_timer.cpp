// The deferral through the one-function player timer.
#include "platform/ios/glue/player_callback_timer.h"

#include <memory>

#include "player/core/player/core_player.h"

namespace coreplayer {

bool deferCallback(CorePlayer* player, QZgc::GCObject* ownerContext, PlayerCallbackTimer::Function function,
                   uintptr_t argument, int32_t* timerId, PlayerCallbackTimer** holder) {
  if (*timerId != 0) return true;
  auto* timers = player ? dynamic_cast<IntervalMgr*>(player->intervals.get()) : nullptr;
  if (!timers) return false;
  auto timer = std::make_unique<PlayerCallbackTimer>(player, ownerContext, function, argument);
  PlayerCallbackTimer* made = timer.get();
  made->holder = holder;
  // A refused registration destroys the timer, which clears the holder again.
  if (holder) *holder = made;
  *timerId = timers->addTimer(std::move(timer));
  return *timerId != 0;
}

}  // namespace coreplayer
