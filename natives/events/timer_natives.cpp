// Timer's native half: the record in the player's interval timers that fires the script half's tick, the
// natives of Timer (running, stop, _start, _timerDispatch) and TimerEvent.updateAfterEvent. A running timer's
// record keeps its Timer alive (root memory), so a timer nobody else references goes on firing until it is
// stopped, its movie unloads or the player ends.
#include <array>
#include <memory>
#include <optional>

#include "natives/events/event_dispatch.h"
#include "natives/events/timer_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/interval_timers.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/exceptions.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/function_object.h"

namespace coreplayer {

class TimerRecord final : public PlayerTimer {
 public:
  TimerRecord(CorePlayer* player, PlayerAvmCore* core, ScriptPlayer* movie, TimerObject* timer, double delay)
      : PlayerTimer(true, player, movie, timer->securityContext(), delay),
        core_(core),
        root_(core->gc(), held_.data(), sizeof held_) {
    held_[0] = timer;
  }
  ~TimerRecord() override {
    if (TimerObject* timer = owner(); timer && timer->record_ == this) timer->record_ = nullptr;
  }

  TimerObject* owner() const { return static_cast<TimerObject*>(held_[0]); }
  void forgetOwner() { held_[0] = nullptr; }

  void fire() override {
    TimerObject* timer = owner();
    if (!timer || !timer->closure_) return;
    korvex::ScriptObject* closure = timer->closure_.get();
    // The tick runs as the code that made the timer, so the library's own listeners (which have no
    // movie of their own) may restart it.
    std::optional<korvex::MethodFrame> codeFrame;
    if (korvex::CodeContext* code = timer->getCreatorCodeContext()) codeFrame.emplace(core_, code);
    korvex::ExceptionFrame frame(core_, korvex::ExceptionFrame::kReportUncaught);
    try {
      korvex::Atom argv[1] = {korvex::kNullObjectAtom};  // the closure's own global object
      closure->call(0, argv);
      frame.endTry();
    } catch (const korvex::ScriptThrow& thrown) {
      frame.beginCatch();
      core_->reportUncaughtExceptionFrom(thrown.exception, timer);
    }
  }

  // The movie goes away: the timer's own "clearArrayEntry" of vexil.utils, when it has one, is told.
  void ownerUnloading() override {
    TimerObject* timer = owner();
    if (!timer) return;
    korvex::ExceptionFrame frame(core_, korvex::ExceptionFrame::kHandle);
    try {
      korvex::Namespace* ns = core_->internNamespace(
          core_->newPublicNamespace(core_->internConstantString("vexil.utils"), korvex::kPublicNamespace));
      const korvex::Multiname name(ns, core_->internConstantString("clearArrayEntry"));
      korvex::Toplevel* toplevel = timer->toplevel();
      const korvex::Atom entry = toplevel->getProperty(timer->toAtom(), name, timer->vtable());
      if (korvex::isObject(entry)) {
        if (auto* fn = dynamic_cast<korvex::FunctionObject*>(
                reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(entry)))) {
          korvex::Atom argv[2] = {korvex::kNullObjectAtom, timer->toAtom()};
          fn->call(1, argv);
        }
      }
      frame.endTry();
    } catch (const korvex::ScriptThrow&) {
      frame.beginCatch();
    }
  }

 private:
  PlayerAvmCore* core_;
  std::array<void*, 1> held_{};
  QZgc::GCRoot root_;
};

namespace {

IntervalMgr* intervalsOf(PlayerAvmCore* core) {
  CorePlayer* player = core->player();
  return player ? dynamic_cast<IntervalMgr*>(player->intervals.get()) : nullptr;
}

}  // namespace

TimerObject::~TimerObject() {
  if (record_) {
    record_->forgetOwner();
    record_->dead = true;
    record_ = nullptr;
  }
}

void TimerObject::start(double delay, korvex::FunctionObject* closure) {
  if (record_) return;
  PlayerAvmCore* core = playerCoreOf(this);
  ScriptPlayer* movie = static_cast<PlayerToplevel*>(toplevel())->currentScriptPlayerOrThrow();
  IntervalMgr* intervals = intervalsOf(core);
  if (!intervals) return;
  closure_ = closure;
  auto record = std::make_unique<TimerRecord>(core->player(), core, movie, this, delay);
  TimerRecord* added = record.get();
  if (intervals->addTimer(std::move(record)) != 0) record_ = added;
}

void TimerObject::stop() {
  if (!record_) return;
  record_->dead = true;
  record_ = nullptr;
}

bool TimerObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  securityContext_.trace(gc);
  closure_.trace(gc);
  return false;
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::TimerObject;

bool Timer_get_running(TimerObject* self) {
  return self->running();
}

void Timer_stop(TimerObject* self) {
  self->stop();
}

void Timer_private__start(TimerObject* self, double delay, korvex::FunctionObject* tick) {
  self->start(delay, tick);
}

// "timer", neither bubbling nor cancelable, only when someone listens; the builder clears the update request
// a listener made once the delivery is over.
void Timer_private__timerDispatch(TimerObject* self) {
  self->dispatchTimerEvent(self->core()->internConstantString("timer"), false, false);
}

void TimerEvent_updateAfterEvent(coreplayer::TimerEventObject* self) {
  coreplayer::requestUpdateAfterEvent(self);
}

}  // namespace scripts_platform::natives
