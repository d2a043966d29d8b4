// The compiled members of vexil.utils::Timer and of the interval timers behind setInterval and setTimeout
// (SetIntervalTimer and the four package functions). Timer validates, counts and completes; the player's
// interval timer behind its four natives decides when a tick comes. The interval registry is an Array held
// by SetIntervalTimer's class: the timer with id n sits at index n - 1, a cleared one leaves a hole, so its
// length, and with it the next id, never goes down.
#include <cmath>
#include <vector>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/events/event_copy.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/function_object.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

// "The Timer delay specified is out of range."
constexpr int32_t kTimerDelayOutOfRange = 2066;

korvex::ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

// A null or undefined value where an object is needed: TypeError 1009.
void requireObject(MethodEnv* env, Atom a) {
  if (korvex::isNullOrUndefined(a)) env->toplevel()->throwTypeError(korvex::kConvertNullToObjectError);
}

void checkDelay(MethodEnv* env, double delay) {
  if (!(delay >= 0) || !std::isfinite(delay)) env->toplevel()->throwRangeError(kTimerDelayOutOfRange);
}

bool running(MethodFrame* frame, Atom timer) {
  return korvex::aotToBoolean(nullptr,
                              scripts_core::callVirtual(frame, ids::kDisp_Timer_get_running, timer, {}));
}

int32_t intSlot(coreplayer::TimerObject* self, uint32_t slot) {
  return korvex::AvmCore::toInt32(self->getSlotAtom(slot));
}

// The registry of SetIntervalTimer's class; null is TypeError 1009.
korvex::ArrayObject* registry(MethodFrame* frame) {
  Atom cls = events::definitionOf(frame, ids::kName_SetIntervalTimer);
  Atom intervals = objectOf(cls)->getSlotAtom(ids::kSlot_SetIntervalTimer_static_private_intervals);
  requireObject(frame->env(), intervals);
  return objectOf(intervals)->asArray();
}

// A new interval timer over the global's SetIntervalTimer class; its id.
uint32_t startInterval(korvex::ScriptObject* global, korvex::FunctionObject* closure, double delay,
                       bool repeats, Atom* rest, uint32_t restCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom cls = global->getSlotAtom(ids::kSlot_global_SetIntervalTimer);
  requireObject(env, cls);
  korvex::ArrayObject* args = korvex::ArrayClass::of(env->toplevel())->newArrayFromValues(rest, restCount);
  Atom argv[5] = {cls, closure ? closure->toAtom() : korvex::kNullObjectAtom,
                  env->core()->doubleToAtom(delay), korvex::booleanAtom(repeats), args->toAtom()};
  Atom timer = korvex::aotConstruct(&frame, cls, 5, argv);
  return korvex::AvmCore::toUint32(objectOf(timer)->getSlotAtom(ids::kSlot_SetIntervalTimer_internal_id));
}

void clearByGlobal(korvex::ScriptObject* global, uint32_t id, MethodEnv* env) {
  Atom cls = global->getSlotAtom(ids::kSlot_global_SetIntervalTimer);
  requireObject(env, cls);
  korvex::ScriptObject* c = objectOf(cls);
  Atom argv[2] = {cls, env->core()->uintToAtom(id)};
  c->vtable()->method(ids::kDisp_SetIntervalTimer_static_internal_clearInterval)->coerceEnter(1, argv);
}

}  // namespace

// ---- Timer

void Timer_construct(coreplayer::TimerObject* self, double delay, int32_t repeatCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  checkDelay(env, delay);
  self->coerceAndSetSlot(ids::kSlot_Timer_private_m_repeatCount, korvex::intToAtom(repeatCount));
  self->coerceAndSetSlot(ids::kSlot_Timer_private_m_delay, env->core()->doubleToAtom(delay));
}

void Timer_set_delay(coreplayer::TimerObject* self, double value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  checkDelay(env, value);
  self->coerceAndSetSlot(ids::kSlot_Timer_private_m_delay, env->core()->doubleToAtom(value));
  Atom timer = self->toAtom();
  if (running(&frame, timer)) {
    scripts_core::callVirtual(&frame, ids::kDisp_Timer_stop, timer, {});
    scripts_core::callVirtual(&frame, ids::kDisp_Timer_start, timer, {});
  }
}

void Timer_set_repeatCount(coreplayer::TimerObject* self, int32_t value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_Timer_private_m_repeatCount, korvex::intToAtom(value));
  Atom timer = self->toAtom();
  if (running(&frame, timer) && value != 0 && intSlot(self, ids::kSlot_Timer_private_m_iteration) >= value)
    scripts_core::callVirtual(&frame, ids::kDisp_Timer_stop, timer, {});
}

void Timer_start(coreplayer::TimerObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom timer = self->toAtom();
  if (running(&frame, timer)) return;
  Atom delay = self->getSlotAtom(ids::kSlot_Timer_private_m_delay);
  Atom tick = net::boundMethod(env, self, ids::kDisp_Timer_private_tick);
  Atom argv[3] = {timer, delay, tick};
  self->vtable()->method(ids::kDisp_Timer_private__start)->coerceEnter(2, argv);
}

void Timer_reset(coreplayer::TimerObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom timer = self->toAtom();
  if (running(&frame, timer)) scripts_core::callVirtual(&frame, ids::kDisp_Timer_stop, timer, {});
  self->coerceAndSetSlot(ids::kSlot_Timer_private_m_iteration, korvex::intToAtom(0));
}

void Timer_private_tick(coreplayer::TimerObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom timer = self->toAtom();
  int32_t iteration = int32_t(uint32_t(intSlot(self, ids::kSlot_Timer_private_m_iteration)) + 1u);
  self->coerceAndSetSlot(ids::kSlot_Timer_private_m_iteration, korvex::intToAtom(iteration));
  Atom argv[1] = {timer};
  self->vtable()->method(ids::kDisp_Timer_private__timerDispatch)->coerceEnter(0, argv);
  // The "timer" listeners may have changed the count and the limit.
  int32_t limit = intSlot(self, ids::kSlot_Timer_private_m_repeatCount);
  if (limit == 0 || intSlot(self, ids::kSlot_Timer_private_m_iteration) < limit) return;
  scripts_core::callVirtual(&frame, ids::kDisp_Timer_stop, timer, {});
  Atom eventClass = events::definitionOf(&frame, ids::kName_TimerEvent);
  Atom type = objectOf(eventClass)->getSlotAtom(ids::kSlot_TimerEvent_static_TIMER_COMPLETE);
  Atom ctorArgs[4] = {eventClass, type, korvex::kFalseAtom, korvex::kFalseAtom};
  Atom complete = korvex::aotConstruct(&frame, eventClass, 4, ctorArgs);
  scripts_core::callVirtual(&frame, ids::kDisp_EventDispatcher_dispatchEvent, timer, {complete});
}

// ---- SetIntervalTimer

void SetIntervalTimer_classInit(korvex::ClassClosure* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_SetIntervalTimer_static_private_intervals,
                         korvex::ArrayClass::of(env->toplevel())->newArray()->toAtom());
}

void SetIntervalTimer_construct(coreplayer::TimerObject* self, korvex::FunctionObject* closure, double delay,
                                bool repeats, korvex::ArrayObject* rest, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::VTable* base = env->vtable()->base();
  Atom baseArgs[3] = {self->toAtom(), env->core()->doubleToAtom(delay), korvex::intToAtom(repeats ? 0 : 1)};
  base->init()->coerceEnter(2, baseArgs);
  self->coerceAndSetSlot(ids::kSlot_SetIntervalTimer_private_closure,
                         closure ? closure->toAtom() : korvex::kNullObjectAtom);
  self->coerceAndSetSlot(ids::kSlot_SetIntervalTimer_private_rest,
                         rest ? rest->toAtom() : korvex::kNullObjectAtom);
  Atom timer = self->toAtom();
  Atom eventClass = events::definitionOf(&frame, ids::kName_TimerEvent);
  requireObject(env, eventClass);
  Atom type = objectOf(eventClass)->getSlotAtom(ids::kSlot_TimerEvent_static_TIMER);
  scripts_core::callVirtual(&frame, ids::kDisp_EventDispatcher_addEventListener, timer,
                            {type, net::boundMethod(env, self, ids::kDisp_SetIntervalTimer_private_onTimer),
                             korvex::kFalseAtom, korvex::intToAtom(0), korvex::kFalseAtom});
  scripts_core::callVirtual(&frame, ids::kDisp_Timer_start, timer, {});
  korvex::ArrayObject* intervals = registry(&frame);
  uint32_t id = intervals->getLengthProperty() + 1u;
  self->coerceAndSetSlot(ids::kSlot_SetIntervalTimer_internal_id, env->core()->uintToAtom(id));
  intervals->push(&timer, 1);
}

void SetIntervalTimer_private_onTimer(coreplayer::TimerObject* self, coreplayer::EventObject*,
                                      MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom closure = self->getSlotAtom(ids::kSlot_SetIntervalTimer_private_closure);
  requireObject(env, closure);
  Atom rest = self->getSlotAtom(ids::kSlot_SetIntervalTimer_private_rest);
  Atom argv[3] = {closure, korvex::kNullObjectAtom, rest};
  env->toplevel()->callProperty(
      closure,
      korvex::Multiname(env->core()->findPublicNamespace(), env->core()->internConstantString("apply")), 2,
      argv);
  Atom timer = self->toAtom();
  Atom count = scripts_core::callVirtual(&frame, ids::kDisp_Timer_get_repeatCount, timer, {});
  if (korvex::AvmCore::toInt32(count) != 1) return;
  korvex::ArrayObject* intervals = registry(&frame);
  double index = korvex::AvmCore::toNumber(self->getSlotAtom(ids::kSlot_SetIntervalTimer_internal_id)) - 1;
  if (intervals->getDoubleProperty(index) == timer) intervals->delUintProperty(uint32_t(index));
}

void SetIntervalTimer_static_internal_clearInterval(korvex::ClassClosure* self, uint32_t id, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  uint32_t index = id - 1u;
  korvex::ArrayObject* intervals = registry(&frame);
  Atom entry = intervals->getUintProperty(index);
  Atom cls = events::definitionOf(&frame, ids::kName_SetIntervalTimer);
  if (!static_cast<korvex::ClassClosure*>(objectOf(cls))->isType(entry)) return;
  scripts_core::callVirtual(&frame, ids::kDisp_Timer_stop, entry, {});
  intervals->delUintProperty(index);
}

// ---- package functions

uint32_t global_setInterval(korvex::ScriptObject* self, korvex::FunctionObject* closure, double delay,
                            Atom* rest, uint32_t restCount, MethodEnv* env) {
  return startInterval(self, closure, delay, true, rest, restCount, env);
}

uint32_t global_setTimeout(korvex::ScriptObject* self, korvex::FunctionObject* closure, double delay,
                           Atom* rest, uint32_t restCount, MethodEnv* env) {
  return startInterval(self, closure, delay, false, rest, restCount, env);
}

void global_clearInterval(korvex::ScriptObject* self, uint32_t id, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  clearByGlobal(self, id, env);
}

void global_clearTimeout(korvex::ScriptObject* self, uint32_t id, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  clearByGlobal(self, id, env);
}

}  // namespace scripts_platform::compiled
