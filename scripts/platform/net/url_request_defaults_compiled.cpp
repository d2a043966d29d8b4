// The compiled members of vexil.net::URLRequestDefaults: the class initialiser and the guarded static
// accessors over the class's private stores, which new requests read by position. Every accessor first
// refuses code outside the application sandbox (SecurityError 3205) and touches nothing then.
//
// The login credentials go into the table the player holds (the native initLoginCredentials answers it);
// nothing here keeps, logs or traces a password, and a replaced entry is simply overwritten in that table.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using coreplayer::URLRequestDefaultsClass;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using scripts_core::callVirtual;

namespace {

constexpr uint32_t kApplicationFeatureSecurityError = 3205;
constexpr int32_t kIndexOutOfBounds = 2006;

// SecurityError with the class's own constant as its id, unless the caller is application content.
void guard(MethodFrame* frame, URLRequestDefaultsClass* self) {
  if (net::inApplicationSandbox(frame)) return;
  uint32_t id = korvex::aotToUint32(
      frame,
      self->getSlotAtom(ids::kSlot_URLRequestDefaults_static_private_kApplicationFeatureSecurityError));
  frame->env()->toplevel()->throwError(korvex::kSecurityErrorClass, int32_t(id));
}

Atom stored(MethodEnv* env, URLRequestDefaultsClass* self, uint32_t slot) {
  MethodFrame frame(env->core(), env);
  guard(&frame, self);
  return self->getSlotAtom(slot);
}

void store(MethodEnv* env, URLRequestDefaultsClass* self, uint32_t slot, Atom value) {
  MethodFrame frame(env->core(), env);
  guard(&frame, self);
  self->coerceAndSetSlot(slot, value);
}

Atom boolean(bool value) {
  return value ? korvex::kTrueAtom : korvex::kFalseAtom;
}

}  // namespace

namespace compiled {

void URLRequestDefaults_classInit(URLRequestDefaultsClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  for (uint32_t slot : {ids::kSlot_URLRequestDefaults_static_private__followRedirects,
                        ids::kSlot_URLRequestDefaults_static_private__manageCookies,
                        ids::kSlot_URLRequestDefaults_static_private__authenticate,
                        ids::kSlot_URLRequestDefaults_static_private__useCache,
                        ids::kSlot_URLRequestDefaults_static_private__cacheResponse})
    self->coerceAndSetSlot(slot, korvex::kTrueAtom);
  self->coerceAndSetSlot(ids::kSlot_URLRequestDefaults_static_private__loginCredentials,
                         korvex::kUndefinedAtom);
  self->coerceAndSetSlot(ids::kSlot_URLRequestDefaults_static_private_kApplicationFeatureSecurityError,
                         korvex::uintToAtom(kApplicationFeatureSecurityError));
  self->coerceAndSetSlot(ids::kSlot_URLRequestDefaults_static_private__idleTimeout, korvex::intToAtom(0));
  self->coerceAndSetSlot(ids::kSlot_URLRequestDefaults_static_private__userAgent, korvex::kNullObjectAtom);
  self->coerceAndSetSlot(
      ids::kSlot_URLRequestDefaults_static_private__loginCredentials,
      callVirtual(&frame, ids::kDisp_URLRequestDefaults_static_private_initLoginCredentials, self->toAtom(),
                  {}));
  self->coerceAndSetSlot(
      ids::kSlot_URLRequestDefaults_static_private__defaultUserAgent,
      callVirtual(&frame, ids::kDisp_URLRequestDefaults_static_private_initUA, self->toAtom(), {}));
}

#define TARRO_URL_DEFAULTS_FLAG(Name)                                                                    \
  bool URLRequestDefaults_static_get_##Name(URLRequestDefaultsClass* self, MethodEnv* env) {             \
    return stored(env, self, ids::kSlot_URLRequestDefaults_static_private__##Name) == korvex::kTrueAtom; \
  }                                                                                                      \
  void URLRequestDefaults_static_set_##Name(URLRequestDefaultsClass* self, bool value, MethodEnv* env) { \
    store(env, self, ids::kSlot_URLRequestDefaults_static_private__##Name, boolean(value));              \
  }
TARRO_URL_DEFAULTS_FLAG(followRedirects)
TARRO_URL_DEFAULTS_FLAG(manageCookies)
TARRO_URL_DEFAULTS_FLAG(authenticate)
TARRO_URL_DEFAULTS_FLAG(useCache)
TARRO_URL_DEFAULTS_FLAG(cacheResponse)
#undef TARRO_URL_DEFAULTS_FLAG

double URLRequestDefaults_static_get_idleTimeout(URLRequestDefaultsClass* self, MethodEnv* env) {
  return korvex::AvmCore::toNumber(
      stored(env, self, ids::kSlot_URLRequestDefaults_static_private__idleTimeout));
}

// The range is checked after the guard.
void URLRequestDefaults_static_set_idleTimeout(URLRequestDefaultsClass* self, double value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  guard(&frame, self);
  if (value < 0) env->toplevel()->throwRangeError(kIndexOutOfBounds);
  self->coerceAndSetSlot(ids::kSlot_URLRequestDefaults_static_private__idleTimeout,
                         env->core()->doubleToAtom(value));
}

// The stored text when it is a non-empty string, else the runtime's own.
korvex::String* URLRequestDefaults_static_get_userAgent(URLRequestDefaultsClass* self, MethodEnv* env) {
  Atom agent = stored(env, self, ids::kSlot_URLRequestDefaults_static_private__userAgent);
  if (korvex::isString(agent) && reinterpret_cast<korvex::String*>(korvex::atomPointer(agent))->length() > 0)
    return reinterpret_cast<korvex::String*>(korvex::atomPointer(agent));
  Atom fallback = self->getSlotAtom(ids::kSlot_URLRequestDefaults_static_private__defaultUserAgent);
  return korvex::isString(fallback) ? reinterpret_cast<korvex::String*>(korvex::atomPointer(fallback))
                                    : nullptr;
}

void URLRequestDefaults_static_set_userAgent(URLRequestDefaultsClass* self, korvex::String* value,
                                             MethodEnv* env) {
  store(env, self, ids::kSlot_URLRequestDefaults_static_private__userAgent,
        value ? value->toAtom() : korvex::kNullObjectAtom);
}

// The entry for the host replaces any earlier one; a null table is TypeError 1009, an undefined one 1010.
Atom URLRequestDefaults_static_setLoginCredentialsForHost(URLRequestDefaultsClass* self,
                                                          korvex::String* hostname, korvex::String* user,
                                                          korvex::String* password, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  guard(&frame, self);
  korvex::AvmCore* core = env->core();
  const Atom pairs[4] = {net::text(env, "user"), user ? user->toAtom() : korvex::kNullObjectAtom,
                         net::text(env, "pw"), password ? password->toAtom() : korvex::kNullObjectAtom};
  korvex::ScriptObject* entry = korvex::aotNewObject(&frame, 4, pairs);
  Atom table = self->getSlotAtom(ids::kSlot_URLRequestDefaults_static_private__loginCredentials);
  if (korvex::isNullOrUndefined(table)) korvex::aotThrowNullReceiver(env, table);
  korvex::Multiname host = net::runtimeName(env, hostname ? hostname : core->internStringLatin1("null"));
  korvex::aotSetProperty(&frame, &host, table, entry->toAtom());
  return korvex::kUndefinedAtom;
}

}  // namespace compiled

}  // namespace scripts_platform
