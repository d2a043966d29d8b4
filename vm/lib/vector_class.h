// The class objects of the vectors. VectorClass is the generic Vector: it only answers type application
// (Vector.<T>). Each specialised class object (Vector$int, Vector$uint, Vector$double, Vector$object and
// the Vector.<T> classes made on demand, one per element class and domain) knows its element type and
// makes its vectors: new Vector.<T>(length, fixed), the coercion call Vector.<T>(array), and the factories
// that natives of other subsystems use.
//
// The C++ face for other subsystems (object encodings, the player):
//   VectorClass::getTypedVectorClass(toplevel, elementClass)  the class of Vector.<elementClass>
//   VectorClass::newVector(toplevel, elementClass, length)     a new vector of that type
//   TypedVectorClass::newVector(length, fixed)                  a new vector of a known class
//   VectorObject::length / setLength / getUintProperty / setUintProperty   (vector_object.h)
#pragma once

#include <cstdint>

#include "vm/core/class_closure.h"
#include "vm/gc/gc_member.h"
#include "vm/lib/vector_object.h"

namespace korvex {

class Toplevel;
class Traits;

// The builtin library's class indices of the vector classes.
inline constexpr int32_t kVectorClassIndex = 10;
inline constexpr int32_t kObjectVectorClassIndex = 11;
inline constexpr int32_t kIntVectorClassIndex = 12;
inline constexpr int32_t kUIntVectorClassIndex = 13;
inline constexpr int32_t kDoubleVectorClassIndex = 14;

class TypedVectorClass : public ClassClosure {
 public:
  // The instance traits of the element type (int, uint, Number, Object or T).
  Traits* elementType() const { return elementType_; }

  // A new vector of this class with length elements (0, 0.0 or null each), fixed or not. A length above
  // kMaxVectorLength is MemoryError 1000.
  virtual VectorObject* newVector(uint32_t length = 0, bool fixed = false) = 0;
  // A new vector holding elements 0 .. count - 1 of object, converted.
  VectorObject* newVectorFromIndexed(ScriptObject* object, uint32_t count);

  // new Vector.<T>(length = 0, fixed = false); more arguments are ArgumentError 1063.
  Atom construct(int32_t argc, Atom* argv) override;
  // Vector.<T>(value): a vector of the type as is; another object copied element by element; other values
  // TypeError 1034. Exactly one argument (ArgumentError 1112).
  Atom call(int32_t argc, Atom* argv) override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 protected:
  TypedVectorClass(VTable* cvtable, Traits* elementType);

 private:
  QZgc::GCMember<Traits> elementType_;
};

template <class Object>
class NumericVectorClass : public TypedVectorClass {
 public:
  VectorObject* newVector(uint32_t length = 0, bool fixed = false) override;

 protected:
  NumericVectorClass(VTable* cvtable, Traits* elementType);
};

class IntVectorClass final : public NumericVectorClass<IntVectorObject> {
 public:
  explicit IntVectorClass(VTable* cvtable);
};
class UIntVectorClass final : public NumericVectorClass<UIntVectorObject> {
 public:
  explicit UIntVectorClass(VTable* cvtable);
};
class DoubleVectorClass final : public NumericVectorClass<DoubleVectorObject> {
 public:
  explicit DoubleVectorClass(VTable* cvtable);
};

class ObjectVectorClass final : public TypedVectorClass {
 public:
  // Vector$object itself (element type Object).
  explicit ObjectVectorClass(VTable* cvtable);
  // A Vector.<T> class made on demand: the prototype is Vector$object's, the delegate Class's prototype.
  ObjectVectorClass(VTable* cvtable, Traits* elementType, ScriptObject* prototype);

  VectorObject* newVector(uint32_t length = 0, bool fixed = false) override;
};

class VectorClass final : public ClassClosure {
 public:
  explicit VectorClass(VTable* cvtable);

  // Vector.<T>: exactly one type argument (TypeError 1128); null or undefined for no type, else a class
  // object (VerifyError 1107).
  Atom applyTypeArgs(int32_t argc, Atom* argv) override;
  // new Vector(): TypeError 1007.
  Atom construct(int32_t argc, Atom* argv) override;

  // The class of Vector.<elementClass> (null: Vector.<*>); int, uint and Number give the builtin
  // specialisations, other classes one class per class and domain, made on first use.
  static TypedVectorClass* getTypedVectorClass(Toplevel* toplevel, ClassClosure* elementClass);
  // "Vector.<" [ "_PrivateNS_" index ] qualified name ">", interned.
  static String* specialisedName(Traits* elementTraits);
  static VectorObject* newVector(Toplevel* toplevel, ClassClosure* elementClass, uint32_t length);
};

}  // namespace korvex
