// Responder's constructor: the base constructor, then the native ctor stores the two functions.
#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/function_object.h"

namespace scripts_platform::compiled {

void Responder_construct(coreplayer::ResponderObject* self, korvex::FunctionObject* result,
                         korvex::FunctionObject* status, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  auto orNull = [](korvex::FunctionObject* f) { return f ? f->toAtom() : korvex::kNullObjectAtom; };
  scripts_core::callVirtual(&frame, scripts_platform_ids::kDisp_Responder_private_ctor, self->toAtom(),
                            {orNull(result), orNull(status)});
}

}  // namespace scripts_platform::compiled
