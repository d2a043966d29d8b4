// Script objects: construction and teardown, the dynamic-property table, the by-name, by-multiname and
// by-index property operations, enumeration, primitive conversion, and typed slot access.
#include "vm/core/script_object.h"

#include <cmath>
#include <new>
#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/multiname.h"
#include "vm/core/namespace.h"
#include "vm/core/print_writer.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/gc/alloc_observer.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr int32_t kDescendantsError = 1016;
constexpr int32_t kConvertToPrimitiveError = 1050;
constexpr int32_t kReadSealedSetError = 1081;
constexpr int32_t kTypeApplicationError = 1127;
constexpr uint32_t kIndexLimit = 1u << 28;

bool validDynamicName(const Multiname* m) {
  return m->isValidDynamicName();
}

String* multinameText(AvmCore* core, const Multiname* m) {
  std::string text;
  m->printForMessage(text);
  return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

}  // namespace

void* ScriptObject::allocate(VTable* vtable, size_t size) {
  Traits* t = vtable->traits();
  size_t bytes = t->instanceSize() > size ? t->instanceSize() : size;
  return t->core()->gc()->alloc(bytes, QZgc::kRCObjectFlags);
}

ScriptObject* ScriptObject::create(VTable* vtable, ScriptObject* delegate, int32_t capacity) {
  void* mem = allocate(vtable, sizeof(ScriptObject));
  return capacity ? new (mem) ScriptObject(vtable, delegate, capacity)
                  : new (mem) ScriptObject(vtable, delegate);
}

ScriptObject::ScriptObject(VTable* vtable, ScriptObject* delegate)
    : ScriptRCObject(reinterpret_cast<uintptr_t>(vtable)) {
  // Both barriers on this object itself, which holds the members.
  vtable_.setIn(this, vtable);
  delegate_.setIn(this, delegate);
}

ScriptObject::ScriptObject(VTable* vtable, ScriptObject* delegate, int32_t capacity)
    : ScriptObject(vtable, delegate) {
  Traits* t = vtable->traits();
  if (capacity > 0 && t->isDynamic() && !(t->flags() & kTraitsTableByPointer) && t->dynamicTableOffset()) {
    auto* table =
        reinterpret_cast<InlineHashtable*>(reinterpret_cast<uint8_t*>(this) + t->dynamicTableOffset());
    table->initialize(QZgc::gcOf(this), uint32_t(capacity));
    table->setDontEnumSupport();
  }
}

Traits* ScriptObject::traitsToDestroy() const {
  // A table or traits that died in the same sweep may be finalized already; then nothing is read from them.
  VTable* vt = vtable_;
  Traits* t = vt && isReleasable(vt) ? vt->traits() : nullptr;
  return t && isReleasable(t) ? t : nullptr;
}

const InlineHashtable* ScriptObject::tableToDestroy() const {
  return inlineTable(traitsToDestroy());
}

ScriptObject::~ScriptObject() {
  QZgc::GC* gc = QZgc::GC::current();
  Traits* t = traitsToDestroy();
  // The table's entries are released last; their load starts now.
  if (const InlineHashtable* table = inlineTable(t)) table->fetchBlock();
  // The prototype's count goes first: clearing the instance area below would drop the reference silently.
  auto* delegateSlot = reinterpret_cast<uintptr_t*>(&delegate_);
  if (*delegateSlot && isReleasable(reinterpret_cast<void*>(*delegateSlot)))
    QZgc::releaseRCSlot(delegateSlot);
  *delegateSlot = 0;
  if (gc && t) {
    if (AvmCore::fromGC(gc)) {
      t->destroyInstance(this);
    } else {
      // Teardown: the core is gone, the instance area is only cleared (the counted header stays).
      size_t from = sizeof(QZgc::RCObject);
      std::memset(reinterpret_cast<uint8_t*>(this) + from, 0, t->instanceSize() - from);
    }
  }
}

AvmCore* ScriptObject::core() const {
  return vtable_->traits()->core();
}

InlineHashtable* ScriptObject::existingTable() const {
  Traits* t = traits();
  if (!t->dynamicTableOffset()) return nullptr;
  if (t->flags() & kTraitsTableByPointer) {
    auto* holder =
        *reinterpret_cast<HeapHashtable**>(reinterpret_cast<uintptr_t>(this) + t->dynamicTableOffset());
    return holder ? &holder->table() : nullptr;
  }
  InlineHashtable* table = inlineTable(t);
  return table->isInitialized() ? table : nullptr;
}

InlineHashtable* ScriptObject::getTable() {
  Traits* t = traits();
  uint8_t* at = reinterpret_cast<uint8_t*>(this) + t->dynamicTableOffset();
  QZgc::GC* gc = QZgc::gcOf(this);
  InlineHashtable* table;
  if (t->flags() & kTraitsTableByPointer) {
    auto** slot = reinterpret_cast<HeapHashtable**>(at);
    if (!*slot) {
      HeapHashtable* holder = HeapHashtable::create(gc, 2);
      holder->table().setDontEnumSupport();
      QZgc::GC::writeBarrierSlot(slot, holder);
    }
    table = &(*slot)->table();
  } else {
    table = reinterpret_cast<InlineHashtable*>(at);
    if (!table->isInitialized()) {
      table->initialize(gc, 2);
      table->setDontEnumSupport();
    }
  }
  return table;
}

bool ScriptObject::gcTrace(QZgc::GC* gc, size_t) {
  traceInstance(gc);
  return false;
}

void ScriptObject::traceInstance(QZgc::GC* gc) {
  Traits* t = vtable_ ? vtable_->traits() : nullptr;
  uint8_t* at =
      t && t->dynamicTableOffset() ? reinterpret_cast<uint8_t*>(this) + t->dynamicTableOffset() : nullptr;
  // An inline table's block is marked last and so scanned first: what that reads starts loading now.
  if (at && !(t->flags() & kTraitsTableByPointer)) reinterpret_cast<InlineHashtable*>(at)->fetchBlock();
  vtable_.trace(gc);
  delegate_.trace(gc);
  if (!t) return;
  t->traceInstanceSlots(gc, this);
  if (at) {
    if (t->flags() & kTraitsTableByPointer)
      gc->markItem(*reinterpret_cast<void**>(at));
    else
      reinterpret_cast<InlineHashtable*>(at)->trace(gc);
  }
}

size_t ScriptObject::bytesUsed() const {
  InlineHashtable* table = existingTable();
  return traits()->instanceSize() + (table ? table->wordBytes() : 0);
}

void ScriptObject::traceDynamicProperties(QZgc::AllocationObserver* visitor) const {
  if (InlineHashtable* table = existingTable()) visitor->linkPart(this, table);
}

void ScriptObject::visitDynamicProperties(void (*visit)(void*, Atom, Atom), void* context) {
  InlineHashtable* table = existingTable();
  if (!table) return;
  table->enumerate([&](Atom key, Atom value) {
    visit(context, key, value);
    return true;
  });
}

Atom ScriptObject::normalizeName(Atom name) {
  if (isInteger(name)) {
    int64_t v = atomInteger(name);
    if (v >= 0 && v < int64_t(kIndexLimit)) return name;
  }
  if (!isString(name)) name = core()->internAtom(name)->toAtom();
  String* s = reinterpret_cast<String*>(atomPointer(name));
  if (Atom index = s->getIntAtom()) return index;
  return s->isInterned() ? name : core()->internString(s)->toAtom();
}

Atom ScriptObject::nameForMessage(Atom name) {
  return isInteger(name) ? core()->internAtom(name)->toAtom() : name;
}

bool ScriptObject::findDynamicProperty(Atom key, Atom* value) {
  InlineHashtable* table = existingTable();
  if (!table) return false;
  Atom* words = table->entries();
  uint32_t i = table->find(key);
  Atom k = words[i];
  if (table->hasDontEnumSupport()) k &= ~Atom{1};
  if (k != key || !words[i + 1]) return false;
  *value = words[i + 1];
  return true;
}

Atom ScriptObject::searchDelegates(ScriptObject* from, Atom key, Atom name) {
  for (ScriptObject* o = from; o; o = o->getDelegate()) {
    Atom v;
    if (o->traits()->dynamicTableOffset() && o->findDynamicProperty(key, &v)) return v;
  }
  AvmCore* c = core();
  toplevel()->throwReferenceError(kReadSealedError, c->internAtom(nameForMessage(name)),
                                  traits()->formattedName());
}

// A dynamic object reads itself and then its prototypes (undefined at the end); a sealed one only its
// prototypes, and fails at the end.
Atom ScriptObject::readKey(Atom key) {
  if (!traits()->isDynamic()) return searchDelegates(getDelegate(), key, key);
  for (ScriptObject* o = this; o; o = o->getDelegate()) {
    Atom v;
    if (o->traits()->dynamicTableOffset() && o->findDynamicProperty(key, &v)) return v;
  }
  return kUndefinedAtom;
}

Atom ScriptObject::getKeyProperty(Atom key) {
  // The object's own table without the virtual call (its class is known to keep ScriptObject's); on a miss
  // the whole read, prototypes and all.
  Traits* t = traits();
  Atom v;
  if (t->isDynamic() && t->dynamicTableOffset() && ScriptObject::findDynamicProperty(key, &v)) return v;
  return readKey(key);
}

Atom ScriptObject::getAtomProperty(Atom name) {
  return readKey(normalizeName(name));
}

void ScriptObject::setAtomProperty(Atom name, Atom value) {
  setKeyProperty(normalizeName(name), value);
}

void ScriptObject::setKeyProperty(Atom key, Atom value) {
  if (!traits()->isDynamic())
    toplevel()->throwReferenceError(kWriteSealedError, core()->internAtom(nameForMessage(key)),
                                    traits()->formattedName());
  getTable()->add(key, value, toplevel());
}

void ScriptObject::setAtomPropertiesInOrder(Atom* pairs, uint32_t count, HashtableLayouts* layouts) {
  Traits* t = traits();
  if (count > 0 && t->isDynamic() && !(t->flags() & kTraitsTableByPointer) && t->dynamicTableOffset()) {
    auto* table =
        reinterpret_cast<InlineHashtable*>(reinterpret_cast<uint8_t*>(this) + t->dynamicTableOffset());
    if (!table->isInitialized()) {
      // An interned name that reads as no integer is its own key (as normalizeName answers it).
      for (uint32_t i = 0; i < count; i++) {
        Atom k = pairs[2 * i];
        if (isString(k)) {
          auto* s = reinterpret_cast<String*>(atomPointer(k));
          if (s->isInterned() && !s->getIntAtom()) continue;
        }
        pairs[2 * i] = normalizeName(k);
      }
      // getTable's first table: two pairs, with the don't-enumerate mark.
      if (table->initializeWith(QZgc::gcOf(this), 2, InlineHashtable::kDontEnumSupport, pairs, count, layouts,
                                this))
        return;
    }
  }
  for (uint32_t i = 0; i < count; i++) ScriptObject::setAtomProperty(pairs[2 * i], pairs[2 * i + 1]);
}

bool ScriptObject::deleteAtomProperty(Atom name) {
  if (!traits()->isDynamic()) return false;
  Atom key = normalizeName(name);
  if (InlineHashtable* table = existingTable()) table->remove(key);
  return true;
}

bool ScriptObject::hasAtomProperty(Atom name) {
  if (!traits()->isDynamic() || isNull(name)) return false;
  InlineHashtable* table = existingTable();
  return table && table->contains(normalizeName(name));
}

bool ScriptObject::getAtomPropertyIsEnumerable(Atom name) {
  if (!traits()->isDynamic()) return false;
  InlineHashtable* table = existingTable();
  return table && table->propertyIsEnumerable(normalizeName(name));
}

void ScriptObject::setAtomPropertyIsEnumerable(Atom name, bool enumerable) {
  Atom key = normalizeName(name);
  if (!traits()->isDynamic())
    toplevel()->throwReferenceError(kWriteSealedError, core()->internAtom(nameForMessage(key)),
                                    traits()->formattedName());
  getTable()->setPropertyIsEnumerable(key, enumerable);
}

Atom ScriptObject::getMultinameProperty(const Multiname* name) {
  if (validDynamicName(name)) return getAtomProperty(name->name()->toAtom());
  toplevel()->throwReferenceError(name->hasNamespaceSet() ? kReadSealedSetError : kReadSealedError,
                                  multinameText(core(), name), traits()->formattedName());
}

void ScriptObject::setMultinameProperty(const Multiname* name, Atom value) {
  if (traits()->isDynamic() && validDynamicName(name)) return setAtomProperty(name->name()->toAtom(), value);
  toplevel()->throwReferenceError(kWriteSealedError, multinameText(core(), name), traits()->formattedName());
}

bool ScriptObject::deleteMultinameProperty(const Multiname* name) {
  if (traits()->isDynamic() && validDynamicName(name)) return deleteAtomProperty(name->name()->toAtom());
  return false;
}

bool ScriptObject::hasMultinameProperty(const Multiname* name) {
  if (traits()->isDynamic() && validDynamicName(name)) return hasAtomProperty(name->name()->toAtom());
  return false;
}

Atom ScriptObject::callProperty(const Multiname* name, int32_t argc, Atom* argv) {
  Atom f = getMultinameProperty(name);
  if (isObject(f) && !isNull(f)) {
    argv[0] = toAtom();
    return reinterpret_cast<ScriptObject*>(atomPointer(f))->call(argc, argv);
  }
  toplevel()->throwTypeError(kCallOfNonFunctionError, multinameText(core(), name));
}

// Indices of 2^28 and above are names: their decimal text goes the by-name way.
Atom ScriptObject::getUintProperty(uint32_t i) {
  if (i >= kIndexLimit) return getAtomProperty(core()->internUint(i)->toAtom());
  return readKey(uintToAtom(i));
}

void ScriptObject::setUintProperty(uint32_t i, Atom value) {
  if (i >= kIndexLimit) return setAtomProperty(core()->internUint(i)->toAtom(), value);
  if (!traits()->isDynamic())
    toplevel()->throwReferenceError(kWriteSealedError, core()->internUint(i), traits()->formattedName());
  getTable()->add(uintToAtom(i), value, toplevel());
}

bool ScriptObject::delUintProperty(uint32_t i) {
  if (i >= kIndexLimit) return deleteAtomProperty(core()->internUint(i)->toAtom());
  if (!traits()->isDynamic()) return false;
  if (InlineHashtable* table = existingTable()) table->remove(uintToAtom(i));
  return true;
}

bool ScriptObject::hasUintProperty(uint32_t i) {
  if (i >= kIndexLimit) return hasAtomProperty(core()->internUint(i)->toAtom());
  if (!traits()->isDynamic()) return false;
  InlineHashtable* table = existingTable();
  return table && table->contains(uintToAtom(i));
}

uint32_t ScriptObject::getLengthProperty() {
  return AvmCore::toUint32(toplevel()->getPublicProperty(this, core()->constant(ConstantString::length)));
}

void ScriptObject::setLengthProperty(uint32_t length) {
  toplevel()->setPublicProperty(this, core()->constant(ConstantString::length), uintToAtom(length));
}

Atom ScriptObject::defaultValue() {
  AvmCore* c = core();
  Toplevel* tl = toplevel();
  Namespace* ns = c->findPublicNamespace();
  Atom args[1] = {toAtom()};
  Multiname valueOf(ns, c->constant(ConstantString::valueOf));
  Atom r = tl->callProperty(toAtom(), valueOf, 0, args);
  if (atomTag(r) != QZgc::kAtomObject) return r;
  args[0] = toAtom();
  Multiname toStringName(ns, c->constant(ConstantString::toString));
  r = tl->callProperty(toAtom(), toStringName, 0, args);
  if (atomTag(r) != QZgc::kAtomObject) return r;
  tl->throwTypeError(kConvertToPrimitiveError, traits()->formattedName());
}

String* ScriptObject::toString() {
  AvmCore* c = core();
  Toplevel* tl = toplevel();
  Namespace* ns = c->findPublicNamespace();
  Atom args[1] = {toAtom()};
  Multiname toStringName(ns, c->constant(ConstantString::toString));
  Atom r = tl->callProperty(toAtom(), toStringName, 0, args);
  if (atomTag(r) != QZgc::kAtomObject) return c->atomToString(r);
  args[0] = toAtom();
  Multiname valueOf(ns, c->constant(ConstantString::valueOf));
  r = tl->callProperty(toAtom(), valueOf, 0, args);
  if (atomTag(r) != QZgc::kAtomObject) return c->atomToString(r);
  tl->throwTypeError(kConvertToPrimitiveError, traits()->formattedName());
}

Atom ScriptObject::descendants(const Multiname*) {
  toplevel()->throwTypeError(kDescendantsError, traits()->formattedName());
}

Atom ScriptObject::call(int32_t, Atom*) {
  toplevel()->throwTypeError(kCallOfNonFunctionError, core()->constant(ConstantString::value));
}

Atom ScriptObject::construct(int32_t, Atom*) {
  toplevel()->throwTypeError(kConstructOfNonFunctionError);
}

Atom ScriptObject::applyTypeArgs(int32_t, Atom*) {
  toplevel()->throwTypeError(kTypeApplicationError);
}

Atom ScriptObject::nextName(int32_t index) {
  if (!traits()->isDynamic()) return kNullStringAtom;
  InlineHashtable* table = existingTable();
  if (!table) return kNullStringAtom;
  Atom k = table->keyAt(index);
  return isNullOrUndefined(k) ? kNullStringAtom : k;
}

Atom ScriptObject::nextValue(int32_t index) {
  if (!traits()->isDynamic()) return kUndefinedAtom;
  InlineHashtable* table = existingTable();
  if (!table) return kNullStringAtom;
  Atom k = table->keyAt(index);
  return isNullOrUndefined(k) ? kNullStringAtom : table->valueAt(index);
}

int32_t ScriptObject::nextNameIndex(int32_t index) {
  if (!traits()->isDynamic()) return 0;
  InlineHashtable* table = existingTable();
  return table ? table->next(index) : 0;
}

String* ScriptObject::formatDefaultString() {
  AvmCore* c = core();
  String* s = c->concatStrings(c->newStringLatin1("[object "), traits()->name());
  return c->concatStrings(s, c->newStringLatin1("]"));
}

void ScriptObject::printIdentity(PrintWriter& out) {
  Traits* t = traits();
  if (t->name())
    out.writeString(t->formattedName());
  else
    out.write("{}");
  out.write("@").writeHex(toAtom());
}

Atom ScriptObject::getStoredSlotAtom(const TraitsBindings* tb, uint32_t slot) {
  const uint8_t* at = reinterpret_cast<const uint8_t*>(this) + tb->slotOffset(slot);
  switch (tb->slotStorage(slot)) {
    case kSlotAtom:
      return *reinterpret_cast<const Atom*>(at);
    case kSlotString: {
      auto* s = *reinterpret_cast<String* const*>(at);
      return s ? s->toAtom() : kNullStringAtom;
    }
    case kSlotNamespace: {
      uintptr_t p = *reinterpret_cast<const uintptr_t*>(at);
      return p ? (p | QZgc::kAtomNamespace) : kNullNamespaceAtom;
    }
    case kSlotObject: {
      uintptr_t p = *reinterpret_cast<const uintptr_t*>(at);
      return p ? (p | QZgc::kAtomObject) : kNullObjectAtom;
    }
    case kSlotInt32:
      return intToAtom(*reinterpret_cast<const int32_t*>(at));
    case kSlotUint32:
      return uintToAtom(*reinterpret_cast<const uint32_t*>(at));
    case kSlotBool32:
      return booleanAtom(*reinterpret_cast<const int32_t*>(at) != 0);
    case kSlotDouble:
      return core()->doubleToAtom(*reinterpret_cast<const double*>(at));
  }
  return kUndefinedAtom;
}

ScriptObject* ScriptObject::getSlotObject(uint32_t slot) {
  TraitsBindings* tb = traits()->getTraitsBindings();
  const uint8_t* at = reinterpret_cast<const uint8_t*>(this) + tb->slotOffset(slot);
  switch (tb->slotStorage(slot)) {
    case kSlotObject:
      return *reinterpret_cast<ScriptObject* const*>(at);
    case kSlotAtom: {
      Atom a = *reinterpret_cast<const Atom*>(at);
      return isObject(a) && !isNull(a) ? reinterpret_cast<ScriptObject*>(atomPointer(a)) : nullptr;
    }
    default:
      return nullptr;
  }
}

void ScriptObject::coerceAndSetSlot(uint32_t slot, Atom value) {
  TraitsBindings* tb = traits()->getTraitsBindings();
  uint8_t* at = reinterpret_cast<uint8_t*>(this) + tb->slotOffset(slot);
  Traits* type = tb->slotType(slot);
  AvmCore* c = core();
  auto mismatch = [&]() {
    // An object is named by its type: converting it would run script code on the error path.
    String* valueText = isObject(value) && !isNull(value)
                            ? reinterpret_cast<ScriptObject*>(atomPointer(value))->traits()->formattedName()
                            : c->atomToString(value);
    toplevel()->throwTypeError(kCheckTypeFailedError, valueText, Traits::formatName(c, type));
  };
  switch (tb->slotStorage(slot)) {
    case kSlotAtom:
      if (value == kUndefinedAtom && type) value = kNullObjectAtom;
      QZgc::atomWriteBarrier(QZgc::gcOf(this), this, reinterpret_cast<Atom*>(at), value);
      return;
    case kSlotInt32:
    case kSlotUint32:
      *reinterpret_cast<int32_t*>(at) = AvmCore::toInt32(value);
      return;
    case kSlotBool32:
      *reinterpret_cast<int32_t*>(at) = AvmCore::toBoolean(value) ? 1 : 0;
      return;
    case kSlotDouble:
      *reinterpret_cast<double*>(at) = AvmCore::toNumber(value);
      return;
    case kSlotString: {
      String* s = isNullOrUndefined(value) ? nullptr : c->atomToString(value);
      QZgc::GC::writeBarrierRCSlot(at, s);
      return;
    }
    case kSlotNamespace:
      if (!isNullOrUndefined(value) && !isNamespace(value)) mismatch();
      QZgc::GC::writeBarrierRCSlot(
          at, isNullOrUndefined(value) ? nullptr : reinterpret_cast<void*>(atomPointer(value)));
      return;
    case kSlotObject: {
      ScriptObject* o = nullptr;
      if (!isNullOrUndefined(value)) {
        if (!isObject(value)) mismatch();
        o = reinterpret_cast<ScriptObject*>(atomPointer(value));
        if (!o->traits()->subtypeof(type)) mismatch();
      }
      QZgc::GC::writeBarrierRCSlot(at, o);
      return;
    }
  }
}

}  // namespace korvex
