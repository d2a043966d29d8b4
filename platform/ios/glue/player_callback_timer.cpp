// The one-function player timer and the deferral through it.
#include "platform/ios/glue/player_callback_timer.h"

#include <memory>

#include "player/core/player/core_player.h"

namespace coreplayer {

PlayerCallbackTimer::~PlayerCallbackTimer() {
  function = nullptr;
  argument = 0;
  ownerContext = nullptr;
}

void PlayerCallbackTimer::fire() {
  dead = true;
  if (function) function(argument);
}

bool deferCallback(CorePlayer* player, QZgc::GCObject* ownerContext, PlayerCallbackTimer::Function function,
                   uintptr_t argument, int32_t* timerId) {
  if (*timerId != 0) return true;
  auto* timers = player ? dynamic_cast<IntervalMgr*>(player->intervals.get()) : nullptr;
  if (!timers) return false;
  *timerId =
      timers->addTimer(std::make_unique<PlayerCallbackTimer>(player, ownerContext, function, argument));
  return *timerId != 0;
}

}  // namespace coreplayer
