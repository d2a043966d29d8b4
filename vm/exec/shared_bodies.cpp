// The shared compiled bodies (shared_bodies.h): one routine per family, run on script values. The native
// arguments are boxed by the method's resolved signature, the operands become atoms, calls go through the
// receiver's method table (whose environments check their own argument counts and coerce), and the result
// is unboxed by the declared return type. Also the table-driven creation of a script's classes.
#include "vm/exec/shared_bodies.h"

#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_support.h"
#include "vm/exec/execution_manager.h"
#include "vm/exec/execution_manager_internal.h"
#include "vm/exec/pool_env.h"
#include "vm/gc/enter_frame.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

using Kind = SharedOperandKind;

// A record that does not fit its routine is a broken library, reported like any corrupt block.
[[noreturn]] void corrupt(MethodEnv* env) {
  env->toplevel()->throwVerifyError(kCorruptABCError);
}

ScriptObject* objectOrNull(Atom value) {
  return isObject(value) && !isNull(value) ? reinterpret_cast<ScriptObject*>(atomPointer(value)) : nullptr;
}

// Atoms for one call, in an area the collector's stack scans see (a boxed Number lives only here).
class AtomList {
 public:
  AtomList(MethodEnv* env, uint64_t capacity) : area_(QZgc::gcOf(env), capacity * 8), capacity_(capacity) {}
  void push(Atom a) {
    if (size_ < capacity_) area_.words()[size_++] = a;
  }
  Atom* data() const { return area_.words(); }
  uint32_t size() const { return uint32_t(size_); }
  Atom operator[](uint32_t i) const { return area_.words()[i]; }

 private:
  exec_detail::CallArea area_;
  uint64_t capacity_;
  uint64_t size_ = 0;
};

// One run of a shared body: the boxed receiver and declared parameters, and the operands as values.
class SharedCall {
 public:
  SharedCall(const SharedBody& body, MethodEnv* env, MethodFrame* frame, uint64_t* argv)
      : body_(body),
        env_(env),
        frame_(frame),
        signature_(exec_detail::resolvedSignature(env)),
        params_(env, uint64_t(signature_->paramCount()) + 1) {
    AvmCore* core = env->core();
    // The adapter's area holds every declared parameter (the omitted ones with their defaults); words
    // after them (an arguments vector or rest atoms) are not the routines' concern.
    for (int32_t i = 0; i <= signature_->paramCount(); i++)
      params_.push(boxNativeWord(core, argv[i], signature_->paramType(i)));
  }

  Atom run() {
    switch (body_.routine) {
      case SharedRoutine::kEmpty:
        return kUndefinedAtom;
      case SharedRoutine::kBaseCtor:
        constructBase(0, body_.count);
        return kUndefinedAtom;
      case SharedRoutine::kShellCtor:
        constructBase(0, 0);
        return callMember(operand(0), true, 1);
      case SharedRoutine::kForward:
        return callMember(operand(0), true, 1);
      case SharedRoutine::kFieldGet:
        return receiverObject()->getSlotAtom(slotOf(operand(0)));
      case SharedRoutine::kFieldSet:
        if (signature_->paramCount() < 1) corrupt(env_);
        receiverObject()->coerceAndSetSlot(slotOf(operand(0)), params_[1]);
        return kUndefinedAtom;
      case SharedRoutine::kEventCtor:
        eventCtor();
        return kUndefinedAtom;
      case SharedRoutine::kEventClone:
        return eventClone();
      case SharedRoutine::kEventToString:
        return callMember(operand(0), false, 1);
      case SharedRoutine::kScriptInit: {
        ScriptObject* global = objectOrNull(params_[0]);
        if (!global) aotThrowNullReference(env_);
        createScriptClasses(frame_, env_, global, body_);
        return kUndefinedAtom;
      }
      case SharedRoutine::kInert:
        if (body_.count != 1) corrupt(env_);
        return value(operand(0));
      case SharedRoutine::kAssignCtor:
        constructBase(0, 0);
        storePairs(0);
        return kUndefinedAtom;
      case SharedRoutine::kInvokeForward:
        return invokeForward();
      case SharedRoutine::kRefuse:
        if (body_.count != 1 || operand(0).kind != Kind::kInt) corrupt(env_);
        env_->toplevel()->throwIllegalOperationError(int32_t(operand(0).value));
      case SharedRoutine::kGuarded:
        return guarded();
    }
    corrupt(env_);
  }

  // The result in the adapter's native form: void gives undefined, a Number the double's bits.
  uint64_t nativeResult(Atom result) const {
    Traits* type = signature_->returnType();
    if (type && type->builtinType() == kBuiltinVoid) return kUndefinedAtom;
    return unboxArgument(env_->toplevel(), result, type);
  }

 private:
  const SharedOperand& operand(uint32_t i) const {
    if (i >= body_.count || !body_.operands) corrupt(env_);
    return body_.operands[i];
  }

  ScriptObject* receiverObject() const {
    ScriptObject* self = objectOrNull(params_[0]);
    if (!self) aotThrowNullReference(env_);
    return self;
  }
  uint32_t slotOf(const SharedOperand& op) const {
    if (op.kind != Kind::kSlot) corrupt(env_);
    if (op.value >= receiverObject()->traits()->getTraitsBindings()->slotCount()) corrupt(env_);
    return op.value;
  }

  // The value of a source operand.
  Atom value(const SharedOperand& op) {
    AvmCore* core = env_->core();
    PoolObject* pool = env_->method()->pool();
    switch (op.kind) {
      case Kind::kParam:
      case Kind::kParamIfTrue:
        if (op.value >= params_.size()) corrupt(env_);
        return params_[op.value];
      case Kind::kInt:
        return intToAtom(int32_t(op.value));
      case Kind::kUint:
        return uintToAtom(op.value);
      case Kind::kDouble:
        if (op.value >= pool->doubleCount()) corrupt(env_);
        return core->doubleToAtom(pool->doubleAt(op.value));
      case Kind::kString:
        if (op.value >= pool->stringCount()) corrupt(env_);
        return aotGetPoolString(pool, op.value)->toAtom();
      case Kind::kTrue:
        return kTrueAtom;
      case Kind::kFalse:
        return kFalseAtom;
      case Kind::kNull:
        return kNullObjectAtom;
      case Kind::kUndefined:
        return kUndefinedAtom;
      case Kind::kSlot:
        return receiverObject()->getSlotAtom(slotOf(op));
      case Kind::kGetter: {
        AtomList argv(env_, 1);
        argv.push(receiverObject()->toAtom());
        return callThroughTable(op, argv);
      }
      case Kind::kBaseGetter: {
        receiverObject();
        VTable* base = env_->vtable()->base();
        if (!base || op.value >= base->methodCount() || !base->method(op.value)) corrupt(env_);
        Atom argv[1] = {params_[0]};
        return base->method(op.value)->coerceEnter(0, argv);
      }
      default:
        corrupt(env_);
    }
  }

  // A method, getter or setter of the receiver through its method table (the callee checks the count and
  // converts): the method's own arguments when withParams, then the operands from first on.
  Atom callMember(const SharedOperand& op, bool withParams, uint32_t first) {
    uint32_t own = withParams ? params_.size() - 1 : 0;
    AtomList argv(env_, 1 + uint64_t(own) + body_.count);
    argv.push(receiverObject()->toAtom());
    for (uint32_t i = 1; i <= own; i++) argv.push(params_[i]);
    for (uint32_t i = first; i < body_.count; i++) argv.push(value(operand(i)));
    return callThroughTable(op, argv);
  }
  Atom callThroughTable(const SharedOperand& op, const AtomList& argv) {
    if (op.kind != Kind::kMethod && op.kind != Kind::kGetter && op.kind != Kind::kSetter) corrupt(env_);
    MethodEnv* callee = aotGetVTableMethod(frame_, op.value, argv[0]);
    return callee->coerceEnter(int32_t(argv.size()) - 1, argv.data());
  }

  // The base class's initialiser with operands [first, first + count) as its arguments; none: nothing.
  void constructBase(uint32_t first, uint32_t count) {
    AtomList argv(env_, 1 + uint64_t(count));
    argv.push(params_[0]);
    for (uint32_t i = first; i < first + count; i++) argv.push(value(operand(i)));
    VTable* base = env_->vtable()->base();
    if (!base || !base->init()) return;
    base->init()->coerceEnter(int32_t(count), argv.data());
  }

  void eventCtor() {
    const SharedOperand& n = operand(0);
    if (n.kind != Kind::kInt || n.value >= body_.count) corrupt(env_);
    constructBase(1, n.value);
    storePairs(1 + n.value);
  }

  // The operands from first on in pairs (target, source): a kSlot target stores into the field, a kSetter
  // target calls the setter through the method table; a kParamIfTrue source that converts to false stores
  // nothing.
  void storePairs(uint32_t first) {
    if (first > body_.count || (body_.count - first) % 2) corrupt(env_);
    for (uint32_t i = first; i < body_.count; i += 2) {
      const SharedOperand& target = operand(i);
      const SharedOperand& source = operand(i + 1);
      Atom v = value(source);
      if (source.kind == Kind::kParamIfTrue && !AvmCore::toBoolean(v)) continue;
      if (target.kind == Kind::kSlot) {
        receiverObject()->coerceAndSetSlot(slotOf(target), v);
      } else if (target.kind == Kind::kSetter) {
        AtomList argv(env_, 2);
        argv.push(receiverObject()->toAtom());
        argv.push(v);
        callThroughTable(target, argv);
      } else {
        corrupt(env_);
      }
    }
  }

  // operand 0 (operand 1, the method's arguments...), the result converted by operand 2.
  Atom invokeForward() {
    const SharedOperand& conversion = operand(2);
    if (body_.count != 3 || conversion.kind != Kind::kInt ||
        conversion.value > uint32_t(SharedConversion::kUint))
      corrupt(env_);
    AtomList argv(env_, 2 + uint64_t(params_.size()));
    argv.push(receiverObject()->toAtom());
    argv.push(value(operand(1)));
    for (uint32_t i = 1; i < params_.size(); i++) argv.push(params_[i]);
    Atom result = callThroughTable(operand(0), argv);
    switch (SharedConversion(conversion.value)) {
      case SharedConversion::kNone:
        return result;
      case SharedConversion::kBoolean:
        return AvmCore::toBoolean(result) ? kTrueAtom : kFalseAtom;
      case SharedConversion::kUint:
        return env_->core()->uintToAtom(aotToUint32(frame_, result));
    }
    corrupt(env_);
  }

  // The check (operand 0) through the method table, then the base class's member (operand 1) directly.
  Atom guarded() {
    const SharedOperand& inherited = operand(1);
    if (body_.count != 2 || inherited.kind != Kind::kBaseMember) corrupt(env_);
    // A base id the base has not is a corrupt record, found before the check runs.
    VTable* base = env_->vtable()->base();
    if (!base || inherited.value >= base->methodCount() || !base->method(inherited.value)) corrupt(env_);
    AtomList check(env_, 1);
    check.push(receiverObject()->toAtom());
    callThroughTable(operand(0), check);
    AtomList argv(env_, params_.size());
    for (uint32_t i = 0; i < params_.size(); i++) argv.push(params_[i]);
    return base->method(inherited.value)->coerceEnter(int32_t(argv.size()) - 1, argv.data());
  }

  Atom eventClone() {
    const SharedOperand& c = operand(0);
    if (c.kind != Kind::kClass) corrupt(env_);
    Traits* ctraits = env_->method()->pool()->getClassTraits(c.value);
    if (!ctraits || !ctraits->instanceTraits()) corrupt(env_);
    // The class object as its script defines it: the lookup runs that script on first use.
    Traits* itraits = ctraits->instanceTraits();
    Multiname name(itraits->ns(), itraits->name(), false);
    ScriptObject* global = findDefinition(env_, name);
    Atom cls = aotGetProperty(frame_, &name, global->toAtom());
    if (!objectOrNull(cls)) aotThrowNullReference(env_);
    AtomList argv(env_, body_.count);
    argv.push(cls);
    for (uint32_t i = 1; i < body_.count; i++) argv.push(value(operand(i)));
    return aotConstruct(frame_, cls, int32_t(argv.size()), argv.data());
  }

  const SharedBody& body_;
  MethodEnv* env_;
  MethodFrame* frame_;
  MethodSignature* signature_;
  AtomList params_;
};

// ---- the classes of a script

enum class ClassVariant : uint32_t { kTemplate = 0, kInterface = 1, kBaseFromScript = 2 };

struct ScriptClass {
  int32_t classIndex;
  ClassVariant variant;
  uint32_t slotName;
  uint32_t chainCount;
  const SharedOperand* chain;  // chainCount kInt multinames, Object first
};

// The multiname at index of the running pool (index 0, the any name, names no class).
void multinameAt(MethodEnv* env, uint32_t index, Multiname& out, const Multiname*& name) {
  PoolObject* pool = env->method()->pool();
  if (index == 0 || index >= pool->multinameCount()) corrupt(env);
  name = pool->preparedMultiname(index);
  if (!name) {
    pool->parseMultinameAt(index, out);
    name = &out;
  }
}

// The class property nameIndex names of holder, null when it holds no class object.
ClassClosure* classPropertyOrNull(MethodFrame* frame, MethodEnv* env, uint32_t nameIndex,
                                  ScriptObject* holder) {
  Multiname parsed;
  const Multiname* name = nullptr;
  multinameAt(env, nameIndex, parsed, name);
  ScriptObject* value = objectOrNull(aotGetProperty(frame, name, holder->toAtom()));
  return value ? value->asClassClosure() : nullptr;
}

// As classPropertyOrNull; no class is the null reference.
ClassClosure* classProperty(MethodFrame* frame, MethodEnv* env, uint32_t nameIndex, ScriptObject* holder) {
  ClassClosure* cls = classPropertyOrNull(frame, env, nameIndex, holder);
  if (!cls) aotThrowNullReference(env);
  return cls;
}

// The class nameIndex names, through the pool environment's binding cache: the cache keeps the defining
// script's global object, and the class property is read from it on every use (it is null while that
// script's initialiser runs further up the chain of lookups).
ClassClosure* lookUpClass(MethodFrame* frame, MethodEnv* env, uint32_t nameIndex) {
  PoolEnv* poolEnv = env->scope()->poolEnv();
  BindingCache* cache = poolEnv ? poolEnv->bindingCache() : nullptr;
  if (!cache || nameIndex == 0 || nameIndex >= cache->count()) corrupt(env);
  void** entry = const_cast<void**>(cache->entryAddress(nameIndex));
  auto* global = static_cast<ScriptObject*>(*entry);
  if (!global) global = aotResolveGlobalBinding(entry, frame);
  ClassClosure* cls = classPropertyOrNull(frame, env, nameIndex, global);
  if (!cls) {
    // The entry may have been filled while the defining script ran and that run failed since: its global
    // object is dropped, and the script runs again on the next lookup. The entry is refilled when the
    // lookup answers another global object; the same one is a script still running.
    cache->set(nameIndex, nullptr);
    ScriptObject* current = aotResolveGlobalBinding(entry, frame);
    if (current != global) cls = classPropertyOrNull(frame, env, nameIndex, current);
  }
  if (!cls) aotThrowNullReference(env);
  return cls;
}

void createScriptClass(MethodFrame* frame, MethodEnv* env, ScriptObject* global, const ScriptClass& c) {
  // The scope: the global object, then the chain from Object down to the direct base (values and types).
  std::vector<Atom> values{global->toAtom()};
  std::vector<Traits*> types{global->vtable()->traits()};
  ClassClosure* base = nullptr;
  if (c.variant != ClassVariant::kInterface) {
    for (uint32_t i = 0; i < c.chainCount; i++) {
      if (c.chain[i].kind != Kind::kInt) corrupt(env);
      bool own = c.variant == ClassVariant::kBaseFromScript && i + 1 == c.chainCount;
      base = own ? classProperty(frame, env, c.chain[i].value, global)
                 : lookUpClass(frame, env, c.chain[i].value);
      values.push_back(base->toAtom());
      types.push_back(base->vtable()->traits());
    }
  }
  ClassClosure* cls =
      aotNewClass(env, c.classIndex, types.data(), base, 0, int32_t(values.size()), values.data());
  // The slot's name as the block writes it (the core renames some types, the vectors among them).
  Multiname parsed;
  const Multiname* name = nullptr;
  multinameAt(env, c.slotName, parsed, name);
  aotInitProperty(frame, name, global->toAtom(), cls->toAtom());
  auto* manager = static_cast<ExecutionManager*>(env->core()->execution);
  if (manager && manager->scriptClassObserver)
    manager->scriptClassObserver(manager->scriptClassObserverContext, cls);
}

}  // namespace

uint64_t runSharedBody(const SharedBody* body, MethodEnv* env, uint32_t, uint64_t* argv) {
  MethodFrame frame(env->core(), env);
  SharedCall call(*body, env, &frame, argv);
  return call.nativeResult(call.run());
}

void createScriptClasses(MethodFrame* frame, MethodEnv* env, ScriptObject* global, const SharedBody& script) {
  if (script.routine != SharedRoutine::kScriptInit || (script.count && !script.operands)) corrupt(env);
  const SharedOperand* ops = script.operands;
  for (uint32_t i = 0; i < script.count;) {
    // class index, variant, slot multiname, chain length, then the chain.
    if (script.count - i < 4 || ops[i].kind != Kind::kClass || ops[i + 1].kind != Kind::kInt ||
        ops[i + 1].value > uint32_t(ClassVariant::kBaseFromScript) || ops[i + 2].kind != Kind::kInt ||
        ops[i + 3].kind != Kind::kInt || ops[i + 3].value > script.count - i - 4)
      corrupt(env);
    ScriptClass c{int32_t(ops[i].value), ClassVariant(ops[i + 1].value), ops[i + 2].value, ops[i + 3].value,
                  ops + i + 4};
    if (c.variant == ClassVariant::kBaseFromScript && c.chainCount == 0) corrupt(env);
    createScriptClass(frame, env, global, c);
    i += 4 + c.chainCount;
  }
}

void setScriptClassObserver(AvmCore* core, ScriptClassObserver observer, void* context) {
  // The core's one manager (made here when the core has none yet) keeps the observer.
  auto* manager = static_cast<ExecutionManager*>(core->createExecutionManager());
  manager->scriptClassObserver = observer;
  manager->scriptClassObserverContext = context;
}

}  // namespace korvex
