// The sampler package's natives over the VM's sampler: sampling started, paused, stopped and cleared, the
// buffer-full callback, the sample count, value sizes, methods' invocation counts, accessor names, a
// function's scopes, a method closure's receiver and a dependent string's master.
// Without a VM sampler each answers its neutral value; the calls that drive the sampler or reveal objects are
// refused (neutral too) unless the running code may sample (PlayerToplevel::samplerAllowed).
#include <memory>

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/definition_lookup.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/sampler.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_rc_object.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/pool_env.h"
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

// The sampler's buffer-full callback: a root of the collector that also counts the function while it holds
// it.
class SamplerCallback : public QZgc::GCRoot {
 public:
  SamplerCallback(QZgc::GC* gc, korvex::ScriptObject* function)
      : QZgc::GCRoot(gc, true), function_(function) {
    function_->incrementRef();
  }
  ~SamplerCallback() override { function_->decrementRef(); }
  bool gcTrace(QZgc::GC* gc, size_t) override {
    gc->markItem(function_);
    return false;
  }
  // Called with a null receiver; sampling goes on when it answers true.
  bool operator()() {
    korvex::Atom argv[1] = {korvex::kNullObjectAtom};
    return function_->call(0, argv) == korvex::kTrueAtom;
  }

 private:
  korvex::ScriptObject* function_;
};

// The invocation count of the environment's method, as its pool counts it (0 while no counters are kept).
double invocationCountOf(korvex::MethodEnv* env) {
  if (!env) return -1;
  korvex::PoolEnv* pool = env->scope() ? env->scope()->poolEnv() : nullptr;
  const int32_t id = env->method()->methodId();
  if (!pool || !pool->invocationCounts() || id < 0 || uint32_t(id) >= pool->methodEnvCount()) return 0;
  return double(pool->invocationCounts()[id]);
}

korvex::MethodEnv* functionEnv(korvex::AvmCore* core, korvex::Atom value) {
  if (!korvex::isObject(value) || korvex::isNullOrUndefined(value)) return nullptr;
  auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(value));
  return korvex::isFunctionObject(core, object) ? object->callEnvironment() : nullptr;
}

// The method the name gives on the object's class chain (kind 0 method, 1 getter, 2 setter), else as the
// object's dynamic property holding a Function; null when there is none.
korvex::MethodEnv* methodNamed(korvex::ScriptObject* object, const korvex::Multiname& name, uint32_t kind) {
  korvex::AvmCore* core = object->core();
  for (korvex::VTable* vt = object->vtable(); vt; vt = vt->base()) {
    korvex::Traits* t = vt->traits();
    const korvex::Binding b = name.isAnyNamespace() ? t->findBinding(name.name())
                                                    : t->findBinding(name.name(), name.namespaceAt(0));
    const uint32_t id = korvex::bindingId(b);
    switch (korvex::bindingKind(b)) {
      case korvex::kBindNone:
        continue;
      case korvex::kBindMethod:
        return id < vt->methodCount() ? vt->method(id) : nullptr;
      case korvex::kBindGet:
      case korvex::kBindSet:
      case korvex::kBindGetSet: {
        const korvex::BindingKind k = korvex::bindingKind(b);
        if (kind == 1 && k != korvex::kBindSet) return id < vt->methodCount() ? vt->method(id) : nullptr;
        if (kind == 2 && k != korvex::kBindGet)
          return id + 1 < vt->methodCount() ? vt->method(id + 1) : nullptr;
        return nullptr;
      }
      case korvex::kBindVar:
      case korvex::kBindConst:
        return functionEnv(core, object->getSlotAtom(id));
      default:
        return nullptr;
    }
  }
  korvex::Atom value = korvex::kUndefinedAtom;
  if (!name.name() || !object->findDynamicProperty(object->normalizeName(name.name()->toAtom()), &value))
    return nullptr;
  return functionEnv(core, value);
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

// Only with a VM sampler: the callback (null: none) is called when the buffer fills.
void global_internal__setSamplerCallback(korvex::ScriptObject* self, korvex::FunctionObject* f) {
  korvex::Sampler* sampler = allowedSampler(self);
  if (!sampler) return;
  if (!f) {
    sampler->setBufferFullCallback(nullptr);
    return;
  }
  std::shared_ptr<SamplerCallback> callback(
      new SamplerCallback(self->core()->gc(), reinterpret_cast<korvex::ScriptObject*>(f)));
  sampler->setBufferFullCallback([callback] { return (*callback)(); });
}

// A value that is no object names a global of the running code's domain (ambiguous: 1008); a class object
// without a name its constructor; otherwise the method, getter or setter the name gives on the object.
double global_internal__getInvocationCount(korvex::ScriptObject* self, korvex::Atom obj,
                                           korvex::QNameObject* qname, uint32_t type) {
  if (!allowedSampler(self)) return -1;
  korvex::AvmCore* core = self->core();
  korvex::ScriptObject* object = korvex::isObject(obj) && !korvex::isNullOrUndefined(obj)
                                     ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(obj))
                                     : nullptr;
  if (object && !qname) {
    korvex::ClassClosure* cls = object->asClassClosure();
    return cls && cls->ivtable() ? invocationCountOf(cls->ivtable()->init()) : -1;
  }
  if (!qname) return -1;
  const korvex::Multiname& name = qname->name();
  if (!object) {
    coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(core);
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    if (!code || !code->domainEnv() || !playerCore) return -1;
    korvex::MethodEnv* script =
        korvex::DomainLookup::of(core)->findScriptEnvInDomainEnv(code->domainEnv(), name);
    if (korvex::DomainLookup::isAmbiguous(script))
      self->toplevel()->throwReferenceError(korvex::kAmbiguousBindingError, name.name());
    if (!script) return -1;
    object = playerCore->initializedScriptGlobal(script);
    if (!object) return -1;
  }
  return invocationCountOf(methodNamed(object, name, type));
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
