// The compiled constructor of vexil.display::SimpleButton: InteractiveObject's constructor, then each state
// it is given (up, over, down, hit test) through its setter, then the native puts the button into its up
// state. A state left null keeps what the native object holds. The other leaves (Shape, MorphShape, Bitmap)
// construct through shared bodies.
#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;

void SimpleButton_construct(coreplayer::SimpleButtonObject* self, coreplayer::DisplayObject* upState,
                            coreplayer::DisplayObject* overState, coreplayer::DisplayObject* downState,
                            coreplayer::DisplayObject* hitTestState, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  korvex::Atom receiver = self->toAtom();
  scripts_core::constructBase(env, receiver);
  const struct {
    uint32_t setter;
    coreplayer::DisplayObject* state;
  } states[] = {{ids::kDisp_SimpleButton_set_upState, upState},
                {ids::kDisp_SimpleButton_set_overState, overState},
                {ids::kDisp_SimpleButton_set_downState, downState},
                {ids::kDisp_SimpleButton_set_hitTestState, hitTestState}};
  for (const auto& s : states)
    if (s.state) scripts_core::callVirtual(&frame, s.setter, receiver, {s.state->toAtom()});
  scripts_core::callVirtual(&frame, ids::kDisp_SimpleButton_private__updateButton, receiver, {});
}

}  // namespace scripts_platform::compiled
