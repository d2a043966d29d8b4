// The compiled members of the drag options' text and of the two services this platform does not offer:
// a native process never starts (Error 3219) and the application is never updated (IllegalOperationError);
// their other members are shared bodies.
#include <string>

#include "scripts/platform/net/url_support.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;

namespace {
constexpr int32_t kProcessNotStarted = 3219;
}  // namespace

korvex::String* NativeDragOptions_toString(korvex::ScriptObject* self, korvex::MethodEnv* env) {
  auto flag = [&](uint32_t slot) { return self->getSlotAtom(slot) == korvex::kTrueAtom ? "true" : "false"; };
  std::string text = std::string("[NativeDragOptions allowCopy=") +
                     flag(ids::kSlot_NativeDragOptions_allowCopy) +
                     ",allowMove=" + flag(ids::kSlot_NativeDragOptions_allowMove) +
                     ",allowLink=" + flag(ids::kSlot_NativeDragOptions_allowLink) + "]";
  return env->core()->newStringLatin1(text.c_str(), int32_t(text.size()));
}

void NativeProcess_start(coreplayer::EventDispatcherObject*, korvex::ScriptObject*, korvex::MethodEnv* env) {
  env->toplevel()->throwError(korvex::kErrorClass, kProcessNotStarted,
                              env->core()->internStringLatin1("Not supported in current profile."));
}

void Updater_update(korvex::ScriptObject*, coreplayer::FileObject*, korvex::String*, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  net::throwNew(&frame, scripts_core_ids::kClass_IllegalOperationError,
                "This method is not supported in this profile.", 0);
}

}  // namespace scripts_platform::compiled
