// ExecutionManager: the execution policy of one core. It gives every method its two entries (the atom form
// and the native form), verifies bytecode lazily on the first call (or whole pools at once under eager
// verification), converts arguments between the two calling forms, dispatches interface calls through the
// seven interface slots of every virtual table, and runs the generic apply and call of a method
// environment. Verification and interpretation themselves are the verifier's and the interpreter's
// (exec_entries.h).
#pragma once

#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/guarded_list.h"
#include "vm/core/method_info.h"
#include "vm/core/native_tables.h"

namespace korvex {

class AvmCore;
class ClassClosure;
class MethodEnv;
class PoolEnv;
class ScriptObject;
class Toplevel;
class Traits;
class VTable;
struct ExecutionOptions;

class ExecutionManager final : public ExecutionHooks {
 public:
  // The core's manager: made by AvmCore::createExecutionManager, never directly.
  static ExecutionManager* create(AvmCore* core);
  ~ExecutionManager() override;

  void bindMethod(MethodInfo* method, const NativeMethodEntry* entry) override;
  void initMethodEnv(MethodEnv* env) override;
  void notifyMethodResolved(MethodInfo* method, MethodSignature* signature) override;
  void initInterfaceDispatch(VTable* vtable) override;
  void notifyPoolPrepared(Toplevel* toplevel, PoolEnv* pool) override;
  Atom applyArray(MethodEnv* env, Atom thisArg, ScriptObject* array) override;
  Atom callArguments(MethodEnv* env, Atom thisArg, int32_t argc, const Atom* args) override;

  // Verifies the method and installs its real entries: natives and compiled methods their thunk (and
  // invokeNative for atoms), bytecode methods an interpreter entry. A failed verification marks the method
  // and rethrows; its entries stay on the verifying stubs, so every later call fails the same way.
  void verifyMethod(MethodInfo* method, Toplevel* toplevel, PoolEnv* pool);

  // The eager-verification queues. The verifier's queue writer calls these for the methods and types a
  // method's code reaches (newfunction, newclass, newactivation); each is queued once. A queued method is
  // flagged MethodInfo::kEagerQueued until it is verified (kEagerVerified).
  void enqueueMethod(MethodInfo* method);
  void enqueueTraits(Traits* traits);
  // Drains both queues (types first: their methods join the method queue).
  void verifyPending(Toplevel* toplevel, PoolEnv* pool);
  uint32_t queuedMethodCount() const { return methodQueue_.length(); }
  uint32_t queuedTraitsCount() const { return traitsQueue_.length(); }

  AvmCore* core() const { return core_; }
  ExecutionOptions* options() const { return options_; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // Told of each class that a script's class table creates (setScriptClassObserver, shared_bodies.h);
  // tests record the creation order with it.
  void (*scriptClassObserver)(void* context, ClassClosure* created) = nullptr;
  void* scriptClassObserverContext = nullptr;

 private:
  explicit ExecutionManager(AvmCore* core);
  void verifyInterpreted(MethodInfo* method, MethodSignature* signature, Toplevel* toplevel, PoolEnv* pool);
  void installInterpreter(MethodInfo* method, MethodSignature* signature);

  AvmCore* core_;
  ExecutionOptions* options_;
  GCList<MethodInfo> methodQueue_;
  GCList<Traits> traitsQueue_;
  // Methods whose scope is not known yet, held during one drain of the method queue.
  GCList<MethodInfo> setAside_;
};

// ---- entries installed into methods and environments (argv[0] the receiver)

// An environment's first native-form call: adopts the method's current native entry and continues there.
uint64_t methodEnvFirstCall(MethodEnv* env, uint32_t argc, uint64_t* argv);
// Verify on the first call, then continue through the method's new entry.
uint64_t verifyOnFirstCallNative(MethodEnv* env, uint32_t argc, uint64_t* argv);
double verifyOnFirstCallNativeNumber(MethodEnv* env, uint32_t argc, uint64_t* argv);
Atom verifyOnFirstCallAtoms(MethodEnv* env, int32_t argc, Atom* argv);
// Interpreter entries: count check, argument coercion (the Coerce forms), slot defaults (the Init forms),
// then the interpreter.
Atom interpEnter(MethodEnv* env, int32_t argc, Atom* argv);
Atom interpEnterCoerce(MethodEnv* env, int32_t argc, Atom* argv);
Atom interpEnterInit(MethodEnv* env, int32_t argc, Atom* argv);
Atom interpEnterInitCoerce(MethodEnv* env, int32_t argc, Atom* argv);
// The atom entry of native and compiled methods: count check, unboxing into a native argument area (on
// the native stack up to 4000 bytes, on the collector's alloca stack beyond), call, boxing.
Atom invokeNative(MethodEnv* env, int32_t argc, Atom* argv);
// invokeNative for a caller that gives at least the declared parameters in an area it gives up (the
// interpreter's operand stack): receiver and declared arguments are unboxed where they are, surplus values
// stay atoms there, and that area is the native argument area. s is the method's resolved signature.
Atom invokeNativeInPlace(MethodEnv* env, MethodSignature* s, int32_t argc, Atom* argv);
// The native entry of natives while a debugger is attached: call-stack node and debugger bookkeeping
// around the thunk.
uint64_t debugNativeEnter(MethodEnv* env, uint32_t argc, uint64_t* argv);
double debugNativeEnterNumber(MethodEnv* env, uint32_t argc, uint64_t* argv);
// The atom entry of every verified method under the verify-only mode.
Atom verifyOnlyStub(MethodEnv* env, int32_t argc, Atom* argv);

// Native-form calls of an environment. Bytecode methods have no native entry; their environments box the
// native-form arguments and run the atom entry instead, so every environment can be called this way.
// A method declared to return Number must be called through the Number form.
uint64_t callNativeEntry(MethodEnv* env, uint32_t argc, uint64_t* argv);
double callNativeEntryNumber(MethodEnv* env, uint32_t argc, uint64_t* argv);

// ---- conversions between the calling forms (type null: any)

// The general coercion: value types convert, null and undefined become the typed null (undefined for
// void), other values must be of the type (TypeError 1034).
Atom coerceAtomToType(Toplevel* toplevel, Atom value, Traits* type);
// The interpreter entry's coercion of one argument: the value types convert, values that already have the
// type stay, the rest through coerceAtomToType.
Atom coerceArgumentForInterp(Toplevel* toplevel, Atom value, Traits* type);
// The native form of a receiver and of an argument of a declared type.
uint64_t unboxReceiver(Atom value, Traits* type);
uint64_t unboxArgument(Toplevel* toplevel, Atom value, Traits* type);
// The atom of a native-form word of a declared type (Number words hold the double's bits).
Atom boxNativeWord(AvmCore* core, uint64_t word, Traits* type);

// ---- interface dispatch

// Each interface slot of a virtual table holds one of these, or the MethodEnv of the one implementing
// method. A resolver is replaced by its resolved target on the first call through its slot.
class InterfaceResolver final : public QZgc::GCObject {
 public:
  static InterfaceResolver* create(VTable* vtable);
  VTable* vtable() const { return vtable_; }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  InterfaceResolver() = default;
  QZgc::GCMember<VTable> vtable_;
};

// The implementing method indices of several interface methods sharing a slot, sorted by interface method
// id (the address of the interface's MethodInfo).
class InterfaceDispatchTable final : public QZgc::GCObject {
 public:
  struct Pair {
    uint64_t id;
    uint32_t methodIndex;
  };
  static InterfaceDispatchTable* create(QZgc::GC* gc, const Pair* pairs, uint32_t count);
  uint32_t count() const { return count_; }
  const Pair& pair(uint32_t i) const { return pairs()[i]; }
  // The method index of the first pair whose id is not below id (the verifier guarantees id is present).
  uint32_t find(uint64_t id) const;
  // The pairs hold method indices, nothing collected.
  bool gcTrace(QZgc::GC*, size_t) override { return false; }

 private:
  InterfaceDispatchTable() = default;
  Pair* pairs() const { return reinterpret_cast<Pair*>(const_cast<InterfaceDispatchTable*>(this) + 1); }
  uint32_t count_ = 0;
};

// The interface method id of an interface method (0 for every method in the verify-only mode).
uint64_t interfaceMethodId(AvmCore* core, const MethodInfo* interfaceMethod);
// The environment that implements interface method id for objects of vtable, resolving the slot when it
// still holds the resolver (the answer compiled code calls).
MethodEnv* findInterfaceMethod(QZgc::GCObject* slotTarget, VTable* vtable, uint64_t id);
// Calls interface method id on the receiver argv[0] (an object in native form) through the receiver's
// table; a Number result comes back as the double's bits.
uint64_t callInterfaceMethod(VTable* vtable, uint64_t id, uint32_t argc, uint64_t* argv);
// Resolves one slot of vtable (sharing a base table's resolution where the class adds no interface method
// to the slot) and stores the target; null when no interface method falls into the slot.
QZgc::GCObject* resolveInterfaceSlot(VTable* vtable, int slot);

}  // namespace korvex
