// The enumerated-string check. The constants are the class's own static slots, read on every check from the
// class object the script's lookup of the class's name finds, so the check sees what script code would
// read (and the class's script runs on the first check, as it would for `CapsStyle.NONE`).
#include "scripts/platform/display/drawing_data_check.h"

#include "scripts/platform/geom/geom_support.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::display {

namespace {}  // namespace

void checkEnumerated(korvex::MethodFrame* frame, korvex::String* value, int32_t classIndex, uint32_t nameId,
                     const char* property, const char* extra) {
  korvex::MethodEnv* env = frame->env();
  if (value) {
    if (extra && value->equalsLatin1(extra)) return;
    korvex::ClassClosure* cls = geom::libraryClass(frame, classIndex, nameId);
    uint32_t count = cls->vtable()->traits()->getTraitsBindings()->slotCount();
    for (uint32_t i = 0; i < count; i++) {
      korvex::Atom constant = cls->getSlotAtom(i);
      if (korvex::isString(constant) && !korvex::isNull(constant) &&
          value->equals(reinterpret_cast<korvex::String*>(korvex::atomPointer(constant))))
        return;
    }
  }
  env->toplevel()->throwArgumentError(korvex::kInvalidEnumError, env->core()->internStringLatin1(property));
}

}  // namespace scripts_platform::display
