// The service monitor: one Boolean, checked on start, on each poll of its timer and on each
// network change of the application object, and announced with status events.
#include <cmath>

#include "game/kit/kit.h"
#include "game_block/game_block_ids.h"
#include "game_block/game_block_natives.h"
#include "scripts/core/object_compiled.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_support.h"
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

}  // namespace game_block::compiled
