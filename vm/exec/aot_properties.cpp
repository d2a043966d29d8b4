// Property access by name from compiled code: reads, writes and initialisation through the receiver's
// virtual table and the toplevel's binding search, late names (a name atom from the operand stack),
// runtime namespaces, delete, "in", descendants, super access, enumeration and the early-bound method
// lookups on virtual tables.
#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_internal.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace korvex {

using aot_detail::envOf;
using aot_detail::namespaceOf;
using aot_detail::objectOf;

namespace {

constexpr int32_t kDeleteNotSupportedOnType = 1119;

// Objects used as keys of a receiver whose dynamic properties live in a separate table (dictionaries)
// keep their identity: the receiver's own by-atom operations take the name atom itself.
bool keyedByIdentity(Atom nameAtom, Atom obj) {
  return isObject(nameAtom) && isObject(obj) && (objectOf(obj)->traits()->flags() & kTraitsTableByPointer);
}

// The multiname of a late name: a QName's own name, namespace and flags (the attribute flag kept from
// the compiled multiname), or the name atom's interned text with the compiled namespaces.
Multiname lateName(MethodEnv* env, const Multiname& compiled, Atom nameAtom) {
  Multiname name = compiled;
  AvmCore* core = env->core();
  Toplevel* toplevel = env->toplevel();
  QNameSupport* qnames = toplevel->qnameSupport();
  if (isObject(nameAtom) && objectOf(nameAtom)->traits()->builtinType() == kBuiltinQName && qnames &&
      qnames->isQName(nameAtom)) {
    String* local = qnames->localName(nameAtom);
    String* uri = qnames->uri(nameAtom);
    uint32_t attribute = compiled.flags() & Multiname::kAttribute;
    if (uri) {
      Namespace* ns = core->internNamespace(core->newNamespace(uri->toAtom(), kPublicNamespace));
      name = Multiname(ns, local ? core->internString(local) : nullptr);
    } else {
      // A QName without a namespace matches every namespace.
      name = Multiname(static_cast<Namespace*>(nullptr), local ? core->internString(local) : nullptr, false);
    }
    name.setFlags(name.flags() | attribute);
    return name;
  }
  name.setName(core->internAtom(nameAtom));
  name.setFlags(name.flags() & ~uint32_t{Multiname::kRuntimeName});
  return name;
}

VTable* receiverVTable(MethodEnv* env, Atom obj) {
  return toVTable(env->toplevel(), obj);
}

String* typeName(Toplevel* toplevel, Atom value) {
  return Traits::formatName(toplevel->core(), toplevel->toTraits(value));
}

MethodEnv* builtinInstanceMethod(MethodFrame* frame, int32_t classIndex, uint32_t dispatchIndex) {
  Toplevel* toplevel = envOf(frame)->toplevel();
  ClassClosure* cls = toplevel->builtinClass(classIndex);
  if (!cls) toplevel->throwVerifyError(kCorruptABCError);
  return methodEnvAt(toplevel, cls->ivtable(), dispatchIndex);
}

}  // namespace

Atom aotGetProperty(MethodFrame* frame, const Multiname* name, Atom obj) {
  MethodEnv* env = envOf(frame);
  return env->toplevel()->getProperty(obj, *name, receiverVTable(env, obj));
}

Atom aotGetPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameAtom, Atom obj) {
  if (keyedByIdentity(nameAtom, obj)) return objectOf(obj)->getAtomProperty(nameAtom);
  MethodEnv* env = envOf(frame);
  Multiname late = lateName(env, *name, nameAtom);
  return env->toplevel()->getProperty(obj, late, receiverVTable(env, obj));
}

Atom aotGetPropertyRuntimeNs(MethodFrame* frame, const Multiname* name, Atom nsAtom, Atom obj) {
  MethodEnv* env = envOf(frame);
  if (!isNamespace(nsAtom)) env->toplevel()->throwTypeError(kIllegalNamespaceError);
  Multiname qualified = *name;
  qualified.setFlags(qualified.flags() & ~uint32_t{Multiname::kRuntimeNamespace});
  qualified.setNamespace(env->core()->internNamespace(namespaceOf(nsAtom)));
  qualified.setFlags(qualified.flags() | Multiname::kQualified);
  return env->toplevel()->getProperty(obj, qualified, receiverVTable(env, obj));
}

void aotSetProperty(MethodFrame* frame, const Multiname* name, Atom obj, Atom value) {
  MethodEnv* env = envOf(frame);
  env->toplevel()->setProperty(obj, *name, value, receiverVTable(env, obj));
}

void aotSetPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameAtom, Atom obj, Atom value) {
  if (keyedByIdentity(nameAtom, obj)) return objectOf(obj)->setAtomProperty(nameAtom, value);
  MethodEnv* env = envOf(frame);
  Multiname late = lateName(env, *name, nameAtom);
  env->toplevel()->setProperty(obj, late, value, receiverVTable(env, obj));
}

void aotInitProperty(MethodFrame* frame, const Multiname* name, Atom obj, Atom value) {
  MethodEnv* env = envOf(frame);
  initProperty(env, obj, *name, value, receiverVTable(env, obj));
}

void aotInitPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameAtom, Atom obj, Atom value) {
  if (keyedByIdentity(nameAtom, obj)) return objectOf(obj)->setAtomProperty(nameAtom, value);
  MethodEnv* env = envOf(frame);
  Multiname late = lateName(env, *name, nameAtom);
  initProperty(env, obj, late, value, receiverVTable(env, obj));
}

bool aotDeletePropertyLate(MethodFrame* frame, const Multiname* name, Atom nameAtom, Atom obj) {
  MethodEnv* env = envOf(frame);
  if (isObject(nameAtom) && objectOf(nameAtom)->traits()->builtinType() == kBuiltinXMLList) {
    Toplevel* toplevel = env->toplevel();
    toplevel->throwTypeError(kDeleteNotSupportedOnType, typeName(toplevel, nameAtom));
  }
  if (keyedByIdentity(nameAtom, obj)) return objectOf(obj)->deleteAtomProperty(nameAtom);
  Multiname late = lateName(env, *name, nameAtom);
  return deleteProperty(env, obj, late);
}

bool aotIn(MethodFrame* frame, Atom nameAtom, Atom obj) {
  return envOf(frame)->toplevel()->in(nameAtom, obj) == kTrueAtom;
}

Atom aotGetDescendants(MethodFrame* frame, const Multiname* name, Atom obj) {
  return descendants(envOf(frame), obj, *name);
}

Atom aotGetSuper(MethodFrame* frame, const Multiname* name, Atom obj) {
  return getSuper(envOf(frame), obj, *name);
}

void aotSetSuper(MethodFrame* frame, const Multiname* name, Atom obj, Atom value) {
  setSuper(envOf(frame), obj, *name, value);
}

Atom aotNextName(MethodFrame* frame, Atom obj, int32_t index) {
  if (index < 1) return kNullStringAtom;
  return nextName(envOf(frame), obj, index);
}

Atom aotNextValue(MethodFrame* frame, Atom obj, int32_t index) {
  if (index < 1) return kUndefinedAtom;
  return nextValue(envOf(frame), obj, index);
}

MethodEnv* aotGetVTableMethod(MethodFrame* frame, uint32_t dispatchIndex, Atom obj) {
  MethodEnv* env = envOf(frame);
  return methodEnvAt(env->toplevel(), receiverVTable(env, obj), dispatchIndex);
}

MethodEnv* aotStringMethod(MethodFrame* frame, uint32_t dispatchIndex) {
  return builtinInstanceMethod(frame, kStringClassIndex, dispatchIndex);
}

MethodEnv* aotNumberMethod(MethodFrame* frame, uint32_t dispatchIndex) {
  return builtinInstanceMethod(frame, kNumberClassIndex, dispatchIndex);
}

MethodEnv* aotNamespaceMethod(MethodFrame* frame, uint32_t dispatchIndex) {
  return builtinInstanceMethod(frame, kNamespaceClassIndex, dispatchIndex);
}

}  // namespace korvex
