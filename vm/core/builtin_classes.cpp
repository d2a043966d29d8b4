// The builtin class objects with operations of their own, and the builtin type set-up.
#include "vm/core/builtin_classes.h"

#include <cstring>

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/gc/platform.h"
#include "vm/lib/math_random.h"
#include "vm/lib/vm_string.h"

namespace korvex {

ClassClass::ClassClass(VTable* cvtable) : ClassClosure(cvtable) {
  toplevel()->setClassClass(this);
  createVanillaPrototype();
}

Atom ClassClass::construct(int32_t, Atom*) {
  toplevel()->throwTypeError(kNotConstructorError, core()->newStringLatin1("Class$"));
}

MathClass::MathClass(VTable* cvtable) : ClassClosure(cvtable) {
  // From the clock, or from the seed a run asked for (so that its draws repeat).
  seedRandom(random_);
}

Atom MathClass::call(int32_t, Atom*) {
  toplevel()->throwTypeError(kMathNotFunctionError);
}

Atom MathClass::construct(int32_t, Atom*) {
  toplevel()->throwTypeError(kMathNotConstructorError);
}

BooleanClass::BooleanClass(VTable* cvtable) : ClassClosure(cvtable) {
  toplevel()->setBooleanClass(this);
  createVanillaPrototype();
}

Atom BooleanClass::construct(int32_t argc, Atom* argv) {
  return argc > 0 ? AvmCore::booleanAtom(argv[1]) : kFalseAtom;
}

NumberClass::NumberClass(VTable* cvtable) : ClassClosure(cvtable) {
  toplevel()->setNumberClass(this);
  createVanillaPrototype();
}

Atom NumberClass::construct(int32_t argc, Atom* argv) {
  return argc > 0 ? core()->numberAtom(argv[1]) : intToAtom(0);
}

StringClass::StringClass(VTable* cvtable) : ClassClosure(cvtable) {
  toplevel()->setStringClass(this);
  createVanillaPrototype();
}

Atom StringClass::call(int32_t argc, Atom* argv) {
  return construct(argc, argv);
}

Atom StringClass::construct(int32_t argc, Atom* argv) {
  return argc > 0 ? core()->atomToString(argv[1])->toAtom() : core()->emptyString()->toAtom();
}

ByteArrayClass::ByteArrayClass(VTable* cvtable) : ClassClosure(cvtable) {
  createVanillaPrototype();
}

JSONClass::~JSONClass() {
  auto* slot = reinterpret_cast<uintptr_t*>(&reference);
  if (*slot && isReleasable(reinterpret_cast<void*>(*slot))) QZgc::releaseRCSlot(slot);
  *slot = 0;
}

bool JSONClass::gcTrace(QZgc::GC* gc, size_t cursor) {
  reference.trace(gc);
  return ClassClosure::gcTrace(gc, cursor);
}

// ---- builtin types

namespace {

struct NamedType {
  const char* name;
  BuiltinType type;
};

constexpr NamedType kBuiltinInstanceTypes[] = {
    {"Array", kBuiltinArray},
    {"Boolean", kBuiltinBoolean},
    {"Class", kBuiltinClass},
    {"Date", kBuiltinDate},
    {"Error", kBuiltinError},
    {"Function", kBuiltinFunction},
    {"int", kBuiltinInt},
    {"Math", kBuiltinMath},
    {"MethodClosure", kBuiltinMethodClosure},
    {"Namespace", kBuiltinNamespace},
    {"Number", kBuiltinNumber},
    {"QName", kBuiltinQName},
    {"RegExp", kBuiltinRegExp},
    {"String", kBuiltinString},
    {"uint", kBuiltinUint},
    {"Vector", kBuiltinVector},
    {"Vector$double", kBuiltinVectorDouble},
    {"Vector$int", kBuiltinVectorInt},
    {"Vector$object", kBuiltinVectorObject},
    {"Vector$uint", kBuiltinVectorUint},
    {"XMLList", kBuiltinXMLList},
    {"XML", kBuiltinXML},
};

constexpr NamedType kVectorScriptNames[] = {
    {"Vector.<Number>", kBuiltinVectorDouble},
    {"Vector.<int>", kBuiltinVectorInt},
    {"Vector.<uint>", kBuiltinVectorUint},
    {"Vector.<*>", kBuiltinVectorObject},
};

constexpr const char* kClassTraitsNames[kBuiltinClassTraitsCount] = {
    "Object$", "Class$", "Math$", "Number$", "int$", "uint$", "Boolean$", "String$", "Vector$"};

Traits* singleton(AvmCore* core, PoolObject* pool, Toplevel* toplevel, const char* name, BuiltinType type) {
  Traits* t = Traits::create(pool, nullptr, 32, 32, Traits::kNoPosition, kSingletonTraits);
  t->setNames(core->publicNamespace(), core->internStringLatin1(name));
  t->setFlag(kTraitsFinal);
  t->setBuiltinType(uint8_t(type));
  t->resolve(toplevel);
  core->setBuiltinTraits(type, t);
  return t;
}

}  // namespace

static_assert(int32_t(kBuiltinClassTraitsCount) == AvmCore::kBuiltinClassTraitsCount);

Traits* createSingletonTraits(AvmCore* core, PoolObject* builtinPool, Toplevel* toplevel) {
  singleton(core, builtinPool, toplevel, "null", kBuiltinNull);
  return singleton(core, builtinPool, toplevel, "void", kBuiltinVoid);
}

void assignBuiltinTypes(AvmCore* core, Traits* const* instanceTraits, uint32_t count) {
  for (const NamedType& n : kBuiltinInstanceTypes) {
    String* name = core->internStringLatin1(n.name);
    for (uint32_t i = 0; i < count; i++) {
      Traits* t = instanceTraits[i];
      if (!t || t->name() != name) continue;
      t->setBuiltinType(uint8_t(n.type));
      core->setBuiltinTraits(n.type, t);
      if (n.type == kBuiltinXML || n.type == kBuiltinXMLList) t->setFlag(kTraitsDynamic, false);
      break;
    }
  }
  for (const NamedType& n : kVectorScriptNames)
    if (Traits* t = core->builtinTraits(n.type)) t->setNames(t->ns(), core->internStringLatin1(n.name));
}

String* definitionName(AvmCore* core, Traits* instanceTraits) {
  for (const NamedType& renamed : kVectorScriptNames) {
    if (core->builtinTraits(renamed.type) != instanceTraits) continue;
    for (const NamedType& n : kBuiltinInstanceTypes)
      if (n.type == renamed.type) return core->internStringLatin1(n.name);
  }
  return instanceTraits->name();
}

void assignBuiltinClassTraits(AvmCore* core, PoolObject* builtinPool) {
  for (int32_t k = 0; k < kBuiltinClassTraitsCount; k++) {
    String* name = core->internStringLatin1(kClassTraitsNames[k]);
    Traits* found = nullptr;
    for (uint32_t i = 0; i < builtinPool->classCount() && !found; i++) {
      Traits* ct = builtinPool->getClassTraits(i);
      if (ct && ct->name() == name) found = ct;
    }
    core->setBuiltinClassTraits(k, found);
  }
}

}  // namespace korvex
