// PlayerCallbackTimer: a one-shot player timer that calls one plain function with one machine-word argument
// on the next pass of the player's timers. The stage web view defers its disposal with one
// (`deferCallback`), so that it runs outside the script call that asked for it.
#pragma once

#include <cstdint>

#include "player/core/player/interval_timers.h"

namespace coreplayer {

class PlayerCallbackTimer final : public PlayerTimer {
 public:
  using Function = void (*)(uintptr_t);

  // One-shot, period 0, no owning movie.
  PlayerCallbackTimer(CorePlayer* player, QZgc::GCObject* ownerContext, Function function, uintptr_t argument)
      : PlayerTimer(false, player, nullptr, ownerContext, 0), function(function), argument(argument) {}
  ~PlayerCallbackTimer() override;

  // Calls the function with the argument (nothing when there is none); the timer is spent after it.
  void fire() override;

  Function function;
  uintptr_t argument;
};

// Registers a PlayerCallbackTimer for `function(argument)` with the player's timers, unless `*timerId`
// already names one (a second request makes no second timer). Answers whether a timer stands registered.
bool deferCallback(CorePlayer* player, QZgc::GCObject* ownerContext, PlayerCallbackTimer::Function function,
                   uintptr_t argument, int32_t* timerId);

}  // namespace coreplayer
