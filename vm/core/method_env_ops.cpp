// The operations the interpreter and compiled methods run for the running method environment.
#include "vm/core/method_env_ops.h"

#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/call_stack.h"
#include "vm/core/class_closure.h"
#include "vm/core/definition_lookup.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/namespace_ops.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"
// Only the pool environment's inline accessors are used: the core does not link the execution layer.
#include "vm/exec/pool_env.h"

namespace korvex {

namespace {

constexpr int32_t kArrayClassIndex = 9;
constexpr int32_t kDescendantsNotSupported = 1016;
constexpr int32_t kUndefinedVariable = 1065;
constexpr int32_t kMethodNotFound = 1070;
constexpr int32_t kWrongNewClassBase = 1108;
constexpr int32_t kDeleteNotAllowed = 1120;
constexpr int32_t kFilterNotSupported = 1123;

ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<ScriptObject*>(atomPointer(a));
}

String* nameText(AvmCore* core, const Multiname& name) {
  std::string text;
  name.printForMessage(text);
  return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

String* typeText(Toplevel* toplevel, Atom value) {
  return Traits::formatName(toplevel->core(), toplevel->toTraits(value));
}

bool isXmlType(const Traits* t) {
  return t && (t->builtinType() == kBuiltinXML || t->builtinType() == kBuiltinXMLList);
}

bool isXmlValue(Atom a) {
  return isObject(a) && isXmlType(objectOf(a)->traits());
}

ScriptObject* objectPrototype(Toplevel* toplevel) {
  ClassClosure* object = toplevel->objectClass();
  return object ? object->prototypePtr() : nullptr;
}

// Whether traits bind the name (an ambiguity is the toplevel's TypeError 1008).
bool binds(Toplevel* toplevel, Traits* traits, const Multiname& name) {
  return traits && toplevel->getBinding(traits, name) != kBindNone;
}

// The has-property test of the scope search: an object's bindings and own properties, then its delegates
// alike; another value by its type's bindings, then along its prototype chain.
bool hasProperty(Toplevel* toplevel, Atom value, const Multiname& name) {
  ScriptObject* o;
  if (isObject(value)) {
    o = objectOf(value);
  } else {
    if (binds(toplevel, toplevel->toTraits(value), name)) return true;
    o = toplevel->toPrototype(value);
  }
  for (; o; o = o->getDelegate())
    if (binds(toplevel, o->traits(), name) || o->hasMultinameProperty(&name)) return true;
  return false;
}

// The scope description a method was declared in: the one recorded on the method, else its declaring
// traits' own.
ScopeDescription* declaringScopeOf(const MethodInfo* m) {
  if (!m) return nullptr;
  if (ScopeDescription* d = m->declaringScope()) return d;
  Traits* t = m->declaringTraits();
  return t ? t->declaringScope() : nullptr;
}

// The script environment's global object, made and initialised on first use. A throwing initialiser
// leaves the global object unset again, so the next lookup runs it once more.
ScriptObject* initializedGlobal(MethodEnv* script) {
  if (ScriptObject* global = script->extraObject()) return global;
  AvmCore* core = script->core();
  VTable* vt = script->vtable();
  ExceptionFrame frame(core, ExceptionFrame::kRethrow);
  try {
    if (!vt->isResolved()) vt->resolveSignatures(script->scope());
    ScriptObject* global = ScriptObject::create(vt, objectPrototype(vt->toplevel()));
    script->setExtraObject(global);
    Atom argv[1] = {global->toAtom()};
    script->coerceEnter(0, argv);
    frame.endTry();
    return global;
  } catch (const ScriptThrow&) {
    frame.beginCatch();
    script->setExtraObject(nullptr);
    throw;
  }
}

// The defining script's global object, null when nothing defines the name; ambiguous is ReferenceError 1008.
ScriptObject* lookupDefinition(MethodEnv* env, const Multiname& name) {
  PoolEnv* poolEnv = env->scope()->poolEnv();
  if (!poolEnv || !poolEnv->domainEnv()) return nullptr;
  MethodEnv* script = DomainLookup::of(env->core())->findScriptEnvByMultiname(poolEnv, name);
  if (DomainLookup::isAmbiguous(script))
    env->toplevel()->throwReferenceError(kAmbiguousBindingError, nameText(env->core(), name));
  return script ? initializedGlobal(script) : nullptr;
}

// Whether the error class a fault should raise exists yet (without the class table only VerifyErrors).
bool haveErrorClasses(Toplevel* toplevel) {
  return toplevel->builtinClasses() != nullptr;
}

ScriptObject* receiverObject(MethodEnv* env, Atom object) {
  if (!isObject(object)) nullReceiverError(env, object);
  return objectOf(object);
}

}  // namespace

void nullReceiverError(MethodEnv* env, Atom value) {
  Toplevel* toplevel = env->toplevel();
  if (!haveErrorClasses(toplevel)) toplevel->throwVerifyError(kCorruptABCError);
  toplevel->throwTypeError(value == kUndefinedAtom ? kConvertUndefinedToObjectError
                                                   : kConvertNullToObjectError);
}

// ---- definitions and scopes

ScriptObject* findDefinition(MethodEnv* env, const Multiname& name) {
  if (ScriptObject* global = lookupDefinition(env, name)) return global;
  env->toplevel()->throwReferenceError(kUndefinedVariable, nameText(env->core(), name));
}

Atom findProperty(MethodEnv* env, const ScopeChain* outer, const Atom* scopeBase, int32_t depth,
                  const Multiname& name, bool strict, const Atom* withBase) {
  Toplevel* toplevel = env->toplevel();
  // Scope stack entries top down: the with-scopes by has-property, the others above the bottom entry by
  // their bindings.
  int32_t below = depth - 1;
  if (withBase) {
    int32_t withFrom = int32_t(withBase - scopeBase);
    for (int32_t i = depth - 1; i >= withFrom; i--)
      if (hasProperty(toplevel, scopeBase[i], name)) return scopeBase[i];
    below = withFrom - 1;
  }
  for (int32_t i = below; i >= 1; i--)
    if (binds(toplevel, toplevel->toTraits(scopeBase[i]), name)) return scopeBase[i];

  int32_t captured = outer ? outer->size() : 0;
  const ScopeDescription* described = env->scope()->description();
  // The stack's bottom entry, unless the with-scopes covered it already.
  if (captured > 0 && depth > 0 && below >= 0) {
    Traits* t = described && captured < described->fullSize() ? described->entryTraits(captured)
                                                              : toplevel->toTraits(scopeBase[0]);
    if (binds(toplevel, t, name)) return scopeBase[0];
  }
  const ScopeDescription* outerDescription = outer ? outer->description() : nullptr;
  for (int32_t i = captured - 1; i >= 1; i--) {
    Atom v = outer->getScope(i);
    bool described_i = outerDescription && i < outerDescription->fullSize();
    if (described_i && outerDescription->isWith(i)) {
      if (hasProperty(toplevel, v, name)) return v;
    } else if (binds(toplevel, described_i ? outerDescription->entryTraits(i) : toplevel->toTraits(v),
                     name)) {
      return v;
    }
  }

  Atom global = captured > 0 ? outer->getScope(0) : depth > 0 ? scopeBase[0] : kUndefinedAtom;
  if (name.isAttribute() && !strict) return kUndefinedAtom;
  if (name.name() && !name.isAnyNamespace())
    if (ScriptObject* defining = lookupDefinition(env, name)) return defining->toAtom();
  if (!isNullOrUndefined(global) && hasProperty(toplevel, global, name)) return global;
  if (strict) toplevel->throwReferenceError(kUndefinedVariable, nameText(env->core(), name));
  return global;
}

// ---- creation

namespace {

// A new Array holding values[0 .. count-1]; it is filled through the index protocol, so any Array
// implementation keeps its own storage.
ScriptObject* newArrayOf(MethodEnv* env, const Atom* values, int32_t count) {
  Toplevel* toplevel = env->toplevel();
  ClassClosure* arrayClass = toplevel->builtinClass(kArrayClassIndex);
  if (!arrayClass) toplevel->throwVerifyError(kCorruptABCError);
  ScriptObject* array = arrayClass->newInstance();
  for (int32_t i = 0; i < count; i++) array->setUintProperty(uint32_t(i), values[i]);
  return array;
}

}  // namespace

ScriptObject* createRestArray(MethodEnv* env, const Atom* argv, int32_t argc) {
  MethodInfo* m = env->method();
  m->resolveSignature(env->toplevel());
  int32_t declared = m->getMethodSignature()->paramCount();
  int32_t extra = argc > declared ? argc - declared : 0;
  return newArrayOf(env, argv + 1 + declared, extra);
}

ScriptObject* createArguments(MethodEnv* env, const Atom* argv, int32_t argc) {
  ScriptObject* arguments = newArrayOf(env, argv + 1, argc);
  Toplevel* toplevel = env->toplevel();
  AvmCore* core = env->core();
  Atom callee;
  if (env->method()->flags() & MethodInfo::kBoundAsMethod) {
    ClassClosure* closures = toplevel->builtinClass(kMethodClosureClassIndex);
    if (!closures) toplevel->throwVerifyError(kCorruptABCError);
    callee =
        MethodClosure::createCached(closures->ivtable(), closures->prototypePtr(), env, argv[0])->toAtom();
  } else {
    ScriptObject* function = env->extraObject();
    callee = function ? function->toAtom() : kNullObjectAtom;
  }
  Atom name = core->internString(core->constant(ConstantString::callee))->toAtom();
  arguments->setAtomProperty(name, callee);
  arguments->setAtomPropertyIsEnumerable(name, false);
  return arguments;
}

ScriptObject* newObject(MethodEnv* env, const Atom* pairs, int32_t count) {
  Toplevel* toplevel = env->toplevel();
  AvmCore* core = env->core();
  ScriptObject* object = ScriptObject::create(toplevel->objectVTable(), objectPrototype(toplevel));
  for (int32_t i = count - 1; i >= 0; i--) {
    Atom name = pairs[2 * i];
    if (!isString(name)) toplevel->throwTypeError(kConvertNullToObjectError);
    object->setAtomProperty(core->internStringAtom(name)->toAtom(), pairs[2 * i + 1]);
  }
  return object;
}

FunctionObject* newFunction(MethodEnv* env, MethodInfo* method, const Atom* scopes) {
  Toplevel* toplevel = env->toplevel();
  AvmCore* core = env->core();
  ClassClosure* functionClass = toplevel->functionClass();
  if (!functionClass) toplevel->throwVerifyError(kCorruptABCError);
  // Functions used as constructors make plain objects.
  VTable* fvt = functionClass->ivtable();
  fvt->setInstanceVTable(toplevel->objectVTable());
  ScopeChain* outer = env->scope();
  Namespace* dxns = core->currentDefaultXmlNamespace();
  ScopeChain* scope = ScopeChain::create(core->gc(), fvt, outer->poolEnv(), declaringScopeOf(method), outer,
                                         dxns ? dxns : outer->defaultXmlNamespace());
  for (int32_t i = outer->size(), k = 0; i < scope->size(); i++, k++) scope->setScope(i, scopes[k]);
  MethodEnv* fenv = MethodEnv::createWithExtra(method, scope);
  PoolEnv* poolEnv = outer->poolEnv();
  int32_t id = method->methodId();
  if (poolEnv && id >= 0 && uint32_t(id) < poolEnv->methodEnvCount() && !poolEnv->methodEnv(uint32_t(id)))
    poolEnv->setMethodEnv(uint32_t(id), fenv);
  FunctionObject* function = FunctionObject::create(fvt, fenv);
  function->setDelegate(functionClass->prototypePtr());
  function->createVanillaPrototype();
  function->setConstructorProperty();
  fenv->setExtraObject(function);
  return function;
}

ClassClosure* newClass(MethodEnv* env, Traits* classTraits, ClassClosure* base, const ScopeChain* outer,
                       const Atom* scopes) {
  Toplevel* toplevel = env->toplevel();
  AvmCore* core = env->core();
  CallStackNode frame(core, core->newStringLatin1("[newclass]"));
  Traits* itraits = classTraits->instanceTraits();
  ClassClosure* objectClass = toplevel->objectClass();
  ClassClosure* classClass = toplevel->classClass();
  if (objectClass && itraits == objectClass->ivtable()->traits()) return objectClass;
  if (classClass && itraits == classClass->ivtable()->traits()) return classClass;

  Traits* expectedBase = itraits->base();
  if (expectedBase && !base) {
    if (!haveErrorClasses(toplevel)) toplevel->throwVerifyError(kCorruptABCError);
    toplevel->throwTypeError(kConvertNullToObjectError);
  }
  if (base ? base->ivtable()->traits() != expectedBase : false) {
    if (!haveErrorClasses(toplevel)) toplevel->throwVerifyError(kCorruptABCError);
    toplevel->throwVerifyError(kWrongNewClassBase);
  }

  VTable* ivtable = VTable::create(itraits, base ? base->ivtable() : nullptr, toplevel);
  VTable* cvtable = VTable::create(classTraits, classClass ? classClass->ivtable() : nullptr, toplevel);
  PoolEnv* poolEnv = env->scope()->poolEnv();
  Namespace* dxns = env->scope()->defaultXmlNamespace();
  QZgc::GC* gc = core->gc();
  ScopeChain* classScope =
      ScopeChain::create(gc, cvtable, poolEnv, declaringScopeOf(classTraits->init()), outer, dxns);
  for (int32_t i = outer ? outer->size() : 0, k = 0; i < classScope->size(); i++, k++)
    classScope->setScope(i, scopes[k]);
  ScopeChain* instanceScope =
      ScopeChain::create(gc, ivtable, poolEnv, declaringScopeOf(itraits->init()), classScope, dxns);

  ivtable->resolveSignatures(instanceScope);
  cvtable->setInstanceVTable(ivtable);
  cvtable->resolveSignatures(classScope);

  ClassCreateProc create = classTraits->classCreateProc();
  ClassClosure* cc = create ? create(cvtable) : ClassClosure::createScriptClass(cvtable);
  if (ScriptObject* proto = cc->prototypePtr()) {
    proto->setDelegate(base ? base->prototypePtr() : nullptr);
    cc->setConstructorProperty();
  }
  if (instanceScope->size() > classScope->size())
    instanceScope->setScope(instanceScope->size() - 1, cc->toAtom());
  cc->setDelegate(classClass ? classClass->prototypePtr() : nullptr);
  if (MethodEnv* init = cvtable->init()) {
    Atom argv[1] = {cc->toAtom()};
    init->coerceEnter(0, argv);
  }
  return cc;
}

ScriptObject* newActivation(MethodEnv* env) {
  return env->newActivation();
}

ScriptObject* newCatch(MethodEnv* env, Traits* catchTraits) {
  Toplevel* toplevel = env->toplevel();
  if (catchTraits == toplevel->objectVTable()->traits())
    return ScriptObject::create(toplevel->objectVTable(), objectPrototype(toplevel));
  VTable* vt = VTable::create(catchTraits, nullptr, toplevel);
  ScopeChain* running = env->scope();
  ScopeDescription* described = running->description()
                                    ? nullptr
                                    : ScopeDescription::create(env->core()->gc(), catchTraits, nullptr,
                                                               nullptr, nullptr, 0, nullptr, nullptr);
  vt->resolveSignatures(running->cloneWithNewVTable(vt, running->poolEnv(), described));
  return ScriptObject::create(vt, nullptr);
}

// ---- super access

Atom callSuper(MethodEnv* env, Atom object, const Multiname& name, int32_t argc, Atom* argv) {
  Toplevel* toplevel = env->toplevel();
  VTable* base = env->vtable()->base();
  Binding b = toplevel->getBinding(base->traits(), name);
  switch (bindingKind(b)) {
    case kBindMethod:
      argv[0] = object;
      return methodEnvAt(toplevel, base, bindingId(b))->coerceEnter(argc, argv);
    case kBindVar:
    case kBindConst:
      return callFoundValue(toplevel, receiverObject(env, object)->getSlotAtom(bindingId(b)), argc, argv);
    case kBindGet:
    case kBindGetSet: {
      Atom self[1] = {object};
      Atom f = methodEnvAt(toplevel, base, bindingId(b))->coerceEnter(0, self);
      argv[0] = object;
      return callFoundValue(toplevel, f, argc, argv);
    }
    case kBindSet:
      toplevel->throwReferenceErrorOnType(kWriteOnlyError, name, base->traits());
    default:
      toplevel->throwReferenceErrorOnType(kMethodNotFound, name, base->traits());
  }
}

Atom getSuper(MethodEnv* env, Atom object, const Multiname& name) {
  Toplevel* toplevel = env->toplevel();
  VTable* base = env->vtable()->base();
  Binding b = toplevel->getBinding(base->traits(), name);
  switch (bindingKind(b)) {
    case kBindMethod: {
      ClassClosure* closures = toplevel->builtinClass(kMethodClosureClassIndex);
      if (!closures) toplevel->throwVerifyError(kCorruptABCError);
      return MethodClosure::createCached(closures->ivtable(), closures->prototypePtr(),
                                         methodEnvAt(toplevel, base, bindingId(b)), object)
          ->toAtom();
    }
    case kBindVar:
    case kBindConst:
      return receiverObject(env, object)->getSlotAtom(bindingId(b));
    case kBindGet:
    case kBindGetSet: {
      Atom self[1] = {object};
      return methodEnvAt(toplevel, base, bindingId(b))->coerceEnter(0, self);
    }
    case kBindSet:
      toplevel->throwReferenceErrorOnType(kWriteOnlyError, name, base->traits());
    default:
      toplevel->throwReferenceErrorOnType(kReadSealedError, name, base->traits());
  }
}

void setSuper(MethodEnv* env, Atom object, const Multiname& name, Atom value) {
  Toplevel* toplevel = env->toplevel();
  VTable* base = env->vtable()->base();
  Binding b = toplevel->getBinding(base->traits(), name);
  switch (bindingKind(b)) {
    case kBindMethod:
      toplevel->throwReferenceErrorOnType(kCannotAssignToMethodError, name, base->traits());
    case kBindVar:
      receiverObject(env, object)->coerceAndSetSlot(bindingId(b), value);
      return;
    case kBindConst:
    case kBindGet:
      toplevel->throwReferenceErrorOnType(kConstWriteError, name, base->traits());
    case kBindSet:
    case kBindGetSet: {
      Atom argv[2] = {object, value};
      methodEnvAt(toplevel, base, bindingId(b) + 1)->coerceEnter(1, argv);
      return;
    }
    default:
      toplevel->throwReferenceErrorOnType(kWriteSealedError, name, base->traits());
  }
}

// ---- properties

Atom getByIndex(MethodEnv* env, Atom object, int32_t index) {
  if (index >= 0) return getByUintIndex(env, object, uint32_t(index));
  AvmCore* core = env->core();
  if (isObject(object)) return objectOf(object)->getAtomProperty(core->internInt(index)->toAtom());
  Multiname name(core->findPublicNamespace(), core->internInt(index));
  return env->toplevel()->getProperty(object, name, toVTable(env->toplevel(), object));
}

Atom getByUintIndex(MethodEnv* env, Atom object, uint32_t index) {
  if (isObject(object)) return objectOf(object)->getUintProperty(index);
  AvmCore* core = env->core();
  Multiname name(core->findPublicNamespace(), core->internUint(index));
  return env->toplevel()->getProperty(object, name, toVTable(env->toplevel(), object));
}

namespace {

[[noreturn]] void cannotSetIndex(MethodEnv* env, Atom object, String* text) {
  Toplevel* toplevel = env->toplevel();
  Multiname name(env->core()->findPublicNamespace(), text);
  toplevel->throwReferenceErrorOnType(kWriteSealedError, name, toplevel->toTraits(object));
}

}  // namespace

void setByIndex(MethodEnv* env, Atom object, int32_t index, Atom value) {
  if (index >= 0) return setByUintIndex(env, object, uint32_t(index), value);
  AvmCore* core = env->core();
  if (!isObject(object)) cannotSetIndex(env, object, core->internInt(index));
  objectOf(object)->setAtomProperty(core->internInt(index)->toAtom(), value);
}

void setByUintIndex(MethodEnv* env, Atom object, uint32_t index, Atom value) {
  if (!isObject(object)) cannotSetIndex(env, object, env->core()->internUint(index));
  objectOf(object)->setUintProperty(index, value);
}

void initProperty(MethodEnv* env, Atom object, const Multiname& name, Atom value, VTable* vtable) {
  Toplevel* toplevel = env->toplevel();
  Traits* declarer = nullptr;
  Binding b = toplevel->getBindingAndDeclarer(vtable->traits(), name, &declarer);
  if (bindingKind(b) != kBindConst) return toplevel->setProperty(object, name, value, vtable);
  // Only the declaring type's initialiser may store its constants.
  if (!declarer || declarer->init() != env->method())
    toplevel->throwReferenceErrorOnType(kConstWriteError, name, vtable->traits());
  receiverObject(env, object)->coerceAndSetSlot(bindingId(b), value);
}

bool deleteProperty(MethodEnv* env, Atom object, const Multiname& name) {
  Toplevel* toplevel = env->toplevel();
  if (!isObject(object))
    toplevel->throwReferenceErrorOnType(kDeleteNotAllowed, name, toplevel->toTraits(object));
  ScriptObject* o = objectOf(object);
  Binding b = toplevel->getBinding(o->traits(), name);
  if (b != kBindNone) {
    if (!isXmlType(o->traits()) || bindingKind(b) != kBindMethod) return false;
    // An XML object's methods do not hide its public children and attributes.
    bool publicName = name.hasNamespaceSet() ? name.namespaceSet() && name.namespaceSet()->containsPublic()
                                             : name.namespaceAt(0) && name.namespaceAt(0)->isPublic();
    if (!publicName) return false;
  }
  return o->deleteMultinameProperty(&name);
}

Atom descendants(MethodEnv* env, Atom object, const Multiname& name) {
  if (isObject(object)) return objectOf(object)->descendants(&name);
  Toplevel* toplevel = env->toplevel();
  toplevel->throwTypeError(kDescendantsNotSupported, typeText(toplevel, object));
}

void checkFilter(MethodEnv* env, Atom value) {
  if (isXmlValue(value)) return;
  Toplevel* toplevel = env->toplevel();
  toplevel->throwTypeError(kFilterNotSupported, typeText(toplevel, value));
}

Namespace* defaultXmlNamespaceValue(MethodEnv* env, Atom value) {
  if (!isNamespace(value)) env->toplevel()->throwTypeError(kIllegalNamespaceError);
  return env->core()->internNamespace(reinterpret_cast<Namespace*>(atomPointer(value)));
}

// ---- enumeration

Atom nextName(MethodEnv* env, Atom object, int32_t index) {
  if (index < 1) return kNullObjectAtom;
  if (isNullOrUndefined(object)) nullReceiverError(env, object);
  if (isNamespace(object)) return namespaceNameAt(env->core(), index);
  if (isObject(object)) return objectOf(object)->nextName(index);
  ScriptObject* proto = env->toplevel()->toPrototype(object);
  return proto ? proto->nextName(index) : kUndefinedAtom;
}

Atom nextValue(MethodEnv* env, Atom object, int32_t index) {
  if (index < 1) return kUndefinedAtom;
  if (isNullOrUndefined(object)) nullReceiverError(env, object);
  if (isNamespace(object)) return namespaceValueAt(reinterpret_cast<Namespace*>(atomPointer(object)), index);
  if (isObject(object)) return objectOf(object)->nextValue(index);
  ScriptObject* proto = env->toplevel()->toPrototype(object);
  return proto ? proto->nextValue(index) : kUndefinedAtom;
}

int32_t hasNext(MethodEnv* env, Atom object, int32_t index) {
  if (index < 0 || isNullOrUndefined(object)) return 0;
  if (isNamespace(object)) return namespaceNextNameIndex(index);
  if (isObject(object)) return objectOf(object)->nextNameIndex(index);
  ScriptObject* proto = env->toplevel()->toPrototype(object);
  return proto ? proto->nextNameIndex(index) : 0;
}

bool hasNext2(MethodEnv* env, Atom& object, int32_t& index) {
  if (index < 0) return false;
  if (isNullOrUndefined(object)) {
    index = 0;
    object = kNullObjectAtom;
    return false;
  }
  int32_t i = index;
  ScriptObject* current;
  if (isNamespace(object)) {
    i = namespaceNextNameIndex(i);
    if (i) {
      index = i;
      return true;
    }
    // The namespace's own names ran out: the walk goes on with the Namespace prototype.
    current = env->toplevel()->toPrototype(object);
    object = current ? current->toAtom() : kNullObjectAtom;
  } else if (isObject(object)) {
    current = objectOf(object);
  } else {
    current = env->toplevel()->toPrototype(object);
  }
  while (current) {
    i = current->nextNameIndex(i);
    if (i) {
      index = i;
      return true;
    }
    current = current->getDelegate();
    object = current ? current->toAtom() : kNullObjectAtom;
    i = 0;
  }
  index = 0;
  object = kNullObjectAtom;
  return false;
}

}  // namespace korvex
