// Class objects: construction and the creation-procedure choice, the lazy prototype, instance creation,
// the class conversion call and the error-throwing operation of error classes.
#include "vm/core/class_closure.h"

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/pool_object.h"
#include "vm/core/print_writer.h"
#include "vm/core/scope_chain.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

ArrayInstanceCreators gArrayCreators;

// Bit 16 of the compatibility word: sealed Array subclasses get plain (non-sealed) arrays.
constexpr uint32_t kDynamicArraySubclasses = 1u << 16;

ClassClosure* classOf(ScriptObject* classObject) {
  return classObject->asClassClosure();
}

}  // namespace

void setArrayInstanceCreators(const ArrayInstanceCreators& creators) {
  gArrayCreators = creators;
}

const ArrayInstanceCreators& arrayInstanceCreators() {
  return gArrayCreators;
}

ClassClosure::ClassClosure(VTable* cvtable) : ScriptObject(cvtable, nullptr) {
  VTable* ivt = cvtable->instanceVTable();
  CreateInstanceProc proposal = ivt ? ivt->createInstanceProc : nullptr;
  // An instance table that still carries another class's lazy hook offers nothing of its own.
  if (!proposal || proposal == lazyCreateInstance) proposal = createInstance;
  createInstanceProc_ = chooseCreateInstanceProc(ivt, proposal);
  installLazyHook();
}

ClassClosure::ClassClosure(VTable* cvtable, CreateInstanceProc createInstanceProc)
    : ScriptObject(cvtable, nullptr) {
  createInstanceProc_ = createInstanceProc ? createInstanceProc : createInstance;
  installLazyHook();
}

ClassClosure::~ClassClosure() {
  // A prototype that died in the same sweep is not touched.
  auto* slot = reinterpret_cast<uintptr_t*>(&prototype_);
  if (*slot && isReleasable(reinterpret_cast<void*>(*slot))) QZgc::releaseRCSlot(slot);
  *slot = 0;
}

CreateInstanceProc ClassClosure::chooseCreateInstanceProc(VTable* ivt, CreateInstanceProc proposal) {
  if (!ivt) return proposal;
  Traits* it = ivt->traits();
  const ArrayInstanceCreators& arrays = gArrayCreators;
  if (arrays.general && arrays.sealed && proposal == arrays.general && !it->isDynamic() &&
      !(ivt->toplevel()->compatibilityBits() & kDynamicArraySubclasses))
    return arrays.sealed;
  if (arrays.plain && it == it->core()->builtinTraits(kBuiltinArray)) return arrays.plain;
  Traits* base = it->base();
  if (base && (base->flags() & kTraitsNoForeignSubclasses) && base->pool() != it->pool())
    return cannotInstantiate;
  return proposal;
}

ClassClosure* ClassClosure::createScriptClass(VTable* cvtable) {
  CreateInstanceProc proc = createInstance;
  VTable* ivt = cvtable->instanceVTable();
  MethodEnv* init = cvtable->init();
  ScopeChain* scope = init ? init->scope() : nullptr;
  if (ivt && ivt->base() && scope && scope->size() > 0) {
    Atom base = scope->getScope(scope->size() - 1);
    if (!isObject(base)) cvtable->toplevel()->throwVerifyError(kCorruptABCError);
    ClassClosure* baseClass = reinterpret_cast<ScriptObject*>(atomPointer(base))->asClassClosure();
    if (baseClass) {
      proc = baseClass->createInstanceProc_;
      const ArrayInstanceCreators& arrays = gArrayCreators;
      if (arrays.general && (proc == arrays.sealed || proc == arrays.plain)) proc = arrays.general;
    }
    proc = chooseCreateInstanceProc(ivt, proc);
  }
  ClassClosure* cc = ScriptObject::createOf<ClassClosure>(cvtable, proc);
  cc->createVanillaPrototype();
  return cc;
}

ScriptObject* ClassClosure::createInstance(ScriptObject* classObject) {
  ClassClosure* cc = classOf(classObject);
  return ScriptObject::create(cc->ivtable(), cc->prototypePtr());
}

ScriptObject* ClassClosure::cannotInstantiate(ScriptObject* classObject) {
  ClassClosure* cc = classOf(classObject);
  Traits* it = cc->ivtable()->traits();
  cc->toplevel()->throwArgumentError(kCantInstantiateError, it->formattedName());
}

ScriptObject* ClassClosure::lazyCreateInstance(ScriptObject* classObject) {
  ClassClosure* cc = classOf(classObject);
  if (!cc->prototype_) {
    ClassClosure* objectClass = cc->toplevel()->objectClass();
    if (objectClass) cc->prototype_ = objectClass->prototypePtr();
  }
  cc->ivtable()->createInstanceProc = cc->createInstanceProc_;
  return cc->createInstanceProc_(cc);
}

void ClassClosure::installLazyHook() {
  if (VTable* ivt = ivtable()) ivt->createInstanceProc = lazyCreateInstance;
}

void ClassClosure::setPrototypePtr(ScriptObject* prototype) {
  prototype_ = prototype;
  if (!prototype) installLazyHook();
}

void ClassClosure::createVanillaPrototype() {
  Toplevel* tl = toplevel();
  VTable* objectVTable = tl->objectVTable();
  if (!objectVTable) return;
  ClassClosure* objectClass = tl->objectClass();
  prototype_ = ScriptObject::create(objectVTable, objectClass ? objectClass->prototypePtr() : nullptr);
}

Atom ClassClosure::getPrototype() const {
  return prototype_ ? prototype_->toAtom() : kUndefinedAtom;
}

void ClassClosure::setPrototype(Atom value) {
  if (isNullOrUndefined(value)) {
    setPrototypePtr(nullptr);
    return;
  }
  if (!isObject(value)) toplevel()->throwTypeError(kPrototypeTypeError);
  setPrototypePtr(reinterpret_cast<ScriptObject*>(atomPointer(value)));
}

void ClassClosure::setConstructorProperty() {
  if (!prototype_) return;
  Atom name = core()->constant(ConstantString::constructor)->toAtom();
  prototype_->setAtomProperty(name, toAtom());
  prototype_->setAtomPropertyIsEnumerable(name, false);
}

ScriptObject* ClassClosure::newInstance() {
  Atom argv[1] = {toAtom()};
  Atom result = construct(0, argv);
  if (!isObject(result)) {
    Traits* it = ivtable() ? ivtable()->traits() : traits();
    toplevel()->throwArgumentError(kCantInstantiateError, it->formattedName());
  }
  return reinterpret_cast<ScriptObject*>(atomPointer(result));
}

Atom ClassClosure::createAndInitialize(CreateInstanceProc proc, int32_t argc, Atom* argv) {
  ScriptObject* object = proc(this);
  argv[0] = object->toAtom();
  if (MethodEnv* init = ivtable()->init()) init->coerceEnter(argc, argv);
  return object->toAtom();
}

Atom ClassClosure::construct(int32_t argc, Atom* argv) {
  VTable* ivt = ivtable();
  if (!ivt) return ScriptObject::construct(argc, argv);
  return createAndInitialize(ivt->createInstanceProc, argc, argv);
}

Atom ClassClosure::call(int32_t argc, Atom* argv) {
  if (argc != 1) toplevel()->throwArgumentError(kClassCoercionArgumentCountError, core()->intToString(argc));
  return coerce(argv[1]);
}

bool ClassClosure::isType(Atom value) {
  VTable* ivt = ivtable();
  return AvmCore::istype(value, ivt ? ivt->traits() : nullptr);
}

Atom ClassClosure::asType(Atom value) {
  return isType(value) ? value : kNullObjectAtom;
}

Atom ClassClosure::coerce(Atom value) {
  VTable* ivt = ivtable();
  if (!ivt) return value;
  return toplevel()->coerce(value, ivt->traits());
}

void ClassClosure::throwError(int32_t id, String* a1, String* a2, String* a3) {
  AvmCore* c = core();
  String* message = c->formatErrorMessage(id, a1, a2, a3);
  Atom argv[3] = {toAtom(), message->toAtom(), intToAtom(id)};
  c->throwAtom(construct(2, argv));
}

bool ClassClosure::gcTrace(QZgc::GC* gc, size_t) {
  traceInstance(gc);
  prototype_.trace(gc);
  return false;
}

size_t ClassClosure::bytesUsed() const {
  // The class table's estimate: the table and its method environments' slots.
  return ScriptObject::bytesUsed() + sizeof(VTable) + size_t(vtable()->methodCount()) * sizeof(MethodEnv*);
}

String* ClassClosure::formatDefaultString() {
  AvmCore* c = core();
  Traits* it = ivtable() ? ivtable()->traits() : traits();
  String* s = c->concatStrings(c->newStringLatin1("[class "), it->formattedName());
  return c->concatStrings(s, c->newStringLatin1("]"));
}

void ClassClosure::printIdentity(PrintWriter& out) {
  Traits* t = traits();
  if (t->name()) {
    out.writeString(t->formattedName());
    return;
  }
  out.write("CC{}@").writeHex(toAtom());
}

}  // namespace korvex
