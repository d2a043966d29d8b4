// Getter/setter properties and watchers of the first engine's objects: their records live in the accessor
// table of the object's auxiliary record, and the slot of a name that has one carries kPropHasAccessor. The
// calls themselves are made by the store (slot_store.cpp) and the player's property read.
#include "legacy/object/property_store_host.h"
#include "legacy/object/script_object.h"

namespace coreplayer {

namespace {

bool isFunctionValue(ScriptAtom value) {
  ScriptObject* f = atomObject(value);
  return f && f->isFunction();
}

StringRep16* nonEmptyName(ScriptAtom name) {
  StringRep16* s = atomString(name);
  return s && atomKind(name) == kKindName && s->length() ? s : nullptr;
}

}  // namespace

bool ScriptObject::addProperty(ScriptAtom name, ScriptAtom getter, ScriptAtom setter, uint32_t flags) {
  StringRep16* s = nonEmptyName(name);
  if (!s || !isFunctionValue(getter)) return false;
  if (atomKind(setter) != kKindNull && !isFunctionValue(setter)) return false;
  PropertyEntry* slot = findProperty(nameValue(s));
  if (!slot) slot = setSlot(nameValue(s), kUndefinedValue, kStoreNoInheritedSetter);
  if (!slot) return false;
  setAttributes(slot, flags | kPropHasAccessor);
  setAccessor(slot, plainAtom(getter), atomKind(setter) == kKindNull ? kUndefinedValue : plainAtom(setter));
  return true;
}

bool ScriptObject::watch(ScriptAtom name, ScriptAtom callback, ScriptAtom userData, bool caseSensitive) {
  StringRep16* s = atomString(name);
  if (!s || !s->length() || !isFunctionValue(callback)) return false;
  PropertyHooks* hooks = findHooks(name, caseSensitive);
  if (!hooks) hooks = ensureAuxiliary()->addHooks(s);
  hooks->setWatcher(plainAtom(callback), plainAtom(userData));
  hasHooks = true;
  if (PropertyEntry* slot = findOwn(nameValue(s), caseSensitive)) setAttributes(slot, kPropHasAccessor);
  return true;
}

bool ScriptObject::unwatch(ScriptAtom name) {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  const bool cs = !host || host->isCaseSensitive();
  PropertyHooks* hooks = findHooks(name, cs);
  if (!hooks || atomObject(hooks->getter())) return false;
  if (PropertyEntry* slot = findOwn(name, cs)) clearAttributes(slot, kPropHasAccessor);
  auxiliary_->removeHooks(atomString(name));
  return true;
}

bool ScriptObject::addNativeProperty(ScriptAtom name, NativeHandler handler, uint64_t getterIndex,
                                     uint64_t setterIndex, uint32_t flags) {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  if (!host) return false;
  ScriptObject* getter = host->newNativeFunction(handler, getterIndex);
  ScriptObject* setter = host->newNativeFunction(handler, setterIndex);
  return addProperty(name, objectAtom(getter), objectAtom(setter), flags);
}

void ScriptObject::addNativeProperties(const char* const* names, NativeHandler handler, uint64_t firstIndex) {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  ScriptObject* p = prototype_;
  if (!host || !p || p->nativePropertiesAdded) return;
  p->nativePropertiesAdded = true;
  for (uint64_t k = 0; names[k] && names[k][0]; k++) {
    const ScriptAtom name = host->internName(atomString(host->stringValue(names[k])));
    p->addNativeProperty(name, handler, firstIndex + 2 * k, firstIndex + 2 * k + 1, 0);
  }
}

}  // namespace coreplayer
