// The compiled members of vexil.media::Sound (its constructor, load and the default loader context) and
// SoundTransform's pan, converted into the four channel gains and back. Calls between members go through
// the receiver's method table, so a subclass's load, _buildLoaderContext or _load is the one that runs;
// the gains are read and written through their accessors.
#include <cmath>

#include "scripts/core/object_compiled.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using scripts_core::callVirtual;

namespace {

double gain(MethodFrame* frame, coreplayer::SoundTransformObject* self, uint32_t getter) {
  return korvex::aotToNumber(frame, callVirtual(frame, getter, self->toAtom(), {}));
}
void setGain(MethodFrame* frame, coreplayer::SoundTransformObject* self, uint32_t setter, double value) {
  callVirtual(frame, setter, self->toAtom(), {frame->env()->core()->doubleToAtom(value)});
}

}  // namespace

namespace compiled {

void Sound_construct(coreplayer::SoundObject* self, coreplayer::URLRequestObject* stream,
                     korvex::ScriptObject* context, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  callVirtual(&frame, ids::kDisp_Sound_load, self->toAtom(), {geom::object(stream), geom::object(context)});
}

void Sound_load(coreplayer::SoundObject* self, coreplayer::URLRequestObject* stream,
                korvex::ScriptObject* context, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom built = callVirtual(&frame, ids::kDisp_Sound_protected__buildLoaderContext, self->toAtom(),
                           {geom::object(context)});
  if (korvex::isNullOrUndefined(built)) korvex::aotThrowNullReference(env);
  auto* ctx = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(built));
  callVirtual(&frame, ids::kDisp_Sound_private__load, self->toAtom(),
              {geom::object(stream), ctx->getSlotAtom(ids::kSlot_SoundLoaderContext_checkPolicyFile),
               ctx->getSlotAtom(ids::kSlot_SoundLoaderContext_bufferTime)});
}

korvex::ScriptObject* Sound_protected__buildLoaderContext(coreplayer::SoundObject* self,
                                                          korvex::ScriptObject* context, MethodEnv* env) {
  if (context) return context;
  MethodFrame frame(env->core(), env);
  Atom cls =
      geom::libraryClass(&frame, ids::kClass_SoundLoaderContext, ids::kName_SoundLoaderContext)->toAtom();
  Atom argv[3] = {cls, env->core()->doubleToAtom(1000), korvex::kFalseAtom};
  return reinterpret_cast<korvex::ScriptObject*>(
      korvex::atomPointer(korvex::aotConstruct(&frame, cls, 3, argv)));
}

double SoundTransform_get_pan(coreplayer::SoundTransformObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (gain(&frame, self, ids::kDisp_SoundTransform_get_leftToRight) == 0 &&
      gain(&frame, self, ids::kDisp_SoundTransform_get_rightToLeft) == 0) {
    double a = gain(&frame, self, ids::kDisp_SoundTransform_get_leftToLeft);
    double b = gain(&frame, self, ids::kDisp_SoundTransform_get_leftToLeft);
    return 1 - a * b;
  }
  return 0;
}

// No clamping: a pan outside [-1, 1] gives NaN for one side.
void SoundTransform_set_pan(coreplayer::SoundTransformObject* self, double panning, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  setGain(&frame, self, ids::kDisp_SoundTransform_set_leftToLeft, std::sqrt(1 - panning));
  setGain(&frame, self, ids::kDisp_SoundTransform_set_leftToRight, 0);
  setGain(&frame, self, ids::kDisp_SoundTransform_set_rightToRight, std::sqrt(1 + panning));
  setGain(&frame, self, ids::kDisp_SoundTransform_set_rightToLeft, 0);
}

}  // namespace compiled

}  // namespace scripts_platform
