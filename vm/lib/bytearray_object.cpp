// The byte array's script object: construction with the class's default object encoding and the indexed
// byte properties.
#include "vm/lib/bytearray_object.h"

#include "vm/core/avm_core.h"
#include "vm/core/builtin_classes.h"
#include "vm/core/class_closure.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/gc/gc.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

// ByteArray's index in the builtin library's class table.
constexpr int32_t kByteArrayClassIndex = 54;

}  // namespace

ByteArrayObject::ByteArrayObject(VTable* ivtable, ScriptObject* delegate)
    : ScriptObject(ivtable, delegate), array_(toplevel()->streams(), QZgc::gcOf(this)) {
  // The class object exists by the time its first instance is made, except for the prototype the
  // class's own construction makes (which keeps the encoding's initial 3).
  if (ClassClosure* cls = toplevel()->builtinClass(kByteArrayClassIndex))
    array_.setObjectEncoding(static_cast<ByteArrayClass*>(cls)->defaultObjectEncoding);
}

ByteArrayObject::~ByteArrayObject() = default;

ScriptObject* ByteArrayObject::createInstance(ScriptObject* classObject) {
  ClassClosure* cls = classObject->asClassClosure();
  return ScriptObject::createOf<ByteArrayObject>(cls->ivtable(), cls->prototypePtr());
}

bool ByteArrayObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  array_.gcTrace(gc);
  return ScriptObject::gcTrace(gc, cursor);
}

bool ByteArrayObject::indexName(Atom name, uint32_t* index) {
  if (isInteger(name)) {
    int64_t v = atomInteger(name);
    if (v < 0 || v > int64_t(UINT32_MAX)) return false;
    *index = uint32_t(v);
    return true;
  }
  if (!isString(name)) return false;
  return reinterpret_cast<String*>(atomPointer(name))->parseArrayIndex(index);
}

// A shared store may shrink between the bounds test and the read: the byte is then 0.
Atom ByteArrayObject::byteAt(uint32_t index) {
  if (index >= array_.length()) return kUndefinedAtom;
  const uint8_t* bytes = array_.bytes();
  return intToAtom(bytes && index < array_.length() ? bytes[index] : 0);
}

void ByteArrayObject::setByteAt(uint32_t index, Atom value) {
  int32_t v = AvmCore::toInt32(value);
  *array_.writableBytesAt(index) = uint8_t(v);
}

Atom ByteArrayObject::getAtomProperty(Atom name) {
  uint32_t index;
  if (indexName(name, &index)) return byteAt(index);
  return ScriptObject::getAtomProperty(name);
}

void ByteArrayObject::setAtomProperty(Atom name, Atom value) {
  uint32_t index;
  if (indexName(name, &index)) return setByteAt(index, value);
  ScriptObject::setAtomProperty(name, value);
}

bool ByteArrayObject::hasAtomProperty(Atom name) {
  uint32_t index;
  if (indexName(name, &index)) return index < array_.length();
  return ScriptObject::hasAtomProperty(name);
}

Atom ByteArrayObject::getMultinameProperty(const Multiname* name) {
  uint32_t index;
  if (name->isValidDynamicName() && indexName(name->name()->toAtom(), &index)) return byteAt(index);
  return ScriptObject::getMultinameProperty(name);
}

void ByteArrayObject::setMultinameProperty(const Multiname* name, Atom value) {
  uint32_t index;
  if (name->isValidDynamicName() && indexName(name->name()->toAtom(), &index)) return setByteAt(index, value);
  ScriptObject::setMultinameProperty(name, value);
}

bool ByteArrayObject::hasMultinameProperty(const Multiname* name) {
  uint32_t index;
  if (name->isValidDynamicName() && indexName(name->name()->toAtom(), &index)) return index < array_.length();
  return ScriptObject::hasMultinameProperty(name);
}

Atom ByteArrayObject::getUintProperty(uint32_t i) {
  return byteAt(i);
}

void ByteArrayObject::setUintProperty(uint32_t i, Atom value) {
  setByteAt(i, value);
}

bool ByteArrayObject::hasUintProperty(uint32_t i) {
  return i < array_.length();
}

}  // namespace korvex
