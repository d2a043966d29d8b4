// The frame clock: a display link that calls its target once per display refresh on a run loop. The display
// refreshes 60 times a second; the link fires at its preferred frames per second (at most 60; 0 means every
// refresh) or, when a frame interval is set instead, every n-th refresh. Tick times are exact multiples of
// the frame duration from the start, so under the virtual clock 600 ticks at 60 fps span exactly 10 seconds.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/host/runloop/run_loop.h"

namespace host {

class DisplayLink {
 public:
  static constexpr int kRefreshRate = 60;

  DisplayLink(RunLoop& loop, std::function<void(DisplayLink&)> tick);
  ~DisplayLink();
  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  // Both take effect at once on a running link (its phase starts again from now).
  void setPreferredFramesPerSecond(int fps);
  void setFrameInterval(int refreshes);
  int preferredFramesPerSecond() const { return fps_; }

  void start();
  // Stops for good until the next start.
  void invalidate();
  void setPaused(bool paused);
  bool paused() const { return paused_; }
  bool active() const { return timer_ != 0; }

  // Media time of the latest tick, and of the one after it; seconds per frame.
  double timestamp() const { return timestamp_; }
  double targetTimestamp() const { return timestamp_ + duration(); }
  double duration() const;
  int64_t frameNanos() const;
  uint64_t ticks() const { return ticks_; }

 private:
  Period period() const;
  void schedule();
  void unschedule();

  RunLoop& loop_;
  std::function<void(DisplayLink&)> tick_;
  int fps_ = 0;
  int interval_ = 1;
  bool useInterval_ = false;
  bool started_ = false;
  bool paused_ = false;
  TimerId timer_ = 0;
  double timestamp_ = 0;
  uint64_t ticks_ = 0;
};

}  // namespace host
