// The initialiser of the error-classes script: it creates StackOverflowError, ScriptTimeoutError and
// InvalidSWFError as every script does, then writes each class's simple name into the dynamic property
// `name` of the class's own prototype (the instances still take "Error" from Error's constructor).
#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/exec/shared_bodies.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

constexpr int32_t kErrorClassesScript = 6;

struct NamedClass {
  uint32_t name;  // the multiname of the class's slot in the script's global object
  const char* simpleName;
};
constexpr NamedClass kErrorClasses[] = {
    {ids::kName_StackOverflowError, "StackOverflowError"},
    {ids::kName_ScriptTimeoutError, "ScriptTimeoutError"},
    {ids::kName_InvalidSWFError, "InvalidSWFError"},
};

}  // namespace

namespace compiled {

void global_scriptInit6(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::createScriptClasses(&frame, env, self, scriptClasses[kErrorClassesScript]);
  korvex::AvmCore* core = env->core();
  korvex::Multiname name(core->findPublicNamespace(), core->internStringLatin1("name"));
  for (const NamedClass& c : kErrorClasses) {
    korvex::Multiname className;
    env->method()->pool()->parseMultinameAt(c.name, className);
    Atom cls = korvex::aotGetProperty(&frame, &className, self->toAtom());
    if (korvex::isNullOrUndefined(cls)) korvex::aotThrowNullReceiver(env, cls);
    // The class object's prototype: null is TypeError 1009, undefined 1010.
    Atom proto =
        scripts_core::prototypeOf(&frame, reinterpret_cast<korvex::ClassClosure*>(korvex::atomPointer(cls)));
    korvex::aotSetProperty(&frame, &name, proto, core->internStringLatin1(c.simpleName)->toAtom());
  }
}

}  // namespace compiled

}  // namespace scripts_platform
