// The counted storing operations on legacy values and the indirect cells of accessors.
#include "legacy/object/atom_store.h"

#include <new>

#include "legacy/object/property_store_host.h"
#include "legacy/object/script_object.h"
#include "player/core/util/vexil_string.h"
#include "player/core/util/vexil_string16.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer::scriptatom {

namespace {

void retain(ScriptAtom value) {
  if (RefCountWord* w = countWordOf(value)) w->retain();
}
void release(ScriptAtom value) {
  if (RefCountWord* w = countWordOf(value)) w->release();
}

ScriptAtom emptyString(String16Owner& player) {
  return stringAtom(player.emptyString16());
}

// The new word of setAccessor for the slot's present value; the slot's own reference moves with it.
ScriptAtom accessorWord(ScriptAtom present, QZgc::GC* gc, ScriptAtom source) {
  if (atomKind(source) == kKindName) {
    constexpr uint32_t flags = QZgc::kZero | QZgc::kContainsPointers | QZgc::kExactlyTraced;
    auto* cell =
        new (gc->alloc(sizeof(IndirectCell), flags)) IndirectCell(plainAtom(source), plainAtom(present));
    cell->countWord().retain();
    if (atomTag(present) == kKindIndirect) {
      retain(cell->plain());
      release(present);
    }
    return reinterpret_cast<ScriptAtom>(cell) | kKindIndirect;
  }
  if (atomTag(present) != kKindIndirect) return present;
  const ScriptAtom plain = plainAtom(present);
  retain(plain);
  release(present);
  return plain;
}

}  // namespace

RefCountWord* countWordOf(ScriptAtom value) {
  switch (atomTag(value)) {
    case kKindObject:
      return value >= 8 ? &static_cast<ScriptObject*>(atomPointer(value))->countWord() : nullptr;
    case kKindIndirect:
      return value >= 8 ? &static_cast<IndirectCell*>(atomPointer(value))->countWord() : nullptr;
    default:
      return nullptr;
  }
}

void setNumber(ScriptAtom* out, QZgc::GC* gc, double value) {
  *out = numberAtom(gc, value);
}

void setInt(ScriptAtom* out, int32_t value, QZgc::GC* gc) {
  *out = fitsIntAtom(value) ? intAtom(value) : numberAtom(gc, value);
}

void setString(ScriptAtom* out, String16Owner& player, const char* text, int32_t contentVersion) {
  if (!text) {
    if (contentVersion >= 6) *out = emptyString(player);
    return;
  }
  if (!*text) {
    *out = emptyString(player);
    return;
  }
  VexilString16 s = VexilString16::fromUtf8(player, text, contentVersion);
  *out = s.rep() ? stringAtom(s.rep()) : emptyString(player);
}

void setStringFrom(ScriptAtom* out, String16Owner& player, const VexilString& text, int32_t contentVersion) {
  setString(out, player, text.c_str(), contentVersion);
}

void setStringRef(ScriptAtom* out, const VexilString16& text) {
  *out = text.rep() ? stringAtom(text.rep()) : kUndefinedValue;
}

void reset(ScriptAtom* out) {
  release(*out);
  *out = kUndefinedValue;
}

void setNull(ScriptAtom* out) {
  reset(out);
  *out = kNullValue;
}

void setObject(ScriptAtom* out, ScriptObject* object) {
  PropertyStoreHost* host = object ? PropertyStoreHost::of(QZgc::gcOf(object)) : nullptr;
  if (!host || object->isDestroyed() || !host->canAccessScriptObject(object)) {
    *out = kUndefinedValue;
    return;
  }
  *out = object->getDisplayObject() ? clipAtom(object->getHandle()) : objectAtom(object);
}

namespace {

void storeBarrier(ScriptAtom* slot, QZgc::GC* gc) {
  if (gc && gc->isMarking()) gc->requeueContainerOfSlot(slot);
}

}  // namespace

void storeNumber(ScriptAtom* slot, QZgc::GC* gc, double value) {
  setNumberReplacing(slot, gc, value);
  storeBarrier(slot, gc);
}

void storeInt(ScriptAtom* slot, QZgc::GC* gc, int32_t value) {
  setIntReplacing(slot, value, gc);
  storeBarrier(slot, gc);
}

void storeString(ScriptAtom* slot, QZgc::GC* gc, String16Owner& player, const char* text,
                 int32_t contentVersion) {
  setStringReplacing(slot, player, text, contentVersion);
  storeBarrier(slot, gc);
}

void storeObject(ScriptAtom* slot, QZgc::GC* gc, ScriptObject* object) {
  setObjectReplacing(slot, object);
  storeBarrier(slot, gc);
}

ScriptPlayer* getScriptPlayer(ScriptAtom value) {
  if (ScriptObjectHandle* handle = atomHandle(value))
    return handle->object() ? handle->object()->clipMovie() : nullptr;
  ScriptObject* object = atomTag(value) == kKindObject ? atomObject(value) : nullptr;
  return object ? object->clipMovie() : nullptr;
}

std::string toNewString(ScriptAtom value) {
  StringRep16* rep = atomString(value);
  if (!rep) return std::string();
  char* text = VexilString16(rep).duplicateUtf8();
  std::string out = text ? text : "";
  if (text) qzFree(text);
  return out;
}

void setObjectReplacing(ScriptAtom* out, ScriptObject* object) {
  ScriptAtom value = kUndefinedValue;
  setObject(&value, object);
  assign(out, value);
}

void setNumberReplacing(ScriptAtom* out, QZgc::GC* gc, double value) {
  reset(out);
  setNumber(out, gc, value);
}

void setIntReplacing(ScriptAtom* out, int32_t value, QZgc::GC* gc) {
  reset(out);
  setInt(out, value, gc);
}

void setBooleanReplacing(ScriptAtom* out, bool flag) {
  reset(out);
  setBoolean(out, flag);
}

void setStringReplacing(ScriptAtom* out, String16Owner& player, const char* text, int32_t contentVersion) {
  reset(out);
  setString(out, player, text, contentVersion);
}

void setStringRefReplacing(ScriptAtom* out, const VexilString16& text) {
  reset(out);
  setStringRef(out, text);
}

void setStringFromReplacing(ScriptAtom* out, String16Owner& player, const VexilString& text,
                            int32_t contentVersion) {
  reset(out);
  setStringFrom(out, player, text, contentVersion);
}

void assign(ScriptAtom* out, const ScriptAtom& source) {
  if (out == &source) return;
  // The new reference comes first: the old value may be the new one.
  const ScriptAtom value = source;
  retain(value);
  release(*out);
  *out = value;
}

void setAccessor(ScriptAtom* slot, QZgc::GC* gc, ScriptAtom source) {
  *slot = accessorWord(*slot, gc, source);
}

void setAccessorInObject(ScriptAtom* slot, QZgc::GC* gc, ScriptAtom source) {
  *slot = accessorWord(*slot, gc, source);
  if (gc->isMarking()) gc->requeueContainerOfSlot(slot);
}

}  // namespace coreplayer::scriptatom

namespace coreplayer {

void RCScriptAtom::set(ScriptAtom value) {
  scriptatom::assign(&word_, value);
  const uint32_t tag = atomTag(value);
  if (value >= 8 && tag != kKindInteger && tag != 2) {
    QZgc::GC* gc = QZgc::gcOf(atomPointer(value));
    if (gc->isMarking()) gc->requeueContainerOfSlot(&word_);
  }
}

}  // namespace coreplayer
