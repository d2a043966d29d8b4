// Method environments: creation with the declarer check, the argument checks and defaults of a call, and the
// method-closure table.
#include "vm/core/method_env.h"

#include <cstdlib>
#include <new>
#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/core/error_messages.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/method_info.h"
#include "vm/core/platform_services.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/gc/alloca_array.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr uint32_t kEnvFlags = QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;

// The larger environment: the extra object is counted (a script object) and traced with the rest.
class MethodEnvWithExtra final : public MethodEnv {
 public:
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    extra.trace(gc);
    return MethodEnv::gcTrace(gc, cursor);
  }
  QZgc::RCMember<ScriptObject> extra;

 private:
  friend class korvex::MethodEnv;
  MethodEnvWithExtra() = default;
};

}  // namespace

MethodEnv* MethodEnv::create(MethodInfo* method, ScopeChain* scope) {
  QZgc::GC* gc = scope ? QZgc::gcOf(scope) : QZgc::gcOf(method);
  return init(new (gc->alloc(sizeof(MethodEnv), kEnvFlags)) MethodEnv(), method, scope);
}

MethodEnv* MethodEnv::createWithExtra(MethodInfo* method, ScopeChain* scope) {
  QZgc::GC* gc = scope ? QZgc::gcOf(scope) : QZgc::gcOf(method);
  auto* env = new (gc->alloc(sizeof(MethodEnvWithExtra), kEnvFlags)) MethodEnvWithExtra();
  env->hasExtra_ = 1;
  return init(env, method, scope);
}

ScriptObject* MethodEnv::extraObject() const {
  return hasExtra_ ? static_cast<const MethodEnvWithExtra*>(this)->extra.get() : nullptr;
}

void MethodEnv::setExtraObject(ScriptObject* object) {
  // A plain environment has no room for it: writing there would overwrite the next object.
  if (!hasExtra_) std::abort();
  static_cast<MethodEnvWithExtra*>(this)->extra = object;
}

MethodEnv* MethodEnv::init(MethodEnv* env, MethodInfo* method, ScopeChain* scope) {
  env->method_ = method;
  env->scope_ = scope;
  env->nativeEntry = method->nativeEntry();
  AvmCore* core = method->pool()->core();
  if (core->execution) core->execution->initMethodEnv(env);
  VTable* vt = scope ? scope->vtable() : nullptr;
  if (vt && method->declaringTraits() != vt->traits()) {
    StringUtf8Buffer name(method->getMethodName());
    Traits* d = method->declaringTraits();
    std::string line = "ERROR " + std::string(name.c_str(), size_t(name.length())) + " " +
                       (d ? d->dumpText() : std::string("null")) + " " + vt->traits()->dumpText() + "\n";
    consoleWrite(line.c_str());
    vt->toplevel()->throwVerifyError(kCorruptABCError);
  }
  return env;
}

AvmCore* MethodEnv::core() const {
  return method_->pool()->core();
}

Atom MethodEnv::coerceEnter(int32_t argc, Atom* argv) {
  MethodInfo* m = method_;
  MethodSignature* s = m->getMethodSignature();
  int32_t n = s->paramCount();
  if (argc < s->requiredParamCount() || (argc > n && !s->acceptsExtraArgs()))
    m->argumentCountError(toplevel(), argc);
  AtomEntry entry = m->atomEntry();
  if (!entry) toplevel()->throwError(kNotImplementedError, m->getMethodName());
  // A method that takes the arguments object must see how many arguments were actually passed: its entry
  // fills in the defaults itself.
  if (argc >= n || (m->flags() & MethodInfo::kNeedArguments)) return entry(this, argc, argv);
  // The missing optional arguments take their defaults; the copy lives where collections see it.
  QZgc::AllocaArray<Atom> args(core()->gc(), size_t(n) + 1);
  for (int32_t i = 0; i <= argc; i++) args[size_t(i)] = argv[i];
  for (int32_t i = argc + 1; i <= n; i++) args[size_t(i)] = s->defaultValue(i);
  return entry(this, n, args.data());
}

HeapHashtable* MethodEnv::methodClosureTable() {
  // Weak values: a closure lives only as long as something else holds it.
  if (!closures_) closures_ = WeakValueHashtable::create(QZgc::gcOf(this), 2);
  return closures_;
}

VTable* MethodEnv::getActivationVTable() {
  MethodInfo* m = method_;
  if (!(m->flags() & MethodInfo::kNeedActivation)) return nullptr;
  if (activation_) return activation_;
  Toplevel* tl = toplevel();
  Traits* atraits = m->activationTraits();
  ScopeDescription* ascope = m->activationScope();
  if (!ascope && atraits) ascope = atraits->declaringScope();
  VTable* objectTable = tl->objectVTable();
  if (!atraits || !objectTable || atraits->getTraitsBindings(tl)->methodCount() != 0)
    tl->throwVerifyError(kCorruptABCError);
  VTable* vt = VTable::create(atraits, nullptr, tl, objectTable->methodCount());
  vt->resolveSignatures(scope_->cloneWithNewVTable(vt, scope_->poolEnv(), ascope));
  for (uint32_t i = 0; i < objectTable->methodCount(); i++) vt->setMethod(i, objectTable->method(i));
  activation_ = vt;
  return vt;
}

ScriptObject* MethodEnv::newActivation() {
  VTable* vt = getActivationVTable();
  if (!vt) return nullptr;
  AvmCore* c = core();
  CallStackNode frame(c, c->newStringLatin1("[activation-object]"));
  ScriptObject* object = ScriptObject::create(vt, nullptr);
  if (MethodEnv* init = vt->init()) {
    Atom args[1] = {object->toAtom()};
    init->coerceEnter(0, args);
  }
  return object;
}

bool MethodEnv::gcTrace(QZgc::GC* gc, size_t) {
  method_.trace(gc);
  scope_.trace(gc);
  closures_.trace(gc);
  activation_.trace(gc);
  return false;
}

}  // namespace korvex
