// The compiled member of vexil.automation::ActionGenerator: one action handed to the native as a list of
// one (null included).
#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_object.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;

void ActionGenerator_generateAction(coreplayer::ActionGeneratorObject* self, korvex::ScriptObject* action,
                                    korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  korvex::Atom element = action ? action->toAtom() : korvex::kNullObjectAtom;
  korvex::ArrayObject* actions = korvex::aotNewArray(&frame, 1, &element);
  scripts_core::callVirtual(&frame, ids::kDisp_ActionGenerator_generateActions, self->toAtom(),
                            {actions->toAtom()});
}

}  // namespace scripts_platform::compiled
