// The compiled members of vexil.accessibility::AccessibilityImplementation that are more than a fixed
// answer: the role and state queries, which raise until a component overrides them, and the two selection
// getters that the runtime calls, which read the receiver's own property by its late-bound name.
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;

namespace {

constexpr int32_t kRoleNotOverridden = 2143;
constexpr int32_t kStateNotOverridden = 2144;

Atom selectionProperty(korvex::ScriptObject* self, uint32_t nameId, MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  korvex::Multiname name = net::poolName(env, nameId);
  return korvex::aotGetProperty(&frame, &name, self->toAtom());
}

}  // namespace

uint32_t AccessibilityImplementation_get_accRole(korvex::ScriptObject*, uint32_t, MethodEnv* env) {
  env->toplevel()->throwError(kRoleNotOverridden);
}

uint32_t AccessibilityImplementation_get_accState(korvex::ScriptObject*, uint32_t, MethodEnv* env) {
  env->toplevel()->throwError(kStateNotOverridden);
}

Atom AccessibilityImplementation_get_selectionAnchorIndex(korvex::ScriptObject* self, MethodEnv* env) {
  return selectionProperty(self, ids::kLate_AccessibilityImplementation_selectionAnchorIndex, env);
}

Atom AccessibilityImplementation_get_selectionActiveIndex(korvex::ScriptObject* self, MethodEnv* env) {
  return selectionProperty(self, ids::kLate_AccessibilityImplementation_selectionActiveIndex, env);
}

}  // namespace scripts_platform::compiled
