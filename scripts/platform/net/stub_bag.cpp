#include "scripts/platform/net/stub_bag.h"

#include "scripts/platform/net/url_support.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_platform::net {

namespace {

korvex::Atom bagOf(korvex::MethodFrame* frame, korvex::ScriptObject* self, uint32_t slot) {
  korvex::Atom bag = self->getSlotAtom(slot);
  if (korvex::isNullOrUndefined(bag)) korvex::aotThrowNullReceiver(frame->env(), bag);
  return bag;
}

korvex::Multiname keyOf(korvex::MethodFrame* frame, korvex::String* name) {
  korvex::MethodEnv* env = frame->env();
  return runtimeName(env, name ? name : env->core()->internStringLatin1("null"));
}

}  // namespace

void newStubBag(korvex::MethodFrame* frame, korvex::ScriptObject* self, uint32_t slot) {
  self->coerceAndSetSlot(slot, korvex::aotNewObject(frame, 0, nullptr)->toAtom());
}

void setStub(korvex::MethodFrame* frame, korvex::ScriptObject* self, uint32_t slot, korvex::String* name,
             korvex::Atom value) {
  korvex::Atom bag = bagOf(frame, self, slot);
  korvex::Multiname key = keyOf(frame, name);
  korvex::aotSetProperty(frame, &key, bag, value);
}

korvex::Atom getStub(korvex::MethodFrame* frame, korvex::ScriptObject* self, uint32_t slot,
                     korvex::String* name) {
  korvex::Atom bag = bagOf(frame, self, slot);
  korvex::Multiname key = keyOf(frame, name);
  return korvex::aotGetProperty(frame, &key, bag);
}

}  // namespace scripts_platform::net
