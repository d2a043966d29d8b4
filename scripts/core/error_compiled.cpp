// The compiled methods of Error, its native subclasses and the vexil.errors classes: the constructors,
// the errorID getter and Error.throwError. A constructor stores the message as given and the id as an int,
// then takes the name its class's prototype carries (Error's for Error and the vexil.errors classes).
#include "scripts/core/builtin_glue.h"
#include "scripts/core/object_compiled.h"
#include "scripts/core/script_init.h"
#include "scripts/core/wrapper_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/binding_calls.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_core {

namespace ids = scripts_core_ids;

namespace {

// The name property of a class's own prototype (read through the class's prototype getter, so a missing
// prototype is TypeError 1009 as script code would see it).
korvex::Atom prototypeName(korvex::MethodFrame* frame, int32_t classIndex) {
  korvex::Toplevel* toplevel = frame->env()->toplevel();
  korvex::AvmCore* core = toplevel->core();
  korvex::ClassClosure* cls = toplevel->builtinClass(classIndex);
  korvex::Atom proto = cls ? cls->getPrototype() : korvex::kNullObjectAtom;
  if (korvex::isNullOrUndefined(proto)) korvex::aotThrowNullReceiver(frame->env(), proto);
  korvex::Multiname name(core->findPublicNamespace(), core->internStringLatin1("name"));
  return toplevel->getProperty(proto, name, korvex::toVTable(toplevel, proto));
}

// Error's constructor: message and name undefined first (so a throwing conversion of the id leaves no null
// behind), then the message as given, the id through ToInt32, and Error's prototype name.
void constructError(korvex::MethodFrame* frame, korvex::ErrorObject* self, korvex::Atom message,
                    korvex::Atom id) {
  self->coerceAndSetSlot(ids::kSlot_Error_message, korvex::kUndefinedAtom);
  self->coerceAndSetSlot(ids::kSlot_Error_name, korvex::kUndefinedAtom);
  self->coerceAndSetSlot(ids::kSlot_Error_message, message);
  self->coerceAndSetSlot(ids::kSlot_Error_private__errorID,
                         korvex::AvmCore::intToAtom(korvex::aotToInt32(frame, id)));
  self->coerceAndSetSlot(ids::kSlot_Error_name, prototypeName(frame, ids::kClass_Error));
}

void constructNamedError(korvex::ErrorObject* self, korvex::Atom message, korvex::Atom id,
                         korvex::MethodEnv* env, int32_t classIndex) {
  korvex::MethodFrame frame(env->core(), env);
  constructError(&frame, self, message, id);
  self->coerceAndSetSlot(ids::kSlot_Error_name, prototypeName(&frame, classIndex));
}

// The vexil.errors constructors take a String and an int and only run Error's constructor.
void constructPackageError(korvex::ErrorObject* self, korvex::String* message, int32_t id,
                           korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  constructError(&frame, self, message ? message->toAtom() : korvex::kNullObjectAtom,
                 korvex::AvmCore::intToAtom(id));
}

// The message template with "%1" .. "%6" replaced by the rest arguments at positions 0 .. 5 (as strings;
// the empty string where fewer were given) and "%0", "%7" .. "%9" by nothing.
korvex::String* fillPlaceholders(korvex::AvmCore* core, korvex::String* message, const korvex::Atom* rest,
                                 uint32_t restCount) {
  korvex::String* out = core->emptyString();
  int32_t done = 0, n = message->length();
  for (int32_t i = 0; i + 1 < n; i++) {
    uint32_t digit = message->charAt(i + 1) - '0';
    if (message->charAt(i) != '%' || digit > 9) continue;
    out = core->concatStrings(out, message->substring(done, i));
    if (digit >= 1 && digit <= 6 && digit <= restCount)
      out = core->concatStrings(out, core->atomToString(rest[digit - 1]));
    done = i + 2;
    i++;
  }
  return core->concatStrings(out, message->substring(done, n));
}

}  // namespace

namespace compiled {

void Error_construct(korvex::ErrorObject* self, korvex::Atom message, korvex::Atom id,
                     korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  constructError(&frame, self, message, id);
}

int32_t Error_get_errorID(korvex::ErrorObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return korvex::AvmCore::toInt32(self->getSlotAtom(ids::kSlot_Error_private__errorID));
}

korvex::Atom Error_static_throwError(korvex::ErrorClass* self, korvex::ClassClosure* type, uint32_t index,
                                     korvex::Atom* rest, uint32_t restCount, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  korvex::String* message = natives::Error_static_getErrorMessage(self, int32_t(index));
  if (!message) korvex::aotThrowNullReference(env);
  message = fillPlaceholders(core, message, rest, restCount);
  korvex::Atom argv[3] = {type ? type->toAtom() : korvex::kNullObjectAtom, message->toAtom(),
                          korvex::aotUintToAtom(&frame, index)};
  korvex::aotThrow(&frame, korvex::aotConstruct(&frame, argv[0], 3, argv));
}

// Error's prototype carries the name and message "Error" (both enumerable) and the toString every
// error inherits (hidden from enumeration).
void Error_classInit(korvex::ErrorClass* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  rebindClassConstants(&frame, self, ids::kClass_Error);
  korvex::AvmCore* core = env->core();
  korvex::Atom proto = prototypeOf(&frame, self);
  korvex::Atom errorText = core->internStringLatin1("Error")->toAtom();
  setPublic(&frame, proto, "name", errorText);
  setPublic(&frame, proto, "message", errorText);
  installClosure(&frame, env, proto, "toString", ids::kMethod_Error_closure_toString);
  natives::Object_static_protected__setPropertyIsEnumerable(
      static_cast<korvex::ObjectClass*>(env->toplevel()->objectClass()), proto,
      core->internStringLatin1("toString"), false);
}

// The name alone when the message is the empty string, else name + ": " + message (the script "+", so any
// values convert).
korvex::String* Error_closure_toString(korvex::Atom self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  korvex::aotCoerceToType(env, self, env->toplevel()->builtinClass(ids::kClass_Error)->ivtable()->traits());
  if (korvex::isNullOrUndefined(self)) korvex::aotThrowNullReceiver(env, self);
  auto* error = reinterpret_cast<korvex::ErrorObject*>(korvex::atomPointer(self));
  korvex::Atom name = error->getSlotAtom(ids::kSlot_Error_name);
  korvex::Atom message = error->getSlotAtom(ids::kSlot_Error_message);
  if (korvex::aotStrictEquals(&frame, message, core->emptyString()->toAtom()))
    return korvex::aotCoerceToString(&frame, name);
  korvex::Atom text = korvex::aotAdd(core, name, core->internStringLatin1(": ")->toAtom());
  return korvex::aotCoerceToString(&frame, korvex::aotAdd(core, text, message));
}

// Each native subclass names its prototype after itself; message and toString come from Error's.
#define TARRO_NATIVE_ERROR(Name)                                                                            \
  void Name##_construct(korvex::ErrorObject* self, korvex::Atom message, korvex::Atom id,                   \
                        korvex::MethodEnv* env) {                                                           \
    constructNamedError(self, message, id, env, ids::kClass_##Name);                                        \
  }                                                                                                         \
  void Name##_classInit(korvex::ErrorSubclassClass* self, korvex::MethodEnv* env) {                         \
    korvex::MethodFrame frame(env->core(), env);                                                            \
    rebindClassConstants(&frame, self, ids::kClass_##Name);                                                 \
    setPublic(&frame, prototypeOf(&frame, self), "name", env->core()->internStringLatin1(#Name)->toAtom()); \
  }
TARRO_NATIVE_ERROR(DefinitionError)
TARRO_NATIVE_ERROR(EvalError)
TARRO_NATIVE_ERROR(RangeError)
TARRO_NATIVE_ERROR(ReferenceError)
TARRO_NATIVE_ERROR(SecurityError)
TARRO_NATIVE_ERROR(SyntaxError)
TARRO_NATIVE_ERROR(TypeError)
TARRO_NATIVE_ERROR(URIError)
TARRO_NATIVE_ERROR(VerifyError)
TARRO_NATIVE_ERROR(UninitializedError)
TARRO_NATIVE_ERROR(ArgumentError)
#undef TARRO_NATIVE_ERROR

#define TARRO_PACKAGE_ERROR(Name)                                                       \
  void Name##_construct(korvex::ErrorObject* self, korvex::String* message, int32_t id, \
                        korvex::MethodEnv* env) {                                       \
    constructPackageError(self, message, id, env);                                      \
  }
TARRO_PACKAGE_ERROR(IOError)
TARRO_PACKAGE_ERROR(EOFError)
TARRO_PACKAGE_ERROR(MemoryError)
TARRO_PACKAGE_ERROR(IllegalOperationError)
#undef TARRO_PACKAGE_ERROR

}  // namespace compiled

}  // namespace scripts_core
