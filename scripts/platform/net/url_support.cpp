// The helpers of url_support.h.
#include "scripts/platform/net/url_support.h"

#include "scripts/core/object_compiled.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_support.h"
#include "vm/gc/alloca_array.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::net {

namespace ids = scripts_platform_ids;
using korvex::Atom;

korvex::Multiname poolName(korvex::MethodEnv* env, uint32_t id) {
  korvex::Multiname name;
  env->method()->pool()->parseMultinameAt(id, name);
  return name;
}

korvex::Multiname runtimeName(korvex::MethodEnv* env, korvex::String* text) {
  korvex::AvmCore* core = env->core();
  return korvex::Multiname(core->findPublicNamespace(), core->internString(text));
}

Atom text(korvex::MethodEnv* env, const char* latin1) {
  return env->core()->internStringLatin1(latin1)->toAtom();
}

Atom construct(korvex::MethodFrame* frame, int32_t classIndex, uint32_t nameId,
               std::initializer_list<Atom> args) {
  Atom cls = geom::libraryClass(frame, classIndex, nameId)->toAtom();
  QZgc::AllocaArray<Atom> argv(frame->env()->core()->gc(), {cls}, args);
  return korvex::aotConstruct(frame, cls, int32_t(argv.size()), argv.data());
}

Atom member(korvex::MethodFrame* frame, Atom target, uint32_t nameId) {
  korvex::Multiname name = poolName(frame->env(), nameId);
  return korvex::aotGetProperty(frame, &name, target);
}

Atom callBase(korvex::MethodFrame* frame, uint32_t dispatchId, Atom receiver,
              std::initializer_list<Atom> args) {
  korvex::VTable* base = frame->env()->vtable()->base();
  QZgc::AllocaArray<Atom> argv(frame->env()->core()->gc(), {receiver}, args);
  return base->method(dispatchId)->coerceEnter(int32_t(args.size()), argv.data());
}

Atom sandboxType(korvex::MethodFrame* frame) {
  korvex::ClassClosure* security = geom::libraryClass(frame, ids::kClass_Security, ids::kName_Security);
  return scripts_core::callVirtual(frame, ids::kDisp_Security_static_get_sandboxType, security->toAtom(), {});
}

bool inApplicationSandbox(korvex::MethodFrame* frame) {
  korvex::ClassClosure* security = geom::libraryClass(frame, ids::kClass_Security, ids::kName_Security);
  return korvex::aotEquals(frame, sandboxType(frame),
                           security->getSlotAtom(ids::kSlot_Security_static_APPLICATION));
}

Atom boundMethod(korvex::MethodEnv* env, korvex::ScriptObject* receiver, uint32_t dispatchId) {
  korvex::ClassClosure* closures = env->toplevel()->builtinClass(korvex::kMethodClosureClassIndex);
  return korvex::MethodClosure::createCached(closures->ivtable(), closures->prototypePtr(),
                                             receiver->vtable()->method(dispatchId), receiver->toAtom())
      ->toAtom();
}

void dispatchStatus(korvex::MethodFrame* frame, korvex::ScriptObject* target, Atom info) {
  korvex::MethodEnv* env = frame->env();
  Atom event = construct(frame, ids::kClass_NetStatusEvent, ids::kName_vexil_events_NetStatusEvent,
                         {text(env, "status"), korvex::kFalseAtom, korvex::kFalseAtom,
                          info == korvex::kUndefinedAtom ? korvex::kNullObjectAtom : info});
  scripts_core::callVirtual(frame, ids::kDisp_EventDispatcher_dispatchEvent, target->toAtom(), {event});
}

void throwNew(korvex::MethodFrame* frame, int32_t classIndex, const char* message, int32_t id) {
  korvex::MethodEnv* env = frame->env();
  Atom cls = env->toplevel()->builtinClass(classIndex)->toAtom();
  Atom argv[3] = {cls, env->core()->newStringLatin1(message)->toAtom(), korvex::intToAtom(id)};
  korvex::aotThrow(frame, korvex::aotConstruct(frame, cls, 3, argv));
}

PackageFunction::PackageFunction(korvex::MethodFrame* frame, uint32_t nameId, uint32_t dispatchId)
    : frame_(frame), dispatchId_(dispatchId) {
  korvex::Multiname name = poolName(frame->env(), nameId);
  global_ = korvex::aotFindPropStrict(frame, &name, frame->env(), -1, 0, nullptr);
}

Atom PackageFunction::operator()(std::initializer_list<Atom> args) const {
  return scripts_core::callVirtual(frame_, dispatchId_, global_, args);
}

}  // namespace scripts_platform::net
