// The compiled data accessors of vexil.events::DataEvent: the data is TextEvent's text, read and written
// through TextEvent's own text accessors called directly (not through the method table), so that a subclass
// that overrides `text` cannot make `data` and the stored text differ.
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;

namespace {

// TextEvent's own accessor at dispatch id, from the table of the base of the class that runs in env.
korvex::MethodEnv* textAccessor(korvex::MethodEnv* env, uint32_t dispatchId) {
  return env->vtable()->base()->method(dispatchId);
}

}  // namespace

korvex::String* DataEvent_get_data(coreplayer::TextEventObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  Atom argv[1] = {self->toAtom()};
  Atom text = textAccessor(env, ids::kDisp_TextEvent_get_text)->coerceEnter(0, argv);
  return env->core()->atomToStringOrNull(text);
}

void DataEvent_set_data(coreplayer::TextEventObject* self, korvex::String* value, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  Atom argv[2] = {self->toAtom(), value ? value->toAtom() : korvex::kNullObjectAtom};
  textAccessor(env, ids::kDisp_TextEvent_set_text)->coerceEnter(1, argv);
}

}  // namespace scripts_platform::compiled
