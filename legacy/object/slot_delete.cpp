// The delete of a property, the attribute changes content can make, and the prototype link as "__proto__"
// holds it. A deleted slot becomes a hole that keeps its number until the next compaction (slot_store.cpp).
#include "legacy/object/property_store_host.h"
#include "legacy/object/script_object.h"

namespace coreplayer {

bool ScriptObject::deleteSlot(ScriptAtom name) {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  StringRep16* text = atomString(name);
  if (!host || !text || destroyed_ || !host->canAccessScriptObject(this)) return false;
  const bool cs = host->isCaseSensitive();
  const int32_t n = findSlotNumber(text, cs);
  if (n < 0) return false;
  PropertyEntry& s = (*table_)[static_cast<uint32_t>(n)];
  if (s.attributes() & kPropDontDelete) return false;
  StringRep16* own = s.nameString();
  const ScriptAtom old = s.plainValue();
  if (index_) index_->remove(table_, static_cast<uint32_t>(n));
  table_->clearSlot(s);
  if (const int32_t bit = eventHandlerBit(own); bit >= 0) eventHandlerMask_ &= ~(uint32_t{1} << bit);
  if (atomObject(old) && sameNameString(own, atomString(host->name(PropertyStoreHost::kNameResolve)), cs))
    mayHaveResolve = false;
  if (sameNameString(own, atomString(host->name(PropertyStoreHost::kNameProto)), cs)) prototype_ = nullptr;
  if (host->hasBoundTextFields()) host->refreshBoundField(own);
  if (PropertyHooks* hooks = findHooks(nameValue(own), true)) {
    hooks->setAccessors(kUndefinedValue, kUndefinedValue);
    if (!atomObject(hooks->watcher())) auxiliary_->removeHooks(own);
  }
  return true;
}

void ScriptObject::setAttributes(PropertyEntry* slot, uint32_t bits) {
  if (slot) setSlotAttributes(*slot, slot->attributes() | (bits & 0xFFFF));
}

void ScriptObject::clearAttributes(PropertyEntry* slot, uint32_t bits) {
  if (slot) setSlotAttributes(*slot, slot->attributes() & ~bits);
}

ScriptObject* ScriptObject::getPrototype() {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  if (!host) return prototype_;
  PropertyEntry* s = findOwn(host->name(PropertyStoreHost::kNameProto), host->isCaseSensitive());
  ScriptObject* p = s ? atomObject(s->plainValue()) : nullptr;
  if (!p) return nullptr;
  const uint32_t a = s->attributes();
  const int32_t v = host->contentVersion();
  if (v < 6 && (a & kPropVersionMask)) return nullptr;
  if ((v == 6 && (a & kPropVersion7)) || (v == 7 && (a & kPropVersion8)) || (v == 8 && (a & kPropVersion9)) ||
      (v == 9 && (a & kPropVersion10)))
    return nullptr;
  return p;
}

PropertyEntry* ScriptObject::setPrototype(ScriptAtom value, uint32_t flags) {
  PropertyStoreHost* host = PropertyStoreHost::of(QZgc::gcOf(this));
  if (!host) return nullptr;
  return setSlot(host->name(PropertyStoreHost::kNameProto), value, flags | kPropDontEnum | kPropDontDelete);
}

}  // namespace coreplayer
