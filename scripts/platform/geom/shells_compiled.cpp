// The script constructors of the native geometry classes Transform, Matrix3D and PerspectiveProjection:
// each runs the Object constructor, then hands its argument to the class's private native ctor.
#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_platform::compiled {

void Transform_construct(coreplayer::TransformObject* self, coreplayer::DisplayObject* displayObject,
                         korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  natives::Transform_private_ctor(self, displayObject);
}

void Matrix3D_construct(coreplayer::Matrix3DObject* self, korvex::DoubleVectorObject* v,
                        korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  natives::Matrix3D_private_ctor(self, v);
}

void PerspectiveProjection_construct(coreplayer::PerspectiveProjectionObject* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  natives::PerspectiveProjection_private_ctor(self);
}

}  // namespace scripts_platform::compiled
