// Helpers of the wrapper and error classes' prototype functions (see wrapper_support.h).
#include "scripts/core/wrapper_support.h"

#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/binding_calls.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_support.h"

namespace scripts_core {

namespace ids = scripts_core_ids;

namespace {

korvex::Multiname publicName(korvex::AvmCore* core, const char* name) {
  return korvex::Multiname(core->findPublicNamespace(), core->internStringLatin1(name));
}

}  // namespace

bool isOwnPrototype(korvex::MethodFrame* frame, int32_t classIndex, korvex::Atom value) {
  korvex::ClassClosure* cls = frame->env()->toplevel()->builtinClass(classIndex);
  return cls && korvex::aotStrictEquals(frame, value, cls->getPrototype());
}

bool isInstanceOf(korvex::MethodFrame* frame, int32_t classIndex, korvex::Atom value) {
  korvex::ClassClosure* cls = frame->env()->toplevel()->builtinClass(classIndex);
  return cls && cls->isType(value);
}

void throwIncompatible(korvex::MethodFrame* frame, const char* name) {
  korvex::MethodEnv* env = frame->env();
  korvex::Toplevel* toplevel = env->toplevel();
  auto* error = static_cast<korvex::ErrorClass*>(toplevel->builtinClass(ids::kClass_Error));
  korvex::Atom rest[1] = {env->core()->newStringLatin1(name)->toAtom()};
  compiled::Error_static_throwError(error, toplevel->builtinClass(ids::kClass_TypeError), 1004, rest, 1, env);
  // throwError always throws; this only satisfies [[noreturn]].
  korvex::aotThrowNullReference(env);
}

void hidePrototype(korvex::MethodFrame* frame, korvex::Atom proto) {
  korvex::MethodEnv* env = frame->env();
  compiled::Object_static_protected__dontEnumPrototype(
      static_cast<korvex::ObjectClass*>(env->toplevel()->objectClass()), proto, env);
}

void setPublic(korvex::MethodFrame* frame, korvex::Atom target, const char* name, korvex::Atom value) {
  korvex::Multiname m = publicName(frame->core(), name);
  korvex::aotSetProperty(frame, &m, target, value);
}

korvex::String* callToString(korvex::MethodFrame* frame, korvex::Atom receiver) {
  korvex::Toplevel* toplevel = frame->env()->toplevel();
  korvex::Multiname m = publicName(frame->core(), "toString");
  korvex::VTable* vt = korvex::toVTable(toplevel, receiver);
  korvex::Atom argv[1] = {receiver};
  korvex::Atom result = korvex::callProperty(toplevel, receiver, m, 0, argv, vt,
                                             vt->traits()->findBinding(m.name(), m.namespaceAt(0)));
  return korvex::aotCoerceToString(frame, result);
}

}  // namespace scripts_core
