// The AMF0 writer: numbers as doubles, short and long strings, objects, typed objects (registered aliases
// only), ECMA and strict arrays, dates with their zone offset, XML documents, references, and the switch to
// AMF3 for the values AMF0 cannot carry.
#include <cmath>

#include "vm/core/avm_core.h"
#include "vm/core/class_alias.h"
#include "vm/core/class_closure.h"
#include "vm/core/date_arithmetic.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/multiname.h"
#include "vm/core/namespace.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/lib/amf0_codec.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

// A name of decimal digits only (an index atom, or a string of digits).
bool isDigitName(AvmCore* core, Atom name) {
  if (isInteger(name)) return atomInteger(name) >= 0;
  String* s = core->atomToString(name);
  if (s->length() == 0) return false;
  for (int32_t i = 0; i < s->length(); i++)
    if (s->charAt(i) < '0' || s->charAt(i) > '9') return false;
  return true;
}

}  // namespace

Amf0Writer::Amf0Writer(Toplevel* toplevel, DataOutput* target, bool strictArrays)
    : AmfWriter(toplevel, target),
      strictArrays_(strictArrays),
      references_(HeapHashtable::create(toplevel->core()->gc(), 2)) {}

void Amf0Writer::writeName(String* name) {
  writeUTF(name);
}

void Amf0Writer::writeStringValue(String* s) {
  StringUtf8Buffer utf8(s);
  uint64_t length = uint64_t(utf8.length());
  if (length < 0x10000) {
    writeMarker(kAmf0String);
    writeShort(int32_t(length));
  } else {
    if (length > 0xFFFFFFFFu) throwRangeError();
    writeMarker(kAmf0LongString);
    writeInt(int32_t(uint32_t(length)));
  }
  write(utf8.c_str(), uint32_t(length));
}

bool Amf0Writer::writeReference(ScriptObject* object) {
  Atom found = references_->get(object->toAtom());
  if (isInteger(found)) {
    writeMarker(kAmf0Reference);
    writeShort(int32_t(atomInteger(found)));
    return true;
  }
  uint32_t count = references_->table().count();
  if (count < kAmf0MaxReferences) references_->add(object->toAtom(), intToAtom(int32_t(count)));
  return false;
}

void Amf0Writer::writeDynamicProperty(String* name, Atom value) {
  if (!name) scriptToplevel()->throwNullArgumentError("name");
  writeName(name);
  writeAmf0(value);
}

void Amf0Writer::writeAmf0(Atom value) {
  Toplevel* toplevel = scriptToplevel();
  amfCheckDepth(toplevel);
  if (value == kUndefinedAtom) return writeMarker(kAmf0Undefined);
  if (isNull(value)) return writeMarker(kAmf0Null);
  if (isBoolean(value)) {
    writeMarker(kAmf0Boolean);
    return writeByte(value == kTrueAtom ? 1 : 0);
  }
  if (isNumber(value)) {
    writeMarker(kAmf0Number);
    return writeDouble(AvmCore::toNumber(value));
  }
  if (isString(value)) return writeStringValue(toplevel->core()->atomToString(value));
  // Namespaces and the other special values.
  if (!isObject(value)) return writeMarker(kAmf0Unsupported);

  auto* object = reinterpret_cast<ScriptObject*>(atomPointer(value));
  AmfValueKind kind = amfValueKind(toplevel, object);
  if (kind == AmfValueKind::kFunction) return writeMarker(kAmf0Undefined);
  if (writeReference(object)) return;
  switch (kind) {
    case AmfValueKind::kXml:
      return writeXmlDocument(object);
    case AmfValueKind::kDate:
      return writeDate(object);
    case AmfValueKind::kArray:
      return writeArray(object);
    case AmfValueKind::kObject:
      break;
    default:
      return writeSwitched(object);
  }
  Traits* traits = object->traits();
  if (amfIsExternalizable(toplevel, traits)) return writeSwitched(object);
  ClassClosure* objectClass = toplevel->objectClass();
  String* alias = nullptr;
  if (!objectClass || traits != objectClass->ivtable()->traits())
    alias = toplevel->classAliases()->aliasFromTraits(toplevel, traits);
  if (alias && alias->length() > 0) {
    writeMarker(kAmf0TypedObject);
    writeName(alias);
  } else {
    writeMarker(kAmf0Object);
  }
  writeProperties(object, true);
}

// Byte arrays, vectors, dictionaries and externalizable objects: one AMF3 value with its own tables.
void Amf0Writer::writeSwitched(ScriptObject* object) {
  writeMarker(kAmf0SwitchToAmf3);
  AmfWriter amf3(scriptToplevel(), target());
  amf3.writeAtom(object->toAtom());
}

void Amf0Writer::writeDate(ScriptObject* date) {
  writeMarker(kAmf0Date);
  double t = amfDateTime(date);
  writeDouble(t);
  // Minutes west of UTC at that time (east of Greenwich is negative).
  double offset = std::isfinite(t) ? std::trunc(timeZoneOffsetMinutes(t)) : 0;
  writeShort(int32_t(offset));
}

void Amf0Writer::writeXmlDocument(ScriptObject* xml) {
  AvmCore* core = scriptToplevel()->core();
  Atom argv[1] = {xml->toAtom()};
  Atom text = scriptToplevel()->callProperty(
      xml->toAtom(), Multiname(core->findPublicNamespace(), core->internStringLatin1("toXMLString")), 0,
      argv);
  StringUtf8Buffer utf8(core->atomToString(text));
  writeMarker(kAmf0XmlDocument);
  writeInt(int32_t(uint32_t(utf8.length())));
  write(utf8.c_str(), uint32_t(utf8.length()));
}

bool Amf0Writer::isStrictArray(ScriptObject* array) {
  AvmCore* core = scriptToplevel()->core();
  for (int32_t i = array->nextNameIndex(0); i; i = array->nextNameIndex(i)) {
    if (amfIsFunction(scriptToplevel(), array->nextValue(i))) continue;
    if (!isDigitName(core, array->nextName(i))) return false;
  }
  return true;
}

void Amf0Writer::writeArray(ScriptObject* array) {
  uint32_t length = array->getLengthProperty();
  if (strictArrays_ && isStrictArray(array)) {
    writeMarker(kAmf0StrictArray);
    writeInt(int32_t(length));
    for (uint32_t i = 0; i < length; i++) writeAmf0(array->getUintProperty(i));
    return;
  }
  writeMarker(kAmf0EcmaArray);
  writeInt(int32_t(length));
  writeProperties(array, false);
}

void Amf0Writer::writeProperties(ScriptObject* object, bool sealedMembers) {
  Traits* traits = object->traits();
  if (sealedMembers) {
    uint32_t index;
    bool known;
    AmfTraitsInfo* info = traitsInfoFor(traits, &index, &known);
    for (uint32_t i = 0; i < info->memberNames.length(); i++) {
      String* name = info->memberNames.get(i);
      writeName(name);
      writeAmf0(scriptToplevel()->getPublicProperty(object, name));
    }
  }
  if (traits->isDynamic()) writeDynamicMembers(object);
  writeShort(0);
  writeMarker(kAmf0ObjectEnd);
}

void Amf0Writer::writeDynamicMembers(ScriptObject* object) {
  if (callDynamicPropertyWriter(object)) return;
  AvmCore* core = scriptToplevel()->core();
  for (int32_t i = object->nextNameIndex(0); i; i = object->nextNameIndex(i)) {
    Atom value = object->nextValue(i);
    if (amfIsFunction(scriptToplevel(), value)) continue;
    String* name = core->atomToString(object->nextName(i));
    // An empty name would read as the end of the object.
    if (name->length() == 0) continue;
    writeName(name);
    writeAmf0(value);
  }
}

void amf0WriteValue(Toplevel* toplevel, DataOutput* out, Atom value) {
  Amf0Writer writer(toplevel, out, true);
  writer.writeAmf0(value);
}

}  // namespace korvex
