// The compiled clone of vexil.events::TextEvent: a new TextEvent of the receiver's type, flags and text that
// also receives its own copy of the receiver's text-input record (through the copy's private native
// copyNativeData).
#include "scripts/core/object_compiled.h"
#include "scripts/platform/events/event_copy.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;

coreplayer::EventObject* TextEvent_clone(coreplayer::TextEventObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  Atom receiver = self->toAtom();
  Atom copy = events::constructCopy(&frame, receiver, ids::kName_TextEvent,
                                    {self->getSlotAtom(ids::kSlot_TextEvent_private_m_text)});
  scripts_core::callVirtual(&frame, ids::kDisp_TextEvent_private_copyNativeData, copy, {receiver});
  return reinterpret_cast<coreplayer::EventObject*>(korvex::atomPointer(copy));
}

}  // namespace scripts_platform::compiled
