// Own properties of the first engine's objects (lookup, slots, compaction, iteration, hooks, array length),
// their tracer and finaliser. The store itself is slot_store.cpp.
#include "legacy/object/script_object.h"

#include <new>

#include "legacy/object/property_store_host.h"
#include "vm/gc/enter_frame.h"

namespace coreplayer {

namespace {

constexpr uint32_t kObjectFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;
// A new object's first table, and the slot count from which an object keeps a name index.
constexpr uint32_t kInitialSlots = 4;
constexpr uint32_t kIndexedSlots = 8;

}  // namespace

bool ScriptObjectHandle::gcTrace(QZgc::GC* gc, size_t) {
  object_.trace(gc);
  return false;
}

ScriptObject* ScriptObject::make(QZgc::GC* gc) {
  return new (gc->alloc(sizeof(ScriptObject), kObjectFlags)) ScriptObject();
}

DisplayScriptObject* DisplayScriptObject::make(QZgc::GC* gc, SObject* node, ScriptThread* timeline,
                                               ScriptPlayer* movie) {
  return new (gc->alloc(sizeof(DisplayScriptObject), kObjectFlags))
      DisplayScriptObject(node, timeline, movie);
}

ScriptObject::~ScriptObject() {
  // The sweep may have freed the handle together with this object: only release what the object owns.
  release();
}

bool ScriptObject::gcTrace(QZgc::GC* gc, size_t) {
  table_.trace(gc);
  auxiliary_.trace(gc);
  prototype_.trace(gc);
  superLink_.trace(gc);
  scope_.trace(gc);
  securityContext_.trace(gc);
  secondContext_.trace(gc);
  companion_.trace(gc);
  ownerHandle_.trace(gc);
  traceAtom(gc, globalName_);
  traceAtom(gc, className_);
  traceAtom(gc, primitive_);
  traceAtom(gc, boundVariablePath_);
  return false;
}

void ScriptObject::storeAtom(ScriptAtom* slot, ScriptAtom value) {
  *slot = value;
  QZgc::GC* gc = QZgc::gcOf(this);
  if (gc->isMarking()) gc->requeueIfMarked(this);
}

// ---- lookup

int32_t ScriptObject::findSlotNumber(StringRep16* name, bool caseSensitive) {
  if (!name || !table_) return -1;
  SlotTable& t = *table_;
  if (lastFound_ < t.capacity() && sameNameString(t[lastFound_].nameString(), name, caseSensitive))
    return static_cast<int32_t>(lastFound_);
  int32_t found = -1;
  if (index_) {
    found = index_->find(table_, name, caseSensitive);
  } else {
    for (uint32_t i = 0; i < count_; i++) {
      if (sameNameString(t[i].nameString(), name, caseSensitive)) {
        found = static_cast<int32_t>(i);
        break;
      }
    }
  }
  if (found >= 0) lastFound_ = static_cast<uint32_t>(found);
  return found;
}

PropertyEntry* ScriptObject::findOwn(ScriptAtom name, bool caseSensitive) {
  const int32_t n = findSlotNumber(atomString(name), caseSensitive);
  return n < 0 ? nullptr : &(*table_)[static_cast<uint32_t>(n)];
}

PropertyEntry* ScriptObject::findProperty(ScriptAtom name) {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  return findOwn(name, !host || host->isCaseSensitive());
}

PropertyEntry* ScriptObject::findSlot(ScriptAtom name, bool caseSensitive) {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  if (!host || !host->canAccessScriptObject(this)) return nullptr;
  return findOwn(name, caseSensitive);
}

namespace {

ScriptAtom nameOfText(PropertyStoreHost* host, const char* text) {
  StringRep16* s = text && *text ? atomString(host->stringValue(text)) : nullptr;
  return s ? host->internName(s) : kUndefinedValue;
}

}  // namespace

PropertyEntry* ScriptObject::findVariable(const char* name) {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  return host ? findSlot(nameOfText(host, name), host->isCaseSensitive()) : nullptr;
}

PropertyEntry* ScriptObject::findVariableNoCase(const char* name) {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  return host ? findSlot(nameOfText(host, name), false) : nullptr;
}

PropertyEntry* ScriptObject::findResolve() {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  return host ? findSlot(host->name(PropertyStoreHost::kNameResolve), host->isCaseSensitive()) : nullptr;
}

bool ScriptObject::setVariable(const char* name, const char* value) {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  return host && setStringVariable(nameOfText(host, name), value);
}

bool ScriptObject::setNumberVariable(const char* name, double value) {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  return host && setSlot(nameOfText(host, name), numberAtom(QZgc::gcOf(this), value), 0);
}

bool ScriptObject::setBooleanVariable(const char* name, bool value) {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  return host && setSlot(nameOfText(host, name), boolAtom(value), 0);
}

bool ScriptObject::setStringVariable(ScriptAtom name, const char* value) {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  return host && setSlot(name, host->stringValue(value ? value : ""), 0);
}

// ---- slots

void ScriptObject::reserveSlots(size_t n) {
  if (count_ || n == 0 || n > UINT32_MAX) return;
  if (table_ && table_->capacity() >= n) return;
  table_ = SlotTable::make(QZgc::gcOf(this), static_cast<uint32_t>(n));
  if (index_) index_->clear();
  lastFound_ = 0;
}

void ScriptObject::compact() {
  QZgc::GC* gc = QZgc::gcOf(this);
  SlotTable* old = table_;
  const uint32_t capacity = old->capacity();
  uint32_t named = 0;
  for (uint32_t i = 0; i < count_; i++) named += (*old)[i].hasName() ? 1 : 0;
  SlotTable* t = old;
  if (uint64_t{named} * 4 >= uint64_t{capacity} * 3) {
    if (capacity > UINT32_MAX / 2) QZgc::abortTooLargeAllocation();
    t = SlotTable::make(gc, capacity * 2);
  }
  // Named slots move to the front in order; what they leave behind is empty.
  uint32_t to = 0;
  for (uint32_t from = 0; from < count_; from++) {
    PropertyEntry& s = (*old)[from];
    if (!s.hasName()) continue;
    if (t != old || to != from) {
      (*t)[to] = s;
      if (t == old) t->clearSlot(s);
    }
    to++;
  }
  for (uint32_t i = to; i < t->capacity() && t == old; i++) t->clearSlot((*t)[i]);
  t->stored();
  const bool dropped = to != count_;
  table_ = t;
  count_ = to;
  lastFound_ = 0;
  if (index_ && (dropped || t != old)) {
    index_->clear();
    for (uint32_t i = 0; i < count_; i++) index_->insert(t, i);
  }
}

uint32_t ScriptObject::addSlot(StringRep16* name, uint32_t attributes) {
  QZgc::GC* gc = QZgc::gcOf(this);
  if (!table_) table_ = SlotTable::make(gc, kInitialSlots);
  if (count_ >= table_->capacity()) compact();
  const uint32_t n = count_;
  SlotTable& t = *table_;
  PropertyEntry& s = t[n];
  t.clearSlot(s);
  t.storeNameWord(s, reinterpret_cast<uintptr_t>(name));
  setSlotAttributes(s, attributes & 0xFFFF);
  if (index_) {
    index_->insert(table_, n);
  } else if (n >= kIndexedSlots) {
    index_ = std::make_unique<PropertyNameIndex>();
    for (uint32_t i = 0; i <= n; i++) index_->insert(table_, i);
  }
  count_ = n + 1;
  if (hasHooks && findHooks(nameValue(name))) setSlotAttributes(s, s.attributes() | kPropHasAccessor);
  return n;
}

SlotAttributes* ScriptObject::ensureExtended(PropertyEntry& slot) {
  if (SlotAttributes* x = slot.extended()) return x;
  SlotAttributes* x =
      SlotAttributes::make(QZgc::gcOf(this), slot.nameString(),
                           static_cast<uint16_t>(slot.nameWord & PropertyEntry::kLowAttributes));
  table_->storeNameWord(slot, reinterpret_cast<uintptr_t>(x) | PropertyEntry::kExtended |
                                  (slot.nameWord & PropertyEntry::kLowAttributes));
  return x;
}

void ScriptObject::setSlotAttributes(PropertyEntry& slot, uint32_t attributes) {
  const uintptr_t low = attributes & PropertyEntry::kLowAttributes;
  if ((attributes & ~uint32_t{PropertyEntry::kLowAttributes}) || slot.extended())
    ensureExtended(slot)->attributes = static_cast<uint16_t>(attributes);
  slot.nameWord = (slot.nameWord & ~PropertyEntry::kLowAttributes) | low;
}

void ScriptObject::storeSlotValue(PropertyEntry& slot, ScriptAtom value) {
  if (atomTag(slot.value) == kKindIndirect) {
    static_cast<IndirectCell*>(atomPointer(slot.value))->setPlain(plainAtom(value));
    return;
  }
  table_->storeValue(slot, value);
}

void ScriptObject::setVariablePath(PropertyEntry* slot, ScriptAtom path) {
  if (atomTag(slot->value) == kKindIndirect) return;
  QZgc::GC* gc = QZgc::gcOf(this);
  constexpr uint32_t flags = QZgc::kZero | QZgc::kContainsPointers | QZgc::kExactlyTraced;
  auto* cell = new (gc->alloc(sizeof(IndirectCell), flags)) IndirectCell(path, slot->value);
  table_->storeValue(*slot, reinterpret_cast<ScriptAtom>(cell) | kKindIndirect);
}

ScriptAtom ScriptObject::forgetVariablePath(PropertyEntry* slot) {
  if (atomTag(slot->value) != kKindIndirect) return kUndefinedValue;
  const auto* cell = static_cast<IndirectCell*>(atomPointer(slot->value));
  const ScriptAtom path = cell->bound();
  table_->storeValue(*slot, cell->plain());
  return path;
}

bool ScriptObject::removeOwn(ScriptAtom name, bool caseSensitive) {
  const int32_t n = findSlotNumber(atomString(name), caseSensitive);
  if (n < 0) return false;
  PropertyEntry& s = (*table_)[static_cast<uint32_t>(n)];
  if (index_) index_->remove(table_, static_cast<uint32_t>(n));
  table_->clearSlot(s);
  return true;
}

void ScriptObject::clearProperties() {
  if (index_) index_->clear();
  if (table_) {
    for (uint32_t i = 0; i < table_->capacity(); i++) table_->clearSlot((*table_)[i]);
  }
  count_ = 0;
  lastFound_ = 0;
  storeAtom(&primitive_, kUndefinedValue);
  prototype_ = nullptr;
  removeAllHooks();
  eventHandlerMask_ = 0;
}

void ScriptObject::initPropertyIterator(PropertyIterator& it, ScriptObject* object, bool backwards) {
  it.object = object;
  it.table = object ? object->table_.get() : nullptr;
  const int32_t capacity = it.table ? static_cast<int32_t>(it.table->capacity()) : 0;
  it.step = backwards ? -1 : 1;
  it.index = backwards ? capacity - 1 : 0;
  it.end = backwards ? -1 : capacity;
}

PropertyEntry* ScriptObject::nextProperty(PropertyIterator& it) {
  if (!it.object || !it.table || it.object->table_.get() != it.table) return nullptr;
  SlotTable* t = it.object->table_;
  for (; it.index != it.end; it.index += it.step) {
    PropertyEntry& s = (*t)[static_cast<uint32_t>(it.index)];
    if (s.hasName()) {
      it.index += it.step;
      return &s;
    }
  }
  return nullptr;
}

ScriptAtom ScriptObject::propertyNameAtom(const PropertyEntry* slot) {
  return slot && slot->hasName() ? slot->name() : kUndefinedValue;
}

// ---- hooks

PropertyHooks* ScriptObject::findHooks(ScriptAtom name, bool caseSensitive) const {
  return auxiliary_ ? auxiliary_->findHooks(atomString(name), caseSensitive) : nullptr;
}

void ScriptObject::setAccessor(PropertyEntry* slot, ScriptAtom getter, ScriptAtom setter) {
  PropertyHooks* hooks = findHooks(slot->name());
  if (!hooks) hooks = ensureAuxiliary()->addHooks(slot->nameString());
  hooks->setAccessors(getter, setter);
  hasHooks = true;
  setSlotAttributes(*slot, slot->attributes() | kPropHasAccessor);
}

void ScriptObject::setWatcher(ScriptAtom name, ScriptAtom watcher, ScriptAtom userData) {
  StringRep16* s = atomString(name);
  if (!s) return;
  PropertyHooks* hooks = findHooks(nameValue(s));
  if (!hooks) hooks = ensureAuxiliary()->addHooks(s);
  hooks->setWatcher(watcher, userData);
  hasHooks = true;
  if (PropertyEntry* slot = findOwn(nameValue(s), true))
    setSlotAttributes(*slot, slot->attributes() | kPropHasAccessor);
}

bool ScriptObject::removeWatcher(ScriptAtom name) {
  PropertyHooks* hooks = findHooks(name);
  if (!hooks || !atomObject(hooks->watcher())) return false;
  hooks->setWatcher(kUndefinedValue, kUndefinedValue);
  return true;
}

void ScriptObject::removeAllHooks() {
  if (auxiliary_) auxiliary_->clearHooks();
  hasHooks = false;
}

// ---- array length

int32_t ScriptObject::getLength() {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  if (!host) return 0;
  PropertyEntry* s = findOwn(host->name(PropertyStoreHost::kNameLength), host->isCaseSensitive());
  if (!s) return 0;
  const ScriptAtom v = s->plainValue();
  if (atomTag(v) == kKindInteger) return atomInt(v);
  // A text stored under "length" counts as the number it reads as; objects are not asked (no call-out).
  if (atomString(v)) return host->toInteger(v);
  if (atomTag(v) != kKindNumber) return 0;
  const double d = atomDouble(v);
  return d >= -2147483648.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : 0;
}

void ScriptObject::setSecurityContext(QZgc::GCObject* context, QZgc::GCObject* second) {
  securityContext_ = context;
  secondContext_ = second;
}

void ScriptObject::setPrimitive(ScriptAtom value) {
  storeAtom(&primitive_, value);
}

void ScriptObject::setBoundVariablePath(ScriptAtom path) {
  storeAtom(&boundVariablePath_, path);
}

void ScriptObject::setDefinition(const FunctionDefinition& definition, ScriptObject* scope) {
  definition_ = std::make_unique<FunctionDefinition>(definition);
  scope_ = scope;
}

ObjectAuxiliary* ScriptObject::ensureAuxiliary() {
  if (!auxiliary_) auxiliary_ = ObjectAuxiliary::make(QZgc::gcOf(this));
  return auxiliary_;
}

ScriptObjectHandle* ScriptObject::getHandle() {
  ObjectAuxiliary* aux = ensureAuxiliary();
  if (!aux->handle) {
    QZgc::GC* gc = QZgc::gcOf(this);
    aux->handle = new (gc->alloc(sizeof(ScriptObjectHandle), kObjectFlags)) ScriptObjectHandle(this);
  }
  return aux->handle;
}

ScriptObjectHandle* ScriptObject::getWeakHandle() {
  ObjectAuxiliary* aux = ensureAuxiliary();
  if (!aux->weakHandle) {
    QZgc::GC* gc = QZgc::gcOf(this);
    aux->weakHandle = new (gc->alloc(sizeof(ScriptObjectHandle), kObjectFlags)) ScriptObjectHandle(this);
  }
  return aux->weakHandle;
}

ScriptObject* ScriptObject::owner() const {
  return ownerHandle_ ? ownerHandle_->object() : nullptr;
}

void ScriptObject::setOwner(ScriptObject* owner) {
  ownerHandle_ = owner ? owner->getWeakHandle() : nullptr;
  storeAtom(&className_, kUndefinedValue);
}

void ScriptObject::setNativeObject(uintptr_t vmAtom) {
  ensureAuxiliary()->setNativeVmValue(vmAtom);
  kind = kObjectVmValue;
}

LegacySoundState* ScriptObject::getSoundState() {
  if (kind != kObjectSound) return nullptr;
  ObjectAuxiliary* aux = ensureAuxiliary();
  if (!aux->soundState) {
    QZgc::GC* gc = QZgc::gcOf(this);
    aux->soundState = new (gc->alloc(sizeof(LegacySoundState), QZgc::kZero)) LegacySoundState();
  }
  return aux->soundState;
}

int32_t ScriptObject::soundCounter() const {
  return auxiliary_ && auxiliary_->soundState ? auxiliary_->soundState->get() : 0;
}

void ScriptObject::setSoundCounter(int32_t value) {
  if (kind != kObjectSound || soundCounter() == value) return;
  getSoundState()->set(value);
}

void ScriptObject::addSoundCounter(int32_t delta) {
  if (LegacySoundState* s = getSoundState()) s->add(delta);
}

void ScriptObject::destroy() {
  if (destroyed_) return;
  if (ObjectAuxiliary* aux = auxiliary_) {
    if (aux->releaseHook) {
      ObjectAuxiliary::ReleaseHook hook = aux->releaseHook;
      aux->releaseHook = nullptr;
      hook(this, aux->nativeData());
    }
    aux->setNativeData(0);  // a VM value is released here
    if (aux->handle) aux->handle->clear();
    if (aux->weakHandle) aux->weakHandle->clear();
    aux->text.clear();
    aux->sharedRecord = nullptr;
  }
  boundToText = false;
  table_ = nullptr;
  securityContext_ = nullptr;
  secondContext_ = nullptr;
  release();
}

void ScriptObject::release() {
  // Only plain memory is let go here: in the sweep the collected parts may already be gone. The host is no
  // collected object (a collector being destroyed has none left).
  destroyed_ = true;
  if (listedByDebugger_) {
    listedByDebugger_ = false;
    if (PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this))) host->objectDestroyed(this);
  }
  refCount_.retire();
  index_.reset();
  count_ = 0;
  definition_.reset();
  kind = kObjectPlain;
  eventHandlerMask_ = 0;
}

}  // namespace coreplayer
