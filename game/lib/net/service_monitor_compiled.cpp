// The service monitor: one Boolean, checked on start, on each poll of its timer and on each
// network change of the application object, and announced with status events.
#include <cmath>

#include "game/kit/kit.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "scripts/core/object_compiled.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_object.h"
#include "vm/lib/date_object.h"
#include "vm/lib/vm_string.h"

namespace game_block::compiled {

namespace ids = game_block_ids;
namespace kit = game::kit;
using korvex::Atom;
using korvex::EventDispatcherObject;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

constexpr int32_t kDelayRangeError = 2066;

Atom boolean(bool b) {
  return b ? korvex::kTrueAtom : korvex::kFalseAtom;
}
Atom newDate(MethodFrame* frame, std::initializer_list<Atom> args) {
  return kit::construct(frame, kit::global(frame, ids::kName_Date), args);
}
// The application object (NativeApplication.nativeApplication).
Atom application(MethodFrame* frame) {
  return kit::get(frame, kit::global(frame, ids::kName_vexil_desktop_NativeApplication),
                  ids::kName_nativeApplication);
}
Atom listener(MethodFrame* frame, Atom monitor, uint32_t nameId) {
  return kit::get(frame, monitor, nameId);
}
void timerCall(MethodFrame* frame, Atom monitor, uint32_t nameId) {
  kit::call(frame, kit::get(frame, monitor, ids::kName_ServiceMonitor_private__timer), nameId, {});
}
bool slotTrue(MethodFrame* frame, Atom monitor, uint32_t nameId) {
  return kit::truthy(kit::get(frame, monitor, nameId));
}
double delayOf(MethodFrame* frame, Atom monitor) {
  return kit::number(kit::get(frame, monitor, ids::kName_ServiceMonitor_private__delay));
}
void checkStatusOf(MethodFrame* frame, Atom monitor) {
  scripts_core::callVirtual(frame, ids::kDisp_ServiceMonitor_protected_checkStatus, monitor, {});
}
// The specializer's member called nameId when the specializer and that member are truthy, else 0.
Atom specializerMember(MethodFrame* frame, Atom monitor, uint32_t nameId, Atom* specializer) {
  *specializer = kit::get(frame, monitor, ids::kName_ServiceMonitor_private__specializer);
  if (!kit::truthy(*specializer)) return 0;
  Atom member = kit::get(frame, *specializer, nameId);
  return kit::truthy(member) ? member : 0;
}

}  // namespace

void ServiceMonitor_construct(EventDispatcherObject* monitor, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(monitor);
  kit::set(&frame, me, ids::kName_ServiceMonitor_private__specializer, korvex::kNullObjectAtom);
  Atom timer = kit::construct(&frame, kit::global(&frame, ids::kName_vexil_utils_Timer),
                              {kit::numberAtom(&frame, delayOf(&frame, me)), korvex::intToAtom(0)});
  kit::set(&frame, me, ids::kName_ServiceMonitor_private__timer, timer);
  kit::set(&frame, me, ids::kName_ServiceMonitor_private__statusTime, newDate(&frame, {}));
  scripts_core::constructBase(env, me);
  kit::call(&frame, timer, ids::kName_addEventListener,
            {kit::poolText(&frame, ids::kString_timer),
             listener(&frame, me, ids::kName_ServiceMonitor_private_onTimer), korvex::kFalseAtom,
             korvex::intToAtom(0), korvex::kFalseAtom});
}

void ServiceMonitor_start(EventDispatcherObject* monitor, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(monitor);
  if (slotTrue(&frame, me, ids::kName_ServiceMonitor_private__running)) return;
  kit::set(&frame, me, ids::kName_ServiceMonitor_private__running, korvex::kTrueAtom);
  kit::set(&frame, me, ids::kName_ServiceMonitor_private__notifyRegardless, korvex::kTrueAtom);
  if (delayOf(&frame, me) > 0) timerCall(&frame, me, ids::kName_ServiceMonitor_start);
  kit::call(&frame, application(&frame), ids::kName_addEventListener,
            {kit::poolText(&frame, ids::kString_networkChange),
             listener(&frame, me, ids::kName_ServiceMonitor_private_onNetworkChange), korvex::kFalseAtom,
             korvex::intToAtom(0), korvex::kTrueAtom});
  checkStatusOf(&frame, me);
}

void ServiceMonitor_stop(EventDispatcherObject* monitor, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(monitor);
  if (!slotTrue(&frame, me, ids::kName_ServiceMonitor_private__running)) return;
  kit::set(&frame, me, ids::kName_ServiceMonitor_private__running, korvex::kFalseAtom);
  timerCall(&frame, me, ids::kName_ServiceMonitor_stop);
  kit::call(&frame, application(&frame), ids::kName_removeEventListener,
            {kit::poolText(&frame, ids::kString_networkChange),
             listener(&frame, me, ids::kName_ServiceMonitor_private_onNetworkChange), korvex::kFalseAtom});
}

double ServiceMonitor_get_pollInterval(EventDispatcherObject* monitor, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return delayOf(&frame, kit::atomOf(monitor));
}

void ServiceMonitor_set_pollInterval(EventDispatcherObject* monitor, double value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(monitor);
  if (value < 0 || !std::isfinite(value)) env->toplevel()->throwRangeError(kDelayRangeError);
  kit::set(&frame, me, ids::kName_ServiceMonitor_private__delay, kit::numberAtom(&frame, value));
  timerCall(&frame, me, ids::kName_ServiceMonitor_stop);
  if (value > 0) {
    kit::set(&frame, kit::get(&frame, me, ids::kName_ServiceMonitor_private__timer), ids::kName_delay,
             kit::numberAtom(&frame, value));
    if (slotTrue(&frame, me, ids::kName_ServiceMonitor_private__running))
      timerCall(&frame, me, ids::kName_ServiceMonitor_start);
  }
}

bool ServiceMonitor_get_available(EventDispatcherObject* monitor, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return slotTrue(&frame, kit::atomOf(monitor), ids::kName_ServiceMonitor_private__available);
}

void ServiceMonitor_set_available(EventDispatcherObject* monitor, bool value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(monitor);
  const bool old = slotTrue(&frame, me, ids::kName_ServiceMonitor_private__available);
  kit::set(&frame, me, ids::kName_ServiceMonitor_private__available, boolean(value));
  kit::set(&frame, me, ids::kName_ServiceMonitor_private__statusTime, newDate(&frame, {}));
  if (value != old || slotTrue(&frame, me, ids::kName_ServiceMonitor_private__notifyRegardless)) {
    Atom event = kit::construct(
        &frame, kit::global(&frame, ids::kName_vexil_events_StatusEvent),
        {kit::poolText(&frame, ids::kString_status), korvex::kFalseAtom, korvex::kFalseAtom,
         kit::poolText(&frame, value ? ids::kString_serviceAvailable : ids::kString_serviceUnavailable),
         kit::poolText(&frame, ids::kString_status)});
    kit::call(&frame, me, ids::kName_dispatchEvent, {event});
  }
  kit::set(&frame, me, ids::kName_ServiceMonitor_private__notifyRegardless, korvex::kFalseAtom);
}

korvex::DateObject* ServiceMonitor_get_lastStatusUpdate(EventDispatcherObject* monitor, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom status = kit::get(&frame, kit::atomOf(monitor), ids::kName_ServiceMonitor_private__statusTime);
  Atom copy = newDate(&frame, {kit::get(&frame, status, ids::kName_time)});
  return static_cast<korvex::DateObject*>(korvex::aotAtomToPointer(&frame, copy));
}

void ServiceMonitor_protected_checkStatus(EventDispatcherObject* monitor, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom specializer = 0;
  if (specializerMember(&frame, kit::atomOf(monitor), ids::kName_checkStatus, &specializer) != 0)
    kit::call(&frame, specializer, ids::kName_checkStatus, {});
}

korvex::String* ServiceMonitor_toString(EventDispatcherObject* monitor, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(monitor);
  Atom specializer = 0;
  if (specializerMember(&frame, me, ids::kName_toString, &specializer) != 0)
    return korvex::aotToString(&frame, kit::call(&frame, specializer, ids::kName_toString, {}));
  return korvex::aotToString(
      &frame, scripts_core::callVirtual(&frame, ids::kDisp_ServiceMonitor_private__toString, me, {}));
}

korvex::String* ServiceMonitor_private__toString(EventDispatcherObject* monitor, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const bool available = ServiceMonitor_get_available(monitor, env);
  korvex::String* text = korvex::aotToString(&frame, kit::poolText(&frame, ids::kString_monitorText));
  text = korvex::aotConcatStrings(
      &frame, text,
      korvex::aotToString(&frame,
                          kit::poolText(&frame, available ? ids::kString_trueText : ids::kString_falseText)));
  return korvex::aotConcatStrings(&frame, text,
                                  korvex::aotToString(&frame, kit::poolText(&frame, ids::kString_closeText)));
}

void ServiceMonitor_private_onTimer(EventDispatcherObject* monitor, korvex::TimerEventObject*,
                                    MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  checkStatusOf(&frame, kit::atomOf(monitor));
}

void ServiceMonitor_private_onNetworkChange(EventDispatcherObject* monitor, korvex::EventObject*,
                                            MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom me = kit::atomOf(monitor);
  if (!slotTrue(&frame, me, ids::kName_ServiceMonitor_private__running)) return;
  if (delayOf(&frame, me) > 0) {
    timerCall(&frame, me, ids::kName_ServiceMonitor_stop);
    timerCall(&frame, me, ids::kName_ServiceMonitor_start);
  }
  checkStatusOf(&frame, me);
}

bool ServiceMonitor_get_running(EventDispatcherObject* monitor, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return slotTrue(&frame, kit::atomOf(monitor), ids::kName_ServiceMonitor_private__running);
}

// ---- web-page subclasses

namespace {

// A new function of the block's closure method over the class's scope (and an activation, when given).
Atom newClosure(MethodEnv* env, korvex::ClassClosure* cls, int32_t method, korvex::ScriptObject* activation) {
  korvex::Traits* scopeTraits[2] = {env->method()->declaringTraits(),
                                    activation ? activation->traits() : nullptr};
  Atom scopeValues[2] = {cls->toAtom(), activation ? activation->toAtom() : 0};
  korvex::FunctionObject* f =
      korvex::aotNewFunction(env, method, scopeTraits, 0, activation ? 2 : 1, scopeValues);
  return kit::atomOf(f);
}
// makeForwarder(name), called through the class so that it runs in its own environment (its activation).
Atom forwarderOf(MethodFrame* frame, korvex::ClassClosure* cls, Atom name) {
  return kit::call(frame, cls->toAtom(), ids::kName_ServiceMonitor_static_private_makeForwarder, {name});
}
Atom monitorOf(MethodFrame* frame, Atom object) {
  return kit::get(frame, object, ids::kName___monitor__);
}

}  // namespace

void ServiceMonitor_static_makeJavascriptSubclass(korvex::ClassClosure* self, Atom constructorFunction,
                                                  MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom proto = kit::get(&frame, constructorFunction, ids::kName_prototype);
  if (proto == korvex::kUndefinedAtom) proto = korvex::kNullObjectAtom;
  const struct {
    uint32_t name;
    const char* text;
  } forwarded[] = {{ids::kName_start, "start"},
                   {ids::kName_stop, "stop"},
                   {ids::kName_willTrigger, "willTrigger"},
                   {ids::kName_removeEventListener, "removeEventListener"},
                   {ids::kName_addEventListener, "addEventListener"},
                   {ids::kName_dispatchEvent, "dispatchEvent"},
                   {ids::kName_hasEventListener, "hasEventListener"}};
  for (const auto& f : forwarded)
    kit::set(&frame, proto, f.name,
             forwarderOf(&frame, self, env->core()->internStringLatin1(f.text)->toAtom()));
  kit::set(&frame, proto, ids::kName_setAvailable,
           newClosure(env, self, ids::kMethod_ServiceMonitor_closure_setAvailable, nullptr));
  kit::set(&frame, proto, ids::kName_getAvailable,
           newClosure(env, self, ids::kMethod_ServiceMonitor_closure_getAvailable, nullptr));
  kit::set(&frame, proto, ids::kName_toString,
           forwarderOf(&frame, self, kit::poolText(&frame, ids::kString_forwardedToString)));
  kit::set(&frame, proto, ids::kName_initServiceMonitor,
           newClosure(env, self, ids::kMethod_ServiceMonitor_closure_initServiceMonitor, nullptr));
}

korvex::FunctionObject* ServiceMonitor_static_private_makeForwarder(korvex::ClassClosure* self,
                                                                    korvex::String* name, MethodEnv* env) {
  korvex::ScriptObject* activation = korvex::aotNewActivation(env);
  activation->coerceAndSetSlot(ids::kActivationSlot_ServiceMonitor_static_private_makeForwarder_name,
                               name ? name->toAtom() : korvex::kNullObjectAtom);
  Atom f = newClosure(env, self, ids::kMethod_ServiceMonitor_closure_forwarder, activation);
  return reinterpret_cast<korvex::FunctionObject*>(korvex::atomPointer(f));
}

// this.__monitor__[name].apply(this.__monitor__, arguments): the name from the activation of makeForwarder,
// looked up as the class's own code sees it (its private _toString included).
Atom ServiceMonitor_closure_forwarder(Atom self, Atom* rest, uint32_t restCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::ScopeChain* scope = env->scope();
  auto* activation =
      reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(scope->getScope(scope->size() - 1)));
  Atom name = activation->getSlotAtom(ids::kActivationSlot_ServiceMonitor_static_private_makeForwarder_name);
  Atom monitor = monitorOf(&frame, self);
  Atom member = korvex::aotStrictEquals(nullptr, name, kit::poolText(&frame, ids::kString_forwardedToString))
                    ? kit::get(&frame, monitor, ids::kName_ServiceMonitor_private__toString)
                    : kit::getKey(&frame, monitor, name);
  Atom args = korvex::aotNewArray(&frame, restCount, rest)->toAtom();
  return kit::call(&frame, member, ids::kName_apply, {monitor, args});
}

void ServiceMonitor_closure_setAvailable(Atom self, bool value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  kit::set(&frame, monitorOf(&frame, self), ids::kName_available, boolean(value));
}

bool ServiceMonitor_closure_getAvailable(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return kit::truthy(kit::get(&frame, monitorOf(&frame, self), ids::kName_available));
}

Atom ServiceMonitor_closure_initServiceMonitor(Atom self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return kit::atomOf(ServiceMonitor_static_private__initServiceMonitor(
      kit::blockClass(&frame, ids::kClass_ServiceMonitor), self, env));
}

EventDispatcherObject* ServiceMonitor_static_private__initServiceMonitor(korvex::ClassClosure* self,
                                                                         Atom specializer, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom monitor = kit::construct(&frame, self->toAtom(), {});
  kit::set(&frame, specializer, ids::kName___monitor__, monitor);
  kit::set(&frame, monitor, ids::kName_ServiceMonitor_private__specializer, specializer);
  return reinterpret_cast<EventDispatcherObject*>(korvex::atomPointer(monitor));
}

}  // namespace game_block::compiled
