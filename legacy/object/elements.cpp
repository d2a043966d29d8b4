// Elements and length of the first engine's objects: any object can be used as an array whose elements are
// the own properties named by the decimal texts of their indexes and whose size is "length"; arrays (kind 7)
// also keep "length" as elements are written (slot_store.cpp). Every operation checks the access rule
// first and goes through setSlot and deleteSlot, so watchers, setters and shared data see each change.
#include <vector>

#include "legacy/object/owner_links.h"
#include "legacy/object/property_store_host.h"
#include "legacy/object/script_object.h"
#include "vm/gc/weak_ref.h"

namespace coreplayer {

namespace {

PropertyStoreHost* hostOf(const ScriptObject* o) {
  return PropertyStoreHost::of(QZgc::gcOf(o));
}

bool tracksChanges(ScriptObject* o) {
  return o->kind == kObjectSharedObjectDataKind || hasOwners(o);
}

// Deletes a property, or, in shared data, hands the removal to the change recorder.
void removeElement(ScriptObject* o, ScriptAtom name) {
  if (tracksChanges(o)) {
    beforePropertyReplace(o, name);
  } else {
    o->deleteSlot(name);
  }
}

}  // namespace

ScriptObject* ScriptObject::newArray(QZgc::GC* gc, uint32_t capacity) {
  PropertyStoreHost* host = PropertyStoreHost::of(gc);
  if (!host) return nullptr;
  ScriptObject* array = host->createObject(capacity > UINT32_MAX - 3 ? capacity : capacity + 3);
  if (!array) return nullptr;
  array->kind = kObjectArray;
  array->setLength(0, true);
  return array;
}

void ScriptObject::setLength(int32_t length, bool create) {
  PropertyStoreHost* host = hostOf(this);
  if (!host || !host->canAccessScriptObject(this)) return;
  const ScriptAtom name = host->name(PropertyStoreHost::kNameLength);
  const bool cs = host->isCaseSensitive();
  int32_t n = findSlotNumber(atomString(name), cs);
  if (n < 0) {
    if (!create) return;
    n = static_cast<int32_t>(addSlot(atomString(name), kPropDontEnum | kPropDontDelete));
    storeSlotValue((*table_)[static_cast<uint32_t>(n)], intAtom(0));
  }
  const ScriptAtom present = (*table_)[static_cast<uint32_t>(n)].plainValue();
  int32_t old = 0;
  if (atomTag(present) == kKindInteger) {
    old = atomInt(present);
  } else if (atomTag(present) == kKindNumber) {
    const double d = atomDouble(present);
    old = d >= -2147483648.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : 0;
  }
  QZgc::GC* gc = QZgc::gcOf(this);
  QZgc::GCWeakRef* self = gc->getWeakRef(this);
  const ScriptAtom value = numberAtom(gc, length);
  if (PropertyHooks* hooks = findHooks(name, cs); hooks && !hooks->blocked()) {
    ScriptObject* watcher = atomObject(hooks->watcher());
    if (watcher && watcher->isFunction()) {
      const ScriptAtom args[4] = {name, present, value, hooks->watcherData()};
      callHookGuarded(this, host, hooks, watcher, args, 4);
      if (!self->get() || destroyed_) return;
      n = findSlotNumber(atomString(name), cs);
      if (n < 0) return;
    }
  }
  if (length == old) return;
  if (kind == kObjectArray && length < old) {
    const int32_t from = length > 0 ? length : 0;
    // A length far above the properties held (a sparse array) is cut by the elements that exist, not by
    // every index below it: the result is the same, without a walk over billions of absent names.
    if (int64_t{old} - from > int64_t{count_}) {
      std::vector<ScriptAtom> doomed;
      PropertyIterator it;
      initPropertyIterator(it, this, false);
      while (PropertyEntry* e = nextProperty(it)) {
        const int32_t index = arrayIndexOf(e->nameString());
        if (index >= from && index < old) doomed.push_back(e->name());
      }
      for (ScriptAtom element : doomed) {
        removeElement(this, element);
        if (!self->get() || destroyed_) return;
      }
    } else {
      for (int32_t i = from; i < old; i++) {
        removeElement(this, host->indexName(i));
        if (!self->get() || destroyed_) return;
      }
    }
    n = findSlotNumber(atomString(name), cs);
    if (n < 0) return;
  }
  storeSlotValue((*table_)[static_cast<uint32_t>(n)], value);
}

bool ScriptObject::getElement(int32_t index, ScriptAtom* out) {
  *out = kUndefinedValue;
  PropertyStoreHost* host = hostOf(this);
  if (!host || !host->canAccessScriptObject(this)) return false;
  if (index < 0 || index >= getLength()) return false;
  PropertyEntry* s = findOwn(host->indexName(index), host->isCaseSensitive());
  if (!s) return false;
  *out = s->plainValue();
  return true;
}

void ScriptObject::setElement(int32_t index, ScriptAtom value) {
  PropertyStoreHost* host = hostOf(this);
  if (!host || !host->canAccessScriptObject(this)) return;
  const ScriptAtom name = host->indexName(index);
  removeElement(this, name);
  setSlot(name, value, 0);
}

void ScriptObject::pushElement(ScriptAtom value, uint32_t flags) {
  PropertyStoreHost* host = hostOf(this);
  if (!host || !host->canAccessScriptObject(this)) return;
  const int32_t n = getLength();
  setSlot(host->indexName(n), value, flags);
  if (kind != kObjectArray) setLength(n + 1, true);
}

bool ScriptObject::popElement(ScriptAtom* out) {
  *out = kUndefinedValue;
  PropertyStoreHost* host = hostOf(this);
  if (!host || !host->canAccessScriptObject(this)) return false;
  const int32_t n = getLength();
  if (n <= 0) return false;
  const ScriptAtom name = host->indexName(n - 1);
  if (PropertyEntry* s = findOwn(name, host->isCaseSensitive())) *out = s->plainValue();
  removeElement(this, name);
  if (kind == kObjectArray) setLength(n - 1, false);
  return true;
}

void ScriptObject::moveElement(int32_t from, int32_t to) {
  PropertyStoreHost* host = hostOf(this);
  if (!host || !host->canAccessScriptObject(this)) return;
  PropertyEntry* s = findOwn(host->indexName(from), host->isCaseSensitive());
  const ScriptAtom value = s ? s->plainValue() : kUndefinedValue;
  // Deleted and set again, so the element moves to the end of the enumeration order; one that cannot be
  // deleted is overwritten in place.
  const ScriptAtom name = host->indexName(to);
  removeElement(this, name);
  setSlot(name, value, 0);
}

void ScriptObject::shiftElements(int32_t count) {
  PropertyStoreHost* host = hostOf(this);
  if (!host || !host->canAccessScriptObject(this) || count == 0) return;
  const int32_t length = getLength();
  if (count > 0) {
    for (int32_t i = length - 1; i >= 0; i--) moveElement(i, i + count);
    for (int32_t i = 0; i < count; i++) setElement(i, kUndefinedValue);
  } else {
    for (int32_t i = -count; i < length; i++) moveElement(i, i + count);
  }
  if (kind != kObjectArray) return;
  const int64_t shifted = int64_t{length} + count;
  setLength(shifted < 0 ? 0 : shifted > INT32_MAX ? INT32_MAX : static_cast<int32_t>(shifted), false);
}

}  // namespace coreplayer
