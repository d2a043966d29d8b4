// The compiled singleton access of vexil.desktop::NativeApplication: application and runtime content only
// (any other code gets an Error of id 0), the object made by the first read through the native half's
// _createSingleton and the same object afterwards.
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"

namespace scripts_platform::compiled {

namespace {

namespace ids = scripts_platform_ids;

bool sandboxIs(korvex::MethodFrame* frame, const char* kind) {
  return korvex::aotEquals(frame, net::sandboxType(frame), frame->core()->internStringLatin1(kind)->toAtom());
}

}  // namespace

coreplayer::ApplicationObject* NativeApplication_static_get_nativeApplication(
    coreplayer::ApplicationClass* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  korvex::ClassClosure* cls = self;
  if (!sandboxIs(&frame, "application") && !sandboxIs(&frame, "runtime")) {
    korvex::ClassClosure* error = env->toplevel()->builtinClass(korvex::kErrorClassIndex);
    korvex::Atom argv[3] = {
        error->toAtom(),
        env->core()
            ->newStringLatin1("Only Application content can access the NativeApplication object.")
            ->toAtom(),
        korvex::intToAtom(0)};
    env->core()->throwAtom(error->construct(2, argv));
  }
  if (korvex::isNullOrUndefined(cls->getSlotAtom(ids::kSlot_NativeApplication_static_private__instance)))
    natives::NativeApplication_static_private__createSingleton(self);
  const korvex::Atom instance = cls->getSlotAtom(ids::kSlot_NativeApplication_static_private__instance);
  if (korvex::isNullOrUndefined(instance)) return nullptr;
  return reinterpret_cast<coreplayer::ApplicationObject*>(korvex::atomPointer(instance));
}

}  // namespace scripts_platform::compiled
