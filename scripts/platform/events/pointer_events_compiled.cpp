// The compiled members of the pointer events that are written by hand: the stage coordinates of
// MouseEvent, TouchEvent and GestureEvent and the tap stage coordinates of PressAndTapGestureEvent, and
// TouchEvent's constructor and clone, which hand the touch samples over through a byte array. The other
// members of these classes are shared bodies (their declarations).
#include <cmath>

#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

// The Number a getter of the receiver answers, read through its method table (an override runs).
double readNumber(MethodFrame* frame, uint32_t getter, Atom receiver) {
  return korvex::AvmCore::toNumber(scripts_core::callVirtual(frame, getter, receiver, {}));
}

// The stage-coordinate rule: NaN when either local coordinate is NaN (x read and tested first), else what
// the native computes from the event's target.
template <class Native>
double stageCoordinate(MethodFrame* frame, Atom receiver, uint32_t getX, uint32_t getY, Native native) {
  if (std::isnan(readNumber(frame, getX, receiver))) return std::nan("");
  if (std::isnan(readNumber(frame, getY, receiver))) return std::nan("");
  return native();
}

Atom boolAtom(bool b) {
  return b ? korvex::kTrueAtom : korvex::kFalseAtom;
}

Atom stringAtom(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}

Atom objectAtom(korvex::ScriptObject* o) {
  return o ? o->toAtom() : korvex::kNullObjectAtom;
}

// `new ByteArray()` as script code finds the class: the definition of vexil.utils::ByteArray.
korvex::ByteArrayObject* newByteArray(MethodFrame* frame, MethodEnv* env) {
  korvex::AvmCore* core = env->core();
  korvex::Namespace* ns = core->internNamespace(
      core->newNamespace(core->internStringLatin1("vexil.utils")->toAtom(), korvex::kPublicNamespace));
  korvex::Multiname name(ns, core->internStringLatin1("ByteArray"));
  Atom cls = korvex::aotGetProperty(frame, &name, korvex::findDefinition(env, name)->toAtom());
  Atom argv[1] = {cls};
  Atom bytes = korvex::aotConstruct(frame, cls, 1, argv);
  return reinterpret_cast<korvex::ByteArrayObject*>(korvex::atomPointer(bytes));
}

}  // namespace

namespace compiled {

// ---- stage coordinates

double MouseEvent_get_stageX(coreplayer::MouseEventObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return stageCoordinate(&frame, self->toAtom(), ids::kDisp_MouseEvent_get_localX,
                         ids::kDisp_MouseEvent_get_localY,
                         [&] { return natives::MouseEvent_private_getStageX(self); });
}

double MouseEvent_get_stageY(coreplayer::MouseEventObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return stageCoordinate(&frame, self->toAtom(), ids::kDisp_MouseEvent_get_localX,
                         ids::kDisp_MouseEvent_get_localY,
                         [&] { return natives::MouseEvent_private_getStageY(self); });
}

double TouchEvent_get_stageX(coreplayer::TouchEventObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return stageCoordinate(&frame, self->toAtom(), ids::kDisp_TouchEvent_get_localX,
                         ids::kDisp_TouchEvent_get_localY,
                         [&] { return natives::TouchEvent_private_getStageX(self); });
}

double TouchEvent_get_stageY(coreplayer::TouchEventObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return stageCoordinate(&frame, self->toAtom(), ids::kDisp_TouchEvent_get_localX,
                         ids::kDisp_TouchEvent_get_localY,
                         [&] { return natives::TouchEvent_private_getStageY(self); });
}

double GestureEvent_get_stageX(coreplayer::GestureEventObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return stageCoordinate(&frame, self->toAtom(), ids::kDisp_GestureEvent_get_localX,
                         ids::kDisp_GestureEvent_get_localY,
                         [&] { return natives::GestureEvent_private_getStageX(self); });
}

double GestureEvent_get_stageY(coreplayer::GestureEventObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return stageCoordinate(&frame, self->toAtom(), ids::kDisp_GestureEvent_get_localX,
                         ids::kDisp_GestureEvent_get_localY,
                         [&] { return natives::GestureEvent_private_getStageY(self); });
}

double PressAndTapGestureEvent_get_tapStageX(coreplayer::PressAndTapGestureEventObject* self,
                                             MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return stageCoordinate(&frame, self->toAtom(), ids::kDisp_PressAndTapGestureEvent_get_tapLocalX,
                         ids::kDisp_PressAndTapGestureEvent_get_tapLocalY,
                         [&] { return natives::PressAndTapGestureEvent_private_getTapStageX(self); });
}

double PressAndTapGestureEvent_get_tapStageY(coreplayer::PressAndTapGestureEventObject* self,
                                             MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return stageCoordinate(&frame, self->toAtom(), ids::kDisp_PressAndTapGestureEvent_get_tapLocalX,
                         ids::kDisp_PressAndTapGestureEvent_get_tapLocalY,
                         [&] { return natives::PressAndTapGestureEvent_private_getTapStageY(self); });
}

// ---- TouchEvent

// Event's constructor; the fields and the native local coordinates in their order; last the samples,
// copied in by the native only when a byte array was given.
void TouchEvent_construct(coreplayer::TouchEventObject* self, korvex::String* type, bool bubbles,
                          bool cancelable, int32_t touchPointID, bool isPrimaryTouchPoint, double localX,
                          double localY, double sizeX, double sizeY, double pressure,
                          coreplayer::InteractiveObject* relatedObject, bool ctrlKey, bool altKey,
                          bool shiftKey, bool commandKey, bool controlKey, double timestamp,
                          korvex::String* touchIntent, korvex::ByteArrayObject* samples,
                          bool isTouchPointCanceled, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  Atom receiver = self->toAtom();
  if (korvex::VTable* base = env->vtable()->base(); base && base->init()) {
    Atom argv[4] = {receiver, stringAtom(type), boolAtom(bubbles), boolAtom(cancelable)};
    base->init()->coerceEnter(3, argv);
  }
  self->coerceAndSetSlot(ids::kSlot_TouchEvent_private_m_touchPointID, korvex::intToAtom(touchPointID));
  self->coerceAndSetSlot(ids::kSlot_TouchEvent_private_m_isPrimaryTouchPoint, boolAtom(isPrimaryTouchPoint));
  scripts_core::callVirtual(&frame, ids::kDisp_TouchEvent_set_localX, receiver, {core->doubleToAtom(localX)});
  scripts_core::callVirtual(&frame, ids::kDisp_TouchEvent_set_localY, receiver, {core->doubleToAtom(localY)});
  const struct {
    uint32_t slot;
    Atom value;
  } fields[] = {
      {ids::kSlot_TouchEvent_private_m_sizeX, core->doubleToAtom(sizeX)},
      {ids::kSlot_TouchEvent_private_m_sizeY, core->doubleToAtom(sizeY)},
      {ids::kSlot_TouchEvent_private_m_pressure, core->doubleToAtom(pressure)},
      {ids::kSlot_TouchEvent_private_m_relatedObject,
       objectAtom(reinterpret_cast<korvex::ScriptObject*>(relatedObject))},
      {ids::kSlot_TouchEvent_private_m_ctrlKey, boolAtom(ctrlKey)},
      {ids::kSlot_TouchEvent_private_m_altKey, boolAtom(altKey)},
      {ids::kSlot_TouchEvent_private_m_shiftKey, boolAtom(shiftKey)},
      {ids::kSlot_TouchEvent_private_m_commandKey, boolAtom(commandKey)},
      {ids::kSlot_TouchEvent_private_m_controlKey, boolAtom(controlKey)},
      {ids::kSlot_TouchEvent_private_m_timestamp, core->doubleToAtom(timestamp)},
      {ids::kSlot_TouchEvent_private_m_touchIntent, stringAtom(touchIntent)},
      {ids::kSlot_TouchEvent_private_m_isTouchPointCanceled, boolAtom(isTouchPointCanceled)},
  };
  for (const auto& f : fields) self->coerceAndSetSlot(f.slot, f.value);
  if (samples) natives::TouchEvent_private_setSamples(self, samples);
}

// A new TouchEvent of the same class of the library: the getters and fields in the constructor's order,
// and as its samples a new byte array that this event's samples were written into.
coreplayer::EventObject* TouchEvent_clone(coreplayer::TouchEventObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom receiver = self->toAtom();
  auto getter = [&](uint32_t id) { return scripts_core::callVirtual(&frame, id, receiver, {}); };
  auto field = [&](uint32_t slot) { return self->getSlotAtom(slot); };
  Atom type = getter(ids::kDisp_Event_get_type);
  Atom bubbles = getter(ids::kDisp_Event_get_bubbles);
  Atom cancelable = getter(ids::kDisp_Event_get_cancelable);
  Atom touchPointID = field(ids::kSlot_TouchEvent_private_m_touchPointID);
  Atom isPrimaryTouchPoint = field(ids::kSlot_TouchEvent_private_m_isPrimaryTouchPoint);
  Atom localX = getter(ids::kDisp_TouchEvent_get_localX);
  Atom localY = getter(ids::kDisp_TouchEvent_get_localY);
  korvex::ByteArrayObject* samples = newByteArray(&frame, env);
  natives::TouchEvent_private_privateGetSamples(self, samples);
  korvex::Multiname touchEventName;
  env->method()->pool()->parseMultinameAt(ids::kName_TouchEvent, touchEventName);
  Atom cls =
      korvex::aotGetProperty(&frame, &touchEventName, korvex::findDefinition(env, touchEventName)->toAtom());
  Atom argv[21] = {cls,
                   type,
                   bubbles,
                   cancelable,
                   touchPointID,
                   isPrimaryTouchPoint,
                   localX,
                   localY,
                   field(ids::kSlot_TouchEvent_private_m_sizeX),
                   field(ids::kSlot_TouchEvent_private_m_sizeY),
                   field(ids::kSlot_TouchEvent_private_m_pressure),
                   field(ids::kSlot_TouchEvent_private_m_relatedObject),
                   field(ids::kSlot_TouchEvent_private_m_ctrlKey),
                   field(ids::kSlot_TouchEvent_private_m_altKey),
                   field(ids::kSlot_TouchEvent_private_m_shiftKey),
                   field(ids::kSlot_TouchEvent_private_m_commandKey),
                   field(ids::kSlot_TouchEvent_private_m_controlKey),
                   field(ids::kSlot_TouchEvent_private_m_timestamp),
                   field(ids::kSlot_TouchEvent_private_m_touchIntent),
                   samples->toAtom(),
                   field(ids::kSlot_TouchEvent_private_m_isTouchPointCanceled)};
  Atom copy = korvex::aotConstruct(&frame, cls, 21, argv);
  return reinterpret_cast<coreplayer::EventObject*>(korvex::atomPointer(copy));
}

}  // namespace compiled

}  // namespace scripts_platform
