// Object encoding 0: Amf0Writer turns one script value (with everything it refers to) into AMF0 and
// Amf0Reader reads one back, over the same forwarding streams as the AMF3 codec (amf_codec.h), whose class
// descriptions (alias, sealed members, externalizable detection) they reuse. Values that only AMF3 can
// carry (externalizable objects, byte arrays, vectors, dictionaries) are written behind the switch marker
// 0x11 as a self-contained AMF3 value, and the switch marker is read the same way. Objects are entered in
// a reference table in order of first appearance (u16 references: objects past the 65536th are written in
// full). Input is untrusted: lengths are checked against the bytes left before anything is allocated,
// references against the table, and nesting against the core's stack limit.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/guarded_list.h"
#include "vm/lib/amf_codec.h"

namespace korvex {

enum Amf0Marker : uint8_t {
  kAmf0Number = 0,
  kAmf0Boolean = 1,
  kAmf0String = 2,
  kAmf0Object = 3,
  kAmf0MovieClip = 4,
  kAmf0Null = 5,
  kAmf0Undefined = 6,
  kAmf0Reference = 7,
  kAmf0EcmaArray = 8,
  kAmf0ObjectEnd = 9,
  kAmf0StrictArray = 10,
  kAmf0Date = 11,
  kAmf0LongString = 12,
  kAmf0Unsupported = 13,
  kAmf0Recordset = 14,
  kAmf0XmlDocument = 15,
  kAmf0TypedObject = 16,
  kAmf0SwitchToAmf3 = 17,
};

// The most entries a u16 reference can name.
inline constexpr uint32_t kAmf0MaxReferences = 0x10000;

class Amf0Writer : public AmfWriter {
 public:
  // strictArrays: arrays whose other enumerable names are all indexes go out as strict arrays (marker 10);
  // otherwise every array is an ECMA array (marker 8).
  Amf0Writer(Toplevel* toplevel, DataOutput* target, bool strictArrays);

  void writeAmf0(Atom value);
  // A property name as AMF0 writes it (u16 length, UTF-8; RangeError 2006 beyond 65535 bytes), then the
  // value; a null name is TypeError 2007.
  void writeDynamicProperty(String* name, Atom value) override;

 private:
  void writeMarker(uint8_t marker) { write(&marker, 1); }
  void writeName(String* name);
  void writeStringValue(String* s);
  // Writes a reference and answers true for an object written before; otherwise enters it.
  bool writeReference(ScriptObject* object);
  void writeSwitched(ScriptObject* object);
  void writeDate(ScriptObject* date);
  void writeXmlDocument(ScriptObject* xml);
  void writeArray(ScriptObject* array);
  void writeProperties(ScriptObject* object, bool sealedMembers);
  void writeDynamicMembers(ScriptObject* object);
  bool isStrictArray(ScriptObject* array);

  bool strictArrays_;
  // Object -> reference number; the writer lives on the native stack, whose scan keeps the table (and so
  // every object written, getter results included) alive.
  HeapHashtable* references_;
};

class Amf0Reader : public AmfReader {
 public:
  Amf0Reader(Toplevel* toplevel, DataInput* source);

  Atom readAmf0();

 private:
  // The value after its marker.
  Atom readValue(uint8_t marker);
  String* readName();
  String* readLongString();
  Atom readReference();
  Atom readStrictArray();
  Atom readDate();
  Atom readXmlDocument();
  Atom readSwitched();
  // Reads (name, value) pairs into object until a value's marker is the object end.
  void readProperties(ScriptObject* object);
  void enter(ScriptObject* object);

  AtomList references_;
};

// Object encoding 0 of one value.
Atom amf0ReadValue(Toplevel* toplevel, DataInput* in);
void amf0WriteValue(Toplevel* toplevel, DataOutput* out, Atom value);

}  // namespace korvex
