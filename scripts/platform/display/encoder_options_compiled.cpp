// The constructors of the options classes that BitmapData.encode reads by slot: each stores its arguments
// (after the usual argument conversions of the call) in declaration order.
#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::MethodEnv;
using korvex::MethodFrame;

void PNGEncoderOptions_construct(coreplayer::PNGEncoderOptionsObject* self, bool fastCompression,
                                 MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  self->coerceAndSetSlot(ids::kSlot_PNGEncoderOptions_fastCompression, korvex::booleanAtom(fastCompression));
}

void JPEGEncoderOptions_construct(coreplayer::JPEGEncoderOptionsObject* self, uint32_t quality,
                                  MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  scripts_core::constructBase(env, self->toAtom());
  self->coerceAndSetSlot(ids::kSlot_JPEGEncoderOptions_quality, env->core()->uintToAtom(quality));
}

void JPEGXREncoderOptions_construct(coreplayer::JPEGXREncoderOptionsObject* self, uint32_t quantization,
                                    korvex::String* colorSpace, uint32_t trimFlexBits, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  scripts_core::constructBase(env, self->toAtom());
  self->coerceAndSetSlot(ids::kSlot_JPEGXREncoderOptions_quantization, core->uintToAtom(quantization));
  self->coerceAndSetSlot(ids::kSlot_JPEGXREncoderOptions_colorSpace,
                         colorSpace ? colorSpace->toAtom() : korvex::kNullStringAtom);
  self->coerceAndSetSlot(ids::kSlot_JPEGXREncoderOptions_trimFlexBits, core->uintToAtom(trimFlexBits));
}

}  // namespace scripts_platform::compiled
