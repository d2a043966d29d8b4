// The compiled method of RegExp's script half: test, through the receiver's own exec (a subclass's
// override runs).
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_core {

namespace compiled {

bool RegExp_AS3_test(korvex::RegExpObject* self, korvex::String* s, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  korvex::Atom argv[2] = {self->toAtom(), s ? s->toAtom() : korvex::kNullStringAtom};
  korvex::MethodEnv* exec =
      korvex::aotGetVTableMethod(&frame, scripts_core_ids::kDisp_RegExp_AS3_exec, argv[0]);
  korvex::Atom result = exec->coerceEnter(1, argv);
  return !korvex::isNullOrUndefined(result);
}

}  // namespace compiled

}  // namespace scripts_core
