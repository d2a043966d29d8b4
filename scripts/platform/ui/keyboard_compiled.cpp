// Keyboard's class initialiser: the constants already hold their declared values; CharCodeStrings becomes
// a new Array of the 73 key names in their declaration order, from KEYNAME_UPARROW to KEYNAME_PLAYPAUSE.
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;

namespace {

constexpr uint32_t kFirstKeyName = ids::kSlot_Keyboard_static_KEYNAME_UPARROW;
constexpr uint32_t kLastKeyName = ids::kSlot_Keyboard_static_KEYNAME_PLAYPAUSE;
static_assert(kLastKeyName - kFirstKeyName + 1 == 73, "the 73 key names are declared one after another");

}  // namespace

void Keyboard_classInit(coreplayer::KeyboardClass* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  auto* keyboard = reinterpret_cast<korvex::ScriptObject*>(self);
  korvex::ArrayObject* names = korvex::ArrayClass::of(env->toplevel())->newArray(73);
  for (uint32_t slot = kFirstKeyName; slot <= kLastKeyName; slot++) names->push(keyboard->getSlotAtom(slot));
  keyboard->coerceAndSetSlot(ids::kSlot_Keyboard_static_CharCodeStrings, names->toAtom());
}

}  // namespace scripts_platform::compiled
