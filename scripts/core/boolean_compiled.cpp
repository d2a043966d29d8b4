// The script class Boolean: its creation procedure, its compiled AS3 methods on the primitive receiver and
// the prototype functions its class initializer installs.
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

korvex::ClassClosure* create_Boolean(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::BooleanClass, korvex::createUnreachableInstance>(classVTable);
}

}  // namespace glue

namespace compiled {

// Only Object's (empty) constructor runs: BooleanClass converts the argument itself.
void Boolean_construct(bool, korvex::Atom, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
}

korvex::String* Boolean_AS3_toString(bool self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return env->core()->booleanString(self);
}

bool Boolean_AS3_valueOf(bool self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return self;
}

void Boolean_classInit(korvex::BooleanClass* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  rebindClassConstants(&frame, self, scripts_core_ids::kClass_Boolean);
  korvex::Atom proto = prototypeOf(&frame, self);
  installClosure(&frame, env, proto, "toString", scripts_core_ids::kMethod_Boolean_closure_toString);
  installClosure(&frame, env, proto, "valueOf", scripts_core_ids::kMethod_Boolean_closure_valueOf);
  hidePrototype(&frame, proto);
}

// The prototype gives "false"; any other receiver must be a Boolean.
korvex::String* Boolean_closure_toString(korvex::Atom self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  if (isOwnPrototype(&frame, scripts_core_ids::kClass_Boolean, self))
    return env->core()->booleanString(false);
  if (!korvex::isBoolean(self)) throwIncompatible(&frame, "Boolean.prototype.toString");
  return env->core()->booleanString(korvex::aotToBoolean(&frame, self));
}

bool Boolean_closure_valueOf(korvex::Atom self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  if (isOwnPrototype(&frame, scripts_core_ids::kClass_Boolean, self)) return false;
  if (!korvex::isBoolean(self)) throwIncompatible(&frame, "Boolean.prototype.valueOf");
  return self == korvex::kTrueAtom;
}

}  // namespace compiled

}  // namespace scripts_core
