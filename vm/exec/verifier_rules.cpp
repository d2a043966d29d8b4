// The verifier's rule for every opcode: it checks the instruction's operands and indices, checks and
// converts the types of the stack values it consumes, reports the instruction to the writer chain and
// leaves the state as the instruction leaves the frame. Where the operand types make the target of a
// property access or call known (early binding), the result type is the bound one.
#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/builtin_classes.h"
#include "vm/core/definition_lookup.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/namespace.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/pool_env.h"
#include "vm/exec/verifier.h"
#include "vm/lib/vm_string.h"

namespace korvex {

struct VerifierRules {
  Verifier& v;
  BlockState& s;
  AvmCore* core;
  MethodInfo* method;
  MethodSignature* sig;
  PoolObject* pool;
  Toplevel* toplevel;
  VerifyWriter* w;
  const DecodedInstruction& ins;
  int32_t pc;
  int32_t next;

  // ---- types

  Traits* T(int32_t builtin) const { return core->builtinTraits(builtin); }
  bool is(Traits* t, int32_t builtin) const { return t && t == T(builtin); }
  bool neverNull(Traits* t) const {
    return is(t, kBuiltinBoolean) || is(t, kBuiltinInt) || is(t, kBuiltinNumber) || is(t, kBuiltinUint);
  }
  bool numeric(Traits* t) const { return is(t, kBuiltinInt) || is(t, kBuiltinNumber) || is(t, kBuiltinUint); }
  bool valueType(Traits* t) const { return neverNull(t) || is(t, kBuiltinObject) || is(t, kBuiltinVoid); }
  String* text(Traits* t) const { return Traits::formatName(core, t); }
  String* num(int64_t n) const { return core->intToString(int32_t(n)); }

  [[noreturn]] void fail(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr) {
    v.failure(id, a1, a2, a3);
  }

  // ---- the common steps

  void checkStack(int64_t pops, int64_t pushes) {
    if (s.stackDepth < pops) fail(kVerifyStackUnderflow);
    int64_t after = s.stackDepth - pops + pushes;
    if (after > sig->maxStack() || after > v.stackCapacity_) fail(kVerifyStackOverflow);
  }
  void checkRegister(uint32_t index) {
    if (index >= uint32_t(s.localCount)) fail(kVerifyInvalidRegister, core->uintToString(index));
  }
  FrameValue& top(int32_t depth = 1) { return s.peek(depth); }
  void push(Traits* t, bool notNull = false) {
    s.stackValue(s.stackDepth++) = FrameValue{t, notNull || neverNull(t), false};
  }
  void pop(int64_t n = 1) { s.stackDepth -= int32_t(n); }
  void setTop(Traits* t, bool notNull) { top() = FrameValue{t, notNull || neverNull(t), false}; }

  void expectType(Traits* type, int32_t depth) {
    Traits* actual = top(depth).traits;
    if (!type || actual != type) fail(kVerifyIllegalOperandType, text(actual), text(type));
  }
  void stringIndex(uint32_t index) {
    if (index == 0 || index >= pool->stringCount())
      fail(kVerifyCpoolIndexRange, core->uintToString(index), core->uintToString(pool->stringCount()));
  }
  void poolIndex(uint32_t index, uint32_t count) {
    if (index == 0 || index >= count)
      fail(kVerifyCpoolIndexRange, core->uintToString(index), core->uintToString(count));
  }
  void multiname(uint32_t index, Multiname& out) {
    poolIndex(index, pool->multinameCount());
    pool->parseMultinameAt(index, out);
  }
  static int32_t runtimeParts(const Multiname& m) {
    return (m.isRuntimeName() ? 1 : 0) + (m.isRuntimeNamespace() ? 1 : 0);
  }
  // The run-time name parts lie above the object operand: the name on top, the namespace below it.
  void checkRuntimeParts(const Multiname& m) {
    int32_t depth = 1;
    if (m.isRuntimeName()) {
      if (m.isQualified()) expectType(T(kBuiltinString), depth);
      depth++;
    }
    if (m.isRuntimeNamespace()) expectType(T(kBuiltinNamespace), depth);
  }
  String* nameText(const Multiname& m) const {
    std::string t;
    m.printForMessage(t);
    return core->newStringUTF8Cstr(t.c_str());
  }

  void nullCheckIndex(int32_t index) {
    FrameValue& value = s.value(index);
    if (value.notNull) return;
    w->writeNullCheck(&s, index);
    value.notNull = true;
  }
  void nullCheck(int32_t depth) { nullCheckIndex(s.stackIndex(depth)); }
  void coerceIndex(int32_t index, Traits* type) {
    w->writeCoercion(&s, index, type);
    s.value(index).traits = type;
    if (neverNull(type)) s.value(index).notNull = true;
  }
  void coerce(int32_t depth, Traits* type) { coerceIndex(s.stackIndex(depth), type); }

  Traits* resolveType(uint32_t index) {
    poolIndex(index, pool->multinameCount());
    return pool->resolveTypeName(index, toplevel);
  }

  // ---- scopes

  ScopeDescription* declaringScope() const {
    if (ScopeDescription* d = method->declaringScope()) return d;
    Traits* t = method->declaringTraits();
    return t ? t->declaringScope() : nullptr;
  }
  int32_t outerCount() const {
    ScopeDescription* d = declaringScope();
    return d ? d->size() : 0;
  }
  FrameValue globalScope() {
    if (outerCount() > 0) return FrameValue{declaringScope()->entryTraits(0), true, false};
    if (s.scopeDepth <= 0) fail(kVerifyGetScopeOutOfBounds, num(0));
    return s.scopeValue(0);
  }

  // ---- bindings

  Binding bindingOf(Traits* t, const Multiname& name) {
    if (!t || name.isAttribute() || runtimeParts(name)) return kBindNone;
    t->resolve(toplevel);
    return toplevel->getBinding(t, name);
  }
  MethodInfo* bindingMethod(Traits* t, uint32_t id) {
    TraitsBindings* tb = t->getTraitsBindings(toplevel);
    if (!tb->hasTables() || id >= tb->methodCount()) return nullptr;
    return tb->method(id);
  }
  MethodSignature* signatureOf(MethodInfo* m) {
    m->resolveSignature(toplevel);
    return m->getMethodSignature();
  }
  // None for no binding, a method or a setter only; a slot's type; a getter's return type.
  Traits* bindingType(Traits* t, Binding b) {
    if (!t || b == kBindNone || b == kBindingAmbiguous) return nullptr;
    if (isSlotBinding(b)) {
      TraitsBindings* tb = t->getTraitsBindings(toplevel);
      return tb->hasTables() && bindingId(b) < tb->slotCount() ? tb->slotType(bindingId(b)) : nullptr;
    }
    if (bindingKind(b) == kBindGet || bindingKind(b) == kBindGetSet) {
      MethodInfo* getter = bindingMethod(t, bindingId(b));
      return getter ? signatureOf(getter)->returnType() : nullptr;
    }
    return nullptr;
  }

  void earlyBindingPermission(Traits* t) {
    bool allowed = t && t->pool() == pool;
    for (Traits* b = t; allowed && b; b = b->base())
      if (b->pool() != pool && b->getTraitsBindings(toplevel)->slotCount() != 0) allowed = false;
    if (!allowed) fail(kVerifyIllegalEarlyBinding, text(t));
  }
  Traits* slotType(Traits* t, uint32_t slotIndex) {
    t->resolve(toplevel);
    TraitsBindings* tb = t->getTraitsBindings(toplevel);
    if (slotIndex >= tb->slotCount())
      fail(kVerifySlotExceedsCount, core->uintToString(slotIndex + 1), core->uintToString(tb->slotCount()),
           text(t));
    return tb->slotType(slotIndex);
  }
  Traits* superType(int32_t depth) {
    Traits* declarer = method->declaringTraits();
    Traits* base = declarer ? declarer->base() : nullptr;
    if (!base) fail(kVerifyIllegalSuper, method->getMethodName());
    coerce(depth, base);
    return base;
  }
  // The argument count against callee's range, then each argument and the receiver (at depth argc + 1)
  // coerced to its declared type.
  void callArguments(MethodInfo* callee, int32_t argc) {
    MethodSignature* cs = signatureOf(callee);
    int32_t required = cs->requiredParamCount();
    if (argc < required || (argc > cs->paramCount() && !cs->acceptsExtraArgs()))
      fail(kVerifyArgumentCount, callee->getMethodName(), num(required), num(argc));
    for (int32_t k = argc; k >= 1; k--)
      coerce(argc - k + 1, k <= cs->paramCount() ? cs->paramType(k) : nullptr);
    coerce(argc + 1, cs->paramType(0));
  }

  // ---- property search and read

  // findpropstrict, findproperty, getlex: the object in which the name will be found.
  void findProperty(const Multiname& name, uint8_t opcode, uint32_t index) {
    if (!name.isAttribute() && !runtimeParts(name)) {
      int32_t lowest = outerCount() > 0 ? 0 : 1;
      for (int32_t i = s.scopeDepth - 1; i >= lowest; i--) {
        FrameValue entry = s.scopeValue(i);
        if (bindingOf(entry.traits, name) != kBindNone) {
          w->writeOp1(&s, pc, OP_getscopeobject, uint32_t(i), entry.traits);
          s.stackValue(s.stackDepth++) = FrameValue{entry.traits, entry.notNull, false};
          return;
        }
        if (entry.isWith) return fallback(name, opcode, index);
      }
      ScopeDescription* d = declaringScope();
      for (int32_t i = outerCount() - 1; i >= 1; i--)
        if (d->isWith(i)) return fallback(name, opcode, index);
      for (int32_t i = outerCount() - 1; i >= 1; i--) {
        Traits* t = d->entryTraits(i);
        if (bindingOf(t, name) != kBindNone) {
          w->writeOp1(&s, pc, OP_getouterscope, uint32_t(i), t);
          push(t, true);
          return;
        }
      }
      MethodInfo* script = DomainLookup::of(core)->findScriptByMultiname(pool, name);
      if (script && reinterpret_cast<uintptr_t>(script) != kBindingAmbiguous) {
        Traits* st = script->declaringTraits();
        if (!st) fail(kVerifyCorrupt);
        if (script == method) {
          if (outerCount() == 0)
            w->write(&s, pc, OP_getglobalscope, st);
          else
            w->writeOp1(&s, pc, OP_getouterscope, 0, st);
        } else {
          w->writeOp1(&s, pc, OP_finddef, index, st);
        }
        push(st, true);
        return;
      }
      w->writeOp1(&s, pc, opcode == OP_findproperty ? OP_findpropglobal : OP_findpropglobalstrict, index,
                  T(kBuiltinObject));
      push(T(kBuiltinObject), true);
      return;
    }
    fallback(name, opcode, index);
  }
  void fallback(const Multiname& name, uint8_t opcode, uint32_t index) {
    pop(runtimeParts(name));
    w->writeOp1(&s, pc, opcode, index, T(kBuiltinObject));
    push(T(kBuiltinObject), true);
  }

  // getproperty and getlex's second half: the object lies at depth n.
  void readProperty(const Multiname& name, int32_t n, uint32_t index) {
    Traits* objectType = top(n).traits;
    Binding b = bindingOf(objectType, name);
    nullCheck(n);
    Traits* result = nullptr;
    if (isSlotBinding(b)) {
      result = bindingType(objectType, b);
      w->writeOp1(&s, pc, OP_getslot, bindingId(b), result);
      pop(n);
      push(result, false);
      return;
    }
    if (b != kBindingAmbiguous && (bindingKind(b) == kBindGet || bindingKind(b) == kBindGetSet)) {
      if (MethodInfo* getter = bindingMethod(objectType, bindingId(b))) {
        MethodSignature* gs = signatureOf(getter);
        if (gs->requiredParamCount() > 0)
          fail(kVerifyArgumentCount, getter->getMethodName(), num(gs->requiredParamCount()), num(0));
        result = gs->returnType();
      }
    } else if (b == kBindNone && indexedVectorRead(name, objectType)) {
      if (is(objectType, kBuiltinVectorInt)) result = T(kBuiltinInt);
      if (is(objectType, kBuiltinVectorUint)) result = T(kBuiltinUint);
      if (is(objectType, kBuiltinVectorDouble)) result = T(kBuiltinNumber);
    }
    w->writeOp2(&s, pc, OP_getproperty, index, uint32_t(n), result);
    pop(n);
    push(result, false);
  }
  // A run-time name in the public namespace with a numeric index operand.
  bool indexedVectorRead(const Multiname& name, Traits* objectType) {
    if (!objectType || !name.isRuntimeName() || name.isAttribute() || name.isRuntimeNamespace()) return false;
    bool publicNs = false;
    for (uint32_t i = 0; i < name.namespaceCount(); i++)
      if (name.namespaceAt(i) == core->publicNamespace()) publicNs = true;
    return publicNs && numeric(top(1).traits);
  }

  // ---- calls

  // Math's class object and String instances have private twins of some methods, named "_" + name, that skip
  // the public method's argument conversions: Math's when every argument is a number and the count is the
  // twin's, String's when the count fits and every argument has exactly the twin's parameter type. The twin's
  // binding, or none.
  Binding directTwin(Traits* receiverType, const Multiname& name, int32_t argc) {
    bool math = receiverType == core->builtinClassTraits(kMathClassTraits);
    if (!name.name() || !(math || is(receiverType, kBuiltinString))) return kBindNone;
    String* twinName = core->internString(core->concatStrings(core->internStringLatin1("_"), name.name()));
    Binding b = receiverType->getTraitsBindings(toplevel)->findBinding(twinName);
    if (bindingKind(b) != kBindMethod) return kBindNone;
    MethodInfo* twin = bindingMethod(receiverType, bindingId(b));
    if (!twin) return kBindNone;
    MethodSignature* ts = signatureOf(twin);
    if (math ? ts->paramCount() != argc : argc < ts->requiredParamCount() || argc > ts->paramCount())
      return kBindNone;
    for (int32_t k = 1; k <= argc; k++) {
      Traits* argType = top(argc - k + 1).traits;
      if (math ? !numeric(argType) : argType != ts->paramType(k)) return kBindNone;
    }
    return b;
  }

  // callproperty, callproplex, callpropvoid: answers whether the call was bound.
  bool boundCall(const Multiname& name, int32_t argc, uint8_t opcode, uint32_t index) {
    int32_t receiverDepth = argc + 1;
    Traits* receiverType = top(receiverDepth).traits;
    Binding b = bindingOf(receiverType, name);
    if (b == kBindNone || b == kBindingAmbiguous) return false;
    nullCheck(receiverDepth);
    if (bindingKind(b) == kBindMethod) {
      if (Binding twin = directTwin(receiverType, name, argc)) b = twin;
      MethodInfo* callee = bindingMethod(receiverType, bindingId(b));
      if (!callee) return false;
      MethodSignature* cs = signatureOf(callee);
      if (argc < cs->requiredParamCount() || (argc > cs->paramCount() && !cs->acceptsExtraArgs()))
        return false;
      callArguments(callee, argc);
      uint32_t dispatch = receiverType->isInterface() ? 0 : bindingId(b);
      w->writeMethodCall(&s, pc, OP_callmethod, callee, dispatch, uint32_t(argc), cs->returnType());
      pop(argc + 1);
      if (opcode == OP_callpropvoid)
        w->write(&s, pc, OP_pop, nullptr);
      else
        push(cs->returnType(), false);
      return true;
    }
    if (isSlotBinding(b) && argc == 1) {
      Traits* slotT = bindingType(receiverType, b);
      static constexpr struct {
        int32_t classTraits;
        int32_t instance;
        uint8_t convert;
      } kConversions[] = {{kIntClassTraits, kBuiltinInt, OP_convert_i},
                          {kUintClassTraits, kBuiltinUint, OP_convert_u},
                          {kNumberClassTraits, kBuiltinNumber, OP_convert_d},
                          {kStringClassTraits, kBuiltinString, OP_convert_s},
                          {kBooleanClassTraits, kBuiltinBoolean, OP_convert_b}};
      for (const auto& c : kConversions) {
        if (!slotT || slotT != core->builtinClassTraits(c.classTraits)) continue;
        w->write(&s, pc, c.convert, T(c.instance));
        if (opcode == OP_callpropvoid) {
          w->write(&s, pc, OP_pop, nullptr);
          w->write(&s, pc, OP_pop, nullptr);
          pop(2);
        } else {
          w->writeDrop(&s, pc, 1);
          pop(2);
          push(T(c.instance), true);
        }
        return true;
      }
    }
    return false;
  }

  // ---- the rules

  void branchTo(int64_t target) {
    if (target < 0 || target > INT32_MAX) v.failure(kVerifyInvalidBranchTarget);
    v.branch(pc, int32_t(target));
  }

  void apply() {
    uint8_t op = ins.opcode;
    uint32_t a = ins.operand1;
    uint32_t b = ins.operand2;
    int32_t offset = int32_t(a);
    Multiname name;
    switch (op) {
      // ---- control flow
      case OP_bkpt:
      case OP_nop:
      case OP_bkptline:
      case OP_timestamp:
        w->write(&s, pc, OP_nop, nullptr);
        return;
      case OP_label:
        w->write(&s, pc, op, nullptr);
        return;
      case OP_debugline:
        w->writeOp1(&s, pc, op, a, nullptr);
        return;
      case OP_debug:
        if (ins.byteOperand == 1) stringIndex(a);
        w->writeOp1(&s, pc, op, a, nullptr);
        return;
      case OP_debugfile:
        stringIndex(a);
        w->writeOp1(&s, pc, op, a, nullptr);
        return;
      case OP_jump:
        w->writeOp1(&s, pc, op, a, nullptr);
        branchTo(int64_t(next) + offset);
        return;
      case OP_iftrue:
      case OP_iffalse:
        checkStack(1, 0);
        coerce(1, T(kBuiltinBoolean));
        w->writeOp1(&s, pc, op, a, nullptr);
        pop();
        branchTo(int64_t(next) + offset);
        return;
      case OP_ifeq:
      case OP_ifne:
      case OP_iflt:
      case OP_ifle:
      case OP_ifgt:
      case OP_ifge:
      case OP_ifnlt:
      case OP_ifnle:
      case OP_ifngt:
      case OP_ifnge:
      case OP_ifstricteq:
      case OP_ifstrictne:
        checkStack(2, 0);
        w->writeOp1(&s, pc, op, a, nullptr);
        pop(2);
        branchTo(int64_t(next) + offset);
        return;
      case OP_lookupswitch: {
        checkStack(1, 0);
        expectType(T(kBuiltinInt), 1);
        w->writeOp2(&s, pc, op, a, b, nullptr);
        pop();
        branchTo(int64_t(pc) + offset);
        const uint8_t* cases = ins.cases;
        for (uint64_t i = 0; i <= b; i++) branchTo(int64_t(pc) + readOperandS24(cases));
        return;
      }
      case OP_throw:
        checkStack(1, 0);
        w->write(&s, pc, op, nullptr);
        pop();
        return;
      case OP_returnvoid:
        w->write(&s, pc, op, nullptr);
        return;
      case OP_returnvalue:
        checkStack(1, 0);
        coerce(1, sig->returnType());
        w->write(&s, pc, op, nullptr);
        pop();
        return;

      // ---- locals, stack, scopes
      case OP_getlocal:
      case OP_getlocal0:
      case OP_getlocal1:
      case OP_getlocal2:
      case OP_getlocal3: {
        uint32_t r = op == OP_getlocal ? a : uint32_t(op - OP_getlocal0);
        checkStack(0, 1);
        checkRegister(r);
        w->writeOp1(&s, pc, op, r, nullptr);
        s.stackValue(s.stackDepth++) = s.value(int32_t(r));
        return;
      }
      case OP_setlocal:
      case OP_setlocal0:
      case OP_setlocal1:
      case OP_setlocal2:
      case OP_setlocal3: {
        uint32_t r = op == OP_setlocal ? a : uint32_t(op - OP_setlocal0);
        checkStack(1, 0);
        checkRegister(r);
        w->writeOp1(&s, pc, op, r, nullptr);
        s.value(int32_t(r)) = top();
        s.value(int32_t(r)).isWith = false;
        pop();
        return;
      }
      case OP_kill:
        checkRegister(a);
        w->writeOp1(&s, pc, op, a, nullptr);
        s.value(int32_t(a)) = FrameValue{};
        return;
      case OP_inclocal:
      case OP_declocal:
      case OP_inclocal_i:
      case OP_declocal_i:
        checkRegister(a);
        coerceIndex(int32_t(a), T(op == OP_inclocal || op == OP_declocal ? kBuiltinNumber : kBuiltinInt));
        w->writeOp1(&s, pc, op, a, nullptr);
        return;
      case OP_pop:
        checkStack(1, 0);
        w->write(&s, pc, op, nullptr);
        pop();
        return;
      case OP_dup: {
        checkStack(1, 2);
        w->write(&s, pc, op, nullptr);
        FrameValue copy = top();
        s.stackValue(s.stackDepth++) = copy;
        return;
      }
      case OP_swap: {
        checkStack(2, 2);
        w->write(&s, pc, op, nullptr);
        std::swap(top(1), top(2));
        return;
      }
      case OP_pushnull:
        checkStack(0, 1);
        w->write(&s, pc, op, T(kBuiltinNull));
        push(T(kBuiltinNull), false);
        return;
      case OP_pushundefined:
      case OP_pushbyte:
      case OP_pushshort:
      case OP_pushtrue:
      case OP_pushfalse:
      case OP_pushnan: {
        checkStack(0, 1);
        Traits* t = op == OP_pushundefined                    ? T(kBuiltinVoid)
                    : op == OP_pushbyte || op == OP_pushshort ? T(kBuiltinInt)
                    : op == OP_pushnan                        ? T(kBuiltinNumber)
                                                              : T(kBuiltinBoolean);
        w->writeOp1(&s, pc, op, a, t);
        push(t, false);
        return;
      }
      case OP_pushstring:
        checkStack(0, 1);
        stringIndex(a);
        w->writeOp1(&s, pc, op, a, T(kBuiltinString));
        push(T(kBuiltinString), pool->getString(a) != nullptr);
        return;
      case OP_pushint:
      case OP_pushuint:
      case OP_pushdouble: {
        checkStack(0, 1);
        uint32_t count = op == OP_pushint    ? pool->intCount()
                         : op == OP_pushuint ? pool->uintCount()
                                             : pool->doubleCount();
        poolIndex(a, count);
        Traits* t = T(op == OP_pushint ? kBuiltinInt : op == OP_pushuint ? kBuiltinUint : kBuiltinNumber);
        w->writeOp1(&s, pc, op, a, t);
        push(t, true);
        return;
      }
      case OP_pushnamespace:
        checkStack(0, 1);
        poolIndex(a, pool->namespaceCount());
        w->writeOp1(&s, pc, op, a, T(kBuiltinNamespace));
        push(T(kBuiltinNamespace), pool->getNamespace(a) != nullptr);
        return;
      case OP_pushscope:
      case OP_pushwith: {
        checkStack(1, 0);
        if (s.scopeDepth >= sig->maxScope() || s.scopeDepth >= v.scopeCapacity_) fail(kVerifyScopeOverflow);
        if (op == OP_pushscope) {
          ScopeDescription* d = declaringScope();
          int32_t position = outerCount() + s.scopeDepth;
          if (d && position < d->size()) {
            Traits* expected = d->entryTraits(position);
            Traits* actual = top().traits;
            if (!actual || !actual->subtypeof(expected))
              fail(kVerifyIllegalOperandType, text(actual), text(expected));
          }
        }
        nullCheck(1);
        int32_t scopeIndex = s.localCount + s.scopeDepth;
        w->writeOp1(&s, pc, op, uint32_t(scopeIndex), nullptr);
        s.value(scopeIndex) = FrameValue{top().traits, true, op == OP_pushwith};
        if (op == OP_pushwith && s.withBase == -1) s.withBase = s.scopeDepth;
        pop();
        s.scopeDepth++;
        return;
      }
      case OP_popscope:
        if (s.scopeDepth < 1) fail(kVerifyScopeUnderflow);
        s.scopeDepth--;
        w->write(&s, pc, op, nullptr);
        if (s.withBase >= s.scopeDepth) s.withBase = -1;
        return;
      case OP_getscopeobject: {
        checkStack(0, 1);
        uint32_t index = ins.byteOperand;
        if (index >= uint32_t(s.scopeDepth) || a >= uint32_t(s.scopeDepth))
          fail(kVerifyGetScopeOutOfBounds, core->uintToString(index));
        w->writeOp1(&s, pc, op, index, nullptr);
        FrameValue entry = s.scopeValue(int32_t(index));
        entry.isWith = false;
        s.stackValue(s.stackDepth++) = entry;
        return;
      }
      case OP_getouterscope: {
        checkStack(0, 1);
        if (a >= uint32_t(outerCount())) fail(kVerifyGetScopeOutOfBounds, core->uintToString(a));
        Traits* t = declaringScope()->entryTraits(int32_t(a));
        w->writeOp1(&s, pc, op, a, t);
        push(t, true);
        return;
      }
      case OP_getglobalscope: {
        checkStack(0, 1);
        FrameValue g = globalScope();
        w->write(&s, pc, op, g.traits);
        push(g.traits, true);
        return;
      }

      // ---- conversions and arithmetic
      case OP_convert_s:
      case OP_esc_xelem:
      case OP_esc_xattr:
      case OP_typeof:
        checkStack(1, 1);
        w->write(&s, pc, op, T(kBuiltinString));
        setTop(T(kBuiltinString), true);
        return;
      case OP_convert_i:
      case OP_coerce_i:
      case OP_convert_u:
      case OP_coerce_u:
      case OP_convert_d:
      case OP_coerce_d:
      case OP_convert_b:
      case OP_coerce_b:
      case OP_coerce_s:
      case OP_coerce_o:
      case OP_coerce_a: {
        checkStack(1, 1);
        int32_t builtin = op == OP_convert_i || op == OP_coerce_i   ? kBuiltinInt
                          : op == OP_convert_u || op == OP_coerce_u ? kBuiltinUint
                          : op == OP_convert_d || op == OP_coerce_d ? kBuiltinNumber
                          : op == OP_convert_b || op == OP_coerce_b ? kBuiltinBoolean
                          : op == OP_coerce_s                       ? kBuiltinString
                          : op == OP_coerce_o                       ? kBuiltinObject
                                                                    : kBuiltinAny;
        Traits* t = builtin == kBuiltinAny ? nullptr : T(builtin);
        w->write(&s, pc, op, t);
        setTop(t, top().notNull);
        return;
      }
      case OP_convert_o:
      case OP_checkfilter:
        checkStack(1, 1);
        nullCheck(1);
        w->write(&s, pc, op, nullptr);
        return;
      case OP_coerce: {
        checkStack(1, 1);
        Traits* t = resolveType(a);
        w->writeOp1(&s, pc, op, a, t);
        setTop(t, top().notNull);
        return;
      }
      case OP_astype: {
        checkStack(1, 1);
        Traits* t = resolveType(a);
        Traits* actual = top().traits;
        bool unchanged =
            actual == t || (actual && t && !valueType(actual) && !valueType(t) && actual->subtypeof(t));
        if (unchanged) return;
        w->writeOp1(&s, pc, op, a, t);
        setTop(valueType(t) ? T(kBuiltinObject) : t, false);
        return;
      }
      case OP_astypelate: {
        checkStack(2, 1);
        Traits* classType = top().traits;
        Traits* result = nullptr;
        if (classType) {
          Traits* instance = classType->instanceTraits();
          result = !instance || valueType(instance) ? T(kBuiltinObject) : instance;
        }
        w->write(&s, pc, op, result);
        pop(2);
        push(result, false);
        return;
      }
      case OP_istype:
        checkStack(1, 1);
        w->writeOp1(&s, pc, op, a, resolveType(a));
        setTop(T(kBuiltinBoolean), true);
        return;
      case OP_istypelate:
      case OP_instanceof:
      case OP_equals:
      case OP_strictequals:
      case OP_in:
        checkStack(2, 1);
        if (op == OP_in) nullCheck(1);
        w->write(&s, pc, op, T(kBuiltinBoolean));
        pop(2);
        push(T(kBuiltinBoolean), true);
        return;
      case OP_negate:
      case OP_increment:
      case OP_decrement:
        checkStack(1, 1);
        coerce(1, T(kBuiltinNumber));
        w->write(&s, pc, op, T(kBuiltinNumber));
        setTop(T(kBuiltinNumber), true);
        return;
      case OP_bitnot:
      case OP_increment_i:
      case OP_decrement_i:
      case OP_negate_i:
        checkStack(1, 1);
        coerce(1, T(kBuiltinInt));
        w->write(&s, pc, op, T(kBuiltinInt));
        setTop(T(kBuiltinInt), true);
        return;
      case OP_not:
        checkStack(1, 1);
        coerce(1, T(kBuiltinBoolean));
        w->write(&s, pc, op, T(kBuiltinBoolean));
        setTop(T(kBuiltinBoolean), true);
        return;
      case OP_sxi1:
      case OP_sxi8:
      case OP_sxi16:
        checkStack(1, 1);
        coerce(1, T(kBuiltinInt));
        w->write(&s, pc, op, T(kBuiltinInt));
        setTop(T(kBuiltinInt), true);
        return;
      case OP_add: {
        checkStack(2, 1);
        FrameValue l = top(2), r = top(1);
        Traits* result =
            (is(l.traits, kBuiltinString) && l.notNull) || (is(r.traits, kBuiltinString) && r.notNull)
                ? T(kBuiltinString)
            : numeric(l.traits) && numeric(r.traits) ? T(kBuiltinNumber)
                                                     : T(kBuiltinObject);
        w->write(&s, pc, op, result);
        pop(2);
        push(result, true);
        return;
      }
      case OP_subtract:
      case OP_multiply:
      case OP_divide:
      case OP_modulo:
        checkStack(2, 1);
        coerce(2, T(kBuiltinNumber));
        coerce(1, T(kBuiltinNumber));
        w->write(&s, pc, op, T(kBuiltinNumber));
        pop(2);
        push(T(kBuiltinNumber), true);
        return;
      case OP_lshift:
      case OP_rshift:
      case OP_urshift:
      case OP_bitand:
      case OP_bitor:
      case OP_bitxor:
      case OP_add_i:
      case OP_subtract_i:
      case OP_multiply_i: {
        checkStack(2, 1);
        coerce(2, T(kBuiltinInt));
        coerce(1, T(kBuiltinInt));
        Traits* result = T(op == OP_urshift ? kBuiltinUint : kBuiltinInt);
        w->write(&s, pc, op, result);
        pop(2);
        push(result, true);
        return;
      }
      case OP_lessthan:
      case OP_lessequals:
      case OP_greaterthan:
      case OP_greaterequals: {
        checkStack(2, 1);
        Traits* l = top(2).traits;
        Traits* r = top(1).traits;
        if (l && r && numeric(l) != numeric(r)) coerce(numeric(l) ? 1 : 2, T(kBuiltinNumber));
        w->write(&s, pc, op, T(kBuiltinBoolean));
        pop(2);
        push(T(kBuiltinBoolean), true);
        return;
      }

      // ---- domain memory
      case OP_li8:
      case OP_li16:
      case OP_li32:
      case OP_lf32:
      case OP_lf64: {
        checkStack(1, 1);
        coerce(1, T(kBuiltinInt));
        Traits* result = T(op == OP_lf32 || op == OP_lf64 ? kBuiltinNumber : kBuiltinInt);
        uint8_t reported = op;
        if (next < v.codeLength_) {
          uint8_t following = v.codeStart_[next];
          if (op == OP_li8 && following == OP_sxi8) reported = OP_lix8;
          if (op == OP_li16 && following == OP_sxi16) reported = OP_lix16;
        }
        w->write(&s, pc, reported, result);
        setTop(result, true);
        return;
      }
      case OP_si8:
      case OP_si16:
      case OP_si32:
      case OP_sf32:
      case OP_sf64:
        checkStack(2, 0);
        coerce(2, T(op == OP_sf32 || op == OP_sf64 ? kBuiltinNumber : kBuiltinInt));
        coerce(1, T(kBuiltinInt));
        w->write(&s, pc, op, nullptr);
        pop(2);
        return;

      // ---- objects and enumeration
      case OP_newobject:
        checkStack(int64_t(a) * 2, 1);
        for (uint32_t i = 1; i <= a; i++) expectType(T(kBuiltinString), int32_t(2 * i));
        w->writeOp1(&s, pc, op, a, T(kBuiltinObject));
        pop(int64_t(a) * 2);
        push(T(kBuiltinObject), true);
        return;
      case OP_newarray:
        checkStack(a, 1);
        w->writeOp1(&s, pc, op, a, T(kBuiltinArray));
        pop(a);
        push(T(kBuiltinArray), true);
        return;
      case OP_newfunction:
        checkStack(0, 1);
        if (a >= pool->methodCount())
          fail(kVerifyMethodInfoExceedsCount, core->uintToString(a), core->uintToString(pool->methodCount()));
        w->writeOp1(&s, pc, op, a, T(kBuiltinFunction));
        push(T(kBuiltinFunction), true);
        return;
      case OP_newclass: {
        checkStack(1, 1);
        if (a >= pool->classCount())
          fail(kVerifyClassInfoExceedsCount, core->uintToString(a), core->uintToString(pool->classCount()));
        Traits* ct = pool->getClassTraits(a);
        coerce(1, T(kBuiltinClass));
        w->writeOp1(&s, pc, op, a, ct);
        setTop(ct, true);
        return;
      }
      case OP_newactivation: {
        checkStack(0, 1);
        if (!(method->flags() & MethodInfo::kNeedActivation)) fail(kVerifyNewActivation);
        Traits* at = method->activationTraits();
        if (at) at->resolve(toplevel);
        w->write(&s, pc, op, at);
        push(at, true);
        return;
      }
      case OP_newcatch: {
        checkStack(0, 1);
        ExceptionHandlerTable* table = method->exceptions();
        if (!table || a >= uint32_t(table->count())) fail(kVerifyNewActivation);
        Traits* scope = table->entry(int32_t(a)).scope;
        w->writeOp1(&s, pc, op, a, scope);
        push(scope, true);
        return;
      }
      case OP_applytype:
        checkStack(int64_t(a) + 1, 1);
        w->writeOp1(&s, pc, op, a, nullptr);
        pop(int64_t(a) + 1);
        push(nullptr, true);
        return;
      case OP_nextname:
      case OP_nextvalue:
      case OP_hasnext:
        checkStack(2, 1);
        expectType(T(kBuiltinInt), 1);
        w->write(&s, pc, op, nullptr);
        pop(2);
        push(op == OP_hasnext ? T(kBuiltinInt) : nullptr, false);
        return;
      case OP_hasnext2: {
        checkStack(0, 1);
        checkRegister(a);
        checkRegister(b);
        if (a == b) fail(kVerifyHasNext2Registers);
        Traits* indexType = s.value(int32_t(b)).traits;
        if (indexType != T(kBuiltinInt) || !indexType)
          fail(kVerifyIllegalOperandType, text(indexType), text(T(kBuiltinInt)));
        w->writeOp2(&s, pc, op, a, b, nullptr);
        s.value(int32_t(a)) = FrameValue{};
        push(T(kBuiltinBoolean), true);
        return;
      }
      case OP_dxns:
      case OP_dxnslate:
        if (!(method->flags() & MethodInfo::kSetsDxns)) fail(kVerifyCannotSetDxns, method->getMethodName());
        if (op == OP_dxns) {
          stringIndex(a);
          w->writeOp1(&s, pc, op, a, nullptr);
        } else {
          checkStack(1, 0);
          w->write(&s, pc, op, nullptr);
          pop();
        }
        return;

      // ---- properties
      case OP_findpropstrict:
      case OP_findproperty:
      case OP_getlex: {
        if (s.scopeDepth + outerCount() == 0) fail(kVerifyFindPropertyNoScope);
        multiname(a, name);
        if (op == OP_getlex && runtimeParts(name))
          fail(kVerifyIllegalMultiname, core->newStringLatin1("getlex"), nameText(name));
        checkStack(runtimeParts(name), 1);
        if (op != OP_getlex) {
          checkRuntimeParts(name);
          findProperty(name, op, a);
          return;
        }
        findProperty(name, OP_findpropstrict, a);
        readProperty(name, 1, a);
        return;
      }
      case OP_finddef: {
        multiname(a, name);
        if (name.isAttribute() || runtimeParts(name) || !name.name() || !name.isQualified() ||
            name.hasNamespaceSet())
          fail(kVerifyIllegalMultiname, core->newStringLatin1("finddef"), nameText(name));
        checkStack(0, 1);
        MethodInfo* script = DomainLookup::of(core)->findScriptByMultiname(pool, name);
        Traits* t = T(kBuiltinObject);
        if (script && reinterpret_cast<uintptr_t>(script) != kBindingAmbiguous) t = script->declaringTraits();
        if (!t) fail(kVerifyCorrupt);
        w->writeOp1(&s, pc, op, a, t);
        push(t, true);
        return;
      }
      case OP_getproperty: {
        multiname(a, name);
        int32_t n = runtimeParts(name) + 1;
        checkStack(n, 1);
        checkRuntimeParts(name);
        readProperty(name, n, a);
        return;
      }
      case OP_setproperty:
      case OP_initproperty: {
        multiname(a, name);
        int32_t n = runtimeParts(name) + 1;
        checkStack(n + 1, 0);
        // The value on top, the name parts under it, the object under them.
        Traits* objectType = top(n + 1).traits;
        Binding bind = bindingOf(objectType, name);
        nullCheck(n + 1);
        if (isSlotBinding(bind) &&
            (bindingKind(bind) == kBindVar || (op == OP_initproperty && method->isInitializer()))) {
          Traits* t = bindingType(objectType, bind);
          coerce(1, t);
          w->writeOp2(&s, pc, OP_setslot, bindingId(bind), uint32_t(s.stackIndex(n + 1)), t);
        } else if (bind != kBindingAmbiguous &&
                   (bindingKind(bind) == kBindSet || bindingKind(bind) == kBindGetSet)) {
          uint32_t id = bindingId(bind) + (bindingKind(bind) == kBindGetSet ? 1 : 0);
          if (MethodInfo* setter = bindingMethod(objectType, id)) {
            MethodSignature* ss = signatureOf(setter);
            if (ss->requiredParamCount() > 1 || (ss->paramCount() < 1 && !ss->acceptsExtraArgs()))
              fail(kVerifyArgumentCount, setter->getMethodName(), num(ss->requiredParamCount()), num(1));
          }
          w->writeOp2(&s, pc, op, a, uint32_t(n), nullptr);
        } else {
          w->writeOp2(&s, pc, op, a, uint32_t(n), nullptr);
        }
        pop(n + 1);
        return;
      }
      case OP_getsuper:
      case OP_setsuper: {
        multiname(a, name);
        int32_t n = runtimeParts(name) + 1;
        bool set = op == OP_setsuper;
        checkStack(set ? n + 1 : n, set ? 0 : 1);
        if (name.isAttribute())
          fail(kVerifyIllegalMultiname, core->newStringLatin1(kOpcodeTable[op].name), nameText(name));
        int32_t objectDepth = set ? n + 1 : n;
        Traits* base = superType(objectDepth);
        Binding bind = bindingOf(base, name);
        nullCheck(objectDepth);
        w->writeOp2(&s, pc, op, a, uint32_t(n), base);
        if (set) {
          pop(n + 1);
        } else {
          Traits* result = bindingType(base, bind);
          pop(n);
          push(result, false);
        }
        return;
      }
      case OP_deleteproperty:
      case OP_getdescendants: {
        multiname(a, name);
        int32_t n = runtimeParts(name) + 1;
        checkStack(n, 1);
        nullCheck(n);
        w->writeOp2(&s, pc, op, a, uint32_t(n), nullptr);
        pop(n);
        if (op == OP_deleteproperty)
          push(T(kBuiltinBoolean), true);
        else
          push(nullptr, false);
        return;
      }
      case OP_getslot:
      case OP_setslot: {
        bool set = op == OP_setslot;
        checkStack(set ? 2 : 1, set ? 0 : 1);
        int32_t objectDepth = set ? 2 : 1;
        Traits* objectType = top(objectDepth).traits;
        earlyBindingPermission(objectType);
        Traits* t = slotType(objectType, a - 1);
        if (set) coerce(1, t);
        nullCheck(objectDepth);
        w->writeOp1(&s, pc, op, a - 1, t);
        if (set)
          pop(2);
        else
          setTop(t, false);
        return;
      }
      case OP_getglobalslot: {
        checkStack(0, 1);
        FrameValue g = globalScope();
        earlyBindingPermission(g.traits);
        Traits* t = slotType(g.traits, a - 1);
        w->writeOp1(&s, pc, op, a - 1, t);
        push(t, false);
        return;
      }
      case OP_setglobalslot: {
        if (s.scopeDepth == 0 && outerCount() == 0) fail(kVerifyNoGlobalScope);
        checkStack(1, 0);
        Traits* g = outerCount() > 0 ? declaringScope()->entryTraits(0) : s.scopeValue(0).traits;
        earlyBindingPermission(g);
        Traits* t = slotType(g, a - 1);
        coerce(1, t);
        w->writeOp1(&s, pc, op, a - 1, t);
        pop();
        return;
      }

      // ---- calls
      case OP_call:
        checkStack(int64_t(a) + 2, 1);
        w->writeOp1(&s, pc, op, a, nullptr);
        pop(int64_t(a) + 2);
        push(nullptr, false);
        return;
      case OP_construct: {
        checkStack(int64_t(a) + 1, 1);
        Traits* classType = top(int32_t(a) + 1).traits;
        Traits* result = classType ? classType->instanceTraits() : nullptr;
        w->writeOp1(&s, pc, op, a, result);
        pop(int64_t(a) + 1);
        push(result, true);
        return;
      }
      case OP_callmethod: {
        if (a == 0) fail(kVerifyDispIdZero);
        checkStack(int64_t(b) + 1, 1);
        Traits* receiver = top(int32_t(b) + 1).traits;
        if (receiver) fail(kVerifyIllegalEarlyBinding, text(receiver));
        fail(kVerifyCorrupt);
      }
      case OP_callstatic: {
        MethodInfo* callee = a < pool->methodCount() ? pool->getMethod(a) : nullptr;
        PoolEnv* env = v.poolEnv_;
        if (!callee || !env || a >= env->methodEnvCount() || !env->methodEnv(a)) fail(kVerifyCorrupt);
        checkStack(int64_t(b) + 1, 1);
        MethodSignature* cs = signatureOf(callee);
        if (!cs->paramType(0)) fail(kVerifyUnboundCall, callee->getMethodName(), method->getMethodName());
        nullCheck(int32_t(b) + 1);
        callArguments(callee, int32_t(b));
        w->writeMethodCall(&s, pc, op, callee, uint32_t(callee->methodId()), b, cs->returnType());
        pop(int64_t(b) + 1);
        push(cs->returnType(), false);
        return;
      }
      case OP_callsuper:
      case OP_callsupervoid: {
        multiname(a, name);
        int32_t n = runtimeParts(name) + 1;
        checkStack(int64_t(n) + b, 1);
        if (name.isAttribute())
          fail(kVerifyIllegalMultiname, core->newStringLatin1(kOpcodeTable[op].name), nameText(name));
        int32_t receiverDepth = n + int32_t(b);
        Traits* base = superType(receiverDepth);
        Binding bind = bindingOf(base, name);
        Traits* result = nullptr;
        if (bind != kBindingAmbiguous && bindingKind(bind) == kBindMethod) {
          MethodInfo* m = bindingMethod(base, bindingId(bind));
          if (!m) fail(kVerifyCorrupt);
          result = signatureOf(m)->returnType();
        }
        w->writeOp2(&s, pc, op, a, b, base);
        pop(int64_t(n) + b);
        if (op == OP_callsuper) push(result, false);
        return;
      }
      case OP_constructsuper: {
        checkStack(int64_t(a) + 1, 0);
        Traits* base = superType(int32_t(a) + 1);
        base->resolve(toplevel);
        if (MethodInfo* init = base->init()) callArguments(init, int32_t(a));
        w->writeOp1(&s, pc, op, a, base);
        pop(int64_t(a) + 1);
        return;
      }
      case OP_callproperty:
      case OP_callproplex:
      case OP_callpropvoid: {
        multiname(a, name);
        int32_t n = runtimeParts(name) + 1;
        checkStack(int64_t(n) + b, 1);
        if (name.isAttribute()) {
          std::string full;
          name.print(full);
          fail(kVerifyIllegalMultiname, nameText(name), core->newStringUTF8Cstr(full.c_str()));
        }
        checkRuntimeParts(name);
        if (!runtimeParts(name) && boundCall(name, int32_t(b), op, a)) return;
        nullCheck(n + int32_t(b));
        w->writeOp2(&s, pc, op, a, b, nullptr);
        pop(int64_t(n) + b);
        if (op != OP_callpropvoid) push(nullptr, false);
        return;
      }
      case OP_constructprop: {
        multiname(a, name);
        int32_t n = runtimeParts(name) + 1;
        checkStack(int64_t(n) + b, 1);
        if (name.isAttribute())
          fail(kVerifyIllegalMultiname, core->newStringLatin1("constructprop"), nameText(name));
        int32_t objectDepth = n + int32_t(b);
        Traits* objectType = top(objectDepth).traits;
        Traits* classType = bindingType(objectType, bindingOf(objectType, name));
        w->writeOp2(&s, pc, op, a, b, classType);
        pop(int64_t(n) + b);
        Traits* result = classType ? classType->instanceTraits() : nullptr;
        push(result, result != nullptr);
        return;
      }
      default:
        // Every valid opcode has a rule above; the walk refuses the others before it gets here.
        fail(kVerifyIllegalOpcode, method->getMethodName(), core->intToString(op), core->intToString(pc));
    }
  }
};

void Verifier::applyRule(const DecodedInstruction& ins, int32_t pc, int32_t next) {
  VerifierRules rules{*this, *state_, core_, method_, signature_, pool_, toplevel_, writer_, ins, pc, next};
  rules.apply();
}

}  // namespace korvex
