// The execution manager's policy: how a new method is bound, which entries it has before and after
// verification, verification on the first call (or of whole pools under eager verification), the
// interpreter entries with their argument checks, coercions and slot defaults. The calling-form
// conversions are execution_manager_calls.cpp's, interface dispatch execution_manager_interfaces.cpp's.
#include "vm/exec/execution_manager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/platform_services.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/traits_builder.h"
#include "vm/exec/exec_entries.h"
#include "vm/exec/execution_manager_internal.h"
#include "vm/exec/pool_env.h"
#include "vm/lib/vm_string.h"

namespace korvex {

using namespace exec_detail;

namespace {

constexpr uint32_t kManagerFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;

ExecutionManager* managerOf(MethodEnv* env) {
  return static_cast<ExecutionManager*>(env->core()->execution);
}

PoolEnv* poolEnvOf(MethodEnv* env) {
  return env->scope() ? env->scope()->poolEnv() : nullptr;
}

std::string utf8(String* s) {
  StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

// Whether a declared default is what the zero-filled slot of its type already holds.
bool isNaturalDefault(Atom value, Traits* type) {
  switch (type ? int32_t(type->builtinType()) : int32_t(kBuiltinAny)) {
    case kBuiltinAny:
    case kBuiltinObject:
      return value == kEmptyAtom;
    case kBuiltinBoolean:
      return value == kFalseAtom;
    case kBuiltinInt:
    case kBuiltinUint:
      return value == intToAtom(0);
    case kBuiltinNumber:
      if (isInteger(value)) return atomInteger(value) == 0;
      return isDouble(value) && atomDouble(value) == 0 && !std::signbit(atomDouble(value));
    default:
      return value < 4;  // a typed null
  }
}

template <bool Init, bool Coerce>
Atom interpEntry(MethodEnv* env, int32_t argc, Atom* argv) {
  MethodSignature* s = resolvedSignature(env);
  checkArgumentCount(env, s, argc);
  if constexpr (Coerce) {
    Toplevel* toplevel = env->toplevel();
    int32_t typed = argc < s->paramCount() ? argc : s->paramCount();
    for (int32_t i = 1; i <= typed; i++)
      argv[i] = coerceArgumentForInterp(toplevel, argv[i], s->paramType(i));
  }
  if constexpr (Init) initSlotDefaults(env, argv[0]);
  return interpBytecode(env, argc, argv);
}

// Verifies the environment's method with its call-stack node pushed (errors and samples see the method),
// then points the environment at the method's new native entry.
void verifyForEnv(MethodEnv* env) {
  MethodInfo* m = env->method();
  CallStackNode node(env->core(), env, m);
  ExecutionManager* manager = managerOf(env);
  manager->verifyMethod(m, env->toplevel(), poolEnvOf(env));
  // The verify-only mode runs nothing: verified methods answer undefined.
  if (manager->options()->verifyOnly) m->setAtomEntry(&verifyOnlyStub);
  env->nativeEntry = m->nativeEntry();
}

// Whether eager verification can verify the method now: its declaring scope is known.
bool scopeKnown(MethodInfo* m) {
  if (m->isInitializer() || m->declaringScope()) return true;
  Traits* t = m->declaringTraits();
  return t && t->declaringScope();
}

}  // namespace

namespace {

// The slot numbering of the traits builder over the traits record: compiler slot ids hold while every base
// with slots comes from the same pool; otherwise (and for id 0) slots are numbered in declaration order.
// Defaults that a zero-filled slot already means are left out.
std::unique_ptr<SlotDefaults> buildSlotDefaults(Traits* t, TraitsBindings* tb, Toplevel* toplevel) {
  auto defaults = std::make_unique<SlotDefaults>();
  std::vector<TraitRecord> records = TraitsBuilder(t, toplevel).readTraits();
  uint32_t running = tb->base() ? tb->base()->slotCount() : 0;
  bool useIds = true;
  for (TraitsBindings* b = tb->base(); b && b->slotCount(); b = b->base())
    if (b->owner()->pool() != t->pool()) useIds = false;
  for (const TraitRecord& rec : records) {
    if (rec.kind != kTraitSlot && rec.kind != kTraitConst && rec.kind != kTraitClass) continue;
    uint32_t index;
    if (useIds && rec.slotId) {
      index = rec.slotId - 1;
      if (rec.slotId > running) running = rec.slotId;
    } else {
      index = running++;
    }
    if (index >= tb->slotCount()) continue;
    if (rec.kind == kTraitClass) {
      defaults->entries.push_back({index, 0, 0xFF});
      continue;
    }
    Traits* type = tb->slotType(index);
    DeclaredType declared{type ? int32_t(type->builtinType()) : int32_t(kBuiltinAny),
                          type ? type->name() : nullptr, type != nullptr};
    Atom value = t->pool()->getLegalDefaultValue(toplevel, rec.valueIndex, rec.valueKind, declared);
    if (!isNaturalDefault(value, type)) defaults->entries.push_back({index, rec.valueIndex, rec.valueKind});
  }
  return defaults;
}

}  // namespace

// Stores the declared defaults of the slot, constant and class traits of the method's declaring traits
// into the receiver, in declaration order. The first construction works out which slots they are (reading
// the traits record); later ones store only those.
void exec_detail::initSlotDefaults(MethodEnv* env, Atom receiver) {
  Traits* t = env->method()->declaringTraits();
  if (!t || !isObject(receiver) || isNull(receiver)) return;
  Toplevel* toplevel = env->toplevel();
  const SlotDefaults* defaults = t->slotDefaults();
  if (defaults && defaults->entries.empty()) return;
  TraitsBindings* tb = t->getTraitsBindings(toplevel);
  if (!defaults) {
    t->setSlotDefaults(buildSlotDefaults(t, tb, toplevel));
    defaults = t->slotDefaults();
  }
  ScriptObject* object = objectOf(receiver);
  for (const SlotDefaults::Entry& e : defaults->entries) {
    Traits* type = tb->slotType(e.slot);
    Atom value = kNullObjectAtom;
    if (e.valueKind != 0xFF) {
      DeclaredType declared{type ? int32_t(type->builtinType()) : int32_t(kBuiltinAny),
                            type ? type->name() : nullptr, type != nullptr};
      value = t->pool()->getLegalDefaultValue(toplevel, e.valueIndex, e.valueKind, declared);
    }
    if (!isNaturalDefault(value, type)) object->coerceAndSetSlot(e.slot, value);
  }
}

// ---- the manager

ExecutionHooks* AvmCore::createExecutionManager() {
  if (!execution) execution = ExecutionManager::create(this);
  return execution;
}

ExecutionManager* ExecutionManager::create(AvmCore* core) {
  return new (core->gc()->alloc(sizeof(ExecutionManager), kManagerFlags)) ExecutionManager(core);
}

ExecutionManager::ExecutionManager(AvmCore* core)
    : core_(core),
      options_(&core->options()),
      methodQueue_(core->gc()),
      traitsQueue_(core->gc()),
      setAside_(core->gc()) {}

ExecutionManager::~ExecutionManager() = default;

bool ExecutionManager::gcTrace(QZgc::GC* gc, size_t) {
  methodQueue_.gcTrace(gc);
  traitsQueue_.gcTrace(gc);
  setAside_.gcTrace(gc);
  return false;
}

void ExecutionManager::bindMethod(MethodInfo* m, const NativeMethodEntry* entry) {
  if (entry) {
    // The creation copied the entry's implementation words; the thunk goes to the body word, from where
    // verification installs it.
    m->addExtraFlags(MethodInfo::kNativeArgs);
    m->setNativeBody(entry->thunk.word);
  } else if (options_->verifyOnly && m->isNative()) {
    m->clearFlags(MethodInfo::kHasBody);
  }
  if (!m->isNative()) {
    uint32_t threshold = (options_->executionMode == 0 && options_->osrEnabled) ? options_->osrThreshold : 0;
    if (core_->isVerboseFor(kVerboseExecPolicy, nullptr)) {
      std::string line = "execpolicy OSR=" + std::to_string(threshold) + " (" +
                         std::to_string(m->methodId()) + ") " + utf8(m->getMethodName()) + "\n";
      consoleWrite(line.c_str());
    }
    m->setOsrThreshold(threshold);
    if (threshold) m->addExtraFlags(MethodInfo::kOsrEnabled);
  }
  m->setNativeEntry(nullptr);
  m->setAtomEntry(nullptr);
  if (m->flags() & MethodInfo::kSignatureResolved) notifyMethodResolved(m, nullptr);
}

// Under eager verification too: a method the pool walk never reaches (an initialiser the bootstrap runs
// itself, code the walk cannot see) is verified on its first call instead of having no entry at all. The
// walk replaces these stubs when it verifies the method.
void ExecutionManager::notifyMethodResolved(MethodInfo* m, MethodSignature* signature) {
  if (m->flags() & (MethodInfo::kInterpreterInstalled | MethodInfo::kEagerVerified)) return;
  m->setAtomEntry(&verifyOnFirstCallAtoms);
  MethodSignature* s = signature ? signature : m->getMethodSignature();
  m->setNativeEntry(returnsNumber(s) ? asWordThunk(&verifyOnFirstCallNativeNumber)
                                     : &verifyOnFirstCallNative);
}

void ExecutionManager::initMethodEnv(MethodEnv* env) {
  env->nativeEntry = &methodEnvFirstCall;
}

void ExecutionManager::verifyMethod(MethodInfo* m, Toplevel* toplevel, PoolEnv* pool) {
  m->resolveSignature(toplevel);
  MethodSignature* s = m->getMethodSignature();
  if (m->isNative()) {
    NativeThunk thunk = reinterpret_cast<NativeThunk>(m->body());
    if (m->body() == MethodInfo::kNoPosition || !thunk) {
      // A native without a binding (accepted only in the verify-only mode) has nothing to run.
      m->setNativeEntry(nullptr);
      m->setAtomEntry(&verifyOnlyStub);
      return;
    }
    if (core_->debugger())
      thunk = returnsNumber(s) ? asWordThunk(&debugNativeEnterNumber) : &debugNativeEnter;
    m->setNativeEntry(thunk);
    m->setAtomEntry(&invokeNative);
    return;
  }
  verifyInterpreted(m, s, toplevel, pool);
}

void ExecutionManager::verifyInterpreted(MethodInfo* m, MethodSignature* s, Toplevel* toplevel,
                                         PoolEnv* pool) {
  {
    ExceptionFrame frame(core_, ExceptionFrame::kRethrow);
    try {
      verifyBytecodeMethod(m, s, toplevel, pool, options_->eagerVerify ? this : nullptr);
      frame.endTry();
    } catch (const ScriptThrow&) {
      frame.beginCatch();
      // The entries stay on the verifying stubs: every later call verifies again and throws again.
      m->addFlags(MethodInfo::kVerifyFailed);
      throw;
    }
  }
  if (core_->isVerboseFor(kVerboseExecPolicy, nullptr))
    consoleWrite(("execpolicy interp " + utf8(m->getMethodName()) + "\n").c_str());
  installInterpreter(m, s);
}

void ExecutionManager::installInterpreter(MethodInfo* m, MethodSignature* s) {
  if (m->flags() & MethodInfo::kVerifyFailed) {
    std::fprintf(stderr, "korvex: interpreter installed for a method that failed verification\n");
    std::abort();
  }
  bool init = m->isInitializer();
  bool typed = false;
  for (int32_t i = 1; i <= s->paramCount() && !typed; i++) typed = s->paramType(i) != nullptr;
  m->setNativeEntry(nullptr);
  m->setAtomEntry(init ? (typed ? &interpEnterInitCoerce : &interpEnterInit)
                       : (typed ? &interpEnterCoerce : &interpEnter));
  m->addFlags(MethodInfo::kInterpreterInstalled);
}

// ---- eager verification

void ExecutionManager::notifyPoolPrepared(Toplevel* toplevel, PoolEnv* pool) {
  if (!options_->eagerVerify) return;
  PoolObject* p = pool ? pool->pool() : nullptr;
  for (uint32_t i = 0; p && i < p->scriptCount(); i++) {
    Traits* t = p->getScriptTraits(i);
    if (t && !t->isInterface()) enqueueTraits(t);
  }
  verifyPending(toplevel, pool);
}

void ExecutionManager::enqueueMethod(MethodInfo* m) {
  if (!m || (m->flags() & (MethodInfo::kEagerQueued | MethodInfo::kEagerVerified))) return;
  m->addFlags(MethodInfo::kEagerQueued);
  methodQueue_.add(m);
}

void ExecutionManager::enqueueTraits(Traits* t) {
  if (!t || traitsQueue_.indexOf(t) >= 0) return;
  traitsQueue_.add(t);
}

void ExecutionManager::verifyPending(Toplevel* toplevel, PoolEnv* pool) {
  for (;;) {
    while (traitsQueue_.length() != 0) {
      Traits* t = traitsQueue_.get(0);
      traitsQueue_.removeAt(0);
      // Resolution checks the overrides.
      if (!t->isResolved()) t->resolve(toplevel);
      enqueueMethod(t->init());
      TraitsBindings* tb = t->getTraitsBindings(toplevel);
      for (uint32_t id = 0; id < tb->methodCount(); id++) enqueueMethod(tb->method(id));
    }
    bool verified = false;
    while (methodQueue_.length() != 0) {
      MethodInfo* m = methodQueue_.removeLast();
      if (m->flags() & MethodInfo::kEagerVerified) continue;
      if (!scopeKnown(m)) {
        setAside_.add(m);
        continue;
      }
      verifyMethod(m, toplevel, pool);
      m->clearFlags(MethodInfo::kEagerQueued);
      m->addFlags(MethodInfo::kEagerVerified);
      if (options_->verifyOnly) m->setAtomEntry(&verifyOnlyStub);
      verified = true;
    }
    while (setAside_.length() != 0) methodQueue_.add(setAside_.removeLast());
    if (traitsQueue_.length() != 0) continue;
    if (!verified) break;
  }
}

// ---- entries

Atom verifyOnlyStub(MethodEnv*, int32_t, Atom*) {
  return kUndefinedAtom;
}

uint64_t verifyOnFirstCallNative(MethodEnv* env, uint32_t argc, uint64_t* argv) {
  verifyForEnv(env);
  return callNativeEntry(env, argc, argv);
}

double verifyOnFirstCallNativeNumber(MethodEnv* env, uint32_t argc, uint64_t* argv) {
  verifyForEnv(env);
  return callNativeEntryNumber(env, argc, argv);
}

Atom verifyOnFirstCallAtoms(MethodEnv* env, int32_t argc, Atom* argv) {
  verifyForEnv(env);
  return env->method()->atomEntry()(env, argc, argv);
}

Atom interpEnter(MethodEnv* env, int32_t argc, Atom* argv) {
  return interpEntry<false, false>(env, argc, argv);
}

Atom interpEnterCoerce(MethodEnv* env, int32_t argc, Atom* argv) {
  return interpEntry<false, true>(env, argc, argv);
}

Atom interpEnterInit(MethodEnv* env, int32_t argc, Atom* argv) {
  return interpEntry<true, false>(env, argc, argv);
}

Atom interpEnterInitCoerce(MethodEnv* env, int32_t argc, Atom* argv) {
  return interpEntry<true, true>(env, argc, argv);
}

}  // namespace korvex
