// Scheduling and firing of `Timer`s in a `TimerList`.
#include "net/p2p/rtmfp/timer.h"

namespace rtmfp {

namespace {

const Timer* timerKey(const void* key) {
  return static_cast<const Timer*>(static_cast<const RefObject*>(key));
}

bool timerLess(const void* a, const void* b) {
  const Timer* x = timerKey(a);
  const Timer* y = timerKey(b);
  if (x->due() != y->due()) return isBefore(x->due(), y->due());
  return x->sequence() < y->sequence();
}

}  // namespace

bool Timer::setDue(uint32_t time) {
  if (cancelled_) return false;
  if (!list_) {
    due_ = time;
    return true;
  }
  // Its key changes, so it leaves the ordered list and comes back.
  retain();
  TimerList* list = list_;
  list->removeTimer(this);
  due_ = time;
  bool added = list->addTimer(this);
  rescheduled_ = true;
  release();
  return added;
}

void Timer::cancel() {
  cancelled_ = true;
  if (list_) list_->removeTimer(this);
}

bool Timer::setDelay(uint32_t delay) {
  return list_ && list_->schedule(this, delay);
}

bool Timer::fire(uint32_t now) {
  if (cancelled_ || isBefore(now, due_)) return false;
  rescheduled_ = false;
  action(now);
  if (period_ > 0 && !cancelled_ && !rescheduled_) {
    // The first whole period after `now`, computed at once (a loop of periods would run ~2^31 times for a
    // period of 1 ms over a long stall).
    // A timer fired by hand while still listed must leave the list before its key changes.
    if (list_) list_->removeTimer(this);
    uint32_t late = now - due_;
    due_ += (late / static_cast<uint32_t>(period_) + 1) * static_cast<uint32_t>(period_);
    if (!list_ || !list_->addTimer(this)) list_ = nullptr;
  }
  return true;
}

CallbackTimer::CallbackTimer(Callback callback, RefObject* userData, bool retainsUserData)
    : callback_(callback), userData_(userData), retainsUserData_(retainsUserData) {
  if (retainsUserData_) retainObject(userData_);
}

CallbackTimer::~CallbackTimer() {
  if (retainsUserData_) releaseObject(userData_);
}

void CallbackTimer::action(uint32_t now) {
  if (callback_) callback_(this, now, userData_);
}

TimerList::TimerList(TimerHost* host)
    : host_(host), timers_(timerLess, identityEqual, retainRef, releaseObject, false) {}

bool TimerList::addTimer(Timer* timer) {
  if (!timer) return false;
  if (!timer->sequence_) timer->sequence_ = nextSequence_++;
  if (!timers_.insert(timer)) return false;
  host_->scheduleChanged();
  return true;
}

bool TimerList::removeTimer(Timer* timer) {
  if (!timer || !timers_.removeItem(timer)) return false;
  host_->scheduleChanged();
  return true;
}

bool TimerList::popFirstTimer() {
  if (!timers_.removeFirst()) return false;
  host_->scheduleChanged();
  return true;
}

bool TimerList::schedule(Timer* timer, uint32_t delay) {
  if (!timer || (timer->list_ && timer->list_ != this)) return false;
  bool hadList = timer->list_ != nullptr;
  if (!timer->setDue(now() + delay)) return false;
  if (!hadList) {
    if (!addTimer(timer)) return false;
    timer->list_ = this;
  }
  return true;
}

bool TimerList::start(Timer* timer, uint32_t delay, int32_t period) {
  if (!timer || period < 0 || timer->cancelled_) return false;
  timer->period_ = period;
  return schedule(timer, delay);
}

int TimerList::runDue() {
  uint32_t time = now();
  // The timers due when the pass starts, in timer order. A timer that an action puts back at the same time
  // (or adds) waits for the next pass (the host is told, and `timeUntilNext` answers 0) instead of spinning
  // here.
  HandleList due(retainRef, releaseObject);
  struct Collect {
    uint32_t time;
    HandleList* due;
    static bool add(RefObject* item, void* data) {
      auto* c = static_cast<Collect*>(data);
      if (isBefore(c->time, static_cast<Timer*>(item)->due())) return false;
      return c->due->append(item) > 0;
    }
  } collect{time, &due};
  timers_.forEach(Collect::add, &collect);
  int fired = 0;
  for (int32_t h = due.next(0); h > 0; h = due.next(h)) {
    auto* timer = static_cast<Timer*>(due.valueAt(h));
    // An earlier action may have cancelled, removed or moved it.
    if (timer->cancelled_ || isBefore(time, timer->due()) || !removeTimer(timer)) continue;
    if (timer->fire(time)) ++fired;
  }
  return fired;
}

uint32_t TimerList::timeUntilNext(uint32_t cap) {
  Timer* timer = firstTimer();
  if (!timer) return cap;
  uint32_t time = now();
  if (!isBefore(time, timer->due())) return 0;
  uint32_t wait = timer->due() - time;
  return wait < cap ? wait : cap;
}

bool TimerList::nextDue(uint32_t* due) const {
  Timer* timer = firstTimer();
  if (!timer || !due) return false;
  *due = timer->due();
  return true;
}

CallbackTimer* TimerList::startCallbackTimer(uint32_t delay, int32_t period, CallbackTimer::Callback callback,
                                             RefObject* userData, bool retainUserData) {
  if (!callback) return nullptr;
  auto* timer = new CallbackTimer(callback, userData, retainUserData);
  bool started = start(timer, delay, period);
  // On success the list holds the timer; on failure this release destroys it.
  return timer->release() && started ? timer : nullptr;
}

}  // namespace rtmfp
