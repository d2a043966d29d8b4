// The display link as a periodic run-loop timer with a rational period (refreshes / rate seconds).
#include "platform/host/runloop/display_link.h"

#include <algorithm>

#include "platform/host/clock.h"

namespace host {

DisplayLink::DisplayLink(RunLoop& loop, std::function<void(DisplayLink&)> tick)
    : loop_(loop), tick_(std::move(tick)) {}

DisplayLink::~DisplayLink() {
  unschedule();
}

Period DisplayLink::period() const {
  if (useInterval_) return {static_cast<int64_t>(interval_) * kNanosPerSecond, kRefreshRate};
  int fps = fps_ <= 0 ? kRefreshRate : std::min(fps_, kRefreshRate);
  return Period::perSecond(fps);
}

int64_t DisplayLink::frameNanos() const {
  Period p = period();
  return p.numNanos / p.den;
}

double DisplayLink::duration() const {
  Period p = period();
  return static_cast<double>(p.numNanos) / static_cast<double>(p.den) / kNanosPerSecond;
}

void DisplayLink::setPreferredFramesPerSecond(int fps) {
  fps_ = std::max(fps, 0);
  useInterval_ = false;
  if (timer_) schedule();
}

void DisplayLink::setFrameInterval(int refreshes) {
  interval_ = std::max(refreshes, 1);
  useInterval_ = true;
  if (timer_) schedule();
}

void DisplayLink::start() {
  started_ = true;
  if (!paused_) schedule();
}

void DisplayLink::invalidate() {
  started_ = false;
  unschedule();
}

void DisplayLink::setPaused(bool paused) {
  paused_ = paused;
  if (paused) {
    unschedule();
  } else if (started_ && !timer_) {
    schedule();
  }
}

void DisplayLink::schedule() {
  unschedule();
  timer_ = loop_.addPeriodicTimer(period(), [this] {
    timestamp_ = mediaTime();
    ++ticks_;
    tick_(*this);
  });
}

void DisplayLink::unschedule() {
  if (timer_) loop_.cancelTimer(timer_);
  timer_ = 0;
}

}  // namespace host
