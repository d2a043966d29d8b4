#include "player/core/player/interval_timers.h"

#include <cmath>
#include <vector>

#include "player/core/player/core_player.h"

namespace coreplayer {

namespace {
constexpr uintptr_t kTopBit = uintptr_t{1} << (sizeof(uintptr_t) * 8 - 1);
}

PlayerTimer::PlayerTimer(bool repeating, CorePlayer* player, ScriptPlayer* ownerMovie,
                         QZgc::GCObject* ownerContext, double period)
    : period(period),
      player(player),
      repeating(repeating),
      ownerContext(ownerContext),
      hiddenOwnerMovie_(reinterpret_cast<uintptr_t>(ownerMovie) ^ kTopBit) {
  const double step = effectivePeriod();
  double x = step;
  for (bool& tick : tickPattern) {
    x -= kDisplayTickMs;
    tick = x <= 0;
    if (tick) x += step;
  }
  reschedule();
}

ScriptPlayer* PlayerTimer::ownerMovie() const {
  return reinterpret_cast<ScriptPlayer*>(hiddenOwnerMovie_ ^ kTopBit);
}

double PlayerTimer::effectivePeriod() const {
  return player->limitFrameRate && period < kDisplayTickMs ? kDisplayTickMs : period;
}

bool PlayerTimer::isFast() const {
  return effectivePeriod() < player->frameInterval();
}

double PlayerTimer::dueTime() const {
  if (player->limitFrameRate) {
    const double step = effectivePeriod();
    return player->frameInterval() > step ? alignedDueTime : baseTime + step;
  }
  return baseTime + period;
}

void PlayerTimer::reschedule() {
  const double now = player->currentTimeMs();
  const double step = effectivePeriod();
  if (!scheduled) {
    baseTime = now;
  } else {
    baseTime = dueTime();
    // Far off the grid (a stall, a clock jump): keep the phase and move by whole periods.
    if (now > baseTime + 2 * step || now < baseTime - 2 * step) {
      double r = step > 0 ? std::fmod(baseTime - now, step) : 0;
      if (r < 0) r += step;
      baseTime = now + r;
    }
  }
  if (step < player->frameInterval()) {
    const int64_t t = static_cast<int64_t>((baseTime + 1) * 0.06);
    const int64_t frameTick = static_cast<int64_t>(player->nextFrameDue * 0.06);
    int64_t due = t + 33;
    for (int64_t k = 1; k <= 32; k++) {
      if (tickPattern[(t + k) % 32]) {
        due = t + k;
        break;
      }
    }
    alignedToFrame = due == frameTick;
    alignedDueTime = alignedToFrame ? player->nextFrameDue : static_cast<double>(due) * kDisplayTickMs;
  }
  scheduled = true;
}

IntervalMgr::~IntervalMgr() = default;

int32_t IntervalMgr::addTimer(std::unique_ptr<PlayerTimer> timer) {
  timer->addedInPass = passNumber_;
  const auto id = static_cast<int32_t>(nextId_);
  if (id == 0 || timers_.contains(id)) return 0;
  const bool fast = timer->isFast();
  timer->id = id;
  timers_.emplace(id, std::move(timer));
  nextId_++;
  if (nextId_ == 0) nextId_ = 1;  // 0 answers a failed registration
  if (fast) {
    fastTimerCount_++;
    if (fastCountInterval_ != player_->frameInterval()) fastCountInterval_ = 0;
  }
  return id;
}

PlayerTimer* IntervalMgr::findTimer(int32_t id) const {
  auto it = timers_.find(id);
  return it == timers_.end() ? nullptr : it->second.get();
}

bool IntervalMgr::isForeign(int32_t id, QZgc::GCObject* callerContext) const {
  PlayerTimer* t = findTimer(id);
  return t && !t->dead && t->ownerContext && !mayAccess(callerContext, t->ownerContext);
}

bool IntervalMgr::clearTimer(int32_t id) {
  PlayerTimer* t = findTimer(id);
  if (!t || t->dead) return false;
  t->dead = true;
  return true;
}

void IntervalMgr::check(PlayerTimer* timer, bool betweenFrames, int32_t now) {
  if (timer->dead) return;
  if (betweenFrames && timer->effectivePeriod() > player_->frameInterval()) return;
  timer->checkAlive();
  if (timer->dead) return;
  if (now < std::floor(timer->dueTime())) return;
  if (timer->addedInPass == passNumber_) {
    if (player_->contentVersion() > 12 || timer->period != 0) return;
  }
  TelemetrySpanScope span(".player.timer", player_->telemetryObject());
  timer->reschedule();
  timer->fire();
}

void IntervalMgr::fireDueTimers() {
  if (busy_) return;
  busy_ = true;
  passNumber_++;
  player_->inTimerDispatch = true;
  const bool wasDispatching = dispatching_;
  dispatching_ = true;
  // Ids only grow during a dispatch (removal waits for the purge), so the iterator stays valid; a timer
  // registered by a callback is met later in the same pass and decided by the same-pass rule.
  for (auto it = timers_.begin(); it != timers_.end() && !purgeAll_; ++it) {
    check(it->second.get(), false, player_->currentTimeMs());
  }
  dispatching_ = wasDispatching;
  removeDead();
  busy_ = false;
  player_->inTimerDispatch = false;
  player_->checkQuit();
  player_->checkQuit();
}

void IntervalMgr::fireFastTimers() {
  if (busy_) return;
  busy_ = true;
  player_->inTimerDispatch = true;
  const bool wasDispatching = dispatching_;
  dispatching_ = true;
  const double interval = player_->frameInterval();
  if (fastCountInterval_ != interval) {
    fastCountInterval_ = interval;
    fastTimerCount_ = 0;
    for (auto& [id, timer] : timers_) {
      if (timer->isFast()) fastTimerCount_++;
    }
  }
  if (fastTimerCount_ > 0) {
    for (auto it = timers_.begin(); it != timers_.end() && !purgeAll_; ++it) {
      check(it->second.get(), true, player_->currentTimeMs());
    }
    passNumber_++;
  }
  dispatching_ = wasDispatching;
  if (!dispatching_ && purgeAll_) removeAll();
  busy_ = false;
  player_->inTimerDispatch = false;
  player_->checkQuit();
}

void IntervalMgr::countFastRemoved(const PlayerTimer* timer) {
  if (!timer->isFast()) return;
  if (fastTimerCount_ > 0) fastTimerCount_--;
  if (fastCountInterval_ != player_->frameInterval()) fastCountInterval_ = 0;
}

void IntervalMgr::removeDead() {
  if (dispatching_) return;
  if (purgeAll_) {
    removeAll();
    return;
  }
  // Destroying a timer may run code that registers or clears others: unlink first, destroy afterwards.
  std::vector<std::unique_ptr<PlayerTimer>> doomed;
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->second->dead) {
      countFastRemoved(it->second.get());
      doomed.push_back(std::move(it->second));
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

void IntervalMgr::removeForMovie(ScriptPlayer* movie) {
  for (auto& [id, timer] : timers_) {
    if (timer->ownerMovie() != movie) continue;
    timer->ownerUnloading();
    timer->dead = true;
  }
  if (!dispatching_) removeDead();
}

void IntervalMgr::removeAll() {
  if (dispatching_) {
    // Emptied by the purge after the running dispatch; until then nothing more fires.
    for (auto& [id, timer] : timers_) timer->dead = true;
    purgeAll_ = true;
    return;
  }
  purgeAll_ = false;
  auto doomed = std::move(timers_);
  timers_.clear();
  fastTimerCount_ = 0;
  doomed.clear();
}

}  // namespace coreplayer
