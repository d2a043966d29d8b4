// ByteArrayObject: the script object of a byte array. It embeds the native record (korvex::ByteArray) that
// holds the position, the stream settings and the counted byte store, and answers the indexed byte
// properties (ba[i]) through its property operations; every other name goes the sealed object's way.
#pragma once

#include <cstdint>

#include "vm/core/script_object.h"
#include "vm/lib/bytearray_buffer.h"

namespace korvex {

class ByteArrayObject : public ScriptObject {
 public:
  // A new empty array whose object encoding is its class's default.
  ByteArrayObject(VTable* ivtable, ScriptObject* delegate);
  ~ByteArrayObject() override;

  // The instance creator of ByteArray and its subclasses.
  static ScriptObject* createInstance(ScriptObject* classObject);

  ByteArray& array() { return array_; }
  // The bytes as text (byte-order marks decide UTF-16 or UTF-8; else the toplevel's code page or UTF-8).
  String* toStringNative() { return array_.toText(); }

  // ---- indexed bytes: an int name in 0..2^32-1 or a canonical index string
  Atom getAtomProperty(Atom name) override;
  void setAtomProperty(Atom name, Atom value) override;
  bool hasAtomProperty(Atom name) override;
  Atom getMultinameProperty(const Multiname* name) override;
  void setMultinameProperty(const Multiname* name, Atom value) override;
  bool hasMultinameProperty(const Multiname* name) override;
  Atom getUintProperty(uint32_t i) override;
  void setUintProperty(uint32_t i, Atom value) override;
  bool hasUintProperty(uint32_t i) override;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  static bool indexName(Atom name, uint32_t* index);
  Atom byteAt(uint32_t index);
  void setByteAt(uint32_t index, Atom value);

  ByteArray array_;
};

}  // namespace korvex
