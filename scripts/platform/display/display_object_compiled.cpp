// The compiled members of vexil.display::DisplayObject: the two hit tests, each one call of the private
// native _hitTest (a point in stage coordinates with the shape flag, or the bounds of another object),
// whose answer they return unchanged. Every other member is a native of the display list.
#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;

namespace {

bool hitTest(korvex::MethodFrame* frame, coreplayer::DisplayObject* self, std::initializer_list<Atom> args) {
  return korvex::aotToBoolean(
      frame,
      scripts_core::callVirtual(frame, ids::kDisp_DisplayObject_private__hitTest, self->toAtom(), args));
}

}  // namespace

// The native refuses a null object itself (TypeError 2007 naming "hitTestObject").
bool DisplayObject_hitTestObject(coreplayer::DisplayObject* self, coreplayer::DisplayObject* obj,
                                 korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  Atom zero = korvex::aotDoubleToAtom(env->core(), 0);
  return hitTest(
      &frame, self,
      {korvex::kFalseAtom, zero, zero, korvex::kFalseAtom, obj ? obj->toAtom() : korvex::kNullObjectAtom});
}

bool DisplayObject_hitTestPoint(coreplayer::DisplayObject* self, double x, double y, bool shapeFlag,
                                korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  return hitTest(
      &frame, self,
      {korvex::kTrueAtom, korvex::aotDoubleToAtom(env->core(), x), korvex::aotDoubleToAtom(env->core(), y),
       shapeFlag ? korvex::kTrueAtom : korvex::kFalseAtom, korvex::kNullObjectAtom});
}

}  // namespace scripts_platform::compiled
