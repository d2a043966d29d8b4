// HTMLHistoryItem's constructor: the base constructor, then the four values of the entry in their slots
// (the getters are shared bodies over them). No HTML renderer makes entries here; scripts may.
#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;

void HTMLHistoryItem_construct(korvex::ScriptObject* self, korvex::String* url, korvex::String* originalUrl,
                               bool isPost, korvex::String* title, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  auto text = [](korvex::String* s) { return s ? s->toAtom() : korvex::kNullObjectAtom; };
  self->coerceAndSetSlot(ids::kSlot_HTMLHistoryItem_private__url, text(url));
  self->coerceAndSetSlot(ids::kSlot_HTMLHistoryItem_private__originalUrl, text(originalUrl));
  self->coerceAndSetSlot(ids::kSlot_HTMLHistoryItem_private__isPost,
                         isPost ? korvex::kTrueAtom : korvex::kFalseAtom);
  self->coerceAndSetSlot(ids::kSlot_HTMLHistoryItem_private__title, text(title));
}

}  // namespace scripts_platform::compiled
