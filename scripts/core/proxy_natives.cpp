// Proxy: its creation procedure, the native isAttribute, the compiled constructor and the default bodies of
// the routed methods, each of which throws IllegalOperationError with its id, so an operation that a
// subclass did not override fails.
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/exec/class_glue.h"

namespace scripts_core {

namespace {

namespace ids = scripts_core_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::ProxyObject;

// Error.throwError(IllegalOperationError, id).
[[noreturn]] void notImplemented(MethodEnv* env, uint32_t id) {
  korvex::MethodFrame frame(env->core(), env);
  korvex::Toplevel* toplevel = env->toplevel();
  auto* error = static_cast<korvex::ErrorClass*>(toplevel->builtinClass(ids::kClass_Error));
  compiled::Error_static_throwError(error, toplevel->builtinClass(ids::kClass_IllegalOperationError), id,
                                    nullptr, 0, env);
  // throwError always throws; this only satisfies [[noreturn]].
  korvex::aotThrowNullReference(env);
}

}  // namespace

namespace glue {

korvex::ClassClosure* create_Proxy(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::ProxyClass, korvex::createNativeInstance<ProxyObject>>(
      classVTable);
}

}  // namespace glue

namespace natives {

// True for an attribute QName only; any other value, strings included, is false.
bool Proxy_vexil_proxy_isAttribute(ProxyObject*, Atom name) {
  korvex::QNameObject* q = korvex::QNameClass::asQName(name);
  return q && q->isAttribute();
}

}  // namespace natives

namespace compiled {

// Only Object's (empty) constructor runs.
void Proxy_construct(ProxyObject*, MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
}

Atom Proxy_vexil_proxy_getProperty(ProxyObject*, Atom, MethodEnv* env) {
  notImplemented(env, 2088);
}

void Proxy_vexil_proxy_setProperty(ProxyObject*, Atom, Atom, MethodEnv* env) {
  notImplemented(env, 2089);
}

Atom Proxy_vexil_proxy_callProperty(ProxyObject*, Atom, Atom*, uint32_t, MethodEnv* env) {
  notImplemented(env, 2090);
}

bool Proxy_vexil_proxy_hasProperty(ProxyObject*, Atom, MethodEnv* env) {
  notImplemented(env, 2091);
}

bool Proxy_vexil_proxy_deleteProperty(ProxyObject*, Atom, MethodEnv* env) {
  notImplemented(env, 2092);
}

Atom Proxy_vexil_proxy_getDescendants(ProxyObject*, Atom, MethodEnv* env) {
  notImplemented(env, 2093);
}

int32_t Proxy_vexil_proxy_nextNameIndex(ProxyObject*, int32_t, MethodEnv* env) {
  notImplemented(env, 2105);
}

korvex::String* Proxy_vexil_proxy_nextName(ProxyObject*, int32_t, MethodEnv* env) {
  notImplemented(env, 2106);
}

Atom Proxy_vexil_proxy_nextValue(ProxyObject*, int32_t, MethodEnv* env) {
  notImplemented(env, 2107);
}

}  // namespace compiled

}  // namespace scripts_core
