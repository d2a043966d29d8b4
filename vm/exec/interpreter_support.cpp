// The interpreter's supporting operations: runtime names from the operand stack, type names, constructprop
// by binding kind, the general "+", the global binding cache, static and array helpers, the domain-memory
// range error and the instruction trace. interpreter.cpp holds the frame and the dispatch.
#include <cstring>
#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/platform_services.h"
#include "vm/core/pool_object.h"
#include "vm/core/print_writer.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_support.h"
#include "vm/exec/interpreter.h"
#include "vm/exec/opcode_table.h"
#include "vm/exec/pool_env.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr int32_t kCallMethodAsConstructorError = 1064;
// Bit 1 of the compatibility flags: constructprop constructs a slot's non-null value whatever its type.
constexpr uint32_t kConstructAnySlotValue = 0x02;
// Trace lines show at most this many operand-stack entries (the top ones).
constexpr int32_t kTracedStackEntries = 21;

inline ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<ScriptObject*>(atomPointer(a));
}

String* multinameText(AvmCore* core, const Multiname& name) {
  std::string text;
  name.printForMessage(text);
  return core->newStringUTF8Cstr(text.c_str());
}

// Constructs a found value: only non-null objects construct, anything else is TypeError 1007.
Atom constructValue(Toplevel* toplevel, Atom f, int32_t argc, Atom* argv) {
  if (!isObject(f)) toplevel->throwTypeError(kConstructOfNonFunctionError);
  return objectOf(f)->construct(argc, argv);
}

}  // namespace

ScriptObject* interpFindDef(void** entry, MethodFrame* frame) {
  if (void* cached = *entry) return static_cast<ScriptObject*>(cached);
  return aotResolveGlobalBinding(entry, frame);
}

Atom interpConstructProperty(Toplevel* toplevel, const Multiname& name, int32_t argc, Atom* argv,
                             VTable* vtable) {
  AvmCore* core = toplevel->core();
  Atom receiver = argv[0];
  Binding b = toplevel->getBinding(vtable->traits(), name);
  switch (b == kBindingAmbiguous ? kBindNone : bindingKind(b)) {
    case kBindMethod:
      toplevel->throwTypeError(kCallMethodAsConstructorError, multinameText(core, name));
    case kBindVar:
    case kBindConst: {
      if (!isObject(receiver)) toplevel->throwTypeError(kConstructOfNonFunctionError);
      Atom value = objectOf(receiver)->getSlotAtom(bindingId(b));
      if (isObject(value)) {
        Traits* t = objectOf(value)->traits();
        Traits* classType = core->builtinTraits(kBuiltinClass);
        Traits* functionType = core->builtinTraits(kBuiltinFunction);
        if (t && ((classType && t->subtypeof(classType)) || (functionType && t->subtypeof(functionType))))
          return objectOf(value)->construct(argc, argv);
      }
      if (toplevel->compatibilityBits() & kConstructAnySlotValue) {
        if (isNullOrUndefined(value)) toplevel->throwTypeError(kConstructOfNonFunctionError);
        return constructValue(toplevel, value, argc, argv);
      }
      toplevel->throwTypeError(kNotConstructorError, multinameText(core, name));
    }
    case kBindGet:
    case kBindGetSet: {
      Atom self[1] = {receiver};
      Atom f = methodEnvAt(toplevel, vtable, bindingId(b))->coerceEnter(0, self);
      return constructValue(toplevel, f, argc, argv);
    }
    case kBindSet:
      toplevel->throwReferenceError(kWriteOnlyError, multinameText(core, name),
                                    Traits::formatName(core, vtable->traits()));
    default: {
      // No binding: the receiver's own property, a primitive's through its type's prototype.
      ScriptObject* holder = isObject(receiver) ? objectOf(receiver) : toplevel->toPrototype(receiver);
      argv[0] = holder->toAtom();
      Atom f = holder->getMultinameProperty(&name);
      return constructValue(toplevel, f, argc, argv);
    }
  }
}

Atom interpAdd(AvmCore* core, Atom a, Atom b) {
  return aotAdd(core, a, b);
}

Atom* popRuntimeName(MethodEnv* env, Multiname& copy, Atom* sp) {
  AvmCore* core = env->core();
  Toplevel* toplevel = env->toplevel();
  if (copy.isRuntimeName()) {
    Atom name = *sp;
    QNameSupport* qnames = toplevel->qnameSupport();
    Traits* qnameTraits = core->builtinTraits(kBuiltinQName);
    if (qnames && isObject(name) && qnameTraits && objectOf(name)->traits() == qnameTraits) {
      // The QName's own name and namespace; the instruction's attribute flag stays.
      uint32_t flags = copy.flags() & Multiname::kAttribute;
      bool hadRuntimeNamespace = copy.isRuntimeNamespace();
      String* uri = qnames->uri(name);
      copy.setName(qnames->localName(name));
      if (uri) {
        copy.setNamespace(core->internNamespace(core->newNamespace(uri->toAtom(), kPublicNamespace)));
        flags |= Multiname::kQualified;
      } else {
        copy.setNamespace(nullptr);
      }
      copy.setFlags(flags);
      sp--;
      // A runtime namespace below the QName is consumed and not used.
      if (hadRuntimeNamespace) sp--;
      return sp;
    }
    copy.setName(core->internAtom(name));
    copy.setFlags(copy.flags() & ~uint32_t(Multiname::kRuntimeName));
    sp--;
  }
  if (copy.isRuntimeNamespace()) {
    Atom ns = *sp;
    if (!isNamespace(ns)) toplevel->throwTypeError(kIllegalNamespaceError);
    copy.setNamespace(core->internNamespace(reinterpret_cast<Namespace*>(atomPointer(ns))));
    copy.setFlags(copy.flags() & ~uint32_t(Multiname::kRuntimeNamespace | Multiname::kNamespaceSet));
    sp--;
  }
  return sp;
}

Traits* resolveTypeName(uint32_t index, PoolObject* pool, Toplevel* toplevel) {
  return index ? pool->resolveTypeName(index, toplevel) : nullptr;
}

MethodEnv* staticMethodEnv(MethodEnv* env, uint32_t index, Atom receiver) {
  Toplevel* toplevel = env->toplevel();
  PoolEnv* poolEnv = env->scope()->poolEnv();
  MethodInfo* method = env->method()->pool()->getMethod(index);
  if (!method) toplevel->throwVerifyError(kCorruptABCError);
  bool cached = poolEnv && index < poolEnv->methodEnvCount();
  if (cached) {
    if (MethodEnv* known = poolEnv->methodEnv(index)) return known;
  }
  // A method bound to a class already has its environment in the tables of the receiver's type.
  MethodEnv* found = nullptr;
  for (VTable* vt = toVTable(toplevel, receiver); vt && !found; vt = vt->base()) {
    for (uint32_t id = 0; id < vt->methodCount() && !found; id++)
      if (MethodEnv* e = vt->method(id); e && e->method() == method) found = e;
  }
  if (!found) {
    method->resolveSignature(toplevel);
    found = MethodEnv::create(method, env->scope());
  }
  if (cached) poolEnv->setMethodEnv(index, found);
  return found;
}

void throwDomainMemoryRange(Toplevel* toplevel) {
  toplevel->throwRangeError(kInvalidRangeError);
}

void throwInterpreterBudgetSpent(AvmCore* core) {
  interpreterBudget = 0;
  Exception* e = Exception::create(core, core->newStringLatin1("interpreter budget spent")->toAtom());
  e->setFlags(e->flags() | Exception::kTerminationFlag);
  core->throwException(e);
}

bool interpTraceOn(AvmCore* core, MethodInfo* method) {
  return core->isVerboseFor(kVerboseInterp, method);
}

void traceInstruction(AvmCore* core, const InterpTraceState& state, const uint8_t* code, const uint8_t* end,
                      int32_t offset, PoolObject* pool) {
  StringBuffer line(core);
  line.write("                          [");
  for (int32_t i = 0; i < state.localCount; i++) {
    if (i) line.write(" ");
    line.writeAtom(state.locals[i]);
  }
  line.write("] {");
  for (int32_t i = 0; i < state.scopeDepth; i++) {
    if (i) line.write(" ");
    line.writeAtom(state.scopes[i]);
  }
  line.write("} (");
  int32_t first = 0;
  if (state.stackDepth > kTracedStackEntries) {
    first = state.stackDepth - kTracedStackEntries;
    line.write("...").writeInt(first).write(": ");
  }
  for (int32_t i = first; i < state.stackDepth; i++) {
    if (i > first) line.write(" ");
    line.writeAtom(state.stack[i]);
  }
  line.write(")\n  ");
  if (state.file) {
    line.write("[").writeString(state.file).write(":").writeInt(state.line).write("] ");
  }
  line.writeInt(offset).write(":");
  printInstruction(line, code + offset, end, offset, pool);
  line.write("\n");
  consoleWrite(line.c_str());
}

}  // namespace korvex
