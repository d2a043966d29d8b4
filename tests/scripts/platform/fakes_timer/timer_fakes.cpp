// Timer's native half is not written yet (its type is an alias of EventDispatcherObject), so the registered
// interval timer of each Timer is kept here, keyed by the object's address; the timer object and its tick
// function sit in a rooted slot while registered.
#include "tests/scripts/platform/fakes_timer/timer_fakes.h"

#include <array>
#include <memory>
#include <unordered_map>

#include "natives/events/event_dispatch.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "player/core/player/interval_timers.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/exceptions.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/function_object.h"

namespace scripts_platform {

namespace {

// One registered tick: fires the tick function with no arguments.
class TickTimer final : public coreplayer::PlayerTimer {
 public:
  TickTimer(coreplayer::CorePlayer* player, coreplayer::PlayerAvmCore* core, korvex::ScriptObject* timer,
            korvex::ScriptObject* tick, double period)
      : PlayerTimer(true, player, nullptr, nullptr, period),
        core_(core),
        root_(core->gc(), held_.data(), sizeof held_) {
    held_[0] = timer;
    held_[1] = tick;
  }
  void fire() override {
    auto* timer = static_cast<korvex::ScriptObject*>(held_[0]);
    auto* tick = static_cast<korvex::ScriptObject*>(held_[1]);
    korvex::ExceptionFrame frame(core_, korvex::ExceptionFrame::kReportUncaught);
    try {
      korvex::Atom argv[1] = {korvex::kNullObjectAtom};
      tick->call(0, argv);
      frame.endTry();
    } catch (const korvex::ScriptThrow& thrown) {
      frame.beginCatch();
      core_->reportUncaughtExceptionFrom(thrown.exception, timer);
    }
  }

 private:
  coreplayer::PlayerAvmCore* core_;
  std::array<void*, 2> held_{};
  QZgc::GCRoot root_;
};

// The registry id of each running Timer.
std::unordered_map<const korvex::ScriptObject*, int32_t>& registered() {
  static std::unordered_map<const korvex::ScriptObject*, int32_t> ids;
  return ids;
}

coreplayer::IntervalMgr* intervalsOf(coreplayer::PlayerAvmCore* core) {
  return dynamic_cast<coreplayer::IntervalMgr*>(core->player()->intervals.get());
}

}  // namespace

namespace fakes {

void resetTimerFakes() {
  registered().clear();
}

}  // namespace fakes

namespace natives {

bool Timer_get_running(coreplayer::TimerObject* self) {
  return registered().count(self) != 0;
}

void Timer_stop(coreplayer::TimerObject* self) {
  auto it = registered().find(self);
  if (it == registered().end()) return;
  if (coreplayer::IntervalMgr* mgr = intervalsOf(coreplayer::playerCoreOf(self))) mgr->clearTimer(it->second);
  registered().erase(it);
}

void Timer_private__start(coreplayer::TimerObject* self, double delay, korvex::FunctionObject* tick) {
  if (registered().count(self)) return;
  coreplayer::PlayerAvmCore* core = coreplayer::playerCoreOf(self);
  coreplayer::IntervalMgr* mgr = intervalsOf(core);
  if (!mgr || !tick) return;
  registered()[self] = mgr->addTimer(std::make_unique<TickTimer>(
      core->player(), core, self, reinterpret_cast<korvex::ScriptObject*>(tick), delay));
}

void Timer_private__timerDispatch(coreplayer::TimerObject* self) {
  korvex::AvmCore* core = self->core();
  self->dispatchTimerEvent(core->internConstantString("timer"), false, false);
}

}  // namespace natives

}  // namespace scripts_platform
