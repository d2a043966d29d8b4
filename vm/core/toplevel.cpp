// The toplevel: property access by binding, type queries, E4X names, the error throws by builtin class and
// the wrapper tables.
#include "vm/core/toplevel.h"

#include <new>
#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/class_alias.h"
#include "vm/core/class_closure.h"
#include "vm/core/compatibility_flags.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/method_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/namespace.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<ScriptObject*>(atomPointer(a));
}

// The environment at a dispatch id; a table without one there is damaged.
MethodEnv* envAt(Toplevel* toplevel, VTable* vt, uint32_t id) {
  MethodEnv* env = id < vt->methodCount() ? vt->method(id) : nullptr;
  if (!env) toplevel->throwVerifyError(kCorruptABCError);
  return env;
}

bool isXmlValue(Atom a) {
  if (!isObject(a)) return false;
  uint8_t type = objectOf(a)->traits()->builtinType();
  return type == kBuiltinXML || type == kBuiltinXMLList;
}

// Child access of XML values wins over their methods for public names.
bool isPublicName(const Multiname& name) {
  if (NamespaceSet* set = name.namespaceSet()) return set->containsPublic();
  Namespace* ns = name.namespaceAt(0);
  return ns && ns->isPublic();
}

template <class T>
void releaseMember(QZgc::RCMember<T>& member) {
  auto* slot = reinterpret_cast<uintptr_t*>(&member);
  if (*slot && isReleasable(reinterpret_cast<void*>(*slot))) QZgc::releaseRCSlot(slot);
  *slot = 0;
}

}  // namespace

Toplevel* Toplevel::create(AvmCore* core) {
  void* mem = core->gc()->alloc(
      sizeof(Toplevel), QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced);
  return new (mem) Toplevel(core);
}

Toplevel::Toplevel(AvmCore* core) : core_(core), streams_(core, this) {}

Toplevel::~Toplevel() {
  // Class objects that died in the same sweep are not touched.
  releaseMember(objectClass_);
  releaseMember(classClass_);
  releaseMember(functionClass_);
  releaseMember(booleanClass_);
  releaseMember(namespaceClass_);
  releaseMember(numberClass_);
  releaseMember(intClass_);
  releaseMember(uintClass_);
  releaseMember(stringClass_);
}

ClassClosure* Toplevel::builtinClass(int32_t classIndex) {
  ClassTableBase* table = builtinClasses_;
  return table ? table->lazyGetClass(classIndex) : nullptr;
}

uint32_t Toplevel::compatibilityBits() {
  return core_->currentCompatibilityFlags().bits();
}

String* Toplevel::multinameText(const Multiname& name) {
  std::string text;
  name.printForMessage(text);
  return core_->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// ---- property access

Binding Toplevel::getBindingAndDeclarer(Traits* traits, const Multiname& name, Traits** declarer) {
  *declarer = nullptr;
  if (!traits) return kBindNone;
  Binding b = traits->getBindingAndDeclarer(name, declarer);
  if (b == kBindingAmbiguous) throwTypeError(kAmbiguousBindingError, multinameText(name));
  return b;
}

Binding Toplevel::getBinding(Traits* traits, const Multiname& name) {
  Traits* declarer;
  return getBindingAndDeclarer(traits, name, &declarer);
}

Atom Toplevel::getProperty(Atom receiver, const Multiname& name, VTable* vtable) {
  Binding b = getBinding(vtable->traits(), name);
  switch (bindingKind(b)) {
    case kBindNone: {
      if (isObject(receiver)) return objectOf(receiver)->getMultinameProperty(&name);
      if (name.isValidDynamicName()) {
        Atom nameAtom = name.name()->toAtom();
        for (ScriptObject* o = toPrototype(receiver); o; o = o->getDelegate()) {
          Atom v;
          if (o->traits()->dynamicTableOffset() && o->findDynamicProperty(o->normalizeName(nameAtom), &v))
            return v;
        }
      }
      throwReferenceErrorOnType(kReadSealedError, name, toTraits(receiver));
    }
    case kBindMethod: {
      if (isXmlValue(receiver) && isPublicName(name)) return objectOf(receiver)->getMultinameProperty(&name);
      MethodEnv* env = envAt(this, vtable, bindingId(b));
      ClassClosure* closureClass = builtinClass(kMethodClosureClassIndex);
      if (!closureClass) throwError(kNotImplementedError, core_->newStringLatin1("MethodClosure"));
      return MethodClosure::createCached(closureClass->ivtable(), closureClass->prototypePtr(), env, receiver)
          ->toAtom();
    }
    case kBindVar:
    case kBindConst:
      // Only objects have slots; the table of a primitive's type binds none.
      if (!isObject(receiver)) throwReferenceErrorOnType(kReadSealedError, name, vtable->traits());
      return objectOf(receiver)->getSlotAtom(bindingId(b));
    case kBindGet:
    case kBindGetSet: {
      Atom argv[1] = {receiver};
      return envAt(this, vtable, bindingId(b))->coerceEnter(0, argv);
    }
    case kBindSet:
      throwReferenceErrorOnType(kWriteOnlyError, name, vtable->traits());
    default:
      return kUndefinedAtom;
  }
}

void Toplevel::setProperty(Atom receiver, const Multiname& name, Atom value, VTable* vtable) {
  Binding b = getBinding(vtable->traits(), name);
  switch (bindingKind(b)) {
    case kBindNone:
      if (isObject(receiver)) return objectOf(receiver)->setMultinameProperty(&name, value);
      throwReferenceErrorOnType(kWriteSealedError, name, vtable->traits());
    case kBindMethod:
      if (isXmlValue(receiver) && isPublicName(name))
        return objectOf(receiver)->setMultinameProperty(&name, value);
      throwReferenceErrorOnType(kCannotAssignToMethodError, name, vtable->traits());
    case kBindVar:
      if (!isObject(receiver)) throwReferenceErrorOnType(kWriteSealedError, name, vtable->traits());
      return objectOf(receiver)->coerceAndSetSlot(bindingId(b), value);
    case kBindConst:
    case kBindGet:
      throwReferenceErrorOnType(kConstWriteError, name, vtable->traits());
    case kBindSet:
    case kBindGetSet: {
      Atom argv[2] = {receiver, value};
      envAt(this, vtable, bindingId(b) + 1)->coerceEnter(1, argv);
      return;
    }
    default:
      return;
  }
}

Atom Toplevel::getPublicProperty(ScriptObject* object, String* name) {
  Multiname m(core_->findPublicNamespace(), core_->internString(name));
  return getProperty(object->toAtom(), m, object->vtable());
}

void Toplevel::setPublicProperty(ScriptObject* object, String* name, Atom value) {
  Multiname m(core_->findPublicNamespace(), core_->internString(name));
  setProperty(object->toAtom(), m, value, object->vtable());
}

Atom Toplevel::callProperty(Atom receiver, const Multiname& name, int32_t argc, Atom* argv) {
  if (!isObject(receiver)) throwTypeError(kCallOfNonFunctionError, multinameText(name));
  ScriptObject* object = objectOf(receiver);
  VTable* vt = object->vtable();
  Binding b = vt->traits()->findBinding(name.name(), name.namespaceAt(0));
  // A dispatch id without an environment (nothing bound there) cannot be called.
  auto env = [&](uint32_t id) {
    MethodEnv* e = id < vt->methodCount() ? vt->method(id) : nullptr;
    if (!e) throwTypeError(kCallOfNonFunctionError, multinameText(name));
    return e;
  };
  Atom f;
  switch (b == kBindingAmbiguous ? kBindNone : bindingKind(b)) {
    case kBindMethod:
      argv[0] = receiver;
      return env(bindingId(b))->coerceEnter(argc, argv);
    case kBindGet:
    case kBindGetSet: {
      Atom self[1] = {receiver};
      f = env(bindingId(b))->coerceEnter(0, self);
      break;
    }
    case kBindVar:
    case kBindConst:
      f = object->getSlotAtom(bindingId(b));
      break;
    default:
      // The object's own call operation: a proxy routes it, others read the property and call it.
      return object->callProperty(&name, argc, argv);
  }
  if (!isObject(f)) throwTypeError(kCallOfNonFunctionError, multinameText(name));
  argv[0] = receiver;
  return objectOf(f)->call(argc, argv);
}

// ---- type queries

ScriptObject* Toplevel::toPrototype(Atom a) {
  if (isNull(a)) throwTypeError(kConvertNullToObjectError);
  if (a == kUndefinedAtom) throwTypeError(kConvertUndefinedToObjectError);
  if (isObject(a)) return objectOf(a)->getDelegate();
  int32_t index = isString(a)      ? kStringClassIndex
                  : isBoolean(a)   ? kBooleanClassIndex
                  : isNamespace(a) ? kNamespaceClassIndex
                                   : kNumberClassIndex;
  ClassClosure* cls = builtinClass(index);
  return cls ? cls->prototypePtr() : nullptr;
}

Traits* Toplevel::toTraits(Atom a) {
  if (isNullOrUndefined(a)) {
    // Without the class table there is no TypeError class yet.
    if (!builtinClasses_) throwVerifyError(kCorruptABCError);
    throwTypeError(isNull(a) ? kConvertNullToObjectError : kConvertUndefinedToObjectError);
  }
  if (isObject(a)) return objectOf(a)->traits();
  BuiltinType type = isString(a)      ? kBuiltinString
                     : isNamespace(a) ? kBuiltinNamespace
                     : isBoolean(a)   ? kBuiltinBoolean
                                      : kBuiltinNumber;
  return core_->builtinTraits(type);
}

Traits* Toplevel::classInstanceTraits(Atom a) {
  if (isNull(a)) throwTypeError(kConvertNullToObjectError);
  if (a == kUndefinedAtom) throwTypeError(kConvertUndefinedToObjectError);
  Traits* it = isObject(a) ? objectOf(a)->traits()->instanceTraits() : nullptr;
  if (!it) throwTypeError(kIsTypeMustBeClassError);
  return it;
}

Atom Toplevel::instanceOf(Atom value, Atom type) {
  if (!isObject(type)) throwTypeError(kCantUseInstanceofOnNonObjectError);
  ScriptObject* right = objectOf(type);
  ClassClosure* cls = right->asClassClosure();
  Traits* functionTraits = core_->builtinTraits(kBuiltinFunction);
  bool isFunction = !cls && functionTraits && AvmCore::istype(type, functionTraits);
  if (!cls && !isFunction) throwTypeError(kCantUseInstanceofOnNonObjectError);
  if (isNull(value)) return kFalseAtom;
  ScriptObject* proto = toPrototype(value);
  ScriptObject* target = nullptr;
  if (cls) {
    target = cls->prototypePtr();
  } else {
    Atom p = getPublicProperty(right, core_->internStringLatin1("prototype"));
    target = isObject(p) ? objectOf(p) : nullptr;
  }
  for (ScriptObject* o = proto; o; o = o->getDelegate())
    if (o == target) return kTrueAtom;
  return kFalseAtom;
}

Atom Toplevel::in(Atom name, Atom object) {
  Traits* t = toTraits(object);
  ScriptObject* o = isObject(object) ? objectOf(object) : toPrototype(object);
  Atom key = name;
  if (!(isObject(name) && (t->flags() & kTraitsTableByPointer))) {
    if (isInteger(name) && atomInteger(name) >= 0 && atomInteger(name) <= int64_t(UINT32_MAX))
      return booleanAtom(o && o->hasUintProperty(uint32_t(atomInteger(name))));
    String* s = core_->internAtom(name);
    TraitsBindings* tb = t->getTraitsBindings(this);
    Binding b = tb->findBinding(s, core_->findPublicNamespace());
    if (b && b != kBindingAmbiguous) return kTrueAtom;
    key = s->toAtom();
  }
  for (ScriptObject* p = o; p; p = p->getDelegate()) {
    if (p->hasAtomProperty(key)) return kTrueAtom;
    if (isObject(key)) key = core_->internAtom(key)->toAtom();
  }
  return kFalseAtom;
}

bool Toplevel::hasProperty(Atom object, const Multiname& name, VTable* vtable) {
  Binding b = getBinding(vtable->traits(), name);
  if (b) return bindingKind(b) != 4;
  if (!name.isValidDynamicName()) return false;
  for (ScriptObject* o = isObject(object) ? objectOf(object) : toPrototype(object); o; o = o->getDelegate())
    if (o->hasMultinameProperty(&name)) return true;
  return false;
}

Atom Toplevel::coerce(Atom value, Traits* type) {
  if (!type) return value;
  switch (type->builtinType()) {
    case kBuiltinInt:
      return intToAtom(AvmCore::toInt32(value));
    case kBuiltinUint:
      return uintToAtom(AvmCore::toUint32(value));
    case kBuiltinNumber:
      return core_->numberAtom(value);
    case kBuiltinBoolean:
      return AvmCore::booleanAtom(value);
    case kBuiltinString:
      return isNullOrUndefined(value) ? kNullStringAtom : core_->atomToString(value)->toAtom();
    case kBuiltinVoid:
      return kUndefinedAtom;
    case kBuiltinNamespace:
      if (isNullOrUndefined(value)) return kNullNamespaceAtom;
      break;
    default:
      if (isNullOrUndefined(value)) return kNullObjectAtom;
      break;
  }
  if (AvmCore::istype(value, type)) return value;
  // An object is named by its type: converting it would run script code on the error path.
  String* valueText =
      isObject(value) ? objectOf(value)->traits()->formattedName() : core_->atomToString(value);
  throwTypeError(kCheckTypeFailedError, valueText, Traits::formatName(core_, type));
}

// ---- E4X names

ScriptObject* Toplevel::toAttributeName(Atom a) {
  if (isNullOrUndefined(a) || isBoolean(a) || isNumber(a)) throwTypeError(kConvertUndefinedToObjectError);
  QNameSupport* q = qnames_;
  if (!q) throwError(kNotImplementedError, core_->newStringLatin1("QName"));
  if (q->isQName(a) && q->isAttributeName(a)) return objectOf(a);
  String* name =
      isNamespace(a) ? reinterpret_cast<Namespace*>(atomPointer(a))->uri() : core_->atomToString(a);
  return q->newAttributeName(this, name);
}

void Toplevel::toXMLName(Atom a, Multiname& out) {
  if (isNullOrUndefined(a)) throwTypeError(kConvertUndefinedToObjectError);
  QNameSupport* q = qnames_;
  out = Multiname();
  if (q && q->isQName(a)) {
    // A QName of any namespace (null uri) names no namespace; one with a uri is qualified by it.
    String* local = q->localName(a);
    String* uri = q->uri(a);
    if (uri) out.setNamespace(core_->newNamespace(uri->toAtom(), kPublicNamespace));
    out.setFlags(uri ? uint32_t{Multiname::kQualified} : 0u);
    out.setName(local && !local->equalsLatin1("*") ? local : nullptr);
    if (q->isAttributeName(a)) out.setFlags(out.flags() | Multiname::kAttribute);
    return;
  }
  String* s = isNamespace(a) ? reinterpret_cast<Namespace*>(atomPointer(a))->uri() : core_->atomToString(a);
  bool attribute = s && s->length() > 0 && s->charAt(0) == '@';
  if (attribute)
    s = core_->internSubstring(s, 1, s->length());
  else if (s)
    s = core_->internString(s);
  // Unqualified, so that the XML operations add the default XML namespace to the public one.
  out = Multiname(core_->findPublicNamespace(), s && !s->equalsLatin1("*") ? s : nullptr, false);
  if (attribute) out.setFlags(out.flags() | Multiname::kAttribute);
}

Namespace* Toplevel::defaultNamespace() {
  Namespace* ns = core_->currentDefaultXmlNamespace();
  if (!ns) throwTypeError(kNoDefaultNamespaceError);
  return ns;
}

void Toplevel::withDefaultNamespace(const Multiname& source, Multiname& out) {
  out = Multiname();
  uint32_t attribute = source.flags() & Multiname::kAttribute;
  if (source.isQualified()) {
    if (NamespaceSet* set = source.namespaceSet())
      out.setNamespaceSet(set);
    else
      out.setNamespace(source.namespaceAt(0));
    out.setFlags(out.flags() | Multiname::kQualified);
  } else if (!source.isAnyNamespace() || source.isRuntimeNamespace()) {
    Namespace* dxns = defaultNamespace();
    uint32_t count = source.namespaceCount();
    bool present = false;
    for (uint32_t i = 0; i < count && !present; i++) {
      Namespace* ns = source.namespaceAt(i);
      present =
          ns && ns->prefix() == dxns->prefix() && ns->uri() == dxns->uri() && ns->kind() == dxns->kind();
    }
    if (present) {
      // A set of one is its namespace.
      if (NamespaceSet* set = source.namespaceSet(); set && set->count() != 1)
        out.setNamespaceSet(set);
      else
        out.setNamespace(source.namespaceAt(0));
    } else {
      NamespaceSet* set = NamespaceSet::create(core_->gc(), count + 1);
      for (uint32_t i = 0; i < count; i++) set->set(i, source.namespaceAt(i));
      set->set(count, dxns);
      out.setNamespaceSet(set);
    }
  }
  String* name = source.name();
  if (name && name->equalsLatin1("*")) {
    name = nullptr;
  } else if (name && !attribute && name->length() > 0 && name->charAt(0) == '@') {
    attribute = Multiname::kAttribute;
    name = name->length() == 2 && name->charAt(1) == '*' ? nullptr
                                                         : core_->internSubstring(name, 1, name->length());
  }
  out.setName(name);
  out.setFlags((out.flags() & ~uint32_t{Multiname::kAttribute}) | attribute);
}

// ---- errors

void Toplevel::throwErrorOfClass(int32_t classIndex, int32_t kind, int32_t id, String* a1, String* a2,
                                 String* a3) {
  if (ClassClosure* cls = builtinClass(classIndex)) cls->throwError(id, a1, a2, a3);
  core_->throwErrorOfClass(kind, id, a1, a2, a3);
}

void Toplevel::throwError(int32_t id, String* a1) {
  throwErrorOfClass(kErrorClassIndex, kErrorClass, id, a1);
}

int32_t Toplevel::errorClassIndex(int32_t kind) {
  static constexpr int32_t kClassOfKind[] = {
      kErrorClassIndex,          kTypeErrorClassIndex,         kRangeErrorClassIndex,
      kReferenceErrorClassIndex, kArgumentErrorClassIndex,     kVerifyErrorClassIndex,
      kSecurityErrorClassIndex,  kEvalErrorClassIndex,         kURIErrorClassIndex,
      kSyntaxErrorClassIndex,    kUninitializedErrorClassIndex};
  return kind >= 0 && kind <= kUninitializedErrorClass ? kClassOfKind[kind] : kErrorClassIndex;
}

void Toplevel::throwError(int32_t kind, int32_t id, String* a1, String* a2, String* a3) {
  throwErrorOfClass(errorClassIndex(kind), kind, id, a1, a2, a3);
}

void Toplevel::throwTypeError(int32_t id, String* a1, String* a2, String* a3) {
  throwErrorOfClass(kTypeErrorClassIndex, kTypeErrorClass, id, a1, a2, a3);
}

void Toplevel::throwTypeErrorWithName(int32_t id, const char* name) {
  Multiname m(core_->findPublicNamespace(), core_->internStringLatin1(name));
  throwTypeError(id, multinameText(m));
}

void Toplevel::throwNullArgumentError(const char* argumentName) {
  throwTypeError(kNullPointerError, core_->newStringLatin1(argumentName));
}

void Toplevel::throwArgumentError(int32_t id, String* a1, String* a2, String* a3) {
  throwErrorOfClass(kArgumentErrorClassIndex, kArgumentErrorClass, id, a1, a2, a3);
}

void Toplevel::throwArgumentErrorName(int32_t id, const char* argumentName) {
  throwArgumentError(id, core_->newStringLatin1(argumentName));
}

void Toplevel::throwRangeError(int32_t id, String* a1, String* a2, String* a3) {
  throwErrorOfClass(kRangeErrorClassIndex, kRangeErrorClass, id, a1, a2, a3);
}

void Toplevel::throwReferenceError(int32_t id, String* a1, String* a2, String* a3) {
  throwErrorOfClass(kReferenceErrorClassIndex, kReferenceErrorClass, id, a1, a2, a3);
}

void Toplevel::throwReferenceErrorName(int32_t id, const Multiname& name) {
  throwReferenceError(id, multinameText(name));
}

void Toplevel::throwReferenceErrorOnType(int32_t id, const Multiname& name, Traits* traits) {
  throwReferenceError(id, multinameText(name), Traits::formatName(core_, traits));
}

void Toplevel::throwReferenceErrorForName(int32_t id, String* name, Traits* traits) {
  Multiname m(core_->findPublicNamespace(), core_->internString(name));
  throwReferenceError(id, multinameText(m), traits ? Traits::formatName(core_, traits) : nullptr);
}

void Toplevel::throwVerifyError(int32_t id, String* a1, String* a2, String* a3) {
  core_->exitIfVerifyOnly(id, a1, a2, a3);
  throwErrorOfClass(kVerifyErrorClassIndex, kVerifyErrorClass, id, a1, a2, a3);
}

void Toplevel::throwMemoryError(int32_t id) {
  throwErrorOfClass(kMemoryErrorClassIndex, kErrorClass, id);
}

void Toplevel::throwIOError(int32_t id) {
  throwErrorOfClass(kIOErrorClassIndex, kErrorClass, id);
}

void Toplevel::throwEOFError(int32_t id) {
  throwErrorOfClass(kEOFErrorClassIndex, kErrorClass, id);
}

void Toplevel::throwIllegalOperationError(int32_t id) {
  throwErrorOfClass(kIllegalOperationErrorClassIndex, kErrorClass, id);
}

void Toplevel::throwCannotInstantiate(ScriptObject* object) {
  // The own traits' name as it stands: a class object's class traits end in "$".
  Traits* t = object->traits();
  throwArgumentError(kCantInstantiateError, t->name() ? t->name() : t->formattedName());
}

String* Toplevel::readMultiByte(int32_t, uint32_t, DataInput*) {
  return core_->emptyString();
}

void Toplevel::Streams::raiseStreamError(StreamErrorClass cls, int32_t id, String* arg) {
  switch (cls) {
    case StreamErrorClass::kTypeError:
      owner_->throwTypeError(id, arg);
    case StreamErrorClass::kRangeError:
      owner_->throwRangeError(id, arg);
    case StreamErrorClass::kArgumentError:
      owner_->throwArgumentError(id, arg);
    case StreamErrorClass::kMemoryError:
      owner_->throwErrorOfClass(kMemoryErrorClassIndex, kErrorClass, id, arg);
    case StreamErrorClass::kEOFError:
      owner_->throwErrorOfClass(kEOFErrorClassIndex, kErrorClass, id, arg);
    case StreamErrorClass::kIOError:
      owner_->throwErrorOfClass(kIOErrorClassIndex, kErrorClass, id, arg);
    default:
      owner_->throwError(id, arg);
  }
}

// ---- wrappers

ScriptObject* Toplevel::wrapperOf(HeapHashtable* table, Atom key) {
  if (!table) return nullptr;
  Atom v = table->get(key);
  return isObject(v) ? objectOf(v) : nullptr;
}

ScriptObject* Toplevel::enterWrapper(QZgc::GCMember<HeapHashtable>& table, Atom key,
                                     WrapperFactory& factory) {
  if (ScriptObject* existing = wrapperOf(table, key)) return existing;
  ScriptObject* wrapper = factory.createWrapper(this);
  if (!table) table = HeapHashtable::create(core_->gc(), 2);
  table->add(key, wrapper->toAtom());
  return wrapper;
}

ScriptObject* Toplevel::getOrCreateWrapper(const void* record, WrapperFactory& factory) {
  return enterWrapper(recordWrappers_, integerAtom(int64_t(reinterpret_cast<uintptr_t>(record))), factory);
}

ScriptObject* Toplevel::getWrapper(const void* record) {
  return wrapperOf(recordWrappers_, integerAtom(int64_t(reinterpret_cast<uintptr_t>(record))));
}

ScriptObject* Toplevel::getOrCreateWrapper(int32_t key, WrapperFactory& factory) {
  return enterWrapper(keyWrappers_, intToAtom(key), factory);
}

ScriptObject* Toplevel::getWrapper(int32_t key) {
  return wrapperOf(keyWrappers_, intToAtom(key));
}

ClassAliases* Toplevel::classAliases() {
  if (!classAliases_) classAliases_ = ClassAliases::create(core_->gc());
  return classAliases_;
}

bool Toplevel::gcTrace(QZgc::GC* gc, size_t) {
  objectVTable_.trace(gc);
  builtinClasses_.trace(gc);
  objectClass_.trace(gc);
  classClass_.trace(gc);
  functionClass_.trace(gc);
  booleanClass_.trace(gc);
  namespaceClass_.trace(gc);
  numberClass_.trace(gc);
  intClass_.trace(gc);
  uintClass_.trace(gc);
  stringClass_.trace(gc);
  recordWrappers_.trace(gc);
  keyWrappers_.trace(gc);
  classAliases_.trace(gc);
  return false;
}

}  // namespace korvex
