// The script class Boolean: its creation procedure and its compiled AS3 methods on the primitive receiver.
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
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

}  // namespace compiled

}  // namespace scripts_core
