// The sampler package's natives over the VM's sampler: sampling started, paused, stopped and cleared, the
// sample count, value sizes, accessor names, a function's scopes, a method closure's receiver and a
// dependent string's master.
// Without a VM sampler each answers its neutral value; the calls that drive the sampler or reveal objects are
// refused (neutral too) unless the running code may sample (PlayerToplevel::samplerAllowed).
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/sampler.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_rc_object.h"
#include "vm/core/traits.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/qname_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::natives {

namespace {

// The core's VM sampler when the running code may drive it; null otherwise.
korvex::Sampler* allowedSampler(korvex::ScriptObject* self) {
  korvex::Sampler* sampler = self->core()->sampler;
  auto* toplevel = dynamic_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  return sampler && toplevel && toplevel->samplerAllowed() ? sampler : nullptr;
}

}  // namespace

void global_clearSamples(korvex::ScriptObject* self) {
  if (korvex::Sampler* sampler = allowedSampler(self)) sampler->clearSamples();
}

void global_startSampling(korvex::ScriptObject* self) {
  if (korvex::Sampler* sampler = allowedSampler(self)) sampler->startSampling();
}

void global_stopSampling(korvex::ScriptObject* self) {
  if (korvex::Sampler* sampler = allowedSampler(self)) sampler->stopSampling();
}

void global_pauseSampling(korvex::ScriptObject* self) {
  if (korvex::Sampler* sampler = allowedSampler(self)) sampler->pauseSampling();
}

void global_sampleInternalAllocs(korvex::ScriptObject* self, bool b) {
  if (korvex::Sampler* sampler = allowedSampler(self)) sampler->setAllocationSampling(b);
}

double global_getSampleCount(korvex::ScriptObject* self) {
  korvex::Sampler* sampler = self->core()->sampler;
  if (!sampler) return -1;
  uint32_t count = 0;
  sampler->getSamples(&count);
  return count;
}

// An object, string or namespace: its own size; a double 8; anything else 4.
double global_getSize(korvex::ScriptObject* self, korvex::Atom o) {
  if (!self->core()->sampler) return 0;
  if (korvex::isDouble(o)) return 8;
  if ((korvex::isObject(o) || korvex::isString(o) || korvex::isNamespace(o)) && !korvex::isNullOrUndefined(o))
    return double(reinterpret_cast<korvex::ScriptRCObject*>(korvex::atomPointer(o))->bytesUsed());
  return 4;
}

// True when the name is bound to a getter, a setter or both on the object's class chain.
bool global_isGetterSetter(korvex::ScriptObject* self, korvex::Atom obj, korvex::QNameObject* qname) {
  if (!self->core()->sampler) return false;
  korvex::Toplevel* toplevel = self->toplevel();
  if (!korvex::isObject(obj) || korvex::isNullOrUndefined(obj))
    toplevel->throwArgumentErrorName(1508, "object");
  if (!qname) toplevel->throwArgumentError(1508);
  const korvex::Multiname& name = qname->name();
  auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(obj));
  for (korvex::Traits* t = object->traits(); t; t = t->base()) {
    korvex::Binding b = name.isAnyNamespace() ? t->findBinding(name.name())
                                              : t->findBinding(name.name(), name.namespaceAt(0));
    const korvex::BindingKind kind = korvex::bindingKind(b);
    if (kind == korvex::kBindGet || kind == korvex::kBindSet || kind == korvex::kBindGetSet) return true;
    if (kind != korvex::kBindNone) return false;
  }
  return false;
}

korvex::Atom global_getSavedThis(korvex::ScriptObject* self, korvex::FunctionObject* obj) {
  if (!allowedSampler(self) || !obj) return korvex::kUndefinedAtom;
  korvex::MethodClosure* closure = reinterpret_cast<korvex::ScriptObject*>(obj)->asMethodClosure();
  return closure ? closure->savedReceiver() : korvex::kUndefinedAtom;
}

// The scope chain the function captured, outermost first.
korvex::ArrayObject* global_getLexicalScopes(korvex::ScriptObject* self, korvex::FunctionObject* obj) {
  if (!allowedSampler(self) || !obj) return nullptr;
  korvex::MethodEnv* env = reinterpret_cast<korvex::ScriptObject*>(obj)->callEnvironment();
  korvex::ScopeChain* scope = env ? env->scope() : nullptr;
  korvex::ArrayObject* scopes =
      korvex::ArrayClass::of(self->toplevel())->newArray(scope ? uint32_t(scope->size()) : 0);
  for (int32_t i = 0; scope && i < scope->size(); i++)
    scopes->setUintProperty(uint32_t(i), scope->getScope(i));
  return scopes;
}

korvex::String* global_getMasterString(korvex::ScriptObject* self, korvex::String* str) {
  if (!allowedSampler(self) || !str) return nullptr;
  return str->getMaster();
}

}  // namespace scripts_platform::natives
