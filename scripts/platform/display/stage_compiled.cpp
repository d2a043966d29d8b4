// The compiled members of vexil.display::Stage that check a value before they reach the native: the focus
// direction, the orientation and the aspect ratio must equal one of the constants of their enumeration class
// (read from the class at the time of the check, in the stated order); anything else is ArgumentError 2004,
// whose id comes from the class's kInvalidParamError, and the native is not called. Also the stand-in for
// the supported orientations, a new empty Vector.<String> on each call. The refused and guarded members
// are shared bodies (refuse, guarded).
#include <initializer_list>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/events/event_copy.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

korvex::ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

// Whether value equals (as strings) one of the static constants `slots` of the class named className,
// tested in order; null equals none of them.
bool isOneOf(MethodFrame* frame, korvex::String* value, uint32_t className,
             std::initializer_list<uint32_t> slots) {
  if (!value) return false;
  korvex::ScriptObject* cls = objectOf(events::definitionOf(frame, className));
  for (uint32_t slot : slots) {
    Atom constant = cls->getSlotAtom(slot);
    if (korvex::isString(constant) && value->equals(frame->env()->core()->atomToString(constant)))
      return true;
  }
  return false;
}

// ArgumentError with the id of Stage's kInvalidParamError (2004).
[[noreturn]] void invalidParameter(MethodFrame* frame) {
  korvex::ScriptObject* stage = objectOf(events::definitionOf(frame, ids::kName_Stage));
  int32_t id =
      korvex::AvmCore::toInt32(stage->getSlotAtom(ids::kSlot_Stage_static_private_kInvalidParamError));
  frame->env()->toplevel()->throwArgumentError(id);
}

Atom stringAtom(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}

}  // namespace

void Stage_assignFocus(coreplayer::StageObject* self, coreplayer::InteractiveObject* objectToFocus,
                       korvex::String* direction, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!isOneOf(&frame, direction, ids::kName_FocusDirection,
               {ids::kSlot_FocusDirection_static_TOP, ids::kSlot_FocusDirection_static_BOTTOM,
                ids::kSlot_FocusDirection_static_NONE}))
    invalidParameter(&frame);
  scripts_core::callVirtual(
      &frame, ids::kDisp_Stage_private__assignFocus, self->toAtom(),
      {objectToFocus ? objectToFocus->toAtom() : korvex::kNullObjectAtom, stringAtom(direction)});
}

void Stage_setOrientation(coreplayer::StageObject* self, korvex::String* newOrientation, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!isOneOf(
          &frame, newOrientation, ids::kName_StageOrientation,
          {ids::kSlot_StageOrientation_static_DEFAULT, ids::kSlot_StageOrientation_static_ROTATED_LEFT,
           ids::kSlot_StageOrientation_static_ROTATED_RIGHT, ids::kSlot_StageOrientation_static_UPSIDE_DOWN}))
    invalidParameter(&frame);
  scripts_core::callVirtual(&frame, ids::kDisp_Stage_private_set__orientation, self->toAtom(),
                            {stringAtom(newOrientation)});
}

void Stage_setAspectRatio(coreplayer::StageObject* self, korvex::String* newAspectRatio, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!isOneOf(&frame, newAspectRatio, ids::kName_StageAspectRatio,
               {ids::kSlot_StageAspectRatio_static_PORTRAIT, ids::kSlot_StageAspectRatio_static_LANDSCAPE,
                ids::kSlot_StageAspectRatio_static_ANY}))
    invalidParameter(&frame);
  scripts_core::callVirtual(&frame, ids::kDisp_Stage_private_set__aspectRatio, self->toAtom(),
                            {stringAtom(newAspectRatio)});
}

korvex::ObjectVectorObject* Stage_private__supportedOrientations_stubImpl(coreplayer::StageObject*,
                                                                          MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::Toplevel* toplevel = env->toplevel();
  korvex::ClassClosure* string = toplevel->builtinClass(korvex::kStringClassIndex);
  return static_cast<korvex::ObjectVectorObject*>(korvex::VectorClass::newVector(toplevel, string, 0));
}

}  // namespace scripts_platform::compiled
