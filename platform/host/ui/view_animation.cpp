#include "platform/host/ui/view_animation.h"

#include <cmath>

namespace host::ui {

TimerId animateViews(double durationSeconds, const std::function<void()>& changes,
                     std::function<void()> didStop) {
  changes();
  int64_t delay =
      std::isfinite(durationSeconds) && durationSeconds > 0 ? int64_t(durationSeconds * 1e9 + 0.5) : 0;
  return RunLoop::current().addTimer(delay, Period::none(), std::move(didStop));
}

void cancelViewAnimation(TimerId animation) {
  RunLoop::current().cancelTimer(animation);
}

}  // namespace host::ui
