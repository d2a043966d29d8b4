// `Timer` and `TimerList`: the library's time-driven work. Times are 32-bit milliseconds compared with
// wrap-around arithmetic; the list orders timers by due time, then by address, and holds one reference to
// each timer in it. Its host supplies the clock and is told after every change of the earliest due time's
// list, so that it can ask the platform for a wake-up and call `runDue`.
#pragma once

#include <cstdint>

#include "net/p2p/rtmfp/ref_object.h"
#include "net/p2p/rtmfp/sorted_set.h"

namespace rtmfp {

// True when a is earlier than b: their 32-bit difference is negative.
inline bool isBefore(uint32_t a, uint32_t b) {
  return static_cast<int32_t>(a - b) < 0;
}

class TimerList;

class Timer : public RefObject {
 public:
  Timer() = default;

  uint32_t due() const { return due_; }
  int32_t period() const { return period_; }
  TimerList* list() const { return list_; }
  bool isCancelled() const { return cancelled_; }
  uint64_t sequence() const { return sequence_; }

  bool setDue(uint32_t time);
  void cancel();
  bool setDelay(uint32_t delay);
  // Runs the action when due and not cancelled; a periodic timer the action neither cancelled nor rescheduled
  // is then due at the first whole period after `now` and goes back into its list.
  bool fire(uint32_t now);

 protected:
  virtual void action(uint32_t now) {}

 private:
  friend class TimerList;
  uint32_t due_ = 0;
  // Given by the first list the timer joins: timers due together fire in the order they were first
  // scheduled, whatever their addresses.
  uint64_t sequence_ = 0;
  int32_t period_ = 0;
  TimerList* list_ = nullptr;
  bool cancelled_ = false;
  bool rescheduled_ = false;
};

class CallbackTimer : public Timer {
 public:
  using Callback = void (*)(CallbackTimer* timer, uint32_t now, RefObject* userData);
  CallbackTimer(Callback callback, RefObject* userData, bool retainsUserData);
  ~CallbackTimer() override;
  RefObject* userData() const { return userData_; }

 protected:
  void action(uint32_t now) override;

 private:
  Callback callback_;
  RefObject* userData_;
  bool retainsUserData_;
};

// What the owner of a timer list supplies.
class TimerHost {
 public:
  virtual ~TimerHost() = default;
  virtual uint32_t now() = 0;
  virtual void scheduleChanged() = 0;
};

class TimerList : public RefObject {
 public:
  // `host` is borrowed and outlives the list.
  explicit TimerList(TimerHost* host);

  uint32_t now() { return host_->now(); }
  bool addTimer(Timer* timer);
  bool removeTimer(Timer* timer);
  Timer* firstTimer() const { return static_cast<Timer*>(timers_.first()); }
  bool popFirstTimer();
  int32_t count() const { return timers_.count(); }

  bool schedule(Timer* timer, uint32_t delay);
  bool start(Timer* timer, uint32_t delay, int32_t period);
  int runDue();
  uint32_t timeUntilNext(uint32_t cap);
  bool nextDue(uint32_t* due) const;

  // The list keeps the timer alive; whoever keeps the returned pointer cancels the timer before forgetting
  // it.
  CallbackTimer* startCallbackTimer(uint32_t delay, int32_t period, CallbackTimer::Callback callback,
                                    RefObject* userData, bool retainUserData);

 private:
  TimerHost* host_;
  SortedSet timers_;
  uint64_t nextSequence_ = 1;
};

}  // namespace rtmfp
