// The compiled members of vexil.desktop::InteractiveIcon: the class is abstract, so its own four
// accessors refuse every use with IllegalOperationError 2071; the platform icons override them with
// natives. Icon's bitmaps accessors are shared bodies over its private slot.
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"

namespace scripts_platform::compiled {

namespace {

constexpr int32_t kNotImplementedByClass = 2071;

[[noreturn]] void refuse(korvex::MethodEnv* env) {
  env->toplevel()->throwIllegalOperationError(kNotImplementedByClass);
}

}  // namespace

korvex::ArrayObject* InteractiveIcon_get_bitmaps(coreplayer::InteractiveIconObject*, korvex::MethodEnv* env) {
  refuse(env);
}
void InteractiveIcon_set_bitmaps(coreplayer::InteractiveIconObject*, korvex::ArrayObject*,
                                 korvex::MethodEnv* env) {
  refuse(env);
}
int32_t InteractiveIcon_get_width(coreplayer::InteractiveIconObject*, korvex::MethodEnv* env) {
  refuse(env);
}
int32_t InteractiveIcon_get_height(coreplayer::InteractiveIconObject*, korvex::MethodEnv* env) {
  refuse(env);
}

}  // namespace scripts_platform::compiled
