// Object, array, class, function, activation and catch-scope creation for compiled code. Classes and
// functions get their scope descriptions on their first creation, from the running method's scope
// description extended by the scope types compiled code passes (the verifier gives interpreted code the
// same descriptions), and keep them.
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/definition_lookup.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/namespace.h"
#include "vm/core/native_tables.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_internal.h"
#include "vm/exec/aot_support.h"
#include "vm/exec/compiled_library_record.h"
#include "vm/exec/pool_env.h"
#include "vm/gc/gc.h"
#include "vm/lib/array_class.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"

namespace korvex {

using aot_detail::envOf;

namespace {

// Scope-type arrays shorter than this stay on the native stack.
constexpr int32_t kStackScopeLimit = 501;

// Which of count scope entries are with-scopes: the last withCount. Lives on the native stack below the
// limit and on the collector's alloca stack above it; released when the scope ends, a throw included.
class WithFlags {
 public:
  WithFlags(QZgc::GC* gc, int32_t count, int32_t withCount) : gc_(gc) {
    flags_ = count < kStackScopeLimit ? local_ : static_cast<bool*>(gc->allocaPush(size_t(count), mark_));
    for (int32_t i = 0; i < count; i++) flags_[i] = i >= count - withCount;
  }
  ~WithFlags() {
    if (flags_ != local_) gc_->allocaPopTo(mark_.top);
  }
  WithFlags(const WithFlags&) = delete;
  WithFlags& operator=(const WithFlags&) = delete;
  const bool* get() const { return flags_; }

 private:
  QZgc::GC* gc_;
  QZgc::AllocaMark mark_{};
  bool local_[kStackScopeLimit - 1];
  bool* flags_;
};

// The compiled-code record's activation entry of a method, null when the pool has no record or the
// record has no entry for it.
const ActivationTableEntry* activationEntry(const MethodInfo* method) {
  auto* record = static_cast<const CompiledLibraryRecord*>(method->pool()->origin());
  int32_t id = method->methodId();
  if (!record || !record->activations || id < 0 || uint64_t(id) >= record->methodCount) return nullptr;
  return &record->activations[id];
}

}  // namespace

ScriptObject* aotNewObject(MethodFrame* frame, int32_t count, const Atom* values) {
  // newObject stores the pairs from the last to the first, so the first of a repeated name wins.
  return newObject(envOf(frame), values, count / 2);
}

ArrayObject* aotNewArray(MethodFrame* frame, int32_t count, const Atom* values) {
  return aotNewArrayEnv(envOf(frame), values, count);
}

ArrayObject* aotNewArrayEnv(MethodEnv* env, const Atom* values, int32_t count) {
  return ArrayClass::of(env->toplevel())->newArrayFromValues(values, count > 0 ? uint32_t(count) : 0);
}

ArrayObject* aotNewArguments(MethodEnv* env, Atom* argv, int32_t argc) {
  ArrayObject* arguments = createArguments(env, argv, argc)->asArray();
  // The Array class makes Array objects; one that does not is a broken builtin library.
  if (!arguments) env->toplevel()->throwVerifyError(kCorruptABCError);
  return arguments;
}

ScriptObject* aotNewActivation(MethodEnv* env) {
  VTable* vt = env->getActivationVTable();
  if (!vt) env->toplevel()->throwVerifyError(kCorruptABCError);
  // A compiled activation initialiser is registered in the pool environment's method table first, at
  // the place the running method's record entry gives it.
  MethodEnv* init = vt->init();
  if (init && init->method()->methodId() >= 0) {
    const ActivationTableEntry* entry = activationEntry(env->method());
    PoolEnv* poolEnv = env->scope()->poolEnv();
    if (entry && poolEnv && entry->initializerIndex >= 0 &&
        uint32_t(entry->initializerIndex) < poolEnv->methodEnvCount())
      poolEnv->setMethodEnv(uint32_t(entry->initializerIndex), init);
  }
  return env->newActivation();
}

Atom aotNewCatchScope(MethodFrame* frame, Traits* traits) {
  return newCatch(envOf(frame), traits)->toAtom();
}

ClassClosure* aotNewClass(MethodEnv* env, int32_t classIndex, Traits* const* scopeTraits, ClassClosure* base,
                          int32_t withCount, int32_t scopeCount, const Atom* scopeValues) {
  Toplevel* toplevel = env->toplevel();
  PoolObject* pool = env->method()->pool();
  Traits* ctraits = classIndex >= 0 ? pool->getClassTraits(uint32_t(classIndex)) : nullptr;
  if (!ctraits || !ctraits->instanceTraits()) toplevel->throwVerifyError(kCorruptABCError);
  Traits* itraits = ctraits->instanceTraits();
  if (!ctraits->declaringScope()) {
    QZgc::GC* gc = env->core()->gc();
    WithFlags with(gc, scopeCount, withCount);
    const ScopeDescription* running = env->scope()->description();
    ScopeDescription* cdesc =
        ScopeDescription::create(gc, ctraits, running, scopeTraits, with.get(), scopeCount, nullptr, ctraits);
    ScopeDescription* idesc =
        ScopeDescription::create(gc, itraits, cdesc, nullptr, nullptr, 0, ctraits, itraits);
    // Resolving checks the overrides of both types.
    ctraits->resolve(toplevel);
    itraits->resolve(toplevel);
    ctraits->setDeclaringScope(cdesc);
    itraits->setDeclaringScope(idesc);
  }
  return newClass(env, ctraits, base, env->scope(), scopeValues);
}

FunctionObject* aotNewFunction(MethodEnv* env, int32_t methodIndex, Traits* const* scopeTraits,
                               int32_t withCount, int32_t scopeCount, const Atom* scopeValues) {
  Toplevel* toplevel = env->toplevel();
  AvmCore* core = env->core();
  MethodInfo* method = methodIndex >= 0 ? env->method()->pool()->getMethod(uint32_t(methodIndex)) : nullptr;
  if (!method) toplevel->throwVerifyError(kCorruptABCError);
  if (!method->declaringTraits()) {
    Traits* functionTraits = core->builtinTraits(kBuiltinFunction);
    if (!functionTraits) toplevel->throwVerifyError(kCorruptABCError);
    QZgc::GC* gc = core->gc();
    WithFlags with(gc, scopeCount, withCount);
    ScopeDescription* declaring =
        ScopeDescription::create(gc, functionTraits, env->scope()->description(), scopeTraits, with.get(),
                                 scopeCount, nullptr, nullptr);
    method->makeIntoFunction(toplevel, declaring);
    if (method->flags() & MethodInfo::kNeedActivation) {
      const ActivationTableEntry* entry = activationEntry(method);
      // No compiled library carries activation initialisers; one that did would need its own binding.
      if (entry && entry->initializer) raiseNotImplemented("compiled activation initialisers");
      Traits* atraits = method->activationTraits();
      if (atraits && !method->activationScope())
        method->setActivationScope(
            ScopeDescription::create(gc, atraits, declaring, nullptr, nullptr, 0, atraits, nullptr));
    }
  }
  return newFunction(env, method, scopeValues);
}

Traits* aotVectorTraits(Traits* elementTraits, Namespace* ns) {
  if (!elementTraits) return nullptr;
  PoolObject* pool = elementTraits->pool();
  String* name = vectorTypeName(elementTraits);
  if (!pool) return nullptr;
  Traits* found = DomainLookup::of(elementTraits->core())->findTraits(pool, name, ns);
  return DomainLookup::isAmbiguous(found) ? nullptr : found;
}

}  // namespace korvex
