// interpBytecode: runs one verified bytecode method. One function with a frame of atom slots (locals, scope
// stack, operand stack) and a table of handlers by opcode byte, each entering the next one's itself. The
// verifier has checked everything static (stack and scope depths, register indexes, branch targets, operand
// kinds, legal opcodes); what is dynamic goes to the VM's operations. Interrupts and samples are taken at
// loop edges only; exceptions that reach a method with handlers are dispatched here and continue at the
// handler's target.
#include <alloca.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/call_stack.h"
#include "vm/core/class_closure.h"
#include "vm/core/debugger.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/platform_services.h"
#include "vm/core/pool_object.h"
#include "vm/core/print_writer.h"
#include "vm/core/sampler.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/exec/exec_entries.h"
#include "vm/exec/execution_manager.h"
#include "vm/exec/interpreter.h"
#include "vm/exec/interpreter_fusion.h"
#include "vm/exec/opcode_table.h"
#include "vm/exec/pool_env.h"
#include "vm/gc/gc.h"
#include "vm/lib/array_object.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

// Frames up to this size (slots and header) live on the native stack; larger ones on the alloca stack.
constexpr size_t kNativeFrameLimit = 4000;
constexpr int32_t kDeleteUnsupportedError = 1119;

inline ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<ScriptObject*>(atomPointer(a));
}

// (Forced inline: the interpreter function is far past the sizes GCC inlines into by itself.)
[[gnu::always_inline]] inline uint32_t readU30(const uint8_t*& p) {
  return readOperandU30(p);
}

[[gnu::always_inline]] inline int32_t readS24(const uint8_t*& p) {
  return readOperandS24(p);
}

// The frame's slot area: on the native stack (the caller's alloca) or on the collector's alloca stack,
// released on every way out of the activation.
// (Nothing is set up before a push: most frames never make one.)
class AllocaArea {
 public:
  AllocaArea() = default;
  void* push(QZgc::GC* gc, size_t bytes) {
    mark_ = {};
    gc_ = gc;
    return gc->allocaPush(bytes, mark_);
  }
  ~AllocaArea() {
    if (gc_) gc_->allocaPopTo(mark_.top);
  }
  AllocaArea(const AllocaArea&) = delete;
  AllocaArea& operator=(const AllocaArea&) = delete;

 private:
  QZgc::GC* gc_ = nullptr;
  QZgc::AllocaMark mark_;
};

// The exception handler table the verifier left for the method (null without handlers).
inline const ExceptionHandlerTable* handlerTableOf(MethodInfo* method) {
  return method->exceptions();
}

bool handlerAccepts(void*, const Traits* type, Atom value) {
  return AvmCore::istype(value, const_cast<Traits*>(type));
}

// A value coerced to a declared type: unchanged when the type test already accepts it (null: any type),
// else through the general coercion (TypeError 1034).
inline Atom coerceTo(Toplevel* toplevel, Traits* type, Atom value) {
  if (!type || (!isNumber(value) && AvmCore::istype(value, type))) return value;
  return coerceAtomToType(toplevel, value, type);
}

// int atoms compare by value; two doubles as doubles; anything else through the core's comparison.
// Answers true, false or undefined for a < b.
inline Atom lessThan(Atom a, Atom b) {
  if (isInteger(a) && isInteger(b)) return booleanAtom(atomInteger(a) < atomInteger(b));
  if (isDouble(a) && isDouble(b)) {
    double x = atomDouble(a), y = atomDouble(b);
    if (std::isnan(x) || std::isnan(y)) return kUndefinedAtom;
    return booleanAtom(x < y);
  }
  return AvmCore::compare(a, b);
}

inline bool truthOf(Atom a) {
  if (isBoolean(a)) return a == kTrueAtom;
  if (isInteger(a)) return atomInteger(a) != 0;
  return AvmCore::toBoolean(a);
}

inline bool strictlyEqual(Atom a, Atom b) {
  return (isInteger(a) && isInteger(b)) ? a == b : AvmCore::stricteq(a, b) == kTrueAtom;
}

inline Atom equalsAtom(AvmCore* core, Atom a, Atom b) {
  if (isInteger(a) && isInteger(b)) return booleanAtom(a == b);
  return core->equals(a, b);
}

// The int32 value of an atom: int atoms keep their low 32 bits (inline), anything else ToInt32.
inline int32_t int32Of(Atom a) {
  return isInteger(a) ? int32_t(uint32_t(uint64_t(a) >> 3)) : AvmCore::toInt32(a);
}

// increment and its kin: ±1 on the Number value; an int atom stays one while the sum fits.
inline Atom incrementNumber(AvmCore* core, Atom a, int32_t delta) {
  if (isInteger(a)) {
    int64_t v = atomInteger(a) + delta;
    if (fitsIntegerAtom(v)) return integerAtom(v);
  }
  return core->incrementAtom(core->numberAtom(a), delta);
}

// increment_i and its kin: ±1 on the int32 value, wrapping.
inline Atom incrementInt32(Atom a, int32_t delta) {
  return intToAtom(int32_t(uint32_t(int32Of(a)) + uint32_t(delta)));
}

inline Atom int32Atom(uint32_t bits) {
  return intToAtom(int32_t(bits));
}

// The bindings the interpreter looked up for a receiver's traits and a name of the running pool without
// runtime parts. A resolved traits never changes its bindings; an entry holds only within the epoch it was
// made in (a traits, pool or core that goes away advances it, see currentBindingEpoch).
// For a plain Object's traits and a name without a binding, the entry also keeps the key the object's
// dynamic table has for the name, when the name can be a dynamic one at all and is its own key (an interned
// string that is no index): reading or writing the property by that key is what reading or writing it by
// the name comes to in an object whose class leaves the name protocol to ScriptObject, which only the
// classes with types of their own (ByteArray, XML, XMLList, Proxy) do not.
// For a slot binding whose slot stores atoms the entry keeps the slot's byte offset in the object (never 0,
// where the object's own header starts): its value is read there without the traits' slot table.
struct BindingCacheEntry {
  const Traits* traits;
  const Multiname* name;
  uint64_t epoch;
  Binding binding;
  Atom dynamicKey;          // 0: none
  uint32_t atomSlotOffset;  // 0: none
};
constexpr uint32_t kBindingCacheEntries = 512;
thread_local BindingCacheEntry bindingCache[kBindingCacheEntries];

// Looks the binding up and keeps it in e when the traits is resolved (else in a scratch entry).
[[gnu::noinline]] const BindingCacheEntry& fillBindingEntry(Toplevel* toplevel, Traits* traits,
                                                            const Multiname* name, BindingCacheEntry& e) {
  static thread_local BindingCacheEntry uncached;
  Binding b = toplevel->getBinding(traits, *name);
  Atom dynamicKey = 0;
  if (b == kBindNone && traits && traits == toplevel->core()->builtinTraits(kBuiltinObject) &&
      name->isValidDynamicName() && name->name()->isInterned() && !name->name()->getIntAtom())
    dynamicKey = name->name()->toAtom();
  uint32_t atomSlotOffset = 0;
  if (traits && isSlotBinding(b)) {
    const TraitsBindings* tb = traits->getTraitsBindings(toplevel);
    if (tb->slotStorage(bindingId(b)) == kSlotAtom) atomSlotOffset = tb->slotOffset(bindingId(b));
  }
  BindingCacheEntry& out = traits && traits->isResolved() ? e : uncached;
  out = {traits, name, currentBindingEpoch(), b, dynamicKey, atomSlotOffset};
  return out;
}

// The value of the slot the entry binds in o (an object of the entry's traits).
inline Atom slotValue(ScriptObject* o, const BindingCacheEntry& e) {
  if (e.atomSlotOffset)
    return *reinterpret_cast<const Atom*>(reinterpret_cast<const uint8_t*>(o) + e.atomSlotOffset);
  return o->getSlotAtom(bindingId(e.binding));
}

// The value word of a plain Object's own dynamic property where its key (a binding entry's dynamicKey) sits
// at its table's first pair, else null: getKeyProperty and setKeyProperty take the whole way then.
inline Atom* ownValueAtFirstPair(ScriptObject* o, Atom key) {
  InlineHashtable* table = o->inlineTable(o->traits());
  return table ? table->valueAtFirstPair(key) : nullptr;
}

inline const BindingCacheEntry& cachedBindingEntry(Toplevel* toplevel, Traits* traits,
                                                   const Multiname* name) {
  uintptr_t key = (reinterpret_cast<uintptr_t>(traits) >> 4) ^ (reinterpret_cast<uintptr_t>(name) >> 3);
  BindingCacheEntry& e = bindingCache[(key ^ (key >> 9)) & (kBindingCacheEntries - 1)];
  if (e.traits == traits && e.name == name && e.epoch == currentBindingEpoch()) [[likely]]
    return e;
  return fillBindingEntry(toplevel, traits, name, e);
}

// The binding a named property instruction (getproperty, setproperty and the callprop family, with a pool
// name that has no runtime parts) met last, kept by the instruction's address in its pool's run copy (the
// byte after its opcode). Within an epoch such an address holds one instruction of one pool, so one name (a
// pool that goes away advances the epoch):
// an entry made for a receiver's traits holds for every later receiver of those traits at that address,
// with neither the name nor the binding cache's hash. The entries of getproperty and setproperty are made
// only for what their handlers take at once from them: a slot that stores atoms, or a plain Object's dynamic
// key (binding.dynamicKey) with the byte offset of the object's inline table, where the key was found last
// (the word of its pair and the size of the table then: InlineHashtable::valueAtWord checks both).
struct SiteCacheEntry {
  const uint8_t* site;
  BindingCacheEntry binding;
  uint32_t tableOffset;  // 0: no dynamic key
  uint32_t pairWord;
  int32_t pairExponent;  // 0: not found yet
};
constexpr uint32_t kSiteCacheEntries = 512;
thread_local SiteCacheEntry siteCache[kSiteCacheEntries];

[[gnu::always_inline]] inline SiteCacheEntry& siteEntryAt(const uint8_t* site) {
  uintptr_t a = reinterpret_cast<uintptr_t>(site);
  return siteCache[(a ^ (a >> 9)) & (kSiteCacheEntries - 1)];
}

// Whether s is the site's entry for receivers of traits t.
[[gnu::always_inline]] inline bool siteHolds(const SiteCacheEntry& s, const uint8_t* site, const Traits* t) {
  return s.site == site && s.binding.traits == t && s.binding.epoch == currentBindingEpoch();
}

// Makes the site's entry from e (the binding entry of the site's name for its traits) when e holds beyond
// this lookup (its traits is resolved) and the site lies in the pool's run copy: that copy is the pool's own,
// where a block's bytes could be the code of another pool too. With o (an object of e's traits) it is a
// getproperty or setproperty entry, made only for an atom slot or a dynamic key of an object whose table it
// lays out inside.
[[gnu::noinline]] void fillSiteEntry(PoolObject* pool, const uint8_t* site, const BindingCacheEntry& e,
                                     ScriptObject* o) {
  const std::vector<uint8_t>& copy = pool->runCopy();
  if (copy.empty() || site < copy.data() || site >= copy.data() + copy.size()) return;
  if (!e.traits || !e.traits->isResolved()) return;
  uint32_t tableOffset = 0;
  if (o) {
    if (e.binding == kBindNone) {
      InlineHashtable* table = e.dynamicKey ? o->inlineTable(e.traits) : nullptr;
      if (!table) return;
      tableOffset = uint32_t(reinterpret_cast<uintptr_t>(table) - reinterpret_cast<uintptr_t>(o));
    } else if (!isSlotBinding(e.binding) || !e.atomSlotOffset) {
      return;
    }
  }
  SiteCacheEntry& s = siteEntryAt(site);
  s.site = site;
  s.binding = e;
  s.tableOffset = tableOffset;
  s.pairExponent = 0;
}

[[gnu::always_inline]] inline InlineHashtable* siteTable(ScriptObject* o, const SiteCacheEntry& s) {
  return reinterpret_cast<InlineHashtable*>(reinterpret_cast<uintptr_t>(o) + s.tableOffset);
}

// The value word of the site's dynamic key in o's own table where the entry last found it, else null.
[[gnu::always_inline]] inline Atom* siteOwnValue(ScriptObject* o, const SiteCacheEntry& s) {
  return s.pairExponent ? siteTable(o, s)->valueAtWord(s.binding.dynamicKey, s.pairWord, s.pairExponent)
                        : nullptr;
}

// Remembers where the site's dynamic key sits in o's own table now, when the site's entry still holds for
// o's traits t (what ran since may have replaced it).
[[gnu::noinline]] void recordSitePair(const uint8_t* site, ScriptObject* o, const Traits* t) {
  SiteCacheEntry& s = siteEntryAt(site);
  if (!siteHolds(s, site, t) || !s.tableOffset) return;
  InlineHashtable* table = siteTable(o, s);
  if (!table->isInitialized()) return;
  s.pairWord = table->find(s.binding.dynamicKey);
  s.pairExponent = table->exponent();
}

inline bool hasRuntimeParts(const Multiname* m) {
  return m->flags() & (Multiname::kRuntimeName | Multiname::kRuntimeNamespace);
}

// GCC's global common-subexpression pass merges the handlers' indirect jumps and spreads values across
// them; the dispatch is faster without it.
// Its loops (the frame's set-up, the scope stack's reset) run a few turns: vectorised, their set-up and
// alias checks cost more than the turns on every activation.
#if defined(__GNUC__) && !defined(__clang__)
#define TARRO_INTERP_OPT __attribute__((optimize("no-gcse", "ira-region=one", "no-tree-loop-vectorize")))
#else
#define TARRO_INTERP_OPT
#endif
// A loop of a few turns kept plain: a vectorised or unrolled loop's set-up costs more than its turns, and
// the compiler hoists that set-up to the activation's entry, where every call pays it.
#if defined(__clang__)
#define TARRO_PLAIN_LOOP _Pragma("clang loop vectorize(disable) unroll(disable)")
#else
#define TARRO_PLAIN_LOOP
#endif
// The operand stack pointer lives in one callee-saved register throughout: GCC's allocator otherwise keeps it
// in memory across the many handlers that call out, putting a store and a reload on every instruction. The
// locals' base takes another, as otherwise every getlocal, setlocal and combined instruction reloads it.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define TARRO_INTERP_REGISTER register
#define TARRO_INTERP_SP_REG __asm__("r14")
#define TARRO_INTERP_LOCALS_REG __asm__("r15")
#else
#define TARRO_INTERP_REGISTER
#define TARRO_INTERP_SP_REG
#define TARRO_INTERP_LOCALS_REG
#endif

template <bool kStepping>
Atom runBytecode(MethodEnv* env, MethodSignature* sig, int32_t argc, Atom* argv);

// A call made by interpreted code. A method the interpreter runs (interpEnter, or interpEnterCoerce with
// its typed arguments coerced here as that entry does) and that is given exactly its parameters passes
// every check of its entries (the count is right, no default is missing); without a debugger and an
// interpreter trace its entries would end in the non-stepping interpreter, so it runs there at once.
// Anything else enters through the environment as usual.
// s is the method's signature when the caller has it at hand (else null).
[[gnu::noinline]] Atom enterMethodAnyWay(AvmCore* core, MethodEnv* callee, int32_t argc, Atom* argv,
                                         MethodSignature* s) {
  MethodInfo* m = callee->method();
  AtomEntry entry = m->atomEntry();
  if ((entry == &interpEnter || entry == &interpEnterCoerce) &&
      (m->flags() & MethodInfo::kSignatureResolved) && !core->debugger() &&
      !(core->options().verboseFlags & kVerboseInterp)) {
    if (!s) s = m->getMethodSignature();
    if (s->paramCount() == argc) {
      if (entry == &interpEnterCoerce) {
        Toplevel* calleeToplevel = callee->toplevel();
        for (int32_t i = 1; i <= argc; i++)
          argv[i] = coerceArgumentForInterp(calleeToplevel, argv[i], s->paramType(i));
      }
      return runBytecode<false>(callee, s, argc, argv);
    }
  }
  return callee->coerceEnter(argc, argv);
}

// enterMethod's most common cases first, an untyped method given its parameters and a native given at
// least its parameters: every step of them a load or a test and their calls the last thing they do, so that
// they save no registers (enterMethodAnyWay takes the rest).
inline Atom enterMethod(AvmCore* core, MethodEnv* callee, int32_t argc, Atom* argv,
                        MethodSignature* s = nullptr) {
  MethodInfo* m = callee->method();
  if (MethodSignature* held = s ? s : m->heldSignature()) {
    AtomEntry entry = m->atomEntry();
    if (entry == &interpEnter && held->paramCount() == argc && !core->debugger() &&
        !(core->options().verboseFlags & kVerboseInterp))
      return runBytecode<false>(callee, held, argc, argv);
    // The native needs no defaults: coerceEnter would check the count and enter its atom entry, which
    // checks the count itself. The arguments are on the caller's operand stack, which takes their native
    // forms in place.
    if (entry == &invokeNative && argc >= held->paramCount())
      return invokeNativeInPlace(callee, held, argc, argv);
  }
  return enterMethodAnyWay(core, callee, argc, argv, s);
}

// Calls the value f with argv[0] as the receiver: a function closure coerces its receiver (coerceReceiver)
// and enters its environment (enterMethod), anything else is called as an object.
[[gnu::noinline]] Atom callValueAnyWay(AvmCore* core, Toplevel* toplevel, Atom f, int32_t argc, Atom* argv) {
  if (isObject(f)) {
    ScriptObject* o = objectOf(f);
    ClassClosure* functionClass = toplevel->functionClass();
    // Only function closures are instances of the Function class's own instance table.
    if (functionClass && o->vtable() == functionClass->ivtable()) {
      auto* function = static_cast<FunctionObject*>(o);
      MethodEnv* callee = function->FunctionObject::callEnvironment();
      MethodInfo* m = callee->method();
      // The receiver coercion keeps a receiver that is neither null nor undefined as it is when the receiver
      // type is Object, which every such value is.
      MethodSignature* s = nullptr;
      if (isNullOrUndefined(argv[0]) || !(m->flags() & MethodInfo::kSignatureResolved) ||
          (s = m->getMethodSignature())->paramType(0) != core->builtinTraits(kBuiltinObject))
        argv[0] = function->coerceReceiver(argv[0]);
      return enterMethod(core, callee, argc, argv, s);
    }
  }
  return callFoundValue(toplevel, f, argc, argv);
}

// callValue's most common case first, a closure of an untyped method with an object receiver that the
// interpreter runs at once (as enterMethod), with no saved registers; callValueAnyWay takes the rest.
inline Atom callValue(AvmCore* core, Toplevel* toplevel, Atom f, int32_t argc, Atom* argv) {
  if (isObject(f) && !isNullOrUndefined(argv[0])) {
    ScriptObject* o = objectOf(f);
    ClassClosure* functionClass = toplevel->functionClass();
    if (functionClass && o->vtable() == functionClass->ivtable()) {
      MethodEnv* callee = static_cast<FunctionObject*>(o)->FunctionObject::callEnvironment();
      MethodInfo* m = callee->method();
      MethodSignature* s = m->heldSignature();
      if (s && s->paramType(0) == core->builtinTraits(kBuiltinObject) && m->atomEntry() == &interpEnter &&
          s->paramCount() == argc && !core->debugger() && !(core->options().verboseFlags & kVerboseInterp))
        return runBytecode<false>(callee, s, argc, argv);
    }
  }
  return callValueAnyWay(core, toplevel, f, argc, argv);
}

// The interpreter proper; kStepping: each instruction passes the stepping entry (a trace or a debugger).
// sig is the method's signature.
template <bool kStepping>
TARRO_INTERP_OPT Atom runBytecode(MethodEnv* env, MethodSignature* const sig, int32_t argc, Atom* argv) {
  MethodInfo* const info = env->method();
  PoolObject* const pool = info->pool();
  AvmCore* const core = pool->core();
  Toplevel* const toplevel = env->toplevel();

  // 1. Entry.
  core->stackCheck(toplevel);
  if (!takeInterpreterStep()) throwInterpreterBudgetSpent(core);
  const bool trace = kStepping && interpTraceOn(core, info);
  if (trace) {
    StringBuffer line(core);
    line.write("interp ").writeString(info->getMethodName()).write("\n");
    consoleWrite(line.c_str());
  }

  const uint32_t flags = info->flags();
  const int32_t paramCount = sig->paramCount();
  const int32_t localCount = sig->localCount();
  const int32_t scopeSlots = sig->maxScope();
  const int32_t frameSlots = sig->frameSize();
  const ExceptionHandlerTable* const handlers = handlerTableOf(info);
  Debugger* const debugger = core->debugger();

  // The slot area, and the header the frame keeps beside it (method frame record, exception frame, the
  // runtime-name scratch copy, the debugger's call-stack node) counted against the native-stack limit.
  const size_t headerBytes = (sizeof(MethodFrame) + sizeof(ExceptionFrame) + sizeof(Multiname) +
                              (kStepping && debugger ? sizeof(CallStackNode) : 0) + 15) &
                             ~size_t{15};
  const size_t slotBytes = size_t(frameSlots > 0 ? frameSlots : 1) * sizeof(Atom);
  AllocaArea allocaArea;
  TARRO_INTERP_REGISTER Atom* const locals TARRO_INTERP_LOCALS_REG = static_cast<Atom*>(
      slotBytes + headerBytes <= kNativeFrameLimit ? alloca(slotBytes)
                                                   : allocaArea.push(core->gc(), slotBytes));
  MethodFrame methodFrame(core, env);

  // Arguments into locals 0 .. P, defaults for missing optional ones, undefined for the rest.
  {
    const int32_t given = argc < paramCount ? argc : paramCount;
    const int32_t copied = given < localCount ? given + 1 : localCount;
    // (Most calls pass a few arguments and have a few locals.)
    TARRO_PLAIN_LOOP
    for (int32_t i = 0; i < copied; i++) locals[i] = argv[i];
    if (copied < localCount) {
      const int32_t firstOptional = paramCount - int32_t(sig->optionalCount()) + 1;
      TARRO_PLAIN_LOOP
      for (int32_t i = copied; i < localCount; i++)
        locals[i] =
            (i <= paramCount && i >= firstOptional && i > argc) ? sig->defaultValue(i) : kUndefinedAtom;
    }
    if (paramCount + 1 < localCount) {
      if (flags & MethodInfo::kNeedRest)
        locals[paramCount + 1] = createRestArray(env, argv, argc)->toAtom();
      else if (flags & MethodInfo::kNeedArguments)
        locals[paramCount + 1] = aotNewArguments(env, argv, argc)->toAtom();
    }
  }

  Atom* const scopeBase = locals + localCount;
  Atom* const stackBase = scopeBase + scopeSlots;
  TARRO_PLAIN_LOOP
  for (int32_t i = 0; i < scopeSlots; i++) scopeBase[i] = kNullObjectAtom;
  ScopeChain* const outer = env->scope();
  auto entryGlobalScope = [&]() -> Atom { return outer->size() > 0 ? outer->getScope(0) : kNullObjectAtom; };

  // The scope stack's depth, the with base, the global scope and the domain stay in memory for the whole
  // activation (their address is given out once): only a few handlers use them, and as values of their own
  // the register allocator copies them between stack slots around every instruction's dispatch.
  struct FrameState {
    int32_t scopeDepth;
    int32_t withBase;
    Atom globalScope;
    DomainEnv* domain;
  } frameState{0, -1, entryGlobalScope(), nullptr};
  asm volatile("" : : "r"(&frameState));
  int32_t& scopeDepth = frameState.scopeDepth;
  int32_t& withBase = frameState.withBase;
  Atom& globalScope = frameState.globalScope;
  TARRO_INTERP_REGISTER Atom* sp TARRO_INTERP_SP_REG = stackBase - 1;

  // The debugger's call-stack node (never one without stepping: no debugger is attached then).
  std::conditional_t<kStepping, std::optional<CallStackNode>, bool> callNode{};
  // The offset of the instruction running, kept for the debugger only (its call-stack node's position
  // record, so that "will it be caught" questions see it); the handlers take it from `ip`.
  int32_t offset = 0;
  if constexpr (kStepping) {
    if (debugger) {
      callNode.emplace(core, env, info, static_cast<Atom*>(locals), nullptr,
                       reinterpret_cast<uintptr_t>(&offset));
      if (PoolEnv* poolEnv = env->scope() ? env->scope()->poolEnv() : nullptr)
        poolEnv->countInvocation(info->methodId());
      debugger->debugMethod(env);
    }
  }

  // The trace and the debugger read the original code; otherwise the run copy holds the combined
  // instructions (interpreter_fusion.h) at the same offsets.
  const uint8_t* const codeStart =
      (kStepping || pool->runCopy().empty() ? pool->blockStart() : pool->runCopy().data()) +
      sig->codePosition();
  const uint8_t* pc = codeStart;
  // The start of the instruction running, read when an exception arrives and by the handlers shared by
  // several opcodes: kept in memory, so that the registers go to the operand stack and code pointers (the
  // opcode byte is dead once its handler is entered, and takes no register across the calls).
  const uint8_t* volatile ip = codeStart;
  auto opcode = [&]() __attribute__((always_inline))->uint8_t {
    return *ip;
  };

  std::optional<ExceptionFrame> exceptionFrame;
  if (handlers) exceptionFrame.emplace(core, ExceptionFrame::kSearchScriptHandlers);

  Multiname scratch;
  DomainEnv*& domain = frameState.domain;
  auto domainMemory = [&]() -> DomainEnv* {
    if (!domain) {
      PoolEnv* poolEnv = outer->poolEnv();
      domain = poolEnv ? poolEnv->domainEnv() : nullptr;
      if (!domain) throwDomainMemoryRange(toplevel);
    }
    return domain;
  };

  // The multiname operand, and the same with its runtime parts taken from the stack at top.
  auto multinameAt = [&](uint32_t index) -> const Multiname* {
    const Multiname* m = pool->preparedMultiname(index);
    if (!m) {
      pool->prepareMultinames();
      m = pool->preparedMultiname(index);
      if (!m) toplevel->throwVerifyError(kCorruptABCError);
    }
    return m;
  };
  // Answers the stack top after the runtime parts; m becomes the name with them.
  auto runtimeName = [&](const Multiname*& m, Atom* top) __attribute__((always_inline))->Atom* {
    if (!(m->flags() & (Multiname::kRuntimeName | Multiname::kRuntimeNamespace))) return top;
    scratch = *m;
    m = &scratch;
    return popRuntimeName(env, scratch, top);
  };
  auto nullCheck = [&](Atom a) {
    if (isNullOrUndefined(a)) nullReceiverError(env, a);
  };
  // A backward branch: samples, interrupts and the step budget, taken as at the branch's target.
  auto loopEdge = [&](const uint8_t* target) __attribute__((always_inline)) {
    // (One test of each word first; which of them applies is sorted out past it.)
    if (core->sampleDue() || core->interruptReason() != kNoInterrupt || interpreterBudgetSet()) {
      ip = target;
      offset = int32_t(target - codeStart);
      if (core->sampleDue()) core->takeDueSample();
      if (!(flags & MethodInfo::kBuiltin) && core->interruptReason() != kNoInterrupt)
        core->handleInterruptMethodEnv(env);
      if (!takeInterpreterStep()) throwInterpreterBudgetSpent(core);
    }
  };
  auto branch = [&](int32_t delta) __attribute__((always_inline)) {
    const uint8_t* target = pc + delta;
    if (delta < 0) loopEdge(target);
    // A label at the target does nothing but show in the trace: run past it.
    if constexpr (!kStepping) target += *target == OP_label;
    pc = target;
  };
  auto superBase = [&]() -> VTable* {
    VTable* vt = env->vtable();
    if (!vt || !vt->base()) toplevel->throwVerifyError(kCorruptABCError);
    return vt->base();
  };
  auto coerceToSuper = [&](Atom receiver) -> Atom {
    nullCheck(receiver);
    Traits* declarer = info->declaringTraits();
    Traits* base = declarer ? declarer->base() : nullptr;
    return base ? toplevel->coerce(receiver, base) : receiver;
  };
  auto typeOperand = [&](uint32_t index) -> Traits* { return resolveTypeName(index, pool, toplevel); };

  // Every handler ends by decoding the next instruction and jumping to its handler itself, so that each
  // has a jump of its own to predict. Under a trace or a debugger every instruction first passes the
  // stepping entry, which records its offset and traces it.
  // clang-format off
  static void* const kStepHandlers[256] = {
#define STEP4 &&run_step, &&run_step, &&run_step, &&run_step
#define STEP32 STEP4, STEP4, STEP4, STEP4, STEP4, STEP4, STEP4, STEP4
      STEP32, STEP32, STEP32, STEP32, STEP32, STEP32, STEP32, STEP32,
#undef STEP32
#undef STEP4
  };
  static void* const kHandlers[256] = {
      &&run_default, &&run_OP_bkpt, &&run_OP_nop, &&run_OP_throw,
      &&run_OP_getsuper, &&run_OP_setsuper, &&run_OP_dxns, &&run_OP_dxnslate,
      &&run_OP_kill, &&run_OP_label, &&run_default, &&run_default,
      &&run_OP_ifnlt, &&run_OP_ifnle, &&run_OP_ifngt, &&run_OP_ifnge,
      &&run_OP_jump, &&run_OP_iftrue, &&run_OP_iffalse, &&run_OP_ifeq,
      &&run_OP_ifne, &&run_OP_iflt, &&run_OP_ifle, &&run_OP_ifgt,
      &&run_OP_ifge, &&run_OP_ifstricteq, &&run_OP_ifstrictne, &&run_OP_lookupswitch,
      &&run_OP_pushwith, &&run_OP_popscope, &&run_OP_nextname, &&run_OP_hasnext,
      &&run_OP_pushnull, &&run_OP_pushundefined, &&run_default, &&run_OP_nextvalue,
      &&run_OP_pushbyte, &&run_OP_pushshort, &&run_OP_pushtrue, &&run_OP_pushfalse,
      &&run_OP_pushnan, &&run_OP_pop, &&run_OP_dup, &&run_OP_swap,
      &&run_OP_pushstring, &&run_OP_pushint, &&run_OP_pushuint, &&run_OP_pushdouble,
      &&run_OP_pushscope, &&run_OP_pushnamespace, &&run_OP_hasnext2, &&run_default,
      &&run_default, &&run_OP_li8, &&run_OP_li16, &&run_OP_li32,
      &&run_OP_lf32, &&run_OP_lf64, &&run_OP_si8, &&run_OP_si16,
      &&run_OP_si32, &&run_OP_sf32, &&run_OP_sf64, &&run_default,
      &&run_OP_newfunction, &&run_OP_call, &&run_OP_construct, &&run_OP_callmethod,
      &&run_OP_callstatic, &&run_OP_callsuper, &&run_OP_callproperty, &&run_OP_returnvoid,
      &&run_OP_returnvalue, &&run_OP_constructsuper, &&run_OP_constructprop, &&run_default,
      &&run_OP_callproplex, &&run_default, &&run_OP_callsupervoid, &&run_OP_callpropvoid,
      &&run_OP_sxi1, &&run_OP_sxi8, &&run_OP_sxi16, &&run_OP_applytype,
      &&run_default, &&run_OP_newobject, &&run_OP_newarray, &&run_OP_newactivation,
      &&run_OP_newclass, &&run_OP_getdescendants, &&run_OP_newcatch, &&run_default,
      &&run_default, &&run_OP_findpropstrict, &&run_OP_findproperty, &&run_OP_finddef,
      &&run_OP_getlex, &&run_OP_setproperty, &&run_OP_getlocal, &&run_OP_setlocal,
      &&run_OP_getglobalscope, &&run_OP_getscopeobject, &&run_OP_getproperty, &&run_OP_getouterscope,
      &&run_OP_initproperty, &&run_default, &&run_OP_deleteproperty, &&run_default,
      &&run_OP_getslot, &&run_OP_setslot, &&run_OP_getglobalslot, &&run_OP_setglobalslot,
      &&run_OP_convert_s, &&run_OP_esc_xelem, &&run_OP_esc_xattr, &&run_OP_convert_i,
      &&run_OP_convert_u, &&run_OP_convert_d, &&run_OP_convert_b, &&run_OP_convert_o,
      &&run_OP_checkfilter, &&run_default, &&run_default, &&run_fused_element_store_wide,
      &&run_fused_element_store0, &&run_fused_element_store1, &&run_fused_element_store2, &&run_fused_element_store3,
      &&run_OP_coerce, &&run_OP_coerce_b, &&run_OP_coerce_a, &&run_OP_coerce_i,
      &&run_OP_coerce_d, &&run_OP_coerce_s, &&run_OP_astype, &&run_OP_astypelate,
      &&run_OP_coerce_u, &&run_OP_coerce_o, &&run_fused_step_compare_byte_up, &&run_fused_step_compare_int_up,
      &&run_fused_step_compare_local_up, &&run_fused_step_compare_byte_down, &&run_fused_step_compare_int_down,
      &&run_fused_step_compare_local_down,
      &&run_OP_negate, &&run_OP_increment, &&run_OP_inclocal, &&run_OP_decrement,
      &&run_OP_declocal, &&run_OP_typeof, &&run_OP_not, &&run_OP_bitnot,
      &&run_default, &&run_default, &&run_default, &&run_default,
      &&run_default, &&run_default, &&run_default, &&run_default,
      &&run_OP_add, &&run_OP_subtract, &&run_OP_multiply, &&run_OP_divide,
      &&run_OP_modulo, &&run_OP_lshift, &&run_OP_rshift, &&run_OP_urshift,
      &&run_OP_bitand, &&run_OP_bitor, &&run_OP_bitxor, &&run_OP_equals,
      &&run_OP_strictequals, &&run_OP_lessthan, &&run_OP_lessequals, &&run_OP_greaterthan,
      &&run_OP_greaterequals, &&run_OP_instanceof, &&run_OP_istype, &&run_OP_istypelate,
      &&run_OP_in, &&run_default, &&run_default, &&run_default,
      &&run_fused_element0, &&run_fused_element1, &&run_fused_element2, &&run_fused_element3,
      &&run_fused_step_jump_up, &&run_fused_step_jump_down, &&run_default, &&run_default,
      &&run_OP_increment_i, &&run_OP_decrement_i, &&run_OP_inclocal_i, &&run_OP_declocal_i,
      &&run_OP_negate_i, &&run_OP_add_i, &&run_OP_subtract_i, &&run_OP_multiply_i,
      &&run_fused_top_compare0, &&run_fused_top_compare1, &&run_fused_top_compare2, &&run_fused_top_compare3,
      &&run_fused_top_compare_wide, &&run_default, &&run_default, &&run_default,
      &&run_OP_getlocal0, &&run_OP_getlocal1, &&run_OP_getlocal2, &&run_OP_getlocal3,
      &&run_OP_setlocal0, &&run_OP_setlocal1, &&run_OP_setlocal2, &&run_OP_setlocal3,
      &&run_fused_compare_byte0, &&run_fused_compare_byte1, &&run_fused_compare_byte2, &&run_fused_compare_byte3,
      &&run_fused_compare_int0, &&run_fused_compare_int1, &&run_fused_compare_int2, &&run_fused_compare_int3,
      &&run_fused_compare_local0, &&run_fused_compare_local1, &&run_fused_compare_local2, &&run_fused_compare_local3,
      &&run_fused_add_locals0, &&run_fused_add_locals1, &&run_fused_add_locals2, &&run_fused_add_locals3,
      &&run_fused_byte_add, &&run_fused_byte_subtract, &&run_fused_byte_and, &&run_fused_int_add,
      &&run_fused_int_subtract, &&run_fused_int_and, &&run_default, &&run_OP_debug,
      &&run_OP_debugline, &&run_OP_debugfile, &&run_OP_bkptline, &&run_OP_timestamp,
      &&run_fused_step0, &&run_fused_step1, &&run_fused_step2, &&run_fused_step3,
      &&run_fused_step_store0, &&run_fused_step_store1, &&run_fused_step_store2, &&run_fused_step_store3,
      &&run_fused_compare_byte_wide, &&run_fused_compare_int_wide, &&run_fused_compare_local_wide,
      &&run_fused_add_locals_wide,
  };
  static_assert(OP_bkpt == 1 && OP_nop == 2 && OP_throw == 3 && OP_getsuper == 4 && OP_setsuper == 5 &&
                OP_dxns == 6 && OP_dxnslate == 7 && OP_kill == 8 && OP_label == 9 && OP_ifnlt == 12 &&
                OP_ifnle == 13 && OP_ifngt == 14 && OP_ifnge == 15 && OP_jump == 16 && OP_iftrue == 17 &&
                OP_iffalse == 18 && OP_ifeq == 19 && OP_ifne == 20 && OP_iflt == 21 && OP_ifle == 22 &&
                OP_ifgt == 23 && OP_ifge == 24 && OP_ifstricteq == 25 && OP_ifstrictne == 26 && OP_lookupswitch == 27 &&
                OP_pushwith == 28 && OP_popscope == 29 && OP_nextname == 30 && OP_hasnext == 31 && OP_pushnull == 32 &&
                OP_pushundefined == 33 && OP_nextvalue == 35 && OP_pushbyte == 36 && OP_pushshort == 37 && OP_pushtrue == 38 &&
                OP_pushfalse == 39 && OP_pushnan == 40 && OP_pop == 41 && OP_dup == 42 && OP_swap == 43 &&
                OP_pushstring == 44 && OP_pushint == 45 && OP_pushuint == 46 && OP_pushdouble == 47 && OP_pushscope == 48 &&
                OP_pushnamespace == 49 && OP_hasnext2 == 50 && OP_li8 == 53 && OP_li16 == 54 && OP_li32 == 55 &&
                OP_lf32 == 56 && OP_lf64 == 57 && OP_si8 == 58 && OP_si16 == 59 && OP_si32 == 60 &&
                OP_sf32 == 61 && OP_sf64 == 62 && OP_newfunction == 64 && OP_call == 65 && OP_construct == 66 &&
                OP_callmethod == 67 && OP_callstatic == 68 && OP_callsuper == 69 && OP_callproperty == 70 && OP_returnvoid == 71 &&
                OP_returnvalue == 72 && OP_constructsuper == 73 && OP_constructprop == 74 && OP_callproplex == 76 && OP_callsupervoid == 78 &&
                OP_callpropvoid == 79 && OP_sxi1 == 80 && OP_sxi8 == 81 && OP_sxi16 == 82 && OP_applytype == 83 &&
                OP_newobject == 85 && OP_newarray == 86 && OP_newactivation == 87 && OP_newclass == 88 && OP_getdescendants == 89 &&
                OP_newcatch == 90 && OP_findpropstrict == 93 && OP_findproperty == 94 && OP_finddef == 95 && OP_getlex == 96 &&
                OP_setproperty == 97 && OP_getlocal == 98 && OP_setlocal == 99 && OP_getglobalscope == 100 && OP_getscopeobject == 101 &&
                OP_getproperty == 102 && OP_getouterscope == 103 && OP_initproperty == 104 && OP_deleteproperty == 106 && OP_getslot == 108 &&
                OP_setslot == 109 && OP_getglobalslot == 110 && OP_setglobalslot == 111 && OP_convert_s == 112 && OP_esc_xelem == 113 &&
                OP_esc_xattr == 114 && OP_convert_i == 115 && OP_convert_u == 116 && OP_convert_d == 117 && OP_convert_b == 118 &&
                OP_convert_o == 119 && OP_checkfilter == 120 && OP_coerce == 128 && OP_coerce_b == 129 && OP_coerce_a == 130 &&
                OP_coerce_i == 131 && OP_coerce_d == 132 && OP_coerce_s == 133 && OP_astype == 134 && OP_astypelate == 135 &&
                OP_coerce_u == 136 && OP_coerce_o == 137 && OP_negate == 144 && OP_increment == 145 && OP_inclocal == 146 &&
                OP_decrement == 147 && OP_declocal == 148 && OP_typeof == 149 && OP_not == 150 && OP_bitnot == 151 &&
                OP_add == 160 && OP_subtract == 161 && OP_multiply == 162 && OP_divide == 163 && OP_modulo == 164 &&
                OP_lshift == 165 && OP_rshift == 166 && OP_urshift == 167 && OP_bitand == 168 && OP_bitor == 169 &&
                OP_bitxor == 170 && OP_equals == 171 && OP_strictequals == 172 && OP_lessthan == 173 && OP_lessequals == 174 &&
                OP_greaterthan == 175 && OP_greaterequals == 176 && OP_instanceof == 177 && OP_istype == 178 && OP_istypelate == 179 &&
                OP_in == 180 && OP_increment_i == 192 && OP_decrement_i == 193 && OP_inclocal_i == 194 && OP_declocal_i == 195 &&
                OP_negate_i == 196 && OP_add_i == 197 && OP_subtract_i == 198 && OP_multiply_i == 199 && OP_getlocal0 == 208 &&
                OP_getlocal1 == 209 && OP_getlocal2 == 210 && OP_getlocal3 == 211 && OP_setlocal0 == 212 && OP_setlocal1 == 213 &&
                OP_setlocal2 == 214 && OP_setlocal3 == 215 && OP_debug == 239 && OP_debugline == 240 && OP_debugfile == 241 &&
                OP_bkptline == 242 && OP_timestamp == 243,
                "the handler table follows the opcode numbers");
  static_assert(kFusedElement == 184 && kFusedStepJump == 188 && kFusedTopCompare == 200 &&
                    kFusedTopCompareWide == 204 && kFusedCompareBranch == 216 && kFusedCompareInt == 4 &&
                    kFusedCompareLocal == 8 &&
                    kFusedAddLocals == 228 && kFusedByteAdd == 232 && kFusedByteSubtract == 233 &&
                    kFusedByteAnd == 234 && kFusedIntAdd == 235 && kFusedIntSubtract == 236 &&
                    kFusedIntAnd == 237 && kFusedLocalStep == 244 && kFusedLocalStepStore == 248 &&
                    kFusedWideCompareBranch == 252 && kFusedWideAddLocals == 255 && kFusedElementStore == 124 &&
                    kFusedElementStoreWide == 123 && kFusedStepCompare == 138,
                "the handler table follows the combined instructions' numbers");
  // clang-format on
#define NEXT_INSTRUCTION()                            \
  do {                                                \
    ip = pc;                                          \
    op = *pc++;                                       \
    goto*(kStepping ? kStepHandlers : kHandlers)[op]; \
  } while (0)

  Atom result = kUndefinedAtom;
  uint8_t op = 0;
  for (;;) {
    try {
      for (;;) {
        ip = pc;
        op = *pc++;
        goto*(kStepping ? kStepHandlers : kHandlers)[op];
      run_step:
        offset = int32_t(ip - codeStart);
        // (The trace line is built here, not by a helper closure: a closure over the frame's values would be
        // set up on every entry of the non-stepping copy too.)
        if constexpr (kStepping) {
          if (trace) {
            InterpTraceState state{locals,     localCount, scopeBase,
                                   scopeDepth, stackBase,  int32_t(sp - stackBase + 1),
                                   nullptr,    0};
            if (callNode) {
              state.file = callNode->file();
              state.line = callNode->line();
            }
            traceInstruction(core, state, codeStart, pool->blockStart() + pool->blockLength(), offset, pool);
          }
        }
        goto* kHandlers[opcode()];
        {  // the handlers
        // ---- no operation and debugging
        run_OP_bkpt:
        run_OP_nop:
        run_OP_label:
        run_OP_coerce_a:
        run_OP_timestamp:
          NEXT_INSTRUCTION();
        run_OP_debug:
          pc++;
          readU30(pc);
          pc++;
          readU30(pc);
          NEXT_INSTRUCTION();
        run_OP_debugline : {
          uint32_t line = readU30(pc);
          if (debugger) debugger->debugLine(int32_t(line));
          NEXT_INSTRUCTION();
        }
        run_OP_debugfile : {
          uint32_t index = readU30(pc);
          if (debugger) debugger->debugFile(pool->getString(index));
          NEXT_INSTRUCTION();
        }
        run_OP_bkptline:
          readU30(pc);
          NEXT_INSTRUCTION();

        // ---- control
        run_OP_throw:
          core->throwAtom(*sp);
        run_OP_returnvoid:
          result = coerceTo(toplevel, sig->returnType(), kUndefinedAtom);
          goto done;
        run_OP_returnvalue:
          result = coerceTo(toplevel, sig->returnType(), *sp);
          goto done;
        run_OP_dxns : {
          String* uri = pool->getString(readU30(pc));
          methodFrame.setDxns(core->newNamespace(uri ? uri->toAtom() : kNullStringAtom, kPublicNamespace));
          NEXT_INSTRUCTION();
        }
        run_OP_dxnslate:
          methodFrame.setDxns(core->newNamespace(core->internAtom(*sp)->toAtom(), kPublicNamespace));
          sp--;
          NEXT_INSTRUCTION();

        // ---- branches
        run_OP_jump : {
          int32_t d = readS24(pc);
          branch(d);
          NEXT_INSTRUCTION();
        }
        run_OP_iftrue : {
          int32_t d = readS24(pc);
          bool c = truthOf(*sp--);
          if (c) branch(d);
          NEXT_INSTRUCTION();
        }
        run_OP_iffalse : {
          int32_t d = readS24(pc);
          bool c = truthOf(*sp--);
          if (!c) branch(d);
          NEXT_INSTRUCTION();
        }
        // The two-operand branches, each of its own (a shared body would be entered through one more jump
        // and test the opcode again): the branch is taken when the condition on (a, b) holds.
#define COMPARE_BRANCH(label, condition) \
  label : {                              \
    int32_t d = readS24(pc);             \
    Atom b = *sp--, a = *sp--;           \
    if (condition) branch(d);            \
    NEXT_INSTRUCTION();                  \
  }
          COMPARE_BRANCH(run_OP_ifeq, equalsAtom(core, a, b) == kTrueAtom)
          COMPARE_BRANCH(run_OP_ifne, equalsAtom(core, a, b) != kTrueAtom)
          COMPARE_BRANCH(run_OP_ifstricteq, strictlyEqual(a, b))
          COMPARE_BRANCH(run_OP_ifstrictne, !strictlyEqual(a, b))
          COMPARE_BRANCH(run_OP_iflt, lessThan(a, b) == kTrueAtom)
          COMPARE_BRANCH(run_OP_ifnlt, lessThan(a, b) != kTrueAtom)
          COMPARE_BRANCH(run_OP_ifle, lessThan(b, a) == kFalseAtom)  // b < a is false
          COMPARE_BRANCH(run_OP_ifnle, lessThan(b, a) != kFalseAtom)
          COMPARE_BRANCH(run_OP_ifgt, lessThan(b, a) == kTrueAtom)  // b < a is true
          COMPARE_BRANCH(run_OP_ifngt, lessThan(b, a) != kTrueAtom)
          COMPARE_BRANCH(run_OP_ifge, lessThan(a, b) == kFalseAtom)  // a < b is false
          COMPARE_BRANCH(run_OP_ifnge, lessThan(a, b) != kFalseAtom)
#undef COMPARE_BRANCH
        run_OP_lookupswitch : {  // offsets relative to the opcode itself
          const uint8_t* base = pc - 1;
          int32_t defaultOffset = readS24(pc);
          uint32_t caseCount = readU30(pc);
          Atom index = *sp--;
          double d = isInteger(index) ? double(atomInteger(index)) : std::trunc(AvmCore::toNumber(index));
          int32_t delta = defaultOffset;
          if (d >= 0 && d <= double(caseCount)) {
            const uint8_t* entry = pc + 3 * size_t(d);
            delta = readS24(entry);
          }
          const uint8_t* target = base + delta;
          if (delta <= 0) loopEdge(target);
          pc = target;
          NEXT_INSTRUCTION();
        }

        // ---- constants, stack and registers
        run_OP_pushnull:
          *++sp = kNullObjectAtom;
          NEXT_INSTRUCTION();
        run_OP_pushundefined:
          *++sp = kUndefinedAtom;
          NEXT_INSTRUCTION();
        run_OP_pushtrue:
          *++sp = kTrueAtom;
          NEXT_INSTRUCTION();
        run_OP_pushfalse:
          *++sp = kFalseAtom;
          NEXT_INSTRUCTION();
        run_OP_pushnan:
          *++sp = core->nanAtom();
          NEXT_INSTRUCTION();
        run_OP_pushbyte:
          *++sp = intToAtom(int8_t(*pc++));
          NEXT_INSTRUCTION();
        run_OP_pushshort:  // the low 16 bits, sign-extended
          *++sp = intToAtom(int16_t(uint16_t(readU30(pc))));
          NEXT_INSTRUCTION();
        run_OP_pushstring : {
          String* s = pool->getString(readU30(pc));
          *++sp = s ? s->toAtom() : kNullStringAtom;
          NEXT_INSTRUCTION();
        }
        run_OP_pushint:
          *++sp = intToAtom(pool->verifiedIntAt(readU30(pc)));
          NEXT_INSTRUCTION();
        run_OP_pushuint:
          *++sp = uintToAtom(pool->uintAt(readU30(pc)));
          NEXT_INSTRUCTION();
        run_OP_pushdouble:
          *++sp = core->doubleToAtom(pool->doubleAt(readU30(pc)));
          NEXT_INSTRUCTION();
        run_OP_pushnamespace : {
          Namespace* ns = pool->getNamespace(readU30(pc));
          *++sp = ns ? ns->toAtom() : kNullNamespaceAtom;
          NEXT_INSTRUCTION();
        }
        run_OP_pop:
          sp--;
          NEXT_INSTRUCTION();
        run_OP_dup:
          sp[1] = sp[0];
          sp++;
          NEXT_INSTRUCTION();
        run_OP_swap : {
          Atom t = sp[0];
          sp[0] = sp[-1];
          sp[-1] = t;
          NEXT_INSTRUCTION();
        }
        run_OP_getlocal:
          *++sp = locals[readU30(pc)];
          NEXT_INSTRUCTION();
        run_OP_setlocal:
          locals[readU30(pc)] = *sp--;
          NEXT_INSTRUCTION();
        // Each register of its own: a shared body would be entered through one more jump.
        run_OP_getlocal0:
          *++sp = locals[0];
          NEXT_INSTRUCTION();
        run_OP_getlocal1:
          *++sp = locals[1];
          NEXT_INSTRUCTION();
        run_OP_getlocal2:
          *++sp = locals[2];
          NEXT_INSTRUCTION();
        run_OP_getlocal3:
          *++sp = locals[3];
          NEXT_INSTRUCTION();
        run_OP_setlocal0:
          locals[0] = *sp--;
          NEXT_INSTRUCTION();
        run_OP_setlocal1:
          locals[1] = *sp--;
          NEXT_INSTRUCTION();
        run_OP_setlocal2:
          locals[2] = *sp--;
          NEXT_INSTRUCTION();
        run_OP_setlocal3:
          locals[3] = *sp--;
          NEXT_INSTRUCTION();
        run_OP_kill:
          locals[readU30(pc)] = kUndefinedAtom;
          NEXT_INSTRUCTION();

        // ---- scope stack
        run_OP_pushscope:
        run_OP_pushwith : {
          Atom v = *sp--;
          nullCheck(v);
          if (opcode() == OP_pushwith && withBase < 0) withBase = scopeDepth;
          if (scopeDepth == 0 && isNullOrUndefined(globalScope)) globalScope = v;
          scopeBase[scopeDepth++] = v;
          NEXT_INSTRUCTION();
        }
        run_OP_popscope:
          scopeDepth--;
          scopeBase[scopeDepth] = kNullObjectAtom;
          if (scopeDepth == 0 && outer->size() == 0) globalScope = kNullObjectAtom;
          if (withBase >= scopeDepth) withBase = -1;
          NEXT_INSTRUCTION();
        run_OP_getscopeobject:
          *++sp = scopeBase[readU30(pc)];
          NEXT_INSTRUCTION();
        run_OP_getglobalscope:
          *++sp = globalScope;
          NEXT_INSTRUCTION();
        run_OP_getouterscope : {
          uint32_t index = readU30(pc);
          if (index >= uint32_t(outer->size())) toplevel->throwVerifyError(kCorruptABCError);
          *++sp = outer->getScope(int32_t(index));
          NEXT_INSTRUCTION();
        }
        run_OP_newactivation:
          *++sp = aotNewActivation(env)->toAtom();
          NEXT_INSTRUCTION();
        run_OP_newcatch : {
          uint32_t index = readU30(pc);
          if (!handlers || index >= uint32_t(handlers->count())) toplevel->throwVerifyError(kCorruptABCError);
          *++sp = aotNewCatchScope(&methodFrame, handlers->entry(int32_t(index)).scope);
          NEXT_INSTRUCTION();
        }

        // ---- name lookup and properties
        run_OP_findpropstrict:
        run_OP_findproperty : {
          const Multiname* m = multinameAt(readU30(pc));
          sp = runtimeName(m, sp);
          *++sp = findProperty(env, outer, scopeBase, scopeDepth, *m, opcode() == OP_findpropstrict,
                               withBase >= 0 ? scopeBase + withBase : nullptr);
          NEXT_INSTRUCTION();
        }
        run_OP_finddef : {
          uint32_t index = readU30(pc);
          BindingCache* cache = outer->poolEnv() ? outer->poolEnv()->bindingCache() : nullptr;
          if (!cache || index == 0 || index >= cache->count()) toplevel->throwVerifyError(kCorruptABCError);
          *++sp = interpFindDef(const_cast<void**>(cache->entryAddress(index)), &methodFrame)->toAtom();
          NEXT_INSTRUCTION();
        }
        run_OP_getlex : {
          const Multiname* m = multinameAt(readU30(pc));
          Atom found = findProperty(env, outer, scopeBase, scopeDepth, *m, true,
                                    withBase >= 0 ? scopeBase + withBase : nullptr);
          *++sp = toplevel->getProperty(found, *m, toVTable(toplevel, found));
          NEXT_INSTRUCTION();
        }
        run_OP_getproperty : {
          if (!kStepping && isObject(*sp)) {
            // The site's entry: an atom slot, or a plain Object's own dynamic key where it was found last.
            ScriptObject* o = objectOf(*sp);
            const SiteCacheEntry& s = siteEntryAt(pc);
            if (siteHolds(s, pc, o->vtable()->traits())) {
              const uint8_t* site = pc;
              readU30(pc);
              if (!s.tableOffset) {
                *sp = slotValue(o, s.binding);
              } else if (const Atom* value = siteOwnValue(o, s); value && *value) {
                *sp = *value;
              } else {
                *sp = o->getKeyProperty(s.binding.dynamicKey);
                recordSitePair(site, o, o->vtable()->traits());
              }
              NEXT_INSTRUCTION();
            }
          }
          const uint8_t* const site = pc;
          const Multiname* m = multinameAt(readU30(pc));
          if ((m->flags() & (Multiname::kRuntimeName | Multiname::kRuntimeNamespace)) ==
              Multiname::kRuntimeName) {
            Atom name = sp[0], obj = sp[-1];
            if (isObject(obj)) {
              if (isInteger(name) && atomInteger(name) >= 0 && atomInteger(name) <= int64_t(UINT32_MAX)) {
                sp--;
                *sp = objectOf(obj)->getUintProperty(uint32_t(atomInteger(name)));
                NEXT_INSTRUCTION();
              }
              if (isObject(name) && (objectOf(obj)->traits()->flags() & kTraitsTableByPointer)) {
                sp--;
                *sp = objectOf(obj)->getAtomProperty(name);
                NEXT_INSTRUCTION();
              }
            }
          }
          if (!hasRuntimeParts(m) && isObject(*sp)) {
            // A dynamic property or a slot of an object: the binding from the cache.
            ScriptObject* o = objectOf(*sp);
            const BindingCacheEntry& e = cachedBindingEntry(toplevel, o->vtable()->traits(), m);
            if (!kStepping) fillSiteEntry(pool, site, e, o);
            Binding b = e.binding;
            if (b == kBindNone) {
              if (Atom key = e.dynamicKey) {
                const Atom* value = ownValueAtFirstPair(o, key);
                *sp = value && *value ? *value : o->getKeyProperty(key);
                if (!kStepping) recordSitePair(site, o, o->vtable()->traits());
              } else {
                *sp = o->getMultinameProperty(m);
              }
              NEXT_INSTRUCTION();
            }
            if (bindingKind(b) == kBindVar || bindingKind(b) == kBindConst) {
              *sp = slotValue(o, e);
              NEXT_INSTRUCTION();
            }
          }
          sp = runtimeName(m, sp);
          Atom obj = *sp;
          *sp = toplevel->getProperty(obj, *m, toVTable(toplevel, obj));
          NEXT_INSTRUCTION();
        }
        run_OP_setproperty:
          if (!kStepping && isObject(sp[-1])) {
            // The site's entry: an atom slot, or a plain Object's own dynamic key where it was found last.
            ScriptObject* o = objectOf(sp[-1]);
            const SiteCacheEntry& s = siteEntryAt(pc);
            if (siteHolds(s, pc, o->vtable()->traits()) && bindingKind(s.binding.binding) != kBindConst) {
              const uint8_t* site = pc;
              readU30(pc);
              Atom value = *sp;
              sp -= 2;
              if (!s.tableOffset) {
                o->coerceAndSetSlot(bindingId(s.binding.binding), value);
              } else if (Atom* word = siteOwnValue(o, s); word && InlineHashtable::carriesNoPointer(value) &&
                                                          InlineHashtable::carriesNoPointer(*word)) {
                *word = value;
              } else {
                o->setKeyProperty(s.binding.dynamicKey, value);
                recordSitePair(site, o, o->vtable()->traits());
              }
              NEXT_INSTRUCTION();
            }
          }
          // (On to the shared handler.)
        run_OP_initproperty : {
          const uint8_t* const site = pc;
          const Multiname* m = multinameAt(readU30(pc));
          Atom value = *sp--;
          if (opcode() == OP_setproperty &&
              (m->flags() & (Multiname::kRuntimeName | Multiname::kRuntimeNamespace)) ==
                  Multiname::kRuntimeName) {
            Atom name = sp[0], obj = sp[-1];
            if (isObject(obj)) {
              if (isInteger(name) && atomInteger(name) >= 0 && atomInteger(name) <= int64_t(UINT32_MAX)) {
                sp -= 2;
                objectOf(obj)->setUintProperty(uint32_t(atomInteger(name)), value);
                NEXT_INSTRUCTION();
              }
              if (isObject(name) && (objectOf(obj)->traits()->flags() & kTraitsTableByPointer)) {
                sp -= 2;
                objectOf(obj)->setAtomProperty(name, value);
                NEXT_INSTRUCTION();
              }
            }
          }
          if (opcode() == OP_setproperty && !hasRuntimeParts(m) && isObject(*sp)) {
            ScriptObject* o = objectOf(*sp);
            const BindingCacheEntry& e = cachedBindingEntry(toplevel, o->vtable()->traits(), m);
            if (!kStepping) fillSiteEntry(pool, site, e, o);
            Binding b = e.binding;
            if (b == kBindNone) {
              sp--;
              if (Atom key = e.dynamicKey) {
                Atom* word = ownValueAtFirstPair(o, key);
                if (word && InlineHashtable::carriesNoPointer(value) &&
                    InlineHashtable::carriesNoPointer(*word))
                  *word = value;
                else
                  o->setKeyProperty(key, value);
                if (!kStepping) recordSitePair(site, o, o->vtable()->traits());
              } else {
                o->setMultinameProperty(m, value);
              }
              NEXT_INSTRUCTION();
            }
            if (bindingKind(b) == kBindVar) {
              sp--;
              o->coerceAndSetSlot(bindingId(b), value);
              NEXT_INSTRUCTION();
            }
          }
          sp = runtimeName(m, sp);
          Atom obj = *sp--;
          if (opcode() == OP_setproperty)
            toplevel->setProperty(obj, *m, value, toVTable(toplevel, obj));
          else
            initProperty(env, obj, *m, value, toVTable(toplevel, obj));
          NEXT_INSTRUCTION();
        }
        run_OP_deleteproperty : {
          const Multiname* m = multinameAt(readU30(pc));
          if ((m->flags() & (Multiname::kRuntimeName | Multiname::kRuntimeNamespace)) ==
              Multiname::kRuntimeName) {
            Atom name = sp[0], obj = sp[-1];
            if (isObject(obj)) {
              if (isInteger(name) && atomInteger(name) >= 0 && atomInteger(name) <= int64_t(UINT32_MAX)) {
                sp--;
                *sp = booleanAtom(objectOf(obj)->delUintProperty(uint32_t(atomInteger(name))));
                NEXT_INSTRUCTION();
              }
              if (isObject(name) && (objectOf(obj)->traits()->flags() & kTraitsTableByPointer)) {
                sp--;
                *sp = booleanAtom(objectOf(obj)->deleteAtomProperty(name));
                NEXT_INSTRUCTION();
              }
            }
          }
          if (m->isRuntimeName() && isObject(sp[0]) && objectOf(sp[0])->traits() &&
              objectOf(sp[0])->traits()->builtinType() == kBuiltinXMLList)
            toplevel->throwTypeError(kDeleteUnsupportedError,
                                     Traits::formatName(core, objectOf(sp[0])->traits()));
          sp = runtimeName(m, sp);
          *sp = booleanAtom(deleteProperty(env, *sp, *m));
          NEXT_INSTRUCTION();
        }
        run_OP_getdescendants : {
          const Multiname* m = multinameAt(readU30(pc));
          sp = runtimeName(m, sp);
          *sp = descendants(env, *sp, *m);
          NEXT_INSTRUCTION();
        }
        run_OP_getsuper : {
          const Multiname* m = multinameAt(readU30(pc));
          sp = runtimeName(m, sp);
          superBase();
          *sp = getSuper(env, coerceToSuper(*sp), *m);
          NEXT_INSTRUCTION();
        }
        run_OP_setsuper : {
          const Multiname* m = multinameAt(readU30(pc));
          Atom value = *sp--;
          sp = runtimeName(m, sp);
          superBase();
          Atom obj = coerceToSuper(*sp--);
          setSuper(env, obj, *m, value);
          NEXT_INSTRUCTION();
        }
        run_OP_getslot : {
          uint32_t slot = readU30(pc);
          Atom obj = *sp;
          nullCheck(obj);
          if (!isObject(obj) || slot == 0) toplevel->throwVerifyError(kCorruptABCError);
          *sp = objectOf(obj)->getSlotAtom(slot - 1);
          NEXT_INSTRUCTION();
        }
        run_OP_setslot : {
          uint32_t slot = readU30(pc);
          Atom value = *sp--;
          Atom obj = *sp--;
          nullCheck(obj);
          if (!isObject(obj) || slot == 0) toplevel->throwVerifyError(kCorruptABCError);
          objectOf(obj)->coerceAndSetSlot(slot - 1, value);
          NEXT_INSTRUCTION();
        }
        run_OP_getglobalslot : {
          uint32_t slot = readU30(pc);
          nullCheck(globalScope);
          if (!isObject(globalScope) || slot == 0) toplevel->throwVerifyError(kCorruptABCError);
          *++sp = objectOf(globalScope)->getSlotAtom(slot - 1);
          NEXT_INSTRUCTION();
        }
        run_OP_setglobalslot : {
          uint32_t slot = readU30(pc);
          Atom value = *sp--;
          nullCheck(globalScope);
          if (!isObject(globalScope) || slot == 0) toplevel->throwVerifyError(kCorruptABCError);
          objectOf(globalScope)->coerceAndSetSlot(slot - 1, value);
          NEXT_INSTRUCTION();
        }
        run_OP_in : {
          Atom obj = *sp--;
          *sp = toplevel->in(*sp, obj);
          NEXT_INSTRUCTION();
        }
        run_OP_hasnext : {
          Atom index = *sp--;
          Atom obj = *sp;
          int32_t i = int32Of(index);
          *sp = intToAtom(isNullOrUndefined(obj) || i < 0 ? 0 : hasNext(env, obj, i));
          NEXT_INSTRUCTION();
        }
        run_OP_hasnext2 : {
          uint32_t objectReg = readU30(pc);
          uint32_t indexReg = readU30(pc);
          Atom obj = locals[objectReg];
          int32_t index = int32Of(locals[indexReg]);
          bool found = hasNext2(env, obj, index);
          locals[objectReg] = obj;
          locals[indexReg] = intToAtom(index);
          *++sp = booleanAtom(found);
          NEXT_INSTRUCTION();
        }
        run_OP_nextname:
        run_OP_nextvalue : {
          Atom index = *sp--;
          Atom obj = *sp;
          nullCheck(obj);
          int32_t i = int32Of(index);
          if (i < 1)
            *sp = opcode() == OP_nextname ? kNullStringAtom : kUndefinedAtom;
          else
            *sp = opcode() == OP_nextname ? nextName(env, obj, i) : nextValue(env, obj, i);
          NEXT_INSTRUCTION();
        }
        run_OP_checkfilter:
          checkFilter(env, *sp);
          NEXT_INSTRUCTION();

        // ---- calls and construction
        run_OP_call : {
          int32_t n = int32_t(readU30(pc));
          Atom* args = sp - n;  // the receiver, then the arguments
          Atom f = args[-1];
          Atom r = callValue(core, toplevel, f, n, args);
          sp = args - 1;
          *sp = r;
          NEXT_INSTRUCTION();
        }
        run_OP_construct : {
          int32_t n = int32_t(readU30(pc));
          Atom* args = sp - n;  // the constructor's slot becomes the receiver slot
          Atom f = args[0];
          if (!isObject(f)) toplevel->throwTypeError(kConstructOfNonFunctionError);
          Atom r = objectOf(f)->construct(n, args);
          sp = args;
          *sp = r;
          NEXT_INSTRUCTION();
        }
        run_OP_callmethod : {
          uint32_t id = readU30(pc);
          int32_t n = int32_t(readU30(pc));
          Atom* args = sp - n;
          nullCheck(args[0]);
          if (id == 0) toplevel->throwVerifyError(kCorruptABCError);
          MethodEnv* target = methodEnvAt(toplevel, toVTable(toplevel, args[0]), id - 1);
          Atom r = enterMethod(core, target, n, args);
          sp = args;
          *sp = r;
          NEXT_INSTRUCTION();
        }
        run_OP_callstatic : {
          uint32_t index = readU30(pc);
          int32_t n = int32_t(readU30(pc));
          Atom* args = sp - n;
          nullCheck(args[0]);
          MethodEnv* target = staticMethodEnv(env, index, args[0]);
          MethodSignature* ts = target->method()->getMethodSignature();
          if (Traits* receiverType = ts->paramType(0)) args[0] = toplevel->coerce(args[0], receiverType);
          Atom r = enterMethod(core, target, n, args);
          sp = args;
          *sp = r;
          NEXT_INSTRUCTION();
        }
        run_OP_callsuper:
        run_OP_callsupervoid : {
          const Multiname* m = multinameAt(readU30(pc));
          int32_t n = int32_t(readU30(pc));
          Atom* top = sp - n;
          top = runtimeName(m, top);
          Atom* args = top;
          if (top != sp - n) std::memmove(args + 1, sp - n + 1, size_t(n) * sizeof(Atom));
          superBase();
          Atom receiver = coerceToSuper(args[0]);
          Atom r = callSuper(env, receiver, *m, n, args);
          if (opcode() == OP_callsuper) {
            sp = args;
            *sp = r;
          } else {
            sp = args - 1;
          }
          NEXT_INSTRUCTION();
        }
        run_OP_callproperty:
        run_OP_callproplex:
        run_OP_callpropvoid : {
          const uint8_t* const site = pc;
          const uint32_t nameIndex = readU30(pc);
          int32_t n = int32_t(readU30(pc));
          Atom* args = sp - n;
          Atom receiver = args[0];
          // The site's entry, for a pool name without runtime parts (taken before the name is: a name met
          // at the site had none).
          const Multiname* m = nullptr;
          VTable* vt;
          const BindingCacheEntry* e;
          if (const SiteCacheEntry& s = siteEntryAt(site);
              !kStepping && isObject(receiver) &&
              siteHolds(s, site, (vt = objectOf(receiver)->vtable())->traits())) {
            e = &s.binding;
          } else {
            m = multinameAt(nameIndex);
            const bool pooledName = !hasRuntimeParts(m);  // m stays the pool's own name
            Atom* top = runtimeName(m, args);
            if (top != args) std::memmove(top + 1, args + 1, size_t(n) * sizeof(Atom));
            args = top;
            receiver = args[0];
            vt = isObject(receiver) ? objectOf(receiver)->vtable() : toVTable(toplevel, receiver);
            e = pooledName ? &cachedBindingEntry(toplevel, vt->traits(), m) : nullptr;
            if (!kStepping && e) fillSiteEntry(pool, site, *e, nullptr);
          }
          Binding b = e ? e->binding : toplevel->getBinding(vt->traits(), *m);
          if (opcode() == OP_callproplex) args[0] = kNullObjectAtom;
          Atom r;
          if (b != kBindingAmbiguous && bindingKind(b) == kBindMethod) {
            args[0] = receiver;
            r = enterMethod(core, methodEnvAt(toplevel, vt, bindingId(b)), n, args);
          } else if (isSlotBinding(b)) {
            ScriptObject* o = objectOf(receiver);
            r = callValue(core, toplevel, e ? slotValue(o, *e) : o->getSlotAtom(bindingId(b)), n, args);
          } else {
            r = callProperty(toplevel, receiver, m ? *m : *multinameAt(nameIndex), n, args, vt, b);
          }
          if (opcode() == OP_callpropvoid) {
            sp = args - 1;
          } else {
            sp = args;
            *sp = r;
          }
          NEXT_INSTRUCTION();
        }
        run_OP_constructsuper : {
          int32_t n = int32_t(readU30(pc));
          Atom* args = sp - n;
          VTable* base = superBase();
          args[0] = coerceToSuper(args[0]);
          if (MethodEnv* init = base->init()) init->coerceEnter(n, args);
          sp = args - 1;
          NEXT_INSTRUCTION();
        }
        run_OP_constructprop : {
          const Multiname* m = multinameAt(readU30(pc));
          int32_t n = int32_t(readU30(pc));
          Atom* top = sp - n;
          top = runtimeName(m, top);
          Atom* args = top;
          if (top != sp - n) std::memmove(args + 1, sp - n + 1, size_t(n) * sizeof(Atom));
          Atom r = interpConstructProperty(toplevel, *m, n, args, toVTable(toplevel, args[0]));
          sp = args;
          *sp = r;
          NEXT_INSTRUCTION();
        }
        run_OP_applytype : {
          int32_t n = int32_t(readU30(pc));
          Atom* args = sp - n + 1;
          Atom r = applyTypeFromEnv(env, args[-1], n, args);
          sp = args - 1;
          *sp = r;
          NEXT_INSTRUCTION();
        }
        run_OP_newfunction : {
          uint32_t index = readU30(pc);
          MethodInfo* method = pool->getMethod(index);
          if (!method) toplevel->throwVerifyError(kCorruptABCError);
          *++sp = newFunction(env, method, scopeBase)->toAtom();
          NEXT_INSTRUCTION();
        }
        run_OP_newclass : {
          uint32_t index = readU30(pc);
          Traits* classTraits = pool->getClassTraits(index);
          if (!classTraits) toplevel->throwVerifyError(kCorruptABCError);
          Atom base = *sp;
          ClassClosure* baseClass = nullptr;
          if (!isNullOrUndefined(base)) {
            base = toplevel->coerce(base, core->builtinTraits(kBuiltinClass));
            baseClass = objectOf(base)->asClassClosure();
          }
          *sp = newClass(env, classTraits, baseClass, outer, scopeBase)->toAtom();
          NEXT_INSTRUCTION();
        }
        run_OP_newobject : {
          int32_t n = int32_t(readU30(pc));
          Atom* pairs = sp - 2 * n + 1;
          ScriptObject* o = newObject(env, pairs, n);
          sp = pairs;
          *sp = o->toAtom();
          NEXT_INSTRUCTION();
        }
        run_OP_newarray : {
          int32_t n = int32_t(readU30(pc));
          Atom* values = sp - n + 1;
          ScriptObject* a = aotNewArrayEnv(env, values, n);
          sp = values;
          *sp = a->toAtom();
          NEXT_INSTRUCTION();
        }

        // ---- types and conversions
        run_OP_convert_i:
        run_OP_coerce_i : {
          Atom a = *sp;
          *sp = isInteger(a) ? int32Atom(uint32_t(uint64_t(atomInteger(a)))) : intToAtom(int32Of(a));
          NEXT_INSTRUCTION();
        }
        run_OP_convert_u:
        run_OP_coerce_u : {
          Atom a = *sp;
          if (!(isInteger(a) && atomInteger(a) >= 0 && atomInteger(a) <= int64_t(UINT32_MAX)))
            *sp = uintToAtom(uint32_t(int32Of(a)));
          NEXT_INSTRUCTION();
        }
        run_OP_convert_d:
        run_OP_coerce_d:
          if (!isNumber(*sp)) *sp = core->numberAtom(*sp);
          NEXT_INSTRUCTION();
        run_OP_convert_b:
        run_OP_coerce_b:
          if (!isBoolean(*sp)) *sp = booleanAtom(truthOf(*sp));
          NEXT_INSTRUCTION();
        run_OP_convert_s:
          if (!isString(*sp)) *sp = core->atomToString(*sp)->toAtom();
          NEXT_INSTRUCTION();
        run_OP_coerce_s : {
          Atom a = *sp;
          if (isNullOrUndefined(a))
            *sp = kNullStringAtom;
          else if (!isString(a))
            *sp = core->atomToString(a)->toAtom();
          NEXT_INSTRUCTION();
        }
        run_OP_convert_o:
          nullCheck(*sp);
          NEXT_INSTRUCTION();
        run_OP_coerce_o:
          if (*sp == kUndefinedAtom) *sp = kNullObjectAtom;
          NEXT_INSTRUCTION();
        run_OP_coerce : {
          Traits* t = typeOperand(readU30(pc));
          *sp = coerceTo(toplevel, t, *sp);
          NEXT_INSTRUCTION();
        }
        run_OP_astype : {
          Traits* t = typeOperand(readU30(pc));
          if (!AvmCore::istype(*sp, t)) *sp = kNullObjectAtom;
          NEXT_INSTRUCTION();
        }
        run_OP_istype : {
          Traits* t = typeOperand(readU30(pc));
          *sp = booleanAtom(AvmCore::istype(*sp, t));
          NEXT_INSTRUCTION();
        }
        run_OP_astypelate:
        run_OP_istypelate : {
          Atom type = *sp--;
          nullCheck(type);
          Traits* t = toplevel->classInstanceTraits(type);
          bool is = AvmCore::istype(*sp, t);
          if (opcode() == OP_istypelate)
            *sp = booleanAtom(is);
          else if (!is)
            *sp = kNullObjectAtom;
          NEXT_INSTRUCTION();
        }
        run_OP_instanceof : {
          Atom type = *sp--;
          *sp = toplevel->instanceOf(*sp, type);
          NEXT_INSTRUCTION();
        }
        run_OP_typeof:
          *sp = aotTypeof(&methodFrame, *sp)->toAtom();
          NEXT_INSTRUCTION();
        run_OP_esc_xelem:
          *sp = core->toXMLString(*sp)->toAtom();
          NEXT_INSTRUCTION();
        run_OP_esc_xattr:
          *sp = core->escapeAttributeValue(*sp)->toAtom();
          NEXT_INSTRUCTION();

        // ---- arithmetic and logic
        run_OP_add : {
          Atom b = *sp--, a = *sp;
          if (isInteger(a) && isInteger(b)) {
            int64_t s = atomInteger(a) + atomInteger(b);
            if (fitsIntegerAtom(s)) {
              *sp = integerAtom(s);
              NEXT_INSTRUCTION();
            }
          } else if (isDouble(a) && isDouble(b)) {
            *sp = core->doubleToAtom(atomDouble(a) + atomDouble(b));
            NEXT_INSTRUCTION();
          }
          *sp = interpAdd(core, a, b);
          NEXT_INSTRUCTION();
        }
        run_OP_subtract : {
          Atom b = *sp--, a = *sp;
          if (isInteger(a) && isInteger(b)) {
            int64_t s = atomInteger(a) - atomInteger(b);
            if (fitsIntegerAtom(s)) {
              *sp = integerAtom(s);
              NEXT_INSTRUCTION();
            }
          }
          if (isDouble(a) && isDouble(b))
            *sp = core->doubleToAtom(atomDouble(a) - atomDouble(b));
          else
            *sp = core->doubleToAtom(AvmCore::toNumber(a) - AvmCore::toNumber(b));
          NEXT_INSTRUCTION();
        }
        run_OP_multiply : {
          Atom b = *sp--, a = *sp;
          if (isInteger(a) && isInteger(b)) {
            // An int32 product is exact as a double too; a zero with a negative factor is the double -0.
            int64_t p;
            if (!__builtin_mul_overflow(atomInteger(a), atomInteger(b), &p) && p >= INT32_MIN &&
                p <= INT32_MAX && (p != 0 || (atomInteger(a) >= 0 && atomInteger(b) >= 0))) {
              *sp = integerAtom(p);
              NEXT_INSTRUCTION();
            }
          }
          if (isDouble(a) && isDouble(b))
            *sp = core->doubleToAtom(atomDouble(a) * atomDouble(b));
          else
            *sp = core->doubleToAtom(AvmCore::toNumber(a) * AvmCore::toNumber(b));
          NEXT_INSTRUCTION();
        }
        run_OP_divide : {
          Atom b = *sp--, a = *sp;
          if (isDouble(a) && isDouble(b))
            *sp = core->doubleToAtom(atomDouble(a) / atomDouble(b));
          else
            *sp = core->doubleToAtom(AvmCore::toNumber(a) / AvmCore::toNumber(b));
          NEXT_INSTRUCTION();
        }
        run_OP_modulo : {
          Atom b = *sp--, a = *sp;
          if (isInteger(a) && isInteger(b) && atomInteger(b) != 0) {
            // a - b * trunc(a / b); a zero remainder stays the int 0 whatever the dividend's sign.
            *sp = integerAtom(atomInteger(a) % atomInteger(b));
          } else if (isDouble(a) && isDouble(b)) {
            *sp = core->doubleToAtom(std::fmod(atomDouble(a), atomDouble(b)));
          } else {
            *sp = core->doubleToAtom(std::fmod(AvmCore::toNumber(a), AvmCore::toNumber(b)));
          }
          NEXT_INSTRUCTION();
        }
        run_OP_negate : {  // the int 0 negates to the double -0
          Atom a = *sp;
          if (isInteger(a) && atomInteger(a) != 0 && atomInteger(a) != kIntegerAtomMin)
            *sp = integerAtom(-atomInteger(a));
          else
            *sp = core->doubleToAtom(-AvmCore::toNumber(a));
          NEXT_INSTRUCTION();
        }
        // Each direction of its own (a shared body would test the opcode again).
        run_OP_increment:
          *sp = incrementNumber(core, *sp, 1);
          NEXT_INSTRUCTION();
        run_OP_decrement:
          *sp = incrementNumber(core, *sp, -1);
          NEXT_INSTRUCTION();
        run_OP_inclocal : {
          Atom& local = locals[readU30(pc)];
          local = incrementNumber(core, local, 1);
          NEXT_INSTRUCTION();
        }
        run_OP_declocal : {
          Atom& local = locals[readU30(pc)];
          local = incrementNumber(core, local, -1);
          NEXT_INSTRUCTION();
        }
        run_OP_increment_i:
          *sp = incrementInt32(*sp, 1);
          NEXT_INSTRUCTION();
        run_OP_decrement_i:
          *sp = incrementInt32(*sp, -1);
          NEXT_INSTRUCTION();
        run_OP_inclocal_i : {
          Atom& local = locals[readU30(pc)];
          local = incrementInt32(local, 1);
          NEXT_INSTRUCTION();
        }
        run_OP_declocal_i : {
          Atom& local = locals[readU30(pc)];
          local = incrementInt32(local, -1);
          NEXT_INSTRUCTION();
        }
        run_OP_negate_i:
          *sp = int32Atom(0u - uint32_t(int32Of(*sp)));
          NEXT_INSTRUCTION();
          // Each binary int32 operator of its own (a shared body would test the opcode again).
#define INT32_OPERATION(label, expression) \
  label : {                                \
    uint32_t y = uint32_t(int32Of(*sp--)); \
    uint32_t x = uint32_t(int32Of(*sp));   \
    *sp = expression;                      \
    NEXT_INSTRUCTION();                    \
  }
          INT32_OPERATION(run_OP_add_i, int32Atom(x + y))
          INT32_OPERATION(run_OP_subtract_i, int32Atom(x - y))
          INT32_OPERATION(run_OP_multiply_i, int32Atom(x * y))
          INT32_OPERATION(run_OP_lshift, int32Atom(x << (y & 31)))
          INT32_OPERATION(run_OP_rshift, intToAtom(int32_t(x) >> (y & 31)))
          INT32_OPERATION(run_OP_urshift, uintToAtom(x >> (y & 31)))
          INT32_OPERATION(run_OP_bitand, int32Atom(x & y))
          INT32_OPERATION(run_OP_bitor, int32Atom(x | y))
          INT32_OPERATION(run_OP_bitxor, int32Atom(x ^ y))
#undef INT32_OPERATION
        run_OP_bitnot:
          *sp = intToAtom(~int32Of(*sp));
          NEXT_INSTRUCTION();
        run_OP_not:
          *sp = booleanAtom(!truthOf(*sp));
          NEXT_INSTRUCTION();
        run_OP_sxi1:
          *sp = intToAtom(-(int32Of(*sp) & 1));
          NEXT_INSTRUCTION();
        run_OP_sxi8:
          *sp = intToAtom(int8_t(uint8_t(int32Of(*sp))));
          NEXT_INSTRUCTION();
        run_OP_sxi16:
          *sp = intToAtom(int16_t(uint16_t(int32Of(*sp))));
          NEXT_INSTRUCTION();

        // ---- comparisons
        run_OP_equals : {
          Atom b = *sp--;
          *sp = equalsAtom(core, *sp, b);
          NEXT_INSTRUCTION();
        }
        run_OP_strictequals : {
          Atom b = *sp--;
          *sp = (isInteger(*sp) && isInteger(b)) ? booleanAtom(*sp == b) : AvmCore::stricteq(*sp, b);
          NEXT_INSTRUCTION();
        }
        run_OP_lessthan : {  // a < b is true
          Atom b = *sp--;
          *sp = booleanAtom(lessThan(*sp, b) == kTrueAtom);
          NEXT_INSTRUCTION();
        }
        run_OP_lessequals : {  // b < a is false
          Atom b = *sp--;
          *sp = booleanAtom(lessThan(b, *sp) == kFalseAtom);
          NEXT_INSTRUCTION();
        }
        run_OP_greaterthan : {  // b < a is true
          Atom b = *sp--;
          *sp = booleanAtom(lessThan(b, *sp) == kTrueAtom);
          NEXT_INSTRUCTION();
        }
        run_OP_greaterequals : {  // a < b is false
          Atom b = *sp--;
          *sp = booleanAtom(lessThan(*sp, b) == kFalseAtom);
          NEXT_INSTRUCTION();
        }

        // ---- domain memory
        run_OP_li8:
          *sp = intToAtom(domainMemoryLoad<uint8_t>(domainMemory(), toplevel, uint32_t(int32Of(*sp))));
          NEXT_INSTRUCTION();
        run_OP_li16:
          *sp = intToAtom(domainMemoryLoad<uint16_t>(domainMemory(), toplevel, uint32_t(int32Of(*sp))));
          NEXT_INSTRUCTION();
        run_OP_li32:
          *sp = intToAtom(domainMemoryLoad<int32_t>(domainMemory(), toplevel, uint32_t(int32Of(*sp))));
          NEXT_INSTRUCTION();
        run_OP_lf32:
          *sp = core->doubleToAtom(domainMemoryLoad<float>(domainMemory(), toplevel, uint32_t(int32Of(*sp))));
          NEXT_INSTRUCTION();
        run_OP_lf64:
          *sp =
              core->doubleToAtom(domainMemoryLoad<double>(domainMemory(), toplevel, uint32_t(int32Of(*sp))));
          NEXT_INSTRUCTION();
        run_OP_si8:
        run_OP_si16:
        run_OP_si32:
        run_OP_sf32:
        run_OP_sf64 : {
          uint32_t address = uint32_t(int32Of(*sp--));
          Atom value = *sp--;
          DomainEnv* d = domainMemory();
          switch (opcode()) {
            case OP_si8:
              domainMemoryStore<uint8_t>(d, toplevel, address, uint8_t(int32Of(value)));
              break;
            case OP_si16:
              domainMemoryStore<uint16_t>(d, toplevel, address, uint16_t(int32Of(value)));
              break;
            case OP_si32:
              domainMemoryStore<int32_t>(d, toplevel, address, int32Of(value));
              break;
            case OP_sf32:
              domainMemoryStore<float>(d, toplevel, address, float(AvmCore::toNumber(value)));
              break;
            default:
              domainMemoryStore<double>(d, toplevel, address, AvmCore::toNumber(value));
              break;
          }
          NEXT_INSTRUCTION();
        }

        // ---- combined instructions (interpreter_fusion.h): pc is past the first opcode byte; the rest are
        // the original instructions' bytes. Anything but the int case runs the first instruction alone.
// A local (read by `read`, which leaves n at the second instruction) compared with a constant or a local
// and branched on, or added to a local; `first` is the getlocal's own handler. The short forms name the
// local in their byte (suffix r), the wide ones read getlocal's operand.
#define FUSED_COMPARE_BRANCH(suffix, read, first)                      \
  run_fused_compare_byte##suffix : {                                   \
    const uint8_t* n = pc;                                             \
    Atom a = read;                                                     \
    if (!isInteger(a)) goto first;                                     \
    int64_t b = int8_t(n[1]);                                          \
    const uint8_t* q = n + 3;                                          \
    int32_t d = readS24(q);                                            \
    bool taken = intBranchTaken(n[2], atomInteger(a), b);              \
    pc = q;                                                            \
    if (taken) branch(d);                                              \
    NEXT_INSTRUCTION();                                                \
  }                                                                    \
  run_fused_compare_int##suffix : {                                    \
    const uint8_t* n = pc;                                             \
    Atom a = read;                                                     \
    if (!isInteger(a)) goto first;                                     \
    const uint8_t* q = n + 1;                                          \
    int64_t b = pool->verifiedIntAt(readU30(q));                       \
    uint8_t condition = *q++;                                          \
    int32_t d = readS24(q);                                            \
    bool taken = intBranchTaken(condition, atomInteger(a), b);         \
    pc = q;                                                            \
    if (taken) branch(d);                                              \
    NEXT_INSTRUCTION();                                                \
  }                                                                    \
  run_fused_compare_local##suffix : {                                  \
    const uint8_t* n = pc;                                             \
    Atom a = read, b = locals[n[0] - OP_getlocal0];                    \
    if (!isInteger(a) || !isInteger(b)) goto first;                    \
    const uint8_t* q = n + 2;                                          \
    int32_t d = readS24(q);                                            \
    bool taken = intBranchTaken(n[1], atomInteger(a), atomInteger(b)); \
    pc = q;                                                            \
    if (taken) branch(d);                                              \
    NEXT_INSTRUCTION();                                                \
  }                                                                    \
  run_fused_add_locals##suffix : {                                     \
    const uint8_t* n = pc;                                             \
    Atom a = read, b = locals[n[0] - OP_getlocal0];                    \
    if (!isInteger(a) || !isInteger(b)) goto first;                    \
    int64_t sum = atomInteger(a) + atomInteger(b);                     \
    if (!fitsIntegerAtom(sum)) goto first;                             \
    *++sp = integerAtom(sum);                                          \
    pc = n + 2;                                                        \
    NEXT_INSTRUCTION();                                                \
  }
          FUSED_COMPARE_BRANCH(0, locals[0], run_OP_getlocal0)
          FUSED_COMPARE_BRANCH(1, locals[1], run_OP_getlocal1)
          FUSED_COMPARE_BRANCH(2, locals[2], run_OP_getlocal2)
          FUSED_COMPARE_BRANCH(3, locals[3], run_OP_getlocal3)
          FUSED_COMPARE_BRANCH(_wide, locals[readU30(n)], run_OP_getlocal)
#undef FUSED_COMPARE_BRANCH
          // The value on the stack compared with local r (read by `read`, which leaves q at the branch) and
          // branched on; `first` is the getlocal's own handler.
#define FUSED_TOP_COMPARE(label, read, first)                                 \
  label : {                                                                   \
    const uint8_t* q = pc;                                                    \
    Atom a = *sp, b = read;                                                   \
    if (!isInteger(a) || !isInteger(b)) goto first;                           \
    uint8_t condition = *q++;                                                 \
    int32_t d = readS24(q);                                                   \
    sp--;                                                                     \
    pc = q;                                                                   \
    if (intBranchTaken(condition, atomInteger(a), atomInteger(b))) branch(d); \
    NEXT_INSTRUCTION();                                                       \
  }
          FUSED_TOP_COMPARE(run_fused_top_compare0, locals[0], run_OP_getlocal0)
          FUSED_TOP_COMPARE(run_fused_top_compare1, locals[1], run_OP_getlocal1)
          FUSED_TOP_COMPARE(run_fused_top_compare2, locals[2], run_OP_getlocal2)
          FUSED_TOP_COMPARE(run_fused_top_compare3, locals[3], run_OP_getlocal3)
          FUSED_TOP_COMPARE(run_fused_top_compare_wide, locals[readU30(q)], run_OP_getlocal)
#undef FUSED_TOP_COMPARE
          // getlocal<r>, then getlocal<s> or getlocal s, then getproperty of a name whose one run-time part
          // is its name: the element of an object at an int index of 0 .. 2^32 - 1, read as getproperty
          // reads it; anything else runs getlocal<r> alone. The read may throw, so ip moves to the
          // getproperty first (its offset picks the handlers).
#define FUSED_ELEMENT(r)                                                                             \
  run_fused_element##r : {                                                                           \
    Atom a = locals[r];                                                                              \
    const uint8_t* q = pc;                                                                           \
    Atom i = *q == OP_getlocal ? (q++, locals[readU30(q)]) : locals[*q++ - OP_getlocal0];            \
    if (!isObject(a) || !isInteger(i) || atomInteger(i) < 0 || atomInteger(i) > int64_t(UINT32_MAX)) \
      goto run_OP_getlocal##r;                                                                       \
    ip = q++;                                                                                        \
    readU30(q);                                                                                      \
    pc = q;                                                                                          \
    Atom v = objectOf(a)->getUintProperty(uint32_t(atomInteger(i)));                                 \
    *++sp = v;                                                                                       \
    NEXT_INSTRUCTION();                                                                              \
  }
          FUSED_ELEMENT(0)
          FUSED_ELEMENT(1)
          FUSED_ELEMENT(2)
          FUSED_ELEMENT(3)
#undef FUSED_ELEMENT
          // getlocal<r> or getlocal r (the index, read by `read`, which leaves n at the next instruction),
          // then pushtrue, pushfalse or a getlocal (the value), then setproperty of a name whose one run-time
          // part is its name, with the object already on the stack: the element stored as setproperty stores
          // it for an object and an int index of 0 .. 2^32 - 1; anything else runs the index's getlocal
          // alone. The store may throw, so ip moves to the setproperty first.
#define FUSED_ELEMENT_STORE(label, read, first)                                                        \
  label : {                                                                                            \
    const uint8_t* n = pc;                                                                             \
    Atom i = read, obj = *sp;                                                                          \
    if (!isObject(obj) || !isInteger(i) || atomInteger(i) < 0 || atomInteger(i) > int64_t(UINT32_MAX)) \
      goto first;                                                                                      \
    const uint8_t valueOp = *n++;                                                                      \
    Atom v = valueOp == OP_pushtrue    ? kTrueAtom                                                     \
             : valueOp == OP_pushfalse ? kFalseAtom                                                    \
             : valueOp == OP_getlocal  ? locals[readU30(n)]                                            \
                                       : locals[valueOp - OP_getlocal0];                                \
    ip = n++;                                                                                          \
    readU30(n);                                                                                        \
    pc = n;                                                                                            \
    sp--;                                                                                              \
    objectOf(obj)->setUintProperty(uint32_t(atomInteger(i)), v);                                       \
    NEXT_INSTRUCTION();                                                                                \
  }
          FUSED_ELEMENT_STORE(run_fused_element_store0, locals[0], run_OP_getlocal0)
          FUSED_ELEMENT_STORE(run_fused_element_store1, locals[1], run_OP_getlocal1)
          FUSED_ELEMENT_STORE(run_fused_element_store2, locals[2], run_OP_getlocal2)
          FUSED_ELEMENT_STORE(run_fused_element_store3, locals[3], run_OP_getlocal3)
          FUSED_ELEMENT_STORE(run_fused_element_store_wide, locals[readU30(n)], run_OP_getlocal)
#undef FUSED_ELEMENT_STORE
          // inclocal_i or declocal_i then jump: the step is the first instruction's own (at its offset, where
          // a conversion of a value that is no int may throw), then the jump.
#define FUSED_STEP_JUMP(label, delta)     \
  label : {                               \
    const uint8_t* q = pc;                \
    Atom& local = locals[readU30(q)];     \
    local = incrementInt32(local, delta); \
    q++;                                  \
    int32_t d = readS24(q);               \
    pc = q;                               \
    branch(d);                            \
    NEXT_INSTRUCTION();                   \
  }
          FUSED_STEP_JUMP(run_fused_step_jump_up, 1)
          FUSED_STEP_JUMP(run_fused_step_jump_down, -1)
#undef FUSED_STEP_JUMP
          // inclocal_i r or declocal_i r, getlocal<r>, the second value (read by `read` from q at its
          // operand, which leaves q at the branch), a two-operand conditional branch: an int local is stepped
          // as the first instruction steps it (the rest is int32 arithmetic), anything else runs the first
          // instruction alone; a second value that is no int runs the rest from the getlocal on.
#define FUSED_STEP_COMPARE(label, first, delta, read)                           \
  label : {                                                                     \
    Atom& local = locals[pc[0]];                                                \
    if (!isInteger(local)) goto first;                                          \
    local = incrementInt32(local, delta);                                       \
    const uint8_t* q = pc + 3;                                                  \
    Atom b = read;                                                              \
    if (!isInteger(b)) {                                                        \
      pc += 1;                                                                  \
      NEXT_INSTRUCTION();                                                       \
    }                                                                           \
    uint8_t condition = *q++;                                                   \
    int32_t d = readS24(q);                                                     \
    bool taken = intBranchTaken(condition, atomInteger(local), atomInteger(b)); \
    pc = q;                                                                     \
    if (taken) branch(d);                                                       \
    NEXT_INSTRUCTION();                                                         \
  }
          FUSED_STEP_COMPARE(run_fused_step_compare_byte_up, run_OP_inclocal_i, 1, intToAtom(int8_t(*q++)))
          FUSED_STEP_COMPARE(run_fused_step_compare_int_up, run_OP_inclocal_i, 1,
                             intToAtom(pool->verifiedIntAt(readU30(q))))
          FUSED_STEP_COMPARE(run_fused_step_compare_local_up, run_OP_inclocal_i, 1,
                             locals[pc[2] - OP_getlocal0])
          FUSED_STEP_COMPARE(run_fused_step_compare_byte_down, run_OP_declocal_i, -1, intToAtom(int8_t(*q++)))
          FUSED_STEP_COMPARE(run_fused_step_compare_int_down, run_OP_declocal_i, -1,
                             intToAtom(pool->verifiedIntAt(readU30(q))))
          FUSED_STEP_COMPARE(run_fused_step_compare_local_down, run_OP_declocal_i, -1,
                             locals[pc[2] - OP_getlocal0])
#undef FUSED_STEP_COMPARE
          // getlocal<r> and a step of one (pc[0]): increment and decrement keep an int while it fits,
          // increment_i and decrement_i wrap the int32 value; with setlocal<r> after them the local takes it.
#define FUSED_LOCAL_STEP(label, r, store)                                          \
  label : {                                                                        \
    Atom a = locals[r];                                                            \
    if (!isInteger(a)) goto run_OP_getlocal##r;                                    \
    const uint8_t step = pc[0];                                                    \
    const int32_t delta = step == OP_increment || step == OP_increment_i ? 1 : -1; \
    Atom stepped;                                                                  \
    if (step >= OP_increment_i) {                                                  \
      stepped = incrementInt32(a, delta);                                          \
    } else {                                                                       \
      int64_t v = atomInteger(a) + delta;                                          \
      if (!fitsIntegerAtom(v)) goto run_OP_getlocal##r;                            \
      stepped = integerAtom(v);                                                    \
    }                                                                              \
    if (store) {                                                                   \
      locals[r] = stepped;                                                         \
      pc += 2;                                                                     \
    } else {                                                                       \
      *++sp = stepped;                                                             \
      pc += 1;                                                                     \
    }                                                                              \
    NEXT_INSTRUCTION();                                                            \
  }
          FUSED_LOCAL_STEP(run_fused_step0, 0, false)
          FUSED_LOCAL_STEP(run_fused_step1, 1, false)
          FUSED_LOCAL_STEP(run_fused_step2, 2, false)
          FUSED_LOCAL_STEP(run_fused_step3, 3, false)
          FUSED_LOCAL_STEP(run_fused_step_store0, 0, true)
          FUSED_LOCAL_STEP(run_fused_step_store1, 1, true)
          FUSED_LOCAL_STEP(run_fused_step_store2, 2, true)
          FUSED_LOCAL_STEP(run_fused_step_store3, 3, true)
#undef FUSED_LOCAL_STEP
          // A constant then add, subtract or bitand on the value below it; `first` is the constant's own
          // handler, `read` takes the constant and leaves q at the operator.
#define FUSED_CONSTANT_OPERATION(label, first, read, operation) \
  label : {                                                     \
    Atom a = *sp;                                               \
    if (!isInteger(a)) goto first;                              \
    const uint8_t* q = pc;                                      \
    int64_t k = read;                                           \
    int64_t v = atomInteger(a);                                 \
    int64_t result = operation;                                 \
    if (!fitsIntegerAtom(result)) goto first;                   \
    *sp = integerAtom(result);                                  \
    pc = q + 1;                                                 \
    NEXT_INSTRUCTION();                                         \
  }
          FUSED_CONSTANT_OPERATION(run_fused_byte_add, run_OP_pushbyte, int8_t(*q++), v + k)
          FUSED_CONSTANT_OPERATION(run_fused_byte_subtract, run_OP_pushbyte, int8_t(*q++), v - k)
          FUSED_CONSTANT_OPERATION(run_fused_byte_and, run_OP_pushbyte, int8_t(*q++), int32_t(v) & int32_t(k))
          FUSED_CONSTANT_OPERATION(run_fused_int_add, run_OP_pushint, pool->verifiedIntAt(readU30(q)), v + k)
          FUSED_CONSTANT_OPERATION(run_fused_int_subtract, run_OP_pushint, pool->verifiedIntAt(readU30(q)),
                                   v - k)
          FUSED_CONSTANT_OPERATION(run_fused_int_and, run_OP_pushint, pool->verifiedIntAt(readU30(q)),
                                   int32_t(v) & int32_t(k))
#undef FUSED_CONSTANT_OPERATION

        run_default:
          // The verifier lets no other byte through; reaching one means the code changed under us.
          toplevel->throwVerifyError(kCorruptABCError);
        }
      }
    } catch (const ScriptThrow&) {
      if (!exceptionFrame) throw;
      // 4. Exception dispatch.
      exceptionFrame->beginCatch();
      Exception* e = core->exceptionAddr;
      int32_t h = findExceptionHandler(handlers, int32_t(ip - codeStart), e, handlerAccepts, nullptr);
      if (h < 0) throw;
      const ExceptionHandlerTable::Entry& handler = handlers->entry(h);
      if (core->options().verboseFlags) {
        StringBuffer line(core);
        line.write("enter ").writeString(info->getMethodName()).write(" catch ");
        line.writeString(Traits::formatName(core, handler.type)).write("\n");
        consoleWrite(line.c_str());
      }
      if constexpr (kStepping) {
        if (callNode) core->callStack = &*callNode;
      }
      TARRO_PLAIN_LOOP
      for (int32_t i = 0; i < scopeSlots; i++) scopeBase[i] = kNullObjectAtom;
      scopeDepth = 0;
      withBase = -1;
      globalScope = entryGlobalScope();
      sp = stackBase;
      *sp = e->value();
      pc = codeStart + handler.target;
      exceptionFrame->beginTry();
    }
  }

#undef NEXT_INSTRUCTION

done:
  if (trace) {
    StringBuffer line(core);
    line.write("exit ").writeString(info->getMethodName()).write("\n");
    consoleWrite(line.c_str());
  }
  if constexpr (kStepping) {
    if (debugger) {
      // The caller's line is replayed once this frame is gone, so that a step can stop after the return.
      callNode.reset();
      debugger->methodReturned();
    }
  }
  return result;
}

}  // namespace

Atom interpBytecode(MethodEnv* env, int32_t argc, Atom* argv) {
  MethodInfo* info = env->method();
  AvmCore* core = info->pool()->core();
  // The trace is asked about only when the interpreter's verbose flag is set at all.
  if (core->debugger() || ((core->options().verboseFlags & kVerboseInterp) && interpTraceOn(core, info)))
    return runBytecode<true>(env, info->getMethodSignature(), argc, argv);
  return runBytecode<false>(env, info->getMethodSignature(), argc, argv);
}

}  // namespace korvex
