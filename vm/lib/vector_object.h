// The typed vectors: Vector.<int>, Vector.<uint>, Vector.<Number> (their elements unboxed in plain lists
// outside the collected heap) and the object vector that serves Vector.<*> and every Vector.<T> (an atom
// list whose stores are coerced to T). VectorObject holds what the four share: the class that made the
// vector, the fixed flag, the property protocol (index names, the append-at-length rule, sealed
// non-index names) and the natives written once over the element access each kind supplies.
//
// Lengths: a vector never holds more than 2^27 - 1 elements. A request beyond that (a script's length, a
// count read from data) is a catchable MemoryError 1000 here, so the lists below never reach their
// process-ending too-large check.
#pragma once

#include <cstdint>
#include <span>

#include "vm/core/guarded_list.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"
#include "vm/lib/array_object.h"

namespace korvex {

class ClassClosure;
class TypedVectorClass;

// The longest vector.
inline constexpr uint32_t kMaxVectorLength = list_limits::kMaxLength;

// The error ids of the vectors that the core's table does not name.
inline constexpr int32_t kVectorFixedError = 1126;              // RangeError: length of a fixed vector
inline constexpr int32_t kVectorArgumentCountError = 1063;      // ArgumentError: constructor arguments
inline constexpr int32_t kVectorTypeArgumentCountError = 1128;  // TypeError: Vector.<A, B>

class VectorObject : public ScriptObject {
 public:
  // How the property protocol sorts a name atom.
  enum class NameKind { kIndex, kNumericNonIndex, kNegative, kOther };
  // Index: integer atoms 0 .. 2^32 - 1, array-index strings, and digit or minus strings whose number is a
  // non-negative int32 ("05", "1e3"); a fractional or out-of-range number is numeric non-index; a
  // negative int32 is kNegative; everything else kOther.
  static NameKind classifyName(Atom name, uint32_t* index);

  TypedVectorClass* vectorClass() const;
  bool isFixed() const { return fixed_; }
  void setFixed(bool fixed) { fixed_ = fixed; }
  bool isConstructed() const { return constructed_; }

  // ---- what each element kind supplies
  virtual uint32_t length() const = 0;
  // The length setter: RangeError 1126 when fixed; MemoryError 1000 above kMaxVectorLength.
  void setLength(uint32_t newLength);
  // Element i (< length) as an atom.
  virtual Atom elementAtom(uint32_t i) const = 0;
  // Converts value to the element type (may throw) and stores it at i (< length).
  virtual void storeAtom(uint32_t i, Atom value) = 0;
  // The value as the element type holds it, as an atom (may throw; storing the result converts nothing).
  virtual Atom convertElement(Atom value) const = 0;
  // Whether other is a vector of the same kind (so lists can be copied without conversion).
  virtual bool sameKind(const VectorObject* other) const = 0;

  // ---- natives (names as scripts see them)
  uint32_t push(const Atom* values, uint32_t count);
  uint32_t unshift(const Atom* values, uint32_t count);
  Atom pop();
  Atom shift();
  void insertAt(int32_t index, Atom value);
  Atom removeAt(int32_t index);
  void reverse() { reverseList(); }
  // Replaces deleteCount elements at insertPoint by insertCount elements of source from offset on (see
  // the .cpp); does not look at the fixed flag.
  void spliceHelper(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, Atom source,
                    uint32_t offset);
  // Replaces deleteCount elements at insertPoint by count values, converted (the splice of a rest list).
  void spliceValues(uint32_t insertPoint, uint32_t deleteCount, const Atom* values, uint32_t count);
  // A new empty vector of this vector's class.
  VectorObject* newThisType();
  VectorObject* map(ScriptObject* callback, Atom thisObject);
  VectorObject* filter(ScriptObject* callback, Atom thisObject);

  // ---- the counted base's operations
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  size_t bytesUsed() const override;

  // ---- the property protocol
  Atom getAtomProperty(Atom name) override;
  void setAtomProperty(Atom name, Atom value) override;
  bool hasAtomProperty(Atom name) override;
  bool deleteAtomProperty(Atom name) override;
  Atom getUintProperty(uint32_t i) override;
  void setUintProperty(uint32_t i, Atom value) override;
  bool delUintProperty(uint32_t) override { return false; }
  bool hasUintProperty(uint32_t i) override { return i < length(); }
  Atom nextName(int32_t index) override;
  Atom nextValue(int32_t index) override;
  int32_t nextNameIndex(int32_t index) override;
  uint32_t getLengthProperty() override { return length(); }
  void setLengthProperty(uint32_t n) override { setLength(n); }

  // RangeError 1125 naming the index and the length.
  [[noreturn]] void throwIndexError(uint32_t index) const;
  [[noreturn]] void throwIndexErrorSigned(int32_t index) const;
  [[noreturn]] void throwFixedError() const;
  // MemoryError 1000 unless n fits a vector.
  void checkLength(uint64_t n) const;

 protected:
  VectorObject(VTable* vtable, ScriptObject* delegate, TypedVectorClass* vectorClass);
  ~VectorObject() override;

  // Storage operations over the element list (all lengths already checked).
  virtual size_t listBytes() const = 0;
  virtual void resizeExactly(uint32_t newLength) = 0;      // exact capacity when it grows
  virtual void openRoom(uint32_t at, uint32_t count) = 0;  // zero (empty) elements, growth plus a quarter
  virtual void removeRange(uint32_t at, uint32_t count) = 0;
  virtual void copyFrom(uint32_t at, uint32_t insertCount, uint32_t deleteCount, const VectorObject* source,
                        uint32_t offset) = 0;  // sameKind(source)
  virtual void reverseList() = 0;
  virtual Atom emptyElementAtom() const = 0;  // what pop and shift of an empty vector give

  void markConstructed() { constructed_ = true; }

 private:
  [[noreturn]] void throwNameError(int32_t id, Atom name) const;

  QZgc::RCMember<ClassClosure> vectorClass_;
  bool fixed_ = false;
  bool constructed_ = false;
  mutable bool reportPending_ = false;
};

// The vectors of plain numbers. Policy gives the element type and its conversions (toAtom is given the
// vector rather than its core, so that the integer kinds box without looking the core up).
template <class Policy>
class NumericVectorObject : public VectorObject {
 public:
  using Element = typename Policy::Element;

  uint32_t length() const override { return list_.length(); }
  Atom elementAtom(uint32_t i) const override { return Policy::toAtom(this, list_.get(i)); }
  void storeAtom(uint32_t i, Atom value) override { list_.set(i, Policy::fromAtom(value)); }
  Atom convertElement(Atom value) const override { return Policy::toAtom(this, Policy::fromAtom(value)); }
  bool sameKind(const VectorObject* other) const override {
    return dynamic_cast<const NumericVectorObject*>(other) != nullptr;
  }

  // Scripts' indexed reads: VectorObject's rule without its two virtual steps.
  Atom getUintProperty(uint32_t i) final {
    if (i >= NumericVectorObject::length()) throwIndexError(i);
    return NumericVectorObject::elementAtom(i);
  }

  // Scripts' indexed writes: VectorObject's rule (the value converted before the index is looked at)
  // without its virtual steps and without boxing the converted number on the way.
  void setUintProperty(uint32_t i, Atom value) final { setNativeElement(i, Policy::fromAtom(value)); }

  // Direct element access of compiled code (the rule of getUintProperty / setUintProperty).
  Element getNativeElement(uint32_t i) const {
    if (i >= list_.length()) throwIndexError(i);
    return list_.get(i);
  }
  Element getNativeElementByInt(int32_t i) const {
    if (i < 0 || uint32_t(i) >= list_.length()) throwIndexErrorSigned(i);
    return list_.get(uint32_t(i));
  }
  // Elements start .. start + count - 1 in place, for natives that take a run of a vector's numbers: one
  // check for the whole run. A run past the length is RangeError 1125 naming the first index outside it,
  // as reading the run element by element is; an empty run is never an error. The view holds until the
  // vector next changes (a store inside the length leaves it valid).
  std::span<const Element> elementRange(uint32_t start, uint32_t count) const {
    const std::span<const Element> all = list_.elements();
    const uint32_t n = uint32_t(all.size());
    if (count > n || start > n - count) {
      if (count == 0) return {};
      throwIndexError(start > n ? start : n);
    }
    return all.subspan(start, count);
  }
  void setNativeElement(uint32_t i, Element value) {
    uint32_t n = list_.length();
    if (i < n) return list_.set(i, value);
    if (i != n || isFixed()) throwIndexError(i);
    checkLength(uint64_t(n) + 1);
    list_.add(value);
  }
  // The element rule's face for the compiled-code accessors (vm/exec/aot_vector_access.h): the caller has
  // checked the index.
  Element elementAt(uint32_t i) const { return list_.get(i); }
  void setElementAt(uint32_t i, Element value) { list_.set(i, value); }
  void appendElement(Element value) {
    checkLength(uint64_t(list_.length()) + 1);
    list_.add(value);
  }
  uint32_t capacity() const { return list_.capacity(); }

 protected:
  NumericVectorObject(VTable* vtable, ScriptObject* delegate, TypedVectorClass* vectorClass)
      : VectorObject(vtable, delegate, vectorClass), list_(QZgc::gcOf(this)) {
    markConstructed();
  }

  size_t listBytes() const override { return (size_t(list_.capacity()) + 1) * sizeof(Element); }
  void resizeExactly(uint32_t n) override {
    if (n > list_.capacity()) list_.setCapacity(n);
    list_.resize(n);
  }
  void openRoom(uint32_t at, uint32_t count) override { list_.insert(at, Element{}, count); }
  void removeRange(uint32_t at, uint32_t count) override { list_.splice(at, 0, count, nullptr); }
  void copyFrom(uint32_t at, uint32_t insertCount, uint32_t deleteCount, const VectorObject* source,
                uint32_t offset) override {
    list_.spliceFrom(at, insertCount, deleteCount, static_cast<const NumericVectorObject*>(source)->list_,
                     offset);
  }
  void reverseList() override { list_.reverse(); }
  Atom emptyElementAtom() const override { return Policy::toAtom(this, Element{}); }

 private:
  DataList<Element> list_;
};

struct IntElements {
  using Element = int32_t;
  static Element fromAtom(Atom a);
  static Atom toAtom(const ScriptObject*, Element v) { return intToAtom(v); }
};
struct UintElements {
  using Element = uint32_t;
  static Element fromAtom(Atom a);
  static Atom toAtom(const ScriptObject*, Element v) { return uintToAtom(v); }
};
struct DoubleElements {
  using Element = double;
  static Element fromAtom(Atom a);
  static Atom toAtom(const ScriptObject* owner, Element v);  // a number of owner's core
};

class IntVectorObject final : public NumericVectorObject<IntElements> {
 public:
  IntVectorObject(VTable* vtable, ScriptObject* delegate, TypedVectorClass* vectorClass)
      : NumericVectorObject(vtable, delegate, vectorClass) {}
};
class UIntVectorObject final : public NumericVectorObject<UintElements> {
 public:
  UIntVectorObject(VTable* vtable, ScriptObject* delegate, TypedVectorClass* vectorClass)
      : NumericVectorObject(vtable, delegate, vectorClass) {}
};
class DoubleVectorObject final : public NumericVectorObject<DoubleElements> {
 public:
  DoubleVectorObject(VTable* vtable, ScriptObject* delegate, TypedVectorClass* vectorClass)
      : NumericVectorObject(vtable, delegate, vectorClass) {}
};

// Vector.<*> and every Vector.<T>: atoms coerced to the class's element type on store (null and
// undefined become null; another class is TypeError 1034).
class ObjectVectorObject final : public VectorObject {
 public:
  ObjectVectorObject(VTable* vtable, ScriptObject* delegate, TypedVectorClass* vectorClass);
  ~ObjectVectorObject() override;

  uint32_t length() const override { return list_.length(); }
  Atom elementAtom(uint32_t i) const override;
  // VectorObject's rule without its two virtual steps.
  Atom getUintProperty(uint32_t i) final;
  // VectorObject's rule without its virtual steps, the value coerced once.
  void setUintProperty(uint32_t i, Atom value) final;
  void storeAtom(uint32_t i, Atom value) override { list_.set(i, coerceElement(value)); }
  Atom convertElement(Atom value) const override { return coerceElement(value); }
  bool sameKind(const VectorObject* other) const override;
  // The value as the element type stores it.
  Atom coerceElement(Atom value) const;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 protected:
  size_t listBytes() const override { return (size_t(list_.capacity()) + 2) * sizeof(Atom); }
  void resizeExactly(uint32_t n) override;
  void openRoom(uint32_t at, uint32_t count) override { list_.insert(at, kEmptyAtom, count); }
  void removeRange(uint32_t at, uint32_t count) override { list_.splice(at, 0, count, nullptr); }
  void copyFrom(uint32_t at, uint32_t insertCount, uint32_t deleteCount, const VectorObject* source,
                uint32_t offset) override {
    list_.spliceFrom(at, insertCount, deleteCount, static_cast<const ObjectVectorObject*>(source)->list_,
                     offset);
  }
  void reverseList() override { list_.reverse(); }
  Atom emptyElementAtom() const override { return kUndefinedAtom; }

 private:
  ArrayDenseList list_;
};

}  // namespace korvex
