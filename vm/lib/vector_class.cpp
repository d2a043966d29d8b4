// The vector class objects: construction and the coercion call of the specialisations, type application
// of the generic Vector, and the Vector.<T> classes made on demand (traits derived from Vector$object's,
// tables resolved in Vector$object's scopes, one class per element class and domain).
#include "vm/lib/vector_class.h"

#include "vm/core/avm_core.h"
#include "vm/core/domain.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

Traits* builtinInstanceTraits(VTable* cvtable, BuiltinType type) {
  return cvtable->traits()->core()->builtinTraits(type);
}

// "Vector.<T>()" for the argument-count error of a constructor.
String* constructorName(TypedVectorClass* c) {
  AvmCore* core = c->core();
  String* name = Traits::formatName(core, c->ivtable()->traits());
  return core->concatStrings(name, core->newStringLatin1("()"));
}

// What the object encoding writes as an object vector's element type: null for Vector.<*> only, since
// Vector.<Object> has the same element traits but a class of its own.
Traits* objectVectorElementType(ScriptObject* vector) {
  auto* v = dynamic_cast<ObjectVectorObject*>(vector);
  if (!v) return nullptr;
  TypedVectorClass* c = v->vectorClass();
  return c == v->toplevel()->builtinClass(kObjectVectorClassIndex) ? nullptr : c->elementType();
}

}  // namespace

// ---- the specialisations

TypedVectorClass::TypedVectorClass(VTable* cvtable, Traits* elementType) : ClassClosure(cvtable) {
  elementType_ = elementType;
}

bool TypedVectorClass::gcTrace(QZgc::GC* gc, size_t cursor) {
  elementType_.trace(gc);
  return ClassClosure::gcTrace(gc, cursor);
}

Atom TypedVectorClass::construct(int32_t argc, Atom* argv) {
  if (argc > 2)
    toplevel()->throwArgumentError(kVectorArgumentCountError, constructorName(this), core()->intToString(2),
                                   core()->intToString(argc));
  uint32_t length = argc >= 1 ? AvmCore::toUint32(argv[1]) : 0;
  bool fixed = argc >= 2 && AvmCore::toBoolean(argv[2]);
  return newVector(length, fixed)->toAtom();
}

Atom TypedVectorClass::call(int32_t argc, Atom* argv) {
  Toplevel* tl = toplevel();
  if (argc != 1) tl->throwArgumentError(kClassCoercionArgumentCountError, core()->intToString(argc));
  Atom value = argv[1];
  Traits* type = ivtable()->traits();
  if (AvmCore::istype(value, type)) return value;
  if (!isObject(value))
    tl->throwTypeError(kCheckTypeFailedError, core()->atomToString(value), Traits::formatName(core(), type));
  auto* object = reinterpret_cast<ScriptObject*>(atomPointer(value));
  return newVectorFromIndexed(object, object->getLengthProperty())->toAtom();
}

VectorObject* TypedVectorClass::newVectorFromIndexed(ScriptObject* object, uint32_t count) {
  VectorObject* v = newVector(0, false);
  v->checkLength(count);
  for (uint32_t i = 0; i < count; i++) {
    Atom element = object->getUintProperty(i);
    v->push(&element, 1);
  }
  return v;
}

template <class Object>
NumericVectorClass<Object>::NumericVectorClass(VTable* cvtable, Traits* elementType)
    : TypedVectorClass(cvtable, elementType) {
  createVanillaPrototype();
}

template <class Object>
VectorObject* NumericVectorClass<Object>::newVector(uint32_t length, bool fixed) {
  if (length > kMaxVectorLength) toplevel()->throwMemoryError(kOutOfMemoryError);
  Object* v = ScriptObject::createOf<Object>(ivtable(), prototypePtr(), this);
  if (length) v->setLength(length);
  v->setFixed(fixed);
  return v;
}

IntVectorClass::IntVectorClass(VTable* cvtable)
    : NumericVectorClass(cvtable, builtinInstanceTraits(cvtable, kBuiltinInt)) {}
UIntVectorClass::UIntVectorClass(VTable* cvtable)
    : NumericVectorClass(cvtable, builtinInstanceTraits(cvtable, kBuiltinUint)) {}
DoubleVectorClass::DoubleVectorClass(VTable* cvtable)
    : NumericVectorClass(cvtable, builtinInstanceTraits(cvtable, kBuiltinNumber)) {}

ObjectVectorClass::ObjectVectorClass(VTable* cvtable)
    : TypedVectorClass(cvtable, builtinInstanceTraits(cvtable, kBuiltinObject)) {
  createVanillaPrototype();
  setAmfVectorElementProc(&objectVectorElementType);
}

ObjectVectorClass::ObjectVectorClass(VTable* cvtable, Traits* elementType, ScriptObject* prototype)
    : TypedVectorClass(cvtable, elementType) {
  setPrototypePtr(prototype);
}

VectorObject* ObjectVectorClass::newVector(uint32_t length, bool fixed) {
  if (length > kMaxVectorLength) toplevel()->throwMemoryError(kOutOfMemoryError);
  auto* v = ScriptObject::createOf<ObjectVectorObject>(ivtable(), prototypePtr(), this);
  if (length) v->setLength(length);
  v->setFixed(fixed);
  return v;
}

// ---- the generic Vector

VectorClass::VectorClass(VTable* cvtable) : ClassClosure(cvtable) {
  createVanillaPrototype();
}

Atom VectorClass::construct(int32_t, Atom*) {
  toplevel()->throwTypeError(kConstructOfNonFunctionError);
}

Atom VectorClass::applyTypeArgs(int32_t argc, Atom* argv) {
  Toplevel* tl = toplevel();
  AvmCore* c = core();
  if (argc != 1)
    tl->throwTypeError(kVectorTypeArgumentCountError, Traits::formatName(c, vtable()->traits()),
                       c->intToString(1), c->intToString(argc));
  Atom type = argv[0];
  ClassClosure* element = nullptr;
  if (!isNullOrUndefined(type)) {
    ScriptObject* o = isObject(type) ? reinterpret_cast<ScriptObject*>(atomPointer(type)) : nullptr;
    element = o ? o->asClassClosure() : nullptr;
    if (!element || !o->traits()->instanceTraits()) tl->throwVerifyError(kCorruptABCError);
  }
  return getTypedVectorClass(tl, element)->toAtom();
}

String* VectorClass::specialisedName(Traits* elementTraits) {
  return vectorTypeName(elementTraits);
}

TypedVectorClass* VectorClass::getTypedVectorClass(Toplevel* toplevel, ClassClosure* elementClass) {
  auto builtin = [toplevel](int32_t index) {
    auto* c = dynamic_cast<TypedVectorClass*>(toplevel->builtinClass(index));
    if (!c) toplevel->throwVerifyError(kCorruptABCError);
    return c;
  };
  if (!elementClass) return builtin(kObjectVectorClassIndex);
  Traits* element = elementClass->ivtable() ? elementClass->ivtable()->traits() : nullptr;
  if (!element) toplevel->throwVerifyError(kCorruptABCError);
  AvmCore* core = toplevel->core();
  if (element == core->builtinTraits(kBuiltinInt)) return builtin(kIntVectorClassIndex);
  if (element == core->builtinTraits(kBuiltinUint)) return builtin(kUIntVectorClassIndex);
  if (element == core->builtinTraits(kBuiltinNumber)) return builtin(kDoubleVectorClassIndex);

  Domain* domain = element->pool() ? element->pool()->domain() : nullptr;
  if (!domain) toplevel->throwVerifyError(kCorruptABCError);
  if (ScriptObject* made = domain->getVectorClass(elementClass)) return static_cast<TypedVectorClass*>(made);

  TypedVectorClass* objectVector = builtin(kObjectVectorClassIndex);
  VTable* templateClassTable = objectVector->vtable();
  VTable* templateInstanceTable = objectVector->ivtable();
  Traits* itraits = parameterizedVectorTraits(element);
  if (!itraits) toplevel->throwVerifyError(kCorruptABCError);
  Traits* templateClassTraits = templateClassTable->traits();
  String* className = core->concatStrings(itraits->name(), core->newStringLatin1("$"));
  Traits* ctraits = Traits::createParameterizedVector(templateClassTraits, templateClassTraits->base(),
                                                      nullptr, itraits->ns(), core->internString(className));
  ctraits->setInstanceTraits(itraits);
  itraits->resolve(toplevel);
  ctraits->resolve(toplevel);

  // The new tables run Vector$object's methods, so they take its scopes.
  VTable* ivtable = VTable::create(itraits, templateInstanceTable, toplevel);
  VTable* cvtable = VTable::create(ctraits, templateClassTable->base(), toplevel);
  ScopeChain* classScope = templateClassTable->init()->scope();
  ScopeChain* instanceScope = templateInstanceTable->init()->scope();
  ivtable->resolveSignatures(instanceScope->cloneWithNewVTable(ivtable, instanceScope->poolEnv()));
  ivtable->createInstanceProc = templateInstanceTable->createInstanceProc;
  cvtable->setInstanceVTable(ivtable);
  cvtable->resolveSignatures(classScope->cloneWithNewVTable(cvtable, classScope->poolEnv()));

  auto* made = ScriptObject::createOf<ObjectVectorClass>(cvtable, element, objectVector->prototypePtr());
  if (ClassClosure* classClass = toplevel->classClass()) made->setDelegate(classClass->prototypePtr());
  domain->putVectorClass(elementClass, made);
  return made;
}

VectorObject* VectorClass::newVector(Toplevel* toplevel, ClassClosure* elementClass, uint32_t length) {
  return getTypedVectorClass(toplevel, elementClass)->newVector(length, false);
}

}  // namespace korvex
