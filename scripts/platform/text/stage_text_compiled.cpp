// The constructors of the stage text classes: StageTextInitOptions keeps its multi-line flag, the stage
// text's sprite takes its focus settings, and a StageText made without options gets new default ones
// (single-line) before its natives set it up.
#include "player/core/avm/player_toplevel.h"
#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;

void StageTextInitOptions_construct(coreplayer::StageTextInitOptionsObject* self, bool multiline,
                                    korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  natives::StageTextInitOptions_set_multiline(self, multiline);
}

// The sprite of a stage text: no focus rectangle, out of the tab order's numbering but tab-enabled.
void StageTextImpl_construct(coreplayer::StageTextImplObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  natives::InteractiveObject_set_focusRect(self, korvex::kFalseAtom);
  natives::InteractiveObject_set_tabIndex(self, -1);
  natives::InteractiveObject_set_tabEnabled(self, true);
}

void StageText_construct(coreplayer::StageTextObject* self,
                         coreplayer::StageTextInitOptionsObject* initOptions, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  if (!initOptions) {
    korvex::ClassClosure* cls = static_cast<coreplayer::PlayerToplevel*>(env->toplevel())
                                    ->platformClass(ids::kClass_StageTextInitOptions);
    Atom argv[1] = {cls->toAtom()};
    initOptions = reinterpret_cast<coreplayer::StageTextInitOptionsObject*>(
        korvex::atomPointer(cls->construct(0, argv)));
  }
  scripts_core::constructBase(env, self->toAtom());
  natives::StageText_private_init(self, initOptions);
}

}  // namespace scripts_platform::compiled
