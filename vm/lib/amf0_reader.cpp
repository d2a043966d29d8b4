// The AMF0 reader. Markers it has no value for (movie clips, object ends out of place, unsupported values,
// record sets and anything above the switch marker) read as undefined without consuming more; a
// reference outside the table is RangeError 2006. Objects and arrays take their properties through the
// catching set of the AMF3 reader, so a member that cannot be set is reported and skipped.
#include <cmath>

#include "vm/core/avm_core.h"
#include "vm/core/class_alias.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/lib/amf0_codec.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr uint32_t kReferenceCapacity = 64;
constexpr uint32_t kByteOrderMark = 0xFEFF;

}  // namespace

Amf0Reader::Amf0Reader(Toplevel* toplevel, DataInput* source)
    : AmfReader(toplevel, source), references_(toplevel->core()->gc(), kReferenceCapacity) {}

void Amf0Reader::enter(ScriptObject* object) {
  references_.add(object->toAtom());
}

// A u16-length UTF-8 string (names and short strings); a leading byte-order mark is dropped.
String* Amf0Reader::readName() {
  uint32_t length = readUnsignedShort();
  AvmCore* core = scriptToplevel()->core();
  if (length == 0) return core->emptyString();
  String* s = readBytesAsString(length);
  if (s->length() > 0 && s->charAt(0) == kByteOrderMark) s = s->substring(1, s->length());
  return s;
}

String* Amf0Reader::readLongString() {
  uint32_t length = readUnsignedInt();
  if (length == 0) return scriptToplevel()->core()->emptyString();
  return readBytesAsString(length);
}

Atom Amf0Reader::readReference() {
  uint32_t index = readUnsignedShort();
  if (index >= references_.length()) throwRangeError();
  return references_.get(index);
}

Atom Amf0Reader::readAmf0() {
  return readValue(readUnsignedByte());
}

Atom Amf0Reader::readValue(uint8_t marker) {
  Toplevel* toplevel = scriptToplevel();
  amfCheckDepth(toplevel);
  AvmCore* core = toplevel->core();
  switch (marker) {
    case kAmf0Number:
      return core->doubleToAtom(readDouble());
    case kAmf0Boolean:
      return booleanAtom(readUnsignedByte() != 0);
    case kAmf0String:
      return readName()->toAtom();
    case kAmf0LongString:
      return readLongString()->toAtom();
    case kAmf0Null:
      return kNullObjectAtom;
    case kAmf0Reference:
      return readReference();
    case kAmf0Object: {
      ScriptObject* object = amfConstructNoArguments(toplevel->objectClass());
      enter(object);
      readProperties(object);
      return object->toAtom();
    }
    case kAmf0TypedObject: {
      String* alias = core->internString(readName());
      ClassClosure* cls = toplevel->classAliases()->classForAlias(toplevel, alias, nullptr);
      ScriptObject* object = amfConstructNoArguments(cls);
      enter(object);
      readProperties(object);
      return object->toAtom();
    }
    case kAmf0EcmaArray: {
      uint32_t count = readUnsignedInt();
      // The count is only the length: the elements come as properties, so nothing is reserved for it.
      ArrayObject* array = ArrayClass::of(toplevel)->newArray();
      enter(array);
      array->setLengthProperty(count);
      readProperties(array);
      return array->toAtom();
    }
    case kAmf0StrictArray:
      return readStrictArray();
    case kAmf0Date:
      return readDate();
    case kAmf0XmlDocument:
      return readXmlDocument();
    case kAmf0SwitchToAmf3:
      return readSwitched();
    default:
      return kUndefinedAtom;
  }
}

void Amf0Reader::readProperties(ScriptObject* object) {
  AvmCore* core = scriptToplevel()->core();
  for (;;) {
    String* name = readName();
    uint8_t marker = readUnsignedByte();
    if (marker == kAmf0ObjectEnd) return;
    Atom value = readValue(marker);
    setMember(object, core->internString(name), value);
  }
}

Atom Amf0Reader::readStrictArray() {
  uint32_t count = readUnsignedInt();
  // Every element takes at least its marker byte.
  requireAvailable(count, 1);
  ArrayObject* array = ArrayClass::of(scriptToplevel())->newArray(count);
  enter(array);
  array->setLengthProperty(count);
  for (uint32_t i = 0; i < count; i++) array->setUintProperty(i, readAmf0());
  return array->toAtom();
}

Atom Amf0Reader::readDate() {
  double t = readDouble();
  readUnsignedShort();  // the writer's zone offset; times are UTC
  if (!std::isfinite(t) || std::fabs(t) > 8.64e15)
    t = std::nan("");
  else
    t = std::trunc(t) + 0.0;  // a negative zero becomes +0
  ScriptObject* date = amfNewDate(scriptToplevel(), t);
  enter(date);
  return date->toAtom();
}

Atom Amf0Reader::readXmlDocument() {
  String* text = readLongString();
  ClassClosure* cls = scriptToplevel()->builtinClass(kAmfXmlClassIndex);
  Atom argv[2] = {cls->toAtom(), text->toAtom()};
  Atom result = cls->construct(1, argv);
  if (isObject(result)) enter(reinterpret_cast<ScriptObject*>(atomPointer(result)));
  return result;
}

// One self-contained AMF3 value; an object among the AMF0 references at the place the writer gave it.
Atom Amf0Reader::readSwitched() {
  AmfReader amf3(scriptToplevel(), source());
  Atom value = amf3.readAtom();
  if (isObject(value)) enter(reinterpret_cast<ScriptObject*>(atomPointer(value)));
  return value;
}

Atom amf0ReadValue(Toplevel* toplevel, DataInput* in) {
  Amf0Reader reader(toplevel, in);
  return reader.readAmf0();
}

}  // namespace korvex
