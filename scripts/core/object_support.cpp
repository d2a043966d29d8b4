// The helpers the compiled methods and script initialisers of the builtin library share (see
// object_compiled.h).
#include "scripts/core/object_compiled.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_support.h"
#include "vm/exec/shared_bodies.h"
#include "vm/gc/alloca_array.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_core {

using korvex::Atom;
namespace ids = scripts_core_ids;

namespace {

korvex::Multiname publicName(korvex::AvmCore* core, const char* name, korvex::Namespace* ns = nullptr) {
  return korvex::Multiname(ns ? ns : core->findPublicNamespace(), core->internStringLatin1(name));
}

}  // namespace

Atom callVirtual(korvex::MethodFrame* frame, uint32_t dispatchId, Atom receiver,
                 std::initializer_list<Atom> args) {
  korvex::MethodEnv* method = korvex::aotGetVTableMethod(frame, dispatchId, receiver);
  QZgc::AllocaArray<Atom> argv(frame->env()->core()->gc(), {receiver}, args);
  return method->coerceEnter(int32_t(args.size()), argv.data());
}

Atom installClosure(korvex::MethodFrame* frame, korvex::MethodEnv* env, Atom target, const char* name,
                    int32_t methodIndex) {
  korvex::FunctionObject* f = korvex::aotNewFunction(env, methodIndex, nullptr, 0, 0, nullptr);
  korvex::Multiname m = publicName(env->core(), name);
  korvex::aotSetProperty(frame, &m, target, f->toAtom());
  return f->toAtom();
}

Atom prototypeOf(korvex::MethodFrame* frame, korvex::ClassClosure* cls) {
  Atom proto = cls->getPrototype();
  if (korvex::isNullOrUndefined(proto)) korvex::aotThrowNullReceiver(frame->env(), proto);
  return proto;
}

void constructBase(korvex::MethodEnv* env, Atom self) {
  korvex::VTable* base = env->vtable()->base();
  if (!base || !base->init()) return;
  Atom argv[1] = {self};
  base->init()->coerceEnter(0, argv);
}

void createClasses(korvex::MethodFrame* frame, korvex::MethodEnv* env, korvex::ScriptObject* global,
                   int32_t script) {
  if (script < 0 || uint32_t(script) >= ids::kScriptCount)
    env->toplevel()->throwVerifyError(korvex::kCorruptABCError);
  korvex::createScriptClasses(frame, env, global, scriptClasses[script]);
}

void initGlobal(korvex::MethodFrame* frame, korvex::ScriptObject* global, const char* name, Atom value,
                korvex::Namespace* ns) {
  korvex::Multiname m = publicName(frame->core(), name, ns);
  korvex::aotInitProperty(frame, &m, global->toAtom(), value);
}

}  // namespace scripts_core
