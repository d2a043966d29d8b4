// The player's millisecond timers. `IntervalMgr` is the registry: the play tick asks it once per played frame
// for every due timer (`fireDueTimers`) and, between frames, for the timers faster than the frame interval
// (`fireFastTimers`). A timer is a `PlayerTimer`; each subsystem derives its own kind and registers it.
//
// Timers keep no clock of their own: due times lie on a grid of the period counted from `baseTime`, and
// fast timers are also aligned to the 60 Hz grid of the display so that they fire in step with it. A timer
// is marked dead (fired once, cleared, its target or movie gone) and destroyed only by the purge after a
// dispatch, so a callback may clear any timer, its own included.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "player/core/player/player_parts.h"

namespace QZgc {
class GCObject;
}

namespace coreplayer {

class CorePlayer;
class ScriptObject;
class ScriptPlayer;
using ScriptAtom = uintptr_t;

// One 60 Hz display tick in milliseconds.
constexpr double kDisplayTickMs = 16.666666666666668;

class PlayerTimer {
 public:
  PlayerTimer(bool repeating, CorePlayer* player, ScriptPlayer* ownerMovie, QZgc::GCObject* ownerContext,
              double period);
  virtual ~PlayerTimer() = default;
  PlayerTimer(const PlayerTimer&) = delete;
  PlayerTimer& operator=(const PlayerTimer&) = delete;

  virtual void fire() = 0;
  // May mark the timer dead (its target is gone).
  virtual void checkAlive() {}
  // Completes a fire that a debugger hold deferred.
  virtual void finishDeferredFire() {}
  // The owning movie unloads; the manager marks the timer dead afterwards.
  virtual void ownerUnloading() {}

  // The next due time and the 60 Hz alignment, computed before each fire.
  void reschedule();
  double dueTime() const;
  // The period, raised to one display tick while the player limits its frame rate.
  double effectivePeriod() const;
  bool isFast() const;  // its effective period is shorter than the frame interval
  ScriptPlayer* ownerMovie() const;

  double period;
  CorePlayer* player;
  int32_t id = 0;  // the id the manager registered the timer under
  double baseTime = 0;
  bool dead = false;
  bool repeating;
  QZgc::GCObject* ownerContext;  // compared only, never dereferenced
  int32_t addedInPass = 0;
  bool tickPattern[32] = {};  // the period ends within each of 32 consecutive display ticks
  double alignedDueTime = 0;
  bool alignedToFrame = false;
  bool scheduled = false;

 private:
  // The owning movie with its top bit inverted, so that a conservative scan never takes it for a reference.
  uintptr_t hiddenOwnerMovie_;
};

class IntervalMgr : public IntervalManager {
 public:
  explicit IntervalMgr(CorePlayer* player) : player_(player) {}
  ~IntervalMgr() override;

  // Registers `timer` (the manager owns it from here on, also on failure) and answers its id; 0 when the
  // next id is still taken.
  int32_t addTimer(std::unique_ptr<PlayerTimer> timer);
  PlayerTimer* findTimer(int32_t id) const;
  // A ScriptIntervalTimer in the player's collector's keeping, registered; its id, 0 when not registered.
  int32_t createScriptTimer(ScriptObject* target, ScriptAtom methodName, double period, bool repeating,
                            const ScriptAtom* args, int32_t argc, ScriptPlayer* ownerMovie,
                            QZgc::GCObject* ownerContext);
  // The timer is alive, has an owner context and `callerContext` may not reach it.
  bool isForeign(int32_t id, QZgc::GCObject* callerContext) const;
  // Marks a live timer dead; false when there is none under the id.
  bool clearTimer(int32_t id);
  void fireDueTimers() override;
  void fireFastTimers() override;
  void removeDead();
  void removeForMovie(ScriptPlayer* movie);
  void removeAll() override;
  size_t timerCount() const { return timers_.size(); }
  int32_t fastTimerCount() const { return fastTimerCount_; }
  int32_t passNumber() const { return passNumber_; }
  void setNextId(uint32_t id) { nextId_ = id; }

 protected:
  // Whether code of the caller's security context may reach a timer of the owner's; the security layer
  // answers this once it exists.
  virtual bool mayAccess(QZgc::GCObject* caller, QZgc::GCObject* owner) const { return caller == owner; }

 private:
  void check(PlayerTimer* timer, bool betweenFrames, int32_t now);
  void countFastRemoved(const PlayerTimer* timer);

  CorePlayer* player_;
  std::map<int32_t, std::unique_ptr<PlayerTimer>> timers_;
  uint32_t nextId_ = 1;  // unsigned: ids wrap instead of overflowing
  int32_t fastTimerCount_ = 0;
  double fastCountInterval_ = 0;
  int32_t passNumber_ = 0;
  bool dispatching_ = false;
  bool busy_ = false;
  bool purgeAll_ = false;  // removeAll ran during a dispatch
};

}  // namespace coreplayer
