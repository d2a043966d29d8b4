#include "legacy/object/owner_links.h"

#include "legacy/object/property_hooks.h"
#include "legacy/object/slot_table.h"

namespace coreplayer {

namespace {

// An object value that shared data tracks: any object but a function.
ScriptObject* trackedObject(ScriptAtom value) {
  ScriptObject* o = atomObject(value);
  return o && !o->isFunction() ? o : nullptr;
}

int32_t propertiesHolding(ScriptObject* owner, ScriptObject* child) {
  int32_t n = 0;
  PropertyIterator it;
  ScriptObject::initPropertyIterator(it, owner, false);
  while (PropertyEntry* slot = ScriptObject::nextProperty(it))
    if (atomObject(slot->plainValue()) == child) n++;
  return n;
}

std::string nameText(ScriptAtom name) {
  StringRep16* s = atomString(name);
  if (!s) return {};
  std::string out;
  const char16_t* units = s->chars();
  for (uint32_t i = 0; i < s->length(); i++) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s->length() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The record of the shared object that owns the data object, or null.
SharedDataRecord* recordOfData(ScriptObject* data) {
  ObjectAuxiliary* aux = data->auxiliaryRecord(false);
  if (!aux) return nullptr;
  for (const auto& node : aux->owners())
    if (node.owner->kind == kObjectSharedObjectKind)
      if (SharedDataRecord* record = sharedDataRecordOf(node.owner)) return record;
  return nullptr;
}

}  // namespace

void setSharedDataRecord(ScriptObject* sharedObject, SharedDataRecord* record) {
  if (sharedObject) sharedObject->auxiliaryRecord(true)->sharedRecord = record;
}

SharedDataRecord* sharedDataRecordOf(ScriptObject* sharedObject) {
  ObjectAuxiliary* aux = sharedObject ? sharedObject->auxiliaryRecord(false) : nullptr;
  return aux ? aux->sharedRecord : nullptr;
}

bool hasOwners(ScriptObject* object) {
  ObjectAuxiliary* aux = object ? object->auxiliaryRecord(false) : nullptr;
  return aux && !aux->owners().empty();
}

int32_t ownerNodeCount(ScriptObject* child, ScriptObject* owner) {
  ObjectAuxiliary* aux = child ? child->auxiliaryRecord(false) : nullptr;
  int32_t n = 0;
  if (aux)
    for (const auto& node : aux->owners()) n += node.owner == owner;
  return n;
}

void linkOwner(ScriptObject* owner, ScriptObject* child) {
  if (!owner || !child) return;
  ObjectAuxiliary* childAux = child->auxiliaryRecord(true);
  if (childAux->visitMarker >= 1) return;
  ObjectAuxiliary* ownerAux = owner->auxiliaryRecord(true);
  ownerAux->visitMarker = 1;
  const int32_t wanted = propertiesHolding(owner, child);
  const int32_t have = ownerNodeCount(child, owner);
  if (have == wanted && have > 0) {
    ownerAux->visitMarker = -1;
    return;
  }
  for (int32_t i = have; i < wanted; i++) childAux->addOwner(owner);
  PropertyIterator it;
  ScriptObject::initPropertyIterator(it, child, false);
  while (PropertyEntry* slot = ScriptObject::nextProperty(it)) {
    if (slot->attributes() & kPropDontEnum) continue;
    if (ScriptObject* value = trackedObject(slot->plainValue())) linkOwner(child, value);
  }
  ownerAux->visitMarker = -1;
}

void unlinkOwner(ScriptObject* child, ScriptObject* owner) {
  ObjectAuxiliary* aux = child ? child->auxiliaryRecord(false) : nullptr;
  if (!aux) return;
  auto& owners = aux->owners();
  for (auto it = owners.begin(); it != owners.end(); ++it) {
    if (it->owner != owner) continue;
    owners.erase(it);
    if (owners.empty()) unlinkChildren(child);
    return;
  }
}

void unlinkChildren(ScriptObject* object) {
  PropertyIterator it;
  ScriptObject::initPropertyIterator(it, object, false);
  while (PropertyEntry* slot = ScriptObject::nextProperty(it)) {
    ScriptObject* value = trackedObject(slot->plainValue());
    if (value && value != object && hasOwners(value)) unlinkOwner(value, object);
  }
}

void notifyPropertyChanged(ScriptObject* object, ScriptAtom name) {
  if (!object) return;
  if (object->kind == kObjectSharedObjectDataKind) {
    if (SharedDataRecord* record = recordOfData(object)) record->markProperty(nameText(name));
  }
  if (object->kind == kObjectSharedObjectKind) {
    if (SharedDataRecord* record = sharedDataRecordOf(object)) record->markChanged();
    return;
  }
  ObjectAuxiliary* aux = object->auxiliaryRecord(false);
  if (!aux) return;
  // The owner list may change during the walk: it is walked by index, each node flagged while visited.
  for (size_t i = 0; i < aux->owners().size(); i++) {
    if (aux->owners()[i].visiting) continue;
    aux->owners()[i].visiting = true;
    ScriptObject* owner = aux->owners()[i].owner;
    PropertyIterator it;
    ScriptObject::initPropertyIterator(it, owner, false);
    while (PropertyEntry* slot = ScriptObject::nextProperty(it)) {
      if (slot->attributes() & kPropDontEnum) continue;
      if (trackedObject(slot->plainValue()) == object) notifyPropertyChanged(owner, slot->name());
    }
    if (i < aux->owners().size()) aux->owners()[i].visiting = false;
  }
}

void notifyObjectChanged(ScriptObject* object) {
  ObjectAuxiliary* aux = object ? object->auxiliaryRecord(false) : nullptr;
  if (!aux) return;
  for (size_t i = 0; i < aux->owners().size(); i++) {
    if (aux->owners()[i].visiting) continue;
    aux->owners()[i].visiting = true;
    ScriptObject* owner = aux->owners()[i].owner;
    PropertyIterator it;
    ScriptObject::initPropertyIterator(it, owner, false);
    while (PropertyEntry* slot = ScriptObject::nextProperty(it))
      if (trackedObject(slot->plainValue()) == object) notifyPropertyChanged(owner, slot->name());
    if (i < aux->owners().size()) aux->owners()[i].visiting = false;
  }
}

void afterPropertySet(ScriptObject* object, ScriptAtom name) {
  if (!object) return;
  notifyPropertyChanged(object, name);
  PropertyEntry* slot = object->findOwn(name, true);
  ScriptObject* value = slot ? trackedObject(slot->plainValue()) : nullptr;
  if (value && (value->kind == kObjectPlain || value->kind == kObjectArray)) linkOwner(object, value);
}

bool beforePropertyReplace(ScriptObject* object, ScriptAtom name) {
  PropertyEntry* slot = object ? object->findOwn(name, true) : nullptr;
  if (!slot) return false;
  if ((slot->attributes() & kPropDontEnum) && atomKind(slot->plainValue()) == kKindUndefined) return false;
  afterPropertySet(object, name);
  slot = object->findOwn(name, true);
  if (!slot) return false;
  if (ScriptObject* old = trackedObject(slot->plainValue())) unlinkOwner(old, object);
  if (isRemoteData(object)) {
    object->setSlotAttributes(*slot, slot->attributes() | kPropDontEnum);
    return object->setSlot(name, kUndefinedValue, kStoreOverride | kStoreUntracked) != nullptr;
  }
  return object->removeOwn(name, true);
}

bool isRemoteData(ScriptObject* object) {
  SharedDataRecord* record =
      object && object->kind == kObjectSharedObjectDataKind ? recordOfData(object) : nullptr;
  return record && record->isRemoteRecord();
}

}  // namespace coreplayer
