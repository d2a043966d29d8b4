// The compiled constructor of vexil.media::Video: the display object's base constructor, then the native
// ctor with the two sizes (called through the receiver's method table, so a subclass's override runs).
#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_platform::compiled {

void Video_construct(coreplayer::VideoObject* self, int32_t width, int32_t height, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  scripts_core::callVirtual(&frame, scripts_platform_ids::kDisp_Video_private_ctor, self->toAtom(),
                            {korvex::intToAtom(width), korvex::intToAtom(height)});
}

}  // namespace scripts_platform::compiled
