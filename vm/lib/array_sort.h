// ArraySorter: the sorter behind Array's sort and sortOn. It reads every element of the subject once into
// a value list, sorts 32-bit positions (never the values) with an iterative quicksort that takes the
// middle element as its pivot and keeps at most 33 pending ranges, and writes the subject back only at the
// end, so an exception from a comparison, a getter or a conversion check leaves the subject unchanged.
// The comparison is chosen by the caller (array_generic.cpp): string, case-insensitive string, numeric in
// two forms, a script compare function in two forms, reversing, or the field comparison of sortOn.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/core/atom.h"
#include "vm/gc/gc.h"

namespace korvex {

class ArrayClass;
class AtomListHolder;
class ScriptObject;
class String;
class Toplevel;

class ArraySorter {
 public:
  // A comparison of the values read for positions i and j of the index array: negative when i's sorts
  // first, 0 when equal, positive when after.
  using Compare = int32_t (ArraySorter::*)(uint32_t i, uint32_t j);

  // One field of sortOn: an interned name and its options (the sort option bits).
  struct Field {
    String* name;
    int32_t options;
  };

  // Index arrays of up to this many entries live on the native stack, field tables of up to kStackFields.
  static constexpr uint32_t kStackIndexes = 1000;
  static constexpr uint32_t kStackFields = 250;
  // Subjects this long or longer are answered unsorted.
  static constexpr uint32_t kMaxLength = 1u << 28;

  ArraySorter(ArrayClass* arrayClass, ScriptObject* subject, int32_t options, Compare compare,
              Compare inner = nullptr, Atom compareFunction = kUndefinedAtom, const Field* fields = nullptr,
              uint32_t fieldCount = 0);
  ~ArraySorter();
  ArraySorter(const ArraySorter&) = delete;
  ArraySorter& operator=(const ArraySorter&) = delete;

  // The subject, a new Array of positions (RETURNINDEXEDARRAY) or the integer 0 (UNIQUESORT found two
  // equal elements).
  Atom sort();

  // ---- the comparisons
  int32_t compareStrings(uint32_t i, uint32_t j);
  int32_t compareStringsIgnoringCase(uint32_t i, uint32_t j);
  // Two integer atoms by value; otherwise by the sign of the difference, NaN last.
  int32_t compareNumbers(uint32_t i, uint32_t j);
  // Two integer atoms by the low 32 bits of the difference of their atom words; otherwise compareNumbers.
  int32_t compareNumberAtoms(uint32_t i, uint32_t j);
  // The compare function's result as a Number, or as an integer.
  int32_t compareByFunction(uint32_t i, uint32_t j);
  int32_t compareByFunctionInteger(uint32_t i, uint32_t j);
  int32_t compareReversed(uint32_t i, uint32_t j);
  int32_t compareFields(uint32_t i, uint32_t j);

  // The numeric comparison and the compare-function comparison that the running content's compatibility
  // bits choose (bit 0x40: exact numbers; bit 0x100: the function's result as a Number).
  static Compare numericComparison(uint32_t compatibilityBits);
  static Compare functionComparison(uint32_t compatibilityBits);
  static bool isNumeric(Compare c) {
    return c == &ArraySorter::compareNumbers || c == &ArraySorter::compareNumberAtoms;
  }

 private:
  int32_t compare(uint32_t i, uint32_t j) { return (this->*compare_)(i, j); }
  void swap(uint32_t i, uint32_t j) {
    uint32_t t = index_[i];
    index_[i] = index_[j];
    index_[j] = t;
    Atom v = ordered_[i];
    ordered_[i] = ordered_[j];
    ordered_[j] = v;
  }
  // The sort over [lo, hi] with `compare(i, j)`: the same steps whichever comparison, the numeric ones
  // called directly.
  template <class Comparison>
  void quickSort(uint32_t lo, uint32_t hi, Comparison compare);
  Atom valueAt(uint32_t position);
  int32_t compareTexts(Atom a, Atom b, bool ignoreCase);
  int32_t functionResult(uint32_t i, uint32_t j, double* number);
  // The comparison of one field's values (sortOn's one-field form) by its options.
  Compare fieldValueComparison(int32_t options);

  ArrayClass* arrayClass_;
  ScriptObject* subject_;
  Toplevel* toplevel_;
  int32_t options_;
  Compare compare_;
  Compare inner_;
  Atom compareFunction_;
  QZgc::AllocaMark mark_{};
  bool marked_ = false;
  uint32_t* index_ = nullptr;
  AtomListHolder* values_ = nullptr;
  const Field* fields_;
  uint32_t fieldCount_;
  AtomListHolder* elements_ = nullptr;
  uint32_t stackIndex_[kStackIndexes];
  // values_'s elements in index_'s order, swapped with it, so that comparisons read them in sequence
  // instead of through the index (values_ holds them for the collector).
  std::vector<Atom> orderedValues_;
  Atom* ordered_ = nullptr;
};

}  // namespace korvex
