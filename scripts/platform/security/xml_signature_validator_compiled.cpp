// XMLSignatureValidator: validation is not offered here (its statuses are shared bodies answering
// "unknown"), and its four settings live in its property bag so that a script reads back what it set.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/events/event_copy.h"
#include "scripts/platform/net/stub_bag.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using scripts_core::callVirtual;

namespace {

using Validator = coreplayer::EventDispatcherObject;

void store(MethodFrame* frame, Validator* self, const char* name, Atom value) {
  callVirtual(frame, ids::kDisp_XMLSignatureValidator_private_setStubProperty, self->toAtom(),
              {net::text(frame->env(), name), value});
}

Atom read(MethodFrame* frame, Validator* self, const char* name) {
  return callVirtual(frame, ids::kDisp_XMLSignatureValidator_private_getStubProperty, self->toAtom(),
                     {net::text(frame->env(), name)});
}

korvex::String* readText(MethodFrame* frame, Validator* self, const char* name) {
  Atom value = read(frame, self, name);
  return korvex::isNullOrUndefined(value) ? nullptr : korvex::aotCoerceToString(frame, value);
}

Atom orNull(korvex::ScriptObject* o) {
  return o ? o->toAtom() : korvex::kNullObjectAtom;
}

Atom orNull(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}

}  // namespace

void XMLSignatureValidator_construct(Validator* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_XMLSignatureValidator_private_stubProperties, korvex::kNullObjectAtom);
  scripts_core::constructBase(env, self->toAtom());
  callVirtual(&frame, ids::kDisp_XMLSignatureValidator_private_initStubProperties, self->toAtom(), {});
  store(&frame, self, "uriDereferencer", korvex::kNullObjectAtom);
  store(&frame, self, "useSystemTrustStore", korvex::kFalseAtom);
  store(&frame, self, "revocationCheckSetting", korvex::kNullObjectAtom);
  store(&frame, self, "referencesValidationSetting", korvex::kNullObjectAtom);
}

void XMLSignatureValidator_private_initStubProperties(Validator* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  net::newStubBag(&frame, self, ids::kSlot_XMLSignatureValidator_private_stubProperties);
}

void XMLSignatureValidator_private_setStubProperty(Validator* self, korvex::String* name, Atom value,
                                                   MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  net::setStub(&frame, self, ids::kSlot_XMLSignatureValidator_private_stubProperties, name, value);
}

Atom XMLSignatureValidator_private_getStubProperty(Validator* self, korvex::String* name, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return net::getStub(&frame, self, ids::kSlot_XMLSignatureValidator_private_stubProperties, name);
}

// The stored value as an IURIDereferencer: one of another type is TypeError 1034.
korvex::ScriptObject* XMLSignatureValidator_get_uriDereferencer(Validator* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom value = read(&frame, self, "uriDereferencer");
  if (korvex::isNullOrUndefined(value)) return nullptr;
  korvex::ClassClosure* type = env->toplevel()->hostClassLookup(ids::kClass_IURIDereferencer);
  korvex::aotCoerceToType(env, value, type->ivtable()->traits());
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value));
}

void XMLSignatureValidator_set_uriDereferencer(Validator* self, korvex::ScriptObject* uriDereferencer,
                                               MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  store(&frame, self, "uriDereferencer", orNull(uriDereferencer));
}

bool XMLSignatureValidator_get_useSystemTrustStore(Validator* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return korvex::AvmCore::toBoolean(read(&frame, self, "useSystemTrustStore"));
}

void XMLSignatureValidator_set_useSystemTrustStore(Validator* self, bool trusted, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  store(&frame, self, "useSystemTrustStore", korvex::booleanAtom(trusted));
}

korvex::String* XMLSignatureValidator_get_revocationCheckSetting(Validator* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return readText(&frame, self, "revocationCheckSetting");
}

void XMLSignatureValidator_set_revocationCheckSetting(Validator* self, korvex::String* setting,
                                                      MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  store(&frame, self, "revocationCheckSetting", orNull(setting));
}

korvex::String* XMLSignatureValidator_get_referencesValidationSetting(Validator* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return readText(&frame, self, "referencesValidationSetting");
}

void XMLSignatureValidator_set_referencesValidationSetting(Validator* self, korvex::String* setting,
                                                           MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  store(&frame, self, "referencesValidationSetting", orNull(setting));
}

}  // namespace scripts_platform::compiled
