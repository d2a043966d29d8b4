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
  // Inline (with fire), so that the objects holding one stay header-only.
  ~PlayerCallbackTimer() override {
    function = nullptr;
    argument = 0;
    ownerContext = nullptr;
    if (holder) *holder = nullptr;
  }

  // Calls the function with the argument (nothing when there is none); the timer is spent after it.
  void fire() override {
    dead = true;
    if (function) function(argument);
  }

  Function function;
  uintptr_t argument;
  // The caller's pointer to this timer, cleared when the timer goes (the timer list may end it first).
  PlayerCallbackTimer** holder = nullptr;
};

// Registers a PlayerCallbackTimer for `function(argument)` with the player's timers, unless `*timerId`
// already names one (a second request makes no second timer). Answers whether a timer stands registered.
// With `holder`, *holder points at the registered timer for as long as it lives.
bool deferCallback(CorePlayer* player, QZgc::GCObject* ownerContext, PlayerCallbackTimer::Function function,
                   uintptr_t argument, int32_t* timerId, PlayerCallbackTimer** holder = nullptr);

}  // namespace coreplayer
