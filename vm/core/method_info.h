// MethodInfo: one method of a bytecode block (where its declaration and body lie, how it is bound, its flags
// and entry points). Its parameter and return types live in a MethodSignature that is built from the
// bytecode on demand and held weakly, with the core's signature cache keeping the recent ones. The execution
// manager chooses the entries (ExecutionHooks); environments and calls are method_env.h's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/bounded_cache.h"
#include "vm/core/native_tables.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace korvex {

class AvmCore;
class ExceptionHandlerTable;
class MethodEnv;
class MethodInfo;
class MethodSignature;
class PoolEnv;
class PoolObject;
class ScriptObject;
class ScopeDescription;
class String;
class Toplevel;
class Traits;
class VTable;

// The atom form of a method entry: argv[0] is the receiver, argv[1..argc] the arguments.
using AtomEntry = Atom (*)(MethodEnv* env, int32_t argc, Atom* argv);

// The execution manager's interface (vm/exec/execution_manager.h implements it): it chooses every method's
// entries and is told of new environments, resolved signatures, new virtual tables and prepared pools.
// Installed on the core (AvmCore::execution); without one a method keeps the entries its creator stores.
class ExecutionHooks : public QZgc::GCObject {
 public:
  // A new method, with its native entry or null (bytecode methods).
  virtual void bindMethod(MethodInfo* method, const NativeMethodEntry* entry) = 0;
  virtual void initMethodEnv(MethodEnv* env) = 0;
  virtual void notifyMethodResolved(MethodInfo* method, MethodSignature* signature) = 0;
  virtual void initInterfaceDispatch(VTable* vtable) = 0;
  // After a pool's scripts are prepared (eager verification walks the pool then).
  virtual void notifyPoolPrepared(Toplevel* toplevel, PoolEnv* pool) = 0;
  // Calls env's method with thisArg and the elements of array (Function.apply), or with args[0..argc-1]
  // (Function.call).
  virtual Atom applyArray(MethodEnv* env, Atom thisArg, ScriptObject* array) = 0;
  virtual Atom callArguments(MethodEnv* env, Atom thisArg, int32_t argc, const Atom* args) = 0;
};

// The parameter and return types of a method and the frame figures of its body.
class MethodSignature : public CachedRecord {
 public:
  Traits* returnType() const { return returnType_; }
  uint32_t codePosition() const { return codePosition_; }
  int32_t paramCount() const { return paramCount_; }
  uint32_t optionalCount() const { return optionalCount_; }
  int32_t requiredParamCount() const { return paramCount_ - int32_t(optionalCount_); }
  uint32_t argumentAreaSize() const { return argumentAreaSize_; }
  int32_t maxStack() const { return maxStack_; }
  int32_t localCount() const { return localCount_; }
  int32_t maxScope() const { return maxScope_; }
  int32_t frameSize() const { return frameSize_; }
  bool isNative() const { return native_ != 0; }
  bool acceptsExtraArgs() const { return acceptsExtra_ != 0; }
  // Entry 0 the receiver type, 1..paramCount() the parameters (null for any).
  Traits* paramType(int32_t i) const { return reinterpret_cast<Traits*>(entries()[i]); }
  // The default of parameter i (paramCount() - optionalCount() < i <= paramCount()).
  Atom defaultValue(int32_t i) const {
    return entries()[paramCount_ + 1 + (i - (paramCount_ - int32_t(optionalCount_)) - 1)];
  }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  friend class MethodInfo;
  MethodSignature() = default;
  Atom* entries() const { return reinterpret_cast<Atom*>(const_cast<MethodSignature*>(this) + 1); }

  QZgc::GCMember<Traits> returnType_;
  uint32_t codePosition_ = 0;
  int32_t paramCount_ = 0;
  uint32_t optionalCount_ = 0;
  uint32_t argumentAreaSize_ = 0;
  int32_t maxStack_ = 0;
  int32_t localCount_ = 0;
  int32_t maxScope_ = 0;
  int32_t frameSize_ = 0;
  uint8_t native_ = 0;
  uint8_t acceptsExtra_ = 0;
  uint32_t entryCount_ = 0;
};

class MethodInfo : public QZgc::GCObject {
 public:
  // Flags; the low byte is the method record's flags byte.
  static constexpr uint32_t kNeedArguments = 0x01;
  static constexpr uint32_t kNeedActivation = 0x02;
  static constexpr uint32_t kNeedRest = 0x04;
  static constexpr uint32_t kHasOptional = 0x08;
  static constexpr uint32_t kAcceptsExtraArgs = 0x10;  // untyped function closures
  static constexpr uint32_t kNative = 0x20;
  static constexpr uint32_t kSetsDxns = 0x40;
  static constexpr uint32_t kHasParamNames = 0x80;
  static constexpr uint32_t kIsGetter = 0x100;
  static constexpr uint32_t kIsSetter = 0x200;
  static constexpr uint32_t kOverride = 0x400;
  static constexpr uint32_t kBuiltin = 0x800;
  static constexpr uint32_t kNeedsReceiverCoercion = 0x1000;
  static constexpr uint32_t kNativeEntryMark = 0x2000;
  // One bit, two meanings: set with a native entry at creation, and by the parser for a method trait
  // that carries a nonzero dispatch id.
  static constexpr uint32_t kNativeEntryMark2 = 0x4000;
  static constexpr uint32_t kHasDispatchId = 0x4000;
  static constexpr uint32_t kEagerVerified = 0x10000;
  static constexpr uint32_t kEagerQueued = 0x20000;
  static constexpr uint32_t kFinal = 0x40000;
  static constexpr uint32_t kBoundAsMethod = 0x80000;
  static constexpr uint32_t kHasBody = 0x100000;
  static constexpr uint32_t kSignatureResolved = 0x200000;
  static constexpr uint32_t kNativeFrames = 0x800000;
  static constexpr uint32_t kInterpreterInstalled = 0x2000000;
  static constexpr uint32_t kVerifyFailed = 0x4000000;
  static constexpr uint32_t kAllParamsUntyped = 0x40000000;
  static constexpr uint32_t kBoundAsFunction = 0x80000000;
  // Extra flags.
  static constexpr uint8_t kAllOptionalUndefined = 0x01;
  static constexpr uint8_t kExtraBoundAsMethod = 0x02;
  static constexpr uint8_t kCompiledWritten = 0x04;
  static constexpr uint8_t kNativeArgs = 0x08;
  static constexpr uint8_t kOsrEnabled = 0x10;
  static constexpr uint8_t kFromCompiledRecord = 0x20;

  static constexpr int32_t kSyntheticId = -1;
  static constexpr uint32_t kNoPosition = ~uint32_t{0};

  // A method of a pool (its record at infoPosition), with its native entry or null.
  static MethodInfo* create(PoolObject* pool, int32_t methodId, uint32_t infoPosition, uint8_t flagsByte,
                            const NativeMethodEntry* entry);
  // The initializer a type gets when a slot needs a value stored and the type declares none.
  static MethodInfo* createSyntheticInit(Traits* declarer);

  // Binding happens once. As a method of t: false (and a warning under "parse") when already bound.
  bool makeMethodOf(Traits* t);
  // As a function closure declared in scope: VerifyError 1107 when already bound as a method.
  void makeIntoFunction(Toplevel* toplevel, ScopeDescription* scope);
  Traits* declaringTraits() const;
  ScopeDescription* declaringScope() const;
  Traits* activationTraits() const;
  // The activation's scope description once the activation scope was built (the word holds it tagged).
  ScopeDescription* activationScope() const;
  void setActivationTraits(Traits* t);
  void setActivationScope(ScopeDescription* scope);
  bool isInitializer() const;

  MethodSignature* getMethodSignature() {
    if (MethodSignature* s = signature_.get()) return s;
    return buildSignatureAgain();
  }
  // The resolved signature where reading it takes no call (it is held and no presweep runs), else null
  // (getMethodSignature then).
  MethodSignature* heldSignature() const {
    return (flags() & kSignatureResolved) ? signature_.getOutsidePresweep() : nullptr;
  }
  void resolveSignature(Toplevel* toplevel);
  // "Class/name", "Class/get name", "Class" for an instance initializer, "Classcinit", "script$init",
  // or "MethodInfo-<id>".
  String* getMethodName();
  // ArgumentError 1063: the method, its required parameter count, the given count.
  [[noreturn]] void argumentCountError(Toplevel* toplevel, int32_t argc);

  // The debugger's view of frame values (one 64-bit word per value): atoms as they are, or, when the
  // method's frames hold native values (kNativeFrames), values converted by their storage kind (kinds[i]
  // is the SlotStorage of value i).
  Atom boxOneLocal(const uint64_t* frame, int32_t index, const uint8_t* kinds) const;
  void unboxOneLocal(Atom value, uint64_t* frame, int32_t index, const uint8_t* kinds) const;
  void boxLocals(const uint64_t* frame, int32_t start, const uint8_t* kinds, Atom* out, int32_t count) const;
  void unboxLocals(const Atom* in, uint64_t* frame, int32_t start, const uint8_t* kinds, int32_t count) const;

  AtomEntry atomEntry() const { return atomEntry_; }
  void setAtomEntry(AtomEntry entry) { atomEntry_ = entry; }
  NativeThunk nativeEntry() const { return nativeEntry_; }
  void setNativeEntry(NativeThunk entry) { nativeEntry_ = entry; }
  // The position of the method body (its max_stack field), set by the parser.
  void setBodyPosition(uint32_t position) { body_ = position; }
  uintptr_t body() const { return body_; }
  // Native and compiled methods keep their thunk in the body word (they have no body position).
  void setNativeBody(NativeThunk thunk) { body_ = reinterpret_cast<uintptr_t>(thunk); }

  PoolObject* pool() const { return pool_; }
  int32_t methodId() const { return methodId_; }
  uint32_t infoPosition() const { return infoPosition_; }
  uint32_t flags() const { return flags_; }
  uint8_t extraFlags() const { return extraFlags_; }
  void addFlags(uint32_t f) { flags_ |= f; }
  void addExtraFlags(uint8_t f) { extraFlags_ |= f; }
  void clearExtraFlags(uint8_t f) { extraFlags_ &= uint8_t(~f); }
  // Binds compiled code: the method has no body from now on and is called like a native method.
  void setCompiledImplementation(const void* code) {
    flags_ = (flags_ & ~kHasBody) | kNative;
    extraFlags_ |= kCompiledWritten;
    implementation_[0] = reinterpret_cast<uintptr_t>(code);
    implementation_[1] = 0;
  }
  // The recorded implementation words (code address or table offset, adjustment); never called through.
  uint64_t implementationWord(int i) const { return implementation_[i]; }
  // A bytecode method's exception handler table, built by the verifier (null without handlers). It lives in
  // the first implementation word, which only native and compiled methods use otherwise.
  ExceptionHandlerTable* exceptions() const {
    return isNative() ? nullptr : reinterpret_cast<ExceptionHandlerTable*>(implementation_[0]);
  }
  void setExceptions(ExceptionHandlerTable* table) { QZgc::GC::writeBarrierSlot(&implementation_[0], table); }
  // Invocations before on-stack replacement is tried (meaningful with kOsrEnabled).
  uint32_t osrThreshold() const { return osrThreshold_; }
  void setOsrThreshold(uint32_t n) { osrThreshold_ = n; }
  void clearFlags(uint32_t f) { flags_ &= ~f; }
  bool isFinal() const { return flags_ & kFinal; }
  bool isNative() const { return flags_ & kNative; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  MethodInfo(PoolObject* pool, int32_t methodId, uint32_t infoPosition, uint32_t flags);
  MethodSignature* buildSignature(Toplevel* toplevel);
  MethodSignature* buildSignatureAgain();

  NativeThunk nativeEntry_ = nullptr;
  AtomEntry atomEntry_ = nullptr;
  QZgc::GCWeak<MethodSignature> signature_;
  uintptr_t declarer_ = 0;    // a Traits, or a ScopeDescription | 1
  uintptr_t activation_ = 0;  // an activation Traits, or its ScopeDescription | 1
  QZgc::GCMember<PoolObject> pool_;
  uint32_t infoPosition_;
  int32_t methodId_;
  uintptr_t body_ = kNoPosition;
  uint64_t implementation_[2] = {0, 0};
  QZgc::RCMember<String> nameCache_;
  uint32_t flags_;
  uint32_t osrThreshold_ = 0;
  uint8_t extraFlags_ = 0;
};

}  // namespace korvex
