// The compiled members of vexil.display::AVM1Movie, the bridge to content of the older script generation:
// its callback table (made before DisplayObject's constructor runs), the calls into the other world,
// marshalled through an AMF0 byte array, and the entry through which the other world calls a registered
// callback. With no interoperation available (the natives' answer here), call and addCallback raise 2014.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/display/public_members.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

// IllegalOperationError "Feature is not available at this time."
constexpr int32_t kFeatureNotAvailable = 2014;
// Error "Callback %1 is not registered."
constexpr int32_t kCallbackNotRegistered = 2133;

void requireInterop(MethodFrame* frame, coreplayer::AVM1MovieObject* self) {
  Atom available = scripts_core::callVirtual(frame, ids::kDisp_AVM1Movie_private_get__interopAvailable,
                                             self->toAtom(), {});
  if (!korvex::AvmCore::toBoolean(available))
    frame->env()->toplevel()->throwIllegalOperationError(kFeatureNotAvailable);
}

}  // namespace

void AVM1Movie_construct(coreplayer::AVM1MovieObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::Toplevel* toplevel = env->toplevel();
  self->coerceAndSetSlot(
      ids::kSlot_AVM1Movie_private_callbackTable,
      korvex::ScriptObject::create(toplevel->objectVTable(), toplevel->objectClass()->prototypePtr())
          ->toAtom());
  scripts_core::constructBase(env, self->toAtom());
  Atom callAS3 = net::boundMethod(env, self, ids::kDisp_AVM1Movie_private__callAS3);
  scripts_core::callVirtual(&frame, ids::kDisp_AVM1Movie_private__setCallAS3, self->toAtom(), {callAS3});
}

Atom AVM1Movie_call(coreplayer::AVM1MovieObject* self, korvex::String* functionName, Atom* args,
                    uint32_t argsCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::ArrayObject* arguments =
      korvex::ArrayClass::of(env->toplevel())->newArrayFromValues(args, argsCount);
  requireInterop(&frame, self);
  Atom bytesClass = env->toplevel()->builtinClass(scripts_core_ids::kClass_ByteArray)->toAtom();
  Atom noArgs[1] = {bytesClass};
  Atom bytes = korvex::aotConstruct(&frame, bytesClass, 1, noArgs);
  setPublic(env, bytes, "objectEncoding", korvex::intToAtom(0));  // AMF0
  Atom write[2] = {0, arguments->toAtom()};
  callPublic(env, bytes, "writeObject", 1, write);
  scripts_core::callVirtual(&frame, ids::kDisp_AVM1Movie_private__callAS2, self->toAtom(),
                            {functionName ? functionName->toAtom() : korvex::kNullObjectAtom, bytes});
  if (korvex::AvmCore::toUint32(getPublic(env, bytes, "length")) == 0) return korvex::kNullObjectAtom;
  Atom read[1] = {0};
  return callPublic(env, bytes, "readObject", 0, read);
}

void AVM1Movie_addCallback(coreplayer::AVM1MovieObject* self, korvex::String* functionName,
                           korvex::FunctionObject* closure, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  requireInterop(&frame, self);
  Atom table = self->getSlotAtom(ids::kSlot_AVM1Movie_private_callbackTable);
  if (korvex::isNullOrUndefined(table)) env->toplevel()->throwTypeError(korvex::kConvertNullToObjectError);
  Atom name = functionName ? functionName->toAtom() : env->core()->internConstantString("null")->toAtom();
  reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(table))
      ->setAtomProperty(name, closure ? reinterpret_cast<korvex::ScriptObject*>(closure)->toAtom()
                                      : korvex::kNullObjectAtom);
}

void AVM1Movie_private__callAS3(coreplayer::AVM1MovieObject* self, korvex::String* functionName,
                                korvex::ByteArrayObject* data, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::Toplevel* toplevel = env->toplevel();
  Atom table = self->getSlotAtom(ids::kSlot_AVM1Movie_private_callbackTable);
  if (korvex::isNullOrUndefined(table)) toplevel->throwTypeError(korvex::kConvertNullToObjectError);
  korvex::String* name = functionName ? functionName : env->core()->internConstantString("null");
  Atom callback =
      reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(table))->getAtomProperty(name->toAtom());
  korvex::aotCoerceToType(env, callback, toplevel->functionClass()->ivtable()->traits());
  if (korvex::isNullOrUndefined(callback))
    toplevel->throwErrorOfClass(korvex::kErrorClassIndex, korvex::kErrorClass, kCallbackNotRegistered, name);
  if (!data) toplevel->throwTypeError(korvex::kConvertNullToObjectError);
  Atom bytes = reinterpret_cast<korvex::ScriptObject*>(data)->toAtom();
  Atom read[1] = {0};
  Atom arguments = callPublic(env, bytes, "readObject", 0, read);
  korvex::aotCoerceToType(env, arguments,
                          toplevel->builtinClass(scripts_core_ids::kClass_Array)->ivtable()->traits());
  Atom apply[3] = {0, korvex::kNullObjectAtom, arguments};
  Atom result = callPublic(env, callback, "apply", 2, apply);
  setPublic(env, bytes, "position", korvex::intToAtom(0));
  setPublic(env, bytes, "length", korvex::intToAtom(0));
  Atom write[2] = {0, result};
  callPublic(env, bytes, "writeObject", 1, write);
}

}  // namespace scripts_platform::compiled
