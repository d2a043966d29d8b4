// interpBytecode: runs one verified bytecode method. One function with a frame of atom slots (locals, scope
// stack, operand stack) and one switch over the opcode byte. The verifier has checked everything static
// (stack and scope depths, register indexes, branch targets, operand kinds, legal opcodes); what is
// dynamic goes to the VM's operations. Interrupts and samples are taken at loop edges only; exceptions
// that reach a method with handlers are dispatched here and continue at the handler's target.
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

inline uint32_t readU30(const uint8_t*& p) {
  return readOperandU30(p);
}

inline int32_t readS24(const uint8_t*& p) {
  return readOperandS24(p);
}

// The frame's slot area: on the native stack (the caller's alloca) or on the collector's alloca stack,
// released on every way out of the activation.
class AllocaArea {
 public:
  explicit AllocaArea(QZgc::GC* gc) : gc_(gc) {}
  void* push(size_t bytes) {
    pushed_ = true;
    return gc_->allocaPush(bytes, mark_);
  }
  ~AllocaArea() {
    if (pushed_) gc_->allocaPopTo(mark_.top);
  }
  AllocaArea(const AllocaArea&) = delete;
  AllocaArea& operator=(const AllocaArea&) = delete;

 private:
  QZgc::GC* gc_;
  QZgc::AllocaMark mark_{};
  bool pushed_ = false;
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

inline Atom equalsAtom(AvmCore* core, Atom a, Atom b) {
  if (isInteger(a) && isInteger(b)) return booleanAtom(a == b);
  return core->equals(a, b);
}

// The int32 value of an atom: int atoms keep their low 32 bits (inline), anything else ToInt32.
inline int32_t int32Of(Atom a) {
  return isInteger(a) ? int32_t(uint32_t(uint64_t(a) >> 3)) : AvmCore::toInt32(a);
}

// increment_i and its kin: ±1 on the int32 value, wrapping.
inline Atom incrementInt32(Atom a, int32_t delta) {
  return intToAtom(int32_t(uint32_t(int32Of(a)) + uint32_t(delta)));
}

inline Atom int32Atom(uint32_t bits) {
  return intToAtom(int32_t(bits));
}

}  // namespace

Atom interpBytecode(MethodEnv* env, int32_t argc, Atom* argv) {
  MethodInfo* const info = env->method();
  PoolObject* const pool = info->pool();
  AvmCore* const core = pool->core();
  Toplevel* const toplevel = env->toplevel();

  // 1. Entry.
  core->stackCheck(toplevel);
  if (!takeInterpreterStep()) throwInterpreterBudgetSpent(core);
  const bool trace = interpTraceOn(core, info);
  if (trace) {
    StringBuffer line(core);
    line.write("interp ").writeString(info->getMethodName()).write("\n");
    consoleWrite(line.c_str());
  }

  MethodSignature* const sig = info->getMethodSignature();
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
                              (debugger ? sizeof(CallStackNode) : 0) + 15) &
                             ~size_t{15};
  const size_t slotBytes = size_t(frameSlots > 0 ? frameSlots : 1) * sizeof(Atom);
  AllocaArea allocaArea(core->gc());
  Atom* const locals = static_cast<Atom*>(
      slotBytes + headerBytes <= kNativeFrameLimit ? alloca(slotBytes) : allocaArea.push(slotBytes));
  MethodFrame methodFrame(core, env);

  // Arguments into locals 0 .. P, defaults for missing optional ones, undefined for the rest.
  {
    const int32_t given = argc < paramCount ? argc : paramCount;
    const int32_t copied = given < localCount ? given + 1 : localCount;
    for (int32_t i = 0; i < copied; i++) locals[i] = argv[i];
    const int32_t firstOptional = paramCount - int32_t(sig->optionalCount()) + 1;
    for (int32_t i = copied; i < localCount; i++)
      locals[i] = (i <= paramCount && i >= firstOptional && i > argc) ? sig->defaultValue(i) : kUndefinedAtom;
    if (paramCount + 1 < localCount) {
      if (flags & MethodInfo::kNeedRest)
        locals[paramCount + 1] = createRestArray(env, argv, argc)->toAtom();
      else if (flags & MethodInfo::kNeedArguments)
        locals[paramCount + 1] = aotNewArguments(env, argv, argc)->toAtom();
    }
  }

  Atom* const scopeBase = locals + localCount;
  Atom* const stackBase = scopeBase + scopeSlots;
  for (int32_t i = 0; i < scopeSlots; i++) scopeBase[i] = kNullObjectAtom;
  ScopeChain* const outer = env->scope();
  auto entryGlobalScope = [&]() -> Atom { return outer->size() > 0 ? outer->getScope(0) : kNullObjectAtom; };

  int32_t scopeDepth = 0;
  int32_t withBase = -1;
  Atom globalScope = entryGlobalScope();
  Atom* sp = stackBase - 1;

  std::optional<CallStackNode> callNode;
  int32_t offset = 0;  // of the instruction running, for the handlers and the debugger
  // The node's position record is the current offset, so that "will it be caught" questions see it.
  if (debugger) {
    callNode.emplace(core, env, info, locals, nullptr, reinterpret_cast<uintptr_t>(&offset));
    debugger->debugMethod(env);
  }

  const uint8_t* const codeStart = pool->blockStart() + sig->codePosition();
  const uint8_t* pc = codeStart;

  std::optional<ExceptionFrame> exceptionFrame;
  if (handlers) exceptionFrame.emplace(core, ExceptionFrame::kSearchScriptHandlers);

  Multiname scratch;
  DomainEnv* domain = nullptr;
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
  auto runtimeName = [&](const Multiname* m, Atom*& top) -> const Multiname* {
    if (!(m->flags() & (Multiname::kRuntimeName | Multiname::kRuntimeNamespace))) return m;
    scratch = *m;
    top = popRuntimeName(env, scratch, top);
    return &scratch;
  };
  auto nullCheck = [&](Atom a) {
    if (isNullOrUndefined(a)) nullReceiverError(env, a);
  };
  auto loopEdge = [&](const uint8_t* target) {
    offset = int32_t(target - codeStart);
    if (core->sampler && core->sampleDue()) core->takeDueSample();
    if (!(flags & MethodInfo::kBuiltin) && core->interruptReason() != kNoInterrupt)
      core->handleInterruptMethodEnv(env);
    if (!takeInterpreterStep()) throwInterpreterBudgetSpent(core);
  };
  auto branch = [&](int32_t delta) {
    const uint8_t* target = pc + delta;
    if (delta < 0) loopEdge(target);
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

  Atom result = kUndefinedAtom;
  for (;;) {
    try {
      for (;;) {
        offset = int32_t(pc - codeStart);
        if (trace) {
          InterpTraceState state{locals,
                                 localCount,
                                 scopeBase,
                                 scopeDepth,
                                 stackBase,
                                 int32_t(sp - stackBase + 1),
                                 callNode ? callNode->file() : nullptr,
                                 callNode ? callNode->line() : 0};
          traceInstruction(core, state, codeStart, pool->blockStart() + pool->blockLength(), offset, pool);
        }
        const uint8_t op = *pc++;
        switch (op) {
          // ---- no operation and debugging
          case OP_bkpt:
          case OP_nop:
          case OP_label:
          case OP_coerce_a:
          case OP_timestamp:
            break;
          case OP_debug:
            pc++;
            readU30(pc);
            pc++;
            readU30(pc);
            break;
          case OP_debugline: {
            uint32_t line = readU30(pc);
            if (debugger) debugger->debugLine(int32_t(line));
            break;
          }
          case OP_debugfile: {
            uint32_t index = readU30(pc);
            if (debugger) debugger->debugFile(pool->getString(index));
            break;
          }
          case OP_bkptline:
            readU30(pc);
            break;

          // ---- control
          case OP_throw:
            core->throwAtom(*sp);
          case OP_returnvoid:
            result = coerceTo(toplevel, sig->returnType(), kUndefinedAtom);
            goto done;
          case OP_returnvalue:
            result = coerceTo(toplevel, sig->returnType(), *sp);
            goto done;
          case OP_dxns: {
            String* uri = pool->getString(readU30(pc));
            methodFrame.setDxns(core->newNamespace(uri ? uri->toAtom() : kNullStringAtom, kPublicNamespace));
            break;
          }
          case OP_dxnslate:
            methodFrame.setDxns(core->newNamespace(core->internAtom(*sp)->toAtom(), kPublicNamespace));
            sp--;
            break;

          // ---- branches
          case OP_jump: {
            int32_t d = readS24(pc);
            branch(d);
            break;
          }
          case OP_iftrue: {
            int32_t d = readS24(pc);
            bool c = truthOf(*sp--);
            if (c) branch(d);
            break;
          }
          case OP_iffalse: {
            int32_t d = readS24(pc);
            bool c = truthOf(*sp--);
            if (!c) branch(d);
            break;
          }
          case OP_ifeq:
          case OP_ifne: {
            int32_t d = readS24(pc);
            Atom b = *sp--, a = *sp--;
            bool eq = equalsAtom(core, a, b) == kTrueAtom;
            if (eq == (op == OP_ifeq)) branch(d);
            break;
          }
          case OP_ifstricteq:
          case OP_ifstrictne: {
            int32_t d = readS24(pc);
            Atom b = *sp--, a = *sp--;
            bool eq = (isInteger(a) && isInteger(b)) ? a == b : AvmCore::stricteq(a, b) == kTrueAtom;
            if (eq == (op == OP_ifstricteq)) branch(d);
            break;
          }
          case OP_iflt:
          case OP_ifnlt: {
            int32_t d = readS24(pc);
            Atom b = *sp--, a = *sp--;
            bool c = lessThan(a, b) == kTrueAtom;
            if (c == (op == OP_iflt)) branch(d);
            break;
          }
          case OP_ifle:  // b < a is false
          case OP_ifnle: {
            int32_t d = readS24(pc);
            Atom b = *sp--, a = *sp--;
            bool c = lessThan(b, a) == kFalseAtom;
            if (c == (op == OP_ifle)) branch(d);
            break;
          }
          case OP_ifgt:  // b < a is true
          case OP_ifngt: {
            int32_t d = readS24(pc);
            Atom b = *sp--, a = *sp--;
            bool c = lessThan(b, a) == kTrueAtom;
            if (c == (op == OP_ifgt)) branch(d);
            break;
          }
          case OP_ifge:  // a < b is false
          case OP_ifnge: {
            int32_t d = readS24(pc);
            Atom b = *sp--, a = *sp--;
            bool c = lessThan(a, b) == kFalseAtom;
            if (c == (op == OP_ifge)) branch(d);
            break;
          }
          case OP_lookupswitch: {  // offsets relative to the opcode itself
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
            break;
          }

          // ---- constants, stack and registers
          case OP_pushnull:
            *++sp = kNullObjectAtom;
            break;
          case OP_pushundefined:
            *++sp = kUndefinedAtom;
            break;
          case OP_pushtrue:
            *++sp = kTrueAtom;
            break;
          case OP_pushfalse:
            *++sp = kFalseAtom;
            break;
          case OP_pushnan:
            *++sp = core->nanAtom();
            break;
          case OP_pushbyte:
            *++sp = intToAtom(int8_t(*pc++));
            break;
          case OP_pushshort:  // the low 16 bits, sign-extended
            *++sp = intToAtom(int16_t(uint16_t(readU30(pc))));
            break;
          case OP_pushstring: {
            String* s = pool->getString(readU30(pc));
            *++sp = s ? s->toAtom() : kNullStringAtom;
            break;
          }
          case OP_pushint:
            *++sp = intToAtom(pool->intAt(readU30(pc)));
            break;
          case OP_pushuint:
            *++sp = uintToAtom(pool->uintAt(readU30(pc)));
            break;
          case OP_pushdouble:
            *++sp = core->doubleToAtom(pool->doubleAt(readU30(pc)));
            break;
          case OP_pushnamespace: {
            Namespace* ns = pool->getNamespace(readU30(pc));
            *++sp = ns ? ns->toAtom() : kNullNamespaceAtom;
            break;
          }
          case OP_pop:
            sp--;
            break;
          case OP_dup:
            sp[1] = sp[0];
            sp++;
            break;
          case OP_swap: {
            Atom t = sp[0];
            sp[0] = sp[-1];
            sp[-1] = t;
            break;
          }
          case OP_getlocal:
            *++sp = locals[readU30(pc)];
            break;
          case OP_setlocal:
            locals[readU30(pc)] = *sp--;
            break;
          case OP_getlocal0:
          case OP_getlocal1:
          case OP_getlocal2:
          case OP_getlocal3:
            *++sp = locals[op - OP_getlocal0];
            break;
          case OP_setlocal0:
          case OP_setlocal1:
          case OP_setlocal2:
          case OP_setlocal3:
            locals[op - OP_setlocal0] = *sp--;
            break;
          case OP_kill:
            locals[readU30(pc)] = kUndefinedAtom;
            break;

          // ---- scope stack
          case OP_pushscope:
          case OP_pushwith: {
            Atom v = *sp--;
            nullCheck(v);
            if (op == OP_pushwith && withBase < 0) withBase = scopeDepth;
            if (scopeDepth == 0 && isNullOrUndefined(globalScope)) globalScope = v;
            scopeBase[scopeDepth++] = v;
            break;
          }
          case OP_popscope:
            scopeDepth--;
            scopeBase[scopeDepth] = kNullObjectAtom;
            if (scopeDepth == 0 && outer->size() == 0) globalScope = kNullObjectAtom;
            if (withBase >= scopeDepth) withBase = -1;
            break;
          case OP_getscopeobject:
            *++sp = scopeBase[readU30(pc)];
            break;
          case OP_getglobalscope:
            *++sp = globalScope;
            break;
          case OP_getouterscope: {
            uint32_t index = readU30(pc);
            if (index >= uint32_t(outer->size())) toplevel->throwVerifyError(kCorruptABCError);
            *++sp = outer->getScope(int32_t(index));
            break;
          }
          case OP_newactivation:
            *++sp = aotNewActivation(env)->toAtom();
            break;
          case OP_newcatch: {
            uint32_t index = readU30(pc);
            if (!handlers || index >= uint32_t(handlers->count()))
              toplevel->throwVerifyError(kCorruptABCError);
            *++sp = aotNewCatchScope(&methodFrame, handlers->entry(int32_t(index)).scope);
            break;
          }

          // ---- name lookup and properties
          case OP_findpropstrict:
          case OP_findproperty: {
            const Multiname* m = runtimeName(multinameAt(readU30(pc)), sp);
            *++sp = findProperty(env, outer, scopeBase, scopeDepth, *m, op == OP_findpropstrict,
                                 withBase >= 0 ? scopeBase + withBase : nullptr);
            break;
          }
          case OP_finddef: {
            uint32_t index = readU30(pc);
            BindingCache* cache = outer->poolEnv() ? outer->poolEnv()->bindingCache() : nullptr;
            if (!cache || index == 0 || index >= cache->count()) toplevel->throwVerifyError(kCorruptABCError);
            *++sp = interpFindDef(const_cast<void**>(cache->entryAddress(index)), &methodFrame)->toAtom();
            break;
          }
          case OP_getlex: {
            const Multiname* m = multinameAt(readU30(pc));
            Atom found = findProperty(env, outer, scopeBase, scopeDepth, *m, true,
                                      withBase >= 0 ? scopeBase + withBase : nullptr);
            *++sp = toplevel->getProperty(found, *m, toVTable(toplevel, found));
            break;
          }
          case OP_getproperty: {
            const Multiname* m = multinameAt(readU30(pc));
            if ((m->flags() & (Multiname::kRuntimeName | Multiname::kRuntimeNamespace)) ==
                Multiname::kRuntimeName) {
              Atom name = sp[0], obj = sp[-1];
              if (isObject(obj)) {
                if (isInteger(name) && atomInteger(name) >= 0 && atomInteger(name) <= int64_t(UINT32_MAX)) {
                  sp--;
                  *sp = objectOf(obj)->getUintProperty(uint32_t(atomInteger(name)));
                  break;
                }
                if (isObject(name) && (objectOf(obj)->traits()->flags() & kTraitsTableByPointer)) {
                  sp--;
                  *sp = objectOf(obj)->getAtomProperty(name);
                  break;
                }
              }
            }
            m = runtimeName(m, sp);
            Atom obj = *sp;
            *sp = toplevel->getProperty(obj, *m, toVTable(toplevel, obj));
            break;
          }
          case OP_setproperty:
          case OP_initproperty: {
            const Multiname* m = multinameAt(readU30(pc));
            Atom value = *sp--;
            if (op == OP_setproperty &&
                (m->flags() & (Multiname::kRuntimeName | Multiname::kRuntimeNamespace)) ==
                    Multiname::kRuntimeName) {
              Atom name = sp[0], obj = sp[-1];
              if (isObject(obj)) {
                if (isInteger(name) && atomInteger(name) >= 0 && atomInteger(name) <= int64_t(UINT32_MAX)) {
                  sp -= 2;
                  objectOf(obj)->setUintProperty(uint32_t(atomInteger(name)), value);
                  break;
                }
                if (isObject(name) && (objectOf(obj)->traits()->flags() & kTraitsTableByPointer)) {
                  sp -= 2;
                  objectOf(obj)->setAtomProperty(name, value);
                  break;
                }
              }
            }
            m = runtimeName(m, sp);
            Atom obj = *sp--;
            if (op == OP_setproperty)
              toplevel->setProperty(obj, *m, value, toVTable(toplevel, obj));
            else
              initProperty(env, obj, *m, value, toVTable(toplevel, obj));
            break;
          }
          case OP_deleteproperty: {
            const Multiname* m = multinameAt(readU30(pc));
            if ((m->flags() & (Multiname::kRuntimeName | Multiname::kRuntimeNamespace)) ==
                Multiname::kRuntimeName) {
              Atom name = sp[0], obj = sp[-1];
              if (isObject(obj)) {
                if (isInteger(name) && atomInteger(name) >= 0 && atomInteger(name) <= int64_t(UINT32_MAX)) {
                  sp--;
                  *sp = booleanAtom(objectOf(obj)->delUintProperty(uint32_t(atomInteger(name))));
                  break;
                }
                if (isObject(name) && (objectOf(obj)->traits()->flags() & kTraitsTableByPointer)) {
                  sp--;
                  *sp = booleanAtom(objectOf(obj)->deleteAtomProperty(name));
                  break;
                }
              }
            }
            if (m->isRuntimeName() && isObject(sp[0]) && objectOf(sp[0])->traits() &&
                objectOf(sp[0])->traits()->builtinType() == kBuiltinXMLList)
              toplevel->throwTypeError(kDeleteUnsupportedError,
                                       Traits::formatName(core, objectOf(sp[0])->traits()));
            m = runtimeName(m, sp);
            *sp = booleanAtom(deleteProperty(env, *sp, *m));
            break;
          }
          case OP_getdescendants: {
            const Multiname* m = runtimeName(multinameAt(readU30(pc)), sp);
            *sp = descendants(env, *sp, *m);
            break;
          }
          case OP_getsuper: {
            const Multiname* m = runtimeName(multinameAt(readU30(pc)), sp);
            superBase();
            *sp = getSuper(env, coerceToSuper(*sp), *m);
            break;
          }
          case OP_setsuper: {
            const Multiname* m = multinameAt(readU30(pc));
            Atom value = *sp--;
            m = runtimeName(m, sp);
            superBase();
            Atom obj = coerceToSuper(*sp--);
            setSuper(env, obj, *m, value);
            break;
          }
          case OP_getslot: {
            uint32_t slot = readU30(pc);
            Atom obj = *sp;
            nullCheck(obj);
            if (!isObject(obj) || slot == 0) toplevel->throwVerifyError(kCorruptABCError);
            *sp = objectOf(obj)->getSlotAtom(slot - 1);
            break;
          }
          case OP_setslot: {
            uint32_t slot = readU30(pc);
            Atom value = *sp--;
            Atom obj = *sp--;
            nullCheck(obj);
            if (!isObject(obj) || slot == 0) toplevel->throwVerifyError(kCorruptABCError);
            objectOf(obj)->coerceAndSetSlot(slot - 1, value);
            break;
          }
          case OP_getglobalslot: {
            uint32_t slot = readU30(pc);
            nullCheck(globalScope);
            if (!isObject(globalScope) || slot == 0) toplevel->throwVerifyError(kCorruptABCError);
            *++sp = objectOf(globalScope)->getSlotAtom(slot - 1);
            break;
          }
          case OP_setglobalslot: {
            uint32_t slot = readU30(pc);
            Atom value = *sp--;
            nullCheck(globalScope);
            if (!isObject(globalScope) || slot == 0) toplevel->throwVerifyError(kCorruptABCError);
            objectOf(globalScope)->coerceAndSetSlot(slot - 1, value);
            break;
          }
          case OP_in: {
            Atom obj = *sp--;
            *sp = toplevel->in(*sp, obj);
            break;
          }
          case OP_hasnext: {
            Atom index = *sp--;
            Atom obj = *sp;
            int32_t i = int32Of(index);
            *sp = intToAtom(isNullOrUndefined(obj) || i < 0 ? 0 : hasNext(env, obj, i));
            break;
          }
          case OP_hasnext2: {
            uint32_t objectReg = readU30(pc);
            uint32_t indexReg = readU30(pc);
            Atom obj = locals[objectReg];
            int32_t index = int32Of(locals[indexReg]);
            bool found = hasNext2(env, obj, index);
            locals[objectReg] = obj;
            locals[indexReg] = intToAtom(index);
            *++sp = booleanAtom(found);
            break;
          }
          case OP_nextname:
          case OP_nextvalue: {
            Atom index = *sp--;
            Atom obj = *sp;
            nullCheck(obj);
            int32_t i = int32Of(index);
            if (i < 1)
              *sp = op == OP_nextname ? kNullStringAtom : kUndefinedAtom;
            else
              *sp = op == OP_nextname ? nextName(env, obj, i) : nextValue(env, obj, i);
            break;
          }
          case OP_checkfilter:
            checkFilter(env, *sp);
            break;

          // ---- calls and construction
          case OP_call: {
            int32_t n = int32_t(readU30(pc));
            Atom* args = sp - n;  // the receiver, then the arguments
            Atom f = args[-1];
            if (!isObject(f)) throwNotAFunction(toplevel);
            Atom r = objectOf(f)->call(n, args);
            sp = args - 1;
            *sp = r;
            break;
          }
          case OP_construct: {
            int32_t n = int32_t(readU30(pc));
            Atom* args = sp - n;  // the constructor's slot becomes the receiver slot
            Atom f = args[0];
            if (!isObject(f)) toplevel->throwTypeError(kConstructOfNonFunctionError);
            Atom r = objectOf(f)->construct(n, args);
            sp = args;
            *sp = r;
            break;
          }
          case OP_callmethod: {
            uint32_t id = readU30(pc);
            int32_t n = int32_t(readU30(pc));
            Atom* args = sp - n;
            nullCheck(args[0]);
            if (id == 0) toplevel->throwVerifyError(kCorruptABCError);
            MethodEnv* target = methodEnvAt(toplevel, toVTable(toplevel, args[0]), id - 1);
            Atom r = target->coerceEnter(n, args);
            sp = args;
            *sp = r;
            break;
          }
          case OP_callstatic: {
            uint32_t index = readU30(pc);
            int32_t n = int32_t(readU30(pc));
            Atom* args = sp - n;
            nullCheck(args[0]);
            MethodEnv* target = staticMethodEnv(env, index, args[0]);
            MethodSignature* ts = target->method()->getMethodSignature();
            if (Traits* receiverType = ts->paramType(0)) args[0] = toplevel->coerce(args[0], receiverType);
            Atom r = target->coerceEnter(n, args);
            sp = args;
            *sp = r;
            break;
          }
          case OP_callsuper:
          case OP_callsupervoid: {
            const Multiname* m = multinameAt(readU30(pc));
            int32_t n = int32_t(readU30(pc));
            Atom* top = sp - n;
            m = runtimeName(m, top);
            Atom* args = top;
            if (top != sp - n) std::memmove(args + 1, sp - n + 1, size_t(n) * sizeof(Atom));
            superBase();
            Atom receiver = coerceToSuper(args[0]);
            Atom r = callSuper(env, receiver, *m, n, args);
            if (op == OP_callsuper) {
              sp = args;
              *sp = r;
            } else {
              sp = args - 1;
            }
            break;
          }
          case OP_callproperty:
          case OP_callproplex:
          case OP_callpropvoid: {
            const Multiname* m = multinameAt(readU30(pc));
            int32_t n = int32_t(readU30(pc));
            Atom* top = sp - n;
            m = runtimeName(m, top);
            Atom* args = top;
            if (top != sp - n) std::memmove(args + 1, sp - n + 1, size_t(n) * sizeof(Atom));
            Atom receiver = args[0];
            VTable* vt = toVTable(toplevel, receiver);
            Binding b = toplevel->getBinding(vt->traits(), *m);
            if (op == OP_callproplex) args[0] = kNullObjectAtom;
            Atom r = callProperty(toplevel, receiver, *m, n, args, vt, b);
            if (op == OP_callpropvoid) {
              sp = args - 1;
            } else {
              sp = args;
              *sp = r;
            }
            break;
          }
          case OP_constructsuper: {
            int32_t n = int32_t(readU30(pc));
            Atom* args = sp - n;
            VTable* base = superBase();
            args[0] = coerceToSuper(args[0]);
            if (MethodEnv* init = base->init()) init->coerceEnter(n, args);
            sp = args - 1;
            break;
          }
          case OP_constructprop: {
            const Multiname* m = multinameAt(readU30(pc));
            int32_t n = int32_t(readU30(pc));
            Atom* top = sp - n;
            m = runtimeName(m, top);
            Atom* args = top;
            if (top != sp - n) std::memmove(args + 1, sp - n + 1, size_t(n) * sizeof(Atom));
            Atom r = interpConstructProperty(toplevel, *m, n, args, toVTable(toplevel, args[0]));
            sp = args;
            *sp = r;
            break;
          }
          case OP_applytype: {
            int32_t n = int32_t(readU30(pc));
            Atom* args = sp - n + 1;
            Atom r = applyTypeFromEnv(env, args[-1], n, args);
            sp = args - 1;
            *sp = r;
            break;
          }
          case OP_newfunction: {
            uint32_t index = readU30(pc);
            MethodInfo* method = pool->getMethod(index);
            if (!method) toplevel->throwVerifyError(kCorruptABCError);
            *++sp = newFunction(env, method, scopeBase)->toAtom();
            break;
          }
          case OP_newclass: {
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
            break;
          }
          case OP_newobject: {
            int32_t n = int32_t(readU30(pc));
            Atom* pairs = sp - 2 * n + 1;
            ScriptObject* o = newObject(env, pairs, n);
            sp = pairs;
            *sp = o->toAtom();
            break;
          }
          case OP_newarray: {
            int32_t n = int32_t(readU30(pc));
            Atom* values = sp - n + 1;
            ScriptObject* a = aotNewArrayEnv(env, values, n);
            sp = values;
            *sp = a->toAtom();
            break;
          }

          // ---- types and conversions
          case OP_convert_i:
          case OP_coerce_i: {
            Atom a = *sp;
            *sp = isInteger(a) ? int32Atom(uint32_t(uint64_t(atomInteger(a)))) : intToAtom(int32Of(a));
            break;
          }
          case OP_convert_u:
          case OP_coerce_u: {
            Atom a = *sp;
            if (!(isInteger(a) && atomInteger(a) >= 0 && atomInteger(a) <= int64_t(UINT32_MAX)))
              *sp = uintToAtom(uint32_t(int32Of(a)));
            break;
          }
          case OP_convert_d:
          case OP_coerce_d:
            if (!isNumber(*sp)) *sp = core->numberAtom(*sp);
            break;
          case OP_convert_b:
          case OP_coerce_b:
            if (!isBoolean(*sp)) *sp = booleanAtom(truthOf(*sp));
            break;
          case OP_convert_s:
            if (!isString(*sp)) *sp = core->atomToString(*sp)->toAtom();
            break;
          case OP_coerce_s: {
            Atom a = *sp;
            if (isNullOrUndefined(a))
              *sp = kNullStringAtom;
            else if (!isString(a))
              *sp = core->atomToString(a)->toAtom();
            break;
          }
          case OP_convert_o:
            nullCheck(*sp);
            break;
          case OP_coerce_o:
            if (*sp == kUndefinedAtom) *sp = kNullObjectAtom;
            break;
          case OP_coerce: {
            Traits* t = typeOperand(readU30(pc));
            *sp = coerceTo(toplevel, t, *sp);
            break;
          }
          case OP_astype: {
            Traits* t = typeOperand(readU30(pc));
            if (!AvmCore::istype(*sp, t)) *sp = kNullObjectAtom;
            break;
          }
          case OP_istype: {
            Traits* t = typeOperand(readU30(pc));
            *sp = booleanAtom(AvmCore::istype(*sp, t));
            break;
          }
          case OP_astypelate:
          case OP_istypelate: {
            Atom type = *sp--;
            nullCheck(type);
            Traits* t = toplevel->classInstanceTraits(type);
            bool is = AvmCore::istype(*sp, t);
            if (op == OP_istypelate)
              *sp = booleanAtom(is);
            else if (!is)
              *sp = kNullObjectAtom;
            break;
          }
          case OP_instanceof: {
            Atom type = *sp--;
            *sp = toplevel->instanceOf(*sp, type);
            break;
          }
          case OP_typeof:
            *sp = aotTypeof(&methodFrame, *sp)->toAtom();
            break;
          case OP_esc_xelem:
            *sp = core->toXMLString(*sp)->toAtom();
            break;
          case OP_esc_xattr:
            *sp = core->escapeAttributeValue(*sp)->toAtom();
            break;

          // ---- arithmetic and logic
          case OP_add: {
            Atom b = *sp--, a = *sp;
            if (isInteger(a) && isInteger(b)) {
              int64_t s = atomInteger(a) + atomInteger(b);
              if (fitsIntegerAtom(s)) {
                *sp = integerAtom(s);
                break;
              }
            } else if (isDouble(a) && isDouble(b)) {
              *sp = core->doubleToAtom(atomDouble(a) + atomDouble(b));
              break;
            }
            *sp = interpAdd(core, a, b);
            break;
          }
          case OP_subtract: {
            Atom b = *sp--, a = *sp;
            if (isInteger(a) && isInteger(b)) {
              int64_t s = atomInteger(a) - atomInteger(b);
              if (fitsIntegerAtom(s)) {
                *sp = integerAtom(s);
                break;
              }
            }
            if (isDouble(a) && isDouble(b))
              *sp = core->doubleToAtom(atomDouble(a) - atomDouble(b));
            else
              *sp = core->doubleToAtom(AvmCore::toNumber(a) - AvmCore::toNumber(b));
            break;
          }
          case OP_multiply: {
            Atom b = *sp--, a = *sp;
            if (isDouble(a) && isDouble(b))
              *sp = core->doubleToAtom(atomDouble(a) * atomDouble(b));
            else
              *sp = core->doubleToAtom(AvmCore::toNumber(a) * AvmCore::toNumber(b));
            break;
          }
          case OP_divide: {
            Atom b = *sp--, a = *sp;
            if (isDouble(a) && isDouble(b))
              *sp = core->doubleToAtom(atomDouble(a) / atomDouble(b));
            else
              *sp = core->doubleToAtom(AvmCore::toNumber(a) / AvmCore::toNumber(b));
            break;
          }
          case OP_modulo: {
            Atom b = *sp--, a = *sp;
            if (isInteger(a) && isInteger(b) && atomInteger(b) != 0) {
              // a - b * trunc(a / b); a zero remainder stays the int 0 whatever the dividend's sign.
              *sp = integerAtom(atomInteger(a) % atomInteger(b));
            } else if (isDouble(a) && isDouble(b)) {
              *sp = core->doubleToAtom(std::fmod(atomDouble(a), atomDouble(b)));
            } else {
              *sp = core->doubleToAtom(std::fmod(AvmCore::toNumber(a), AvmCore::toNumber(b)));
            }
            break;
          }
          case OP_negate: {  // the int 0 negates to the double -0
            Atom a = *sp;
            if (isInteger(a) && atomInteger(a) != 0 && atomInteger(a) != kIntegerAtomMin)
              *sp = integerAtom(-atomInteger(a));
            else
              *sp = core->doubleToAtom(-AvmCore::toNumber(a));
            break;
          }
          case OP_increment:
          case OP_decrement:
            *sp = core->incrementAtom(core->numberAtom(*sp), op == OP_increment ? 1 : -1);
            break;
          case OP_inclocal:
          case OP_declocal: {
            Atom& local = locals[readU30(pc)];
            local = core->incrementAtom(core->numberAtom(local), op == OP_inclocal ? 1 : -1);
            break;
          }
          case OP_increment_i:
          case OP_decrement_i:
            *sp = incrementInt32(*sp, op == OP_increment_i ? 1 : -1);
            break;
          case OP_inclocal_i:
          case OP_declocal_i: {
            Atom& local = locals[readU30(pc)];
            local = incrementInt32(local, op == OP_inclocal_i ? 1 : -1);
            break;
          }
          case OP_negate_i:
            *sp = int32Atom(0u - uint32_t(int32Of(*sp)));
            break;
          case OP_add_i:
          case OP_subtract_i:
          case OP_multiply_i: {
            uint32_t y = uint32_t(int32Of(*sp--));
            uint32_t x = uint32_t(int32Of(*sp));
            *sp = int32Atom(op == OP_add_i ? x + y : op == OP_subtract_i ? x - y : x * y);
            break;
          }
          case OP_lshift:
          case OP_rshift:
          case OP_urshift: {
            uint32_t count = uint32_t(int32Of(*sp--)) & 31;
            int32_t x = int32Of(*sp);
            if (op == OP_lshift)
              *sp = int32Atom(uint32_t(x) << count);
            else if (op == OP_rshift)
              *sp = intToAtom(x >> count);
            else
              *sp = uintToAtom(uint32_t(x) >> count);
            break;
          }
          case OP_bitand:
          case OP_bitor:
          case OP_bitxor: {
            int32_t y = int32Of(*sp--);
            int32_t x = int32Of(*sp);
            *sp = intToAtom(op == OP_bitand ? (x & y) : op == OP_bitor ? (x | y) : (x ^ y));
            break;
          }
          case OP_bitnot:
            *sp = intToAtom(~int32Of(*sp));
            break;
          case OP_not:
            *sp = booleanAtom(!truthOf(*sp));
            break;
          case OP_sxi1:
            *sp = intToAtom(-(int32Of(*sp) & 1));
            break;
          case OP_sxi8:
            *sp = intToAtom(int8_t(uint8_t(int32Of(*sp))));
            break;
          case OP_sxi16:
            *sp = intToAtom(int16_t(uint16_t(int32Of(*sp))));
            break;

          // ---- comparisons
          case OP_equals: {
            Atom b = *sp--;
            *sp = equalsAtom(core, *sp, b);
            break;
          }
          case OP_strictequals: {
            Atom b = *sp--;
            *sp = (isInteger(*sp) && isInteger(b)) ? booleanAtom(*sp == b) : AvmCore::stricteq(*sp, b);
            break;
          }
          case OP_lessthan: {  // a < b is true
            Atom b = *sp--;
            *sp = booleanAtom(lessThan(*sp, b) == kTrueAtom);
            break;
          }
          case OP_lessequals: {  // b < a is false
            Atom b = *sp--;
            *sp = booleanAtom(lessThan(b, *sp) == kFalseAtom);
            break;
          }
          case OP_greaterthan: {  // b < a is true
            Atom b = *sp--;
            *sp = booleanAtom(lessThan(b, *sp) == kTrueAtom);
            break;
          }
          case OP_greaterequals: {  // a < b is false
            Atom b = *sp--;
            *sp = booleanAtom(lessThan(*sp, b) == kFalseAtom);
            break;
          }

          // ---- domain memory
          case OP_li8:
            *sp = intToAtom(domainMemoryLoad<uint8_t>(domainMemory(), toplevel, uint32_t(int32Of(*sp))));
            break;
          case OP_li16:
            *sp = intToAtom(domainMemoryLoad<uint16_t>(domainMemory(), toplevel, uint32_t(int32Of(*sp))));
            break;
          case OP_li32:
            *sp = intToAtom(domainMemoryLoad<int32_t>(domainMemory(), toplevel, uint32_t(int32Of(*sp))));
            break;
          case OP_lf32:
            *sp =
                core->doubleToAtom(domainMemoryLoad<float>(domainMemory(), toplevel, uint32_t(int32Of(*sp))));
            break;
          case OP_lf64:
            *sp = core->doubleToAtom(
                domainMemoryLoad<double>(domainMemory(), toplevel, uint32_t(int32Of(*sp))));
            break;
          case OP_si8:
          case OP_si16:
          case OP_si32:
          case OP_sf32:
          case OP_sf64: {
            uint32_t address = uint32_t(int32Of(*sp--));
            Atom value = *sp--;
            DomainEnv* d = domainMemory();
            switch (op) {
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
            break;
          }

          default:
            // The verifier lets no other byte through; reaching one means the code changed under us.
            toplevel->throwVerifyError(kCorruptABCError);
        }
      }
    } catch (const ScriptThrow&) {
      if (!exceptionFrame) throw;
      // 4. Exception dispatch.
      exceptionFrame->beginCatch();
      Exception* e = core->exceptionAddr;
      int32_t h = findExceptionHandler(handlers, offset, e, handlerAccepts, nullptr);
      if (h < 0) throw;
      const ExceptionHandlerTable::Entry& handler = handlers->entry(h);
      if (core->options().verboseFlags) {
        StringBuffer line(core);
        line.write("enter ").writeString(info->getMethodName()).write(" catch ");
        line.writeString(Traits::formatName(core, handler.type)).write("\n");
        consoleWrite(line.c_str());
      }
      if (callNode) core->callStack = &*callNode;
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

done:
  if (trace) {
    StringBuffer line(core);
    line.write("exit ").writeString(info->getMethodName()).write("\n");
    consoleWrite(line.c_str());
  }
  if (debugger) {
    // The caller's line is replayed once this frame is gone, so that a step can stop after the return.
    callNode.reset();
    debugger->methodReturned();
  }
  return result;
}

}  // namespace korvex
