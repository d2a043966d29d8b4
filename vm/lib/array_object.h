// ArrayObject: the script array. Its elements live in a dense list of atoms whose first entry stands for
// index denseOffset (the empty atom 0 marks a hole), or, once the array has become too thin, in the
// object's dynamic-property table under their index names; the script-visible length is a field of its
// own. The density rule below decides when an array leaves the dense form (never to come back). The
// generic Array operations and the sorter (array_class.h, array_sort.h) use the dense fast paths here.
#pragma once

#include <cstdint>

#include "vm/core/guarded_list.h"
#include "vm/core/script_object.h"

namespace korvex {

// The dense list: an atom list whose raw words the array's destructor releases itself, with the sweep's
// liveness check that the list's own release does not make.
class ArrayDenseList : public AtomList {
 public:
  using AtomList::AtomList;
  Atom* words() { return reinterpret_cast<Atom*>(header().data->elements()); }
  bool destroyed() const { return header().data == nullptr; }
  // The length when it matches its check copy, else 0: a reader that finds nothing below it takes a path
  // whose first step is the list's own check (which ends the process on a mismatch).
  uint32_t lengthOrZero() const {
    const TracedListHeader& h = header();
    return listCheck(h.length) == h.data->check ? h.length : 0;
  }
  // The header's words, unchecked.
  const TracedListData* storage() const { return header().data; }
  uint32_t rawLength() const { return header().length; }
};

class ArrayObject : public ScriptObject {
 public:
  // denseOffset values that are not a dense start.
  static constexpr int32_t kSparse = -1;
  static constexpr int32_t kNoIndexedStorage = -2;
  // An empty array with room for capacity elements (at least 4; more than the largest collected list aborts
  // as too large, and pages the heap cannot give abort out of memory). Instances of types that are not
  // dynamic get no indexed storage. With constructed false the object is the class's prototype under
  // construction: it reports no size until it is marked constructed.
  ArrayObject(VTable* vtable, ScriptObject* delegate, uint32_t capacity, bool constructed = true);
  // An array holding count values in order (dense from 0).
  ArrayObject(VTable* vtable, ScriptObject* delegate, const Atom* values, uint32_t count);
  ~ArrayObject() override;

  // An array stays dense with L dense entries of which U are filled when L < 33 or 4U + 4 >= L.
  static bool denseEnough(uint32_t entries, uint32_t filled);

  // ---- fields
  bool isDense() const { return denseOffset_ >= 0; }
  int32_t denseOffset() const { return denseOffset_; }
  uint32_t denseFilled() const { return denseFilled_; }
  // The dense length after the list's guard check.
  uint32_t denseLength() const { return dense_.length(); }
  bool isConstructed() const { return constructed_; }
  void markConstructed();
  // The dense list itself (tests that corrupt it).
  const ArrayDenseList& denseList() const { return dense_; }

  // ---- the counted base's operations
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  size_t bytesUsed() const override;
  void visitDynamicProperties(void (*visit)(void* context, Atom name, Atom value), void* context) override;

  // ---- the property protocol
  Atom getAtomProperty(Atom name) override;
  void setAtomProperty(Atom name, Atom value) override;
  bool deleteAtomProperty(Atom name) override;
  bool hasAtomProperty(Atom name) override;
  bool getAtomPropertyIsEnumerable(Atom name) override;
  // Final, so that a caller holding an ArrayObject reads a filled dense slot without a virtual call; a
  // sealed instance answers as SealedArrayObject describes. The slow path only reads (see
  // uintPropertyOutsideDense), so a caller's loop keeps what it loaded here in registers from one read to
  // the next. A list whose every entry is filled needs no hole test: the count's comparison is the same
  // for every read of a loop, which the compiler then runs in two copies, the one for a list without holes
  // testing only the bound.
  Atom getUintProperty(uint32_t i) final {
    // Compared before any test: a comparison made on some paths only is not taken out of a caller's loop,
    // nor the loop split on it. The unchecked length serves: a bound other than 0 means the check passed.
    const bool holeFree = denseFilled_ == dense_.rawLength();
    const uint32_t bound = denseReadBound();
    const uint64_t p = densePosition(i);
    if (holeFree) {
      if (p < bound) [[likely]] {
        const Atom v = dense_.words()[p];
        expectFilled(v);
        return v;
      }
    } else if (p < bound) {
      const Atom v = dense_.words()[p];
      if (v != kEmptyAtom) return v;
    }
    return uintPropertyOutsideDense(p);
  }
  // Element i when it is a filled dense slot of an array that is neither sparse nor sealed, else the
  // empty atom. Reads only.
  Atom filledDenseSlot(uint32_t i) {
    const uint32_t bound = denseReadBound();
    const uint64_t p = densePosition(i);
    Atom v = kEmptyAtom;
    if (p < bound) v = dense_.words()[p];
    return v;
  }
  void setUintProperty(uint32_t i, Atom value) override;
  bool delUintProperty(uint32_t i) override;
  bool hasUintProperty(uint32_t i) override;
  Atom nextName(int32_t index) override;
  Atom nextValue(int32_t index) override;
  int32_t nextNameIndex(int32_t index) override;
  // Exact Array instances answer from the field; subclasses read (or write) their "length" property.
  uint32_t getLengthProperty() override;
  void setLengthProperty(uint32_t length) override;
  ArrayObject* asArray() override { return this; }
  // "[]@" and the object's atom in hexadecimal.
  void printIdentity(PrintWriter& out) override;
  bool findDynamicProperty(Atom key, Atom* value) override;

  // ---- the array's own virtual operations
  virtual uint32_t getLength() const { return length_; }
  // Truncates (dropping elements at or above the new length) or grows; no effect without indexed storage.
  virtual void setLength(uint32_t newLength);
  // The dense splice (see array_object.cpp): a new Array of the deleted elements, or null with nothing
  // changed when either array is not dense enough for it.
  virtual ArrayObject* trySplice(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                                 ArrayObject* args, uint32_t argsOffset);

  // ---- element access by other index forms
  // An index name inside the dense range whose slot is filled, or "length" (unless the array has no
  // indexed storage).
  bool findDenseProperty(Atom name, Atom* value);
  Atom getIntProperty(int32_t index);
  void setIntProperty(int32_t index, Atom value);
  Atom getDoubleProperty(double index);
  void setDoubleProperty(double index, Atom value);
  // A collected block holding the dense entries, null when there are none (argument runs of compiled code).
  Atom* denseCopy();

  // ---- natives
  uint32_t push(const Atom* values, int32_t count);
  // As push, for values that each hold one reference made for the array: the array keeps those references
  // as its own (the caller gives none back).
  uint32_t pushHeld(const Atom* values, int32_t count);
  // One value: the common case, a dense list that reaches the length, appends in place.
  uint32_t push(Atom value) {
    if (denseOffset_ >= 0 && length_ != 0xFFFFFFFFu && uint32_t(denseOffset_) + dense_.length() == length_) {
      dense_.add(value);
      if (value != kEmptyAtom) denseFilled_++;
      return ++length_;
    }
    return push(&value, 1);
  }
  // As pushHeld, each value going in as a store by index at the length would: the array ends with the
  // storage a run of such stores gives it (every growth asks room for one element more than the list holds).
  uint32_t pushHeldAsStores(const Atom* values, int32_t count);
  Atom pop();
  uint32_t unshift(const Atom* values, int32_t count);
  void insertAt(int32_t index, Atom value);
  Atom removeAt(int32_t index);

  // ---- fast paths of the generic operations (false: nothing changed, unless said otherwise)
  // Appends other's elements; a combination too thin for the dense form converts this array to sparse
  // and fails.
  bool tryConcat(ArrayObject* other);
  bool tryReverse();
  bool tryShift(Atom* removed);
  // Inserts other's elements before the first element; too thin: converts this array and fails.
  bool tryUnshiftArray(ArrayObject* other);

  // ---- storage operations
  // The dense entries that are not holes.
  uint32_t countFilled() const;
  // Moves every filled dense entry into the dynamic-property table under its index name; denseOffset
  // becomes kSparse for good.
  void convertToSparse();

 protected:
  // For SealedArrayObject's constructor: indexed reads take the sealed object's rule.
  void markSealed() { sealed_ = true; }
  // Every indexed write ends here. A store over a filled slot of a dense list that passes its check is
  // the barrier's store alone (the filled count stays); anything else takes setIndexedOutsideFilled.
  void setIndexed(uint32_t index, Atom value) {
    const uint64_t p = densePosition(index);
    if (denseOffset_ >= 0 && p < dense_.lengthOrZero()) [[likely]] {
      if (dense_.get(uint32_t(p)) != kEmptyAtom) [[likely]] {
        dense_.set(uint32_t(p), value);
        return;
      }
    }
    setIndexedOutsideFilled(index, value);
  }
  [[gnu::noinline]] void setIndexedOutsideFilled(uint32_t index, Atom value);
  // Turns a filled dense slot into a hole (the index must be inside the dense range).
  void deleteDense(uint32_t index);
  // Whether index lies inside the dense range; position receives index - denseOffset.
  bool inDenseRange(uint32_t index, uint32_t* position) const;
  // Index names: integer atoms of 0 .. 2^32 - 1 and the strings accepted as array indexes.
  static bool indexName(Atom name, uint32_t* index);
  Atom keyOf(uint32_t index);
  void setDenseOffset(int32_t offset) { denseOffset_ = offset; }
  bool isExactArray();

 private:
  // The dense end of push (adopt: the values' references become the array's, see pushHeld); false when the
  // array is not dense or the values do not fit its dense end (nothing pushed).
  bool pushDense(const Atom* values, uint32_t count, bool adopt);
  // The one bound of the dense answer: the list's length, but 0 for sealed and sparse arrays and for a
  // list that fails its check.
  uint32_t denseReadBound() const {
    const uint32_t listBound = dense_.lengthOrZero();
    // Negative for a sparse array, one without indexed storage and a sealed one.
    const int32_t gate = denseOffset_ | -int32_t(sealed_);
    return gate < 0 ? 0 : listBound;
  }
  // Unsigned and 64 bits wide: an index below the dense start lands far above any bound.
  uint64_t densePosition(uint32_t i) const { return uint64_t(i) - uint32_t(denseOffset_); }
  // Checking builds: a hole read where the filled count says there is none ends the process.
#ifdef NDEBUG
  static void expectFilled(Atom) {}
#else
  static void expectFilled(Atom v);
#endif
  // getUintProperty past a filled dense slot: a sealed instance's rule, else the dynamic-property table
  // and the prototypes. It runs no script and changes nothing a caller can see: the lookup walks
  // dynamic-property tables and the dense lists of Array prototypes (ArrayObject is the only class with its
  // own findDynamicProperty), interning an index name from 2^28 on only allocates, and a missing name of a
  // sealed instance throws. So optimised builds declare it pure (a C++ read whose answer is never used may
  // then be left out, with the throw it could make); checking builds verify instead, on every call, that
  // the array's dense storage and fields are as they were. It takes the index's dense position (see
  // densePosition), so that a caller's loop keeps no register for the dense start.
#ifdef NDEBUG
  [[gnu::pure]]
#endif
  Atom
  uintPropertyOutsideDense(uint64_t position);
  Atom lookUpOutsideDense(uint32_t i);
  void clearDense();
  void recountFilled() {
    denseFilled_ = countFilled();
  }

  bool constructed_ = false;
  mutable bool reportPending_ = false;
  bool sealed_ = false;
  ArrayDenseList dense_;
  int32_t denseOffset_ = 0;
  uint32_t denseFilled_ = 0;
  uint32_t length_ = 0;
};

// The Array variant of sealed subclasses of Array: the dense natives work on it (push, unshift, insertAt,
// the fast paths), while indexed access behaves as on a sealed object.
class SealedArrayObject : public ArrayObject {
 public:
  SealedArrayObject(VTable* vtable, ScriptObject* delegate, uint32_t capacity);

  // ReferenceError 1069 when no prototype holds the name.
  Atom getAtomProperty(Atom name) override;
  // (Indexed reads, through ArrayObject::getUintProperty: through getAtomProperty when the index's name is
  // interned, else undefined.)
  // ReferenceError 1056.
  void setAtomProperty(Atom name, Atom value) override;
  void setUintProperty(uint32_t i, Atom value) override;
  void setAtomPropertyIsEnumerable(Atom name, bool enumerable) override;
  bool deleteAtomProperty(Atom) override { return false; }
  bool delUintProperty(uint32_t) override { return false; }
  bool hasAtomProperty(Atom) override { return false; }
  bool hasUintProperty(uint32_t) override { return false; }
  bool getAtomPropertyIsEnumerable(Atom) override { return false; }
  void setLength(uint32_t) override {}
  // A delete count other than 0 is ReferenceError 1069 naming the start index.
  ArrayObject* trySplice(uint32_t start, uint32_t insertCount, uint32_t deleteCount, ArrayObject* args,
                         uint32_t argsOffset) override;
};

}  // namespace korvex
