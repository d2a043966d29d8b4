// View animations: the changes take effect at once (nothing here draws in-between frames), and the did-stop
// callback runs when the animation's duration has passed on the calling thread's run loop, so code that
// waits for an animation to end (and merges what was asked meanwhile) keeps its order on the virtual clock.
#pragma once

#include <functional>

#include "platform/host/runloop/run_loop.h"

namespace host::ui {

// Runs `changes`, then schedules `didStop`; the answer cancels it through `cancelViewAnimation`.
TimerId animateViews(double durationSeconds, const std::function<void()>& changes,
                     std::function<void()> didStop);
void cancelViewAnimation(TimerId animation);

}  // namespace host::ui
