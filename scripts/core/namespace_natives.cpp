// The script class Namespace: its creation procedure, the two native getters over the core's namespace
// record, the compiled AS3 methods, which both answer the uri, and the prototype functions its class
// initializer installs.
#include "scripts/core/builtin_glue.h"
#include "scripts/core/object_compiled.h"
#include "scripts/core/script_init.h"
#include "scripts/core/wrapper_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/exec/class_glue.h"

namespace scripts_core {

namespace glue {

korvex::ClassClosure* create_Namespace(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::NamespaceClass, korvex::createUnreachableInstance>(classVTable);
}

}  // namespace glue

namespace natives {

// The prefix exactly as the record keeps it: a string, or undefined when no prefix is known.
korvex::Atom Namespace_get_prefix(korvex::Namespace* self) {
  return self->prefix();
}

// uri() masks the kind bits off the record's uri word.
korvex::String* Namespace_get_uri(korvex::Namespace* self) {
  return self->uri();
}

}  // namespace natives

namespace compiled {

void Namespace_construct(korvex::Namespace*, korvex::Atom, korvex::Atom, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
}

korvex::String* Namespace_AS3_valueOf(korvex::Namespace* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return self->uri();
}

korvex::String* Namespace_AS3_toString(korvex::Namespace* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return self->uri();
}

void Namespace_classInit(korvex::NamespaceClass* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  rebindClassConstants(&frame, self, scripts_core_ids::kClass_Namespace);
  korvex::Atom proto = prototypeOf(&frame, self);
  installClosure(&frame, env, proto, "valueOf", scripts_core_ids::kMethod_Namespace_closure_valueOf);
  installClosure(&frame, env, proto, "toString", scripts_core_ids::kMethod_Namespace_closure_toString);
  hidePrototype(&frame, proto);
}

// The prototype gives the empty string; any other receiver is coerced to Namespace (TypeError 1034).
korvex::Atom Namespace_closure_valueOf(korvex::Atom self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  if (isOwnPrototype(&frame, scripts_core_ids::kClass_Namespace, self))
    return env->core()->emptyString()->toAtom();
  korvex::Namespace* ns = korvex::aotCoerceToNamespace(&frame, self);
  if (!ns) korvex::aotThrowNullReceiver(env, self);
  return natives::Namespace_get_uri(ns)->toAtom();
}

korvex::Atom Namespace_closure_toString(korvex::Atom self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  if (isOwnPrototype(&frame, scripts_core_ids::kClass_Namespace, self))
    return env->core()->emptyString()->toAtom();
  korvex::Namespace* ns = korvex::aotCoerceToNamespace(&frame, self);
  if (!ns) korvex::aotThrowNullReceiver(env, self);
  return Namespace_AS3_toString(ns, env)->toAtom();
}

}  // namespace compiled

}  // namespace scripts_core
