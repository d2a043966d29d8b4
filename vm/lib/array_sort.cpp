// The Array sorter: gathering the elements into a value list (the elements to sort first, then those that
// leave the range: existing ones, then missing ones), the iterative middle-pivot quicksort over positions,
// the uniqueness and indexed-result answers, the write-back, and every comparison.
#include "vm/lib/array_sort.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/guarded_list.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/lib/array_class.h"
#include "vm/lib/vm_string.h"

namespace korvex {

// A collected holder of an atom list (zeroed, scanned, finalized): the sorter's value and element lists.
// The sorter deletes it when the sort ends; after an exception the collector does.
class AtomListHolder : public QZgc::GCObject {
 public:
  static AtomListHolder* create(QZgc::GC* gc, uint32_t length) {
    void* memory = gc->alloc(sizeof(AtomListHolder), QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize);
    return new (memory) AtomListHolder(gc, length);
  }
  AtomList list;

 private:
  // length empty entries, each filled by the gathering or left empty.
  AtomListHolder(QZgc::GC* gc, uint32_t length) : list(gc, length) { list.insertArray(0, nullptr, length); }
};

namespace {

constexpr uint32_t kExactNumbersBit = 0x40;
constexpr uint32_t kNumberCompareResultBit = 0x100;

int32_t sign(double d) {
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// ToInteger of a number: NaN gives 0, other values truncate toward zero.
double toInteger(double d) {
  return std::isnan(d) ? 0 : std::trunc(d);
}

ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<ScriptObject*>(atomPointer(a));
}

}  // namespace

ArraySorter::ArraySorter(ArrayClass* arrayClass, ScriptObject* subject, int32_t options, Compare compare,
                         Compare inner, Atom compareFunction, const Field* fields, uint32_t fieldCount)
    : arrayClass_(arrayClass),
      subject_(subject),
      toplevel_(arrayClass->toplevel()),
      options_(options),
      compare_(compare),
      inner_(inner),
      compareFunction_(compareFunction),
      fields_(fields),
      fieldCount_(fieldCount) {}

ArraySorter::~ArraySorter() {
  delete elements_;
  delete values_;
  if (marked_) mark_.gc->allocaPopTo(mark_.top);
}

ArraySorter::Compare ArraySorter::numericComparison(uint32_t compatibilityBits) {
  return (compatibilityBits & kExactNumbersBit) ? &ArraySorter::compareNumbers
                                                : &ArraySorter::compareNumberAtoms;
}

ArraySorter::Compare ArraySorter::functionComparison(uint32_t compatibilityBits) {
  return (compatibilityBits & kNumberCompareResultBit) ? &ArraySorter::compareByFunction
                                                       : &ArraySorter::compareByFunctionInteger;
}

ArraySorter::Compare ArraySorter::fieldValueComparison(int32_t options) {
  if (options & kSortNumeric) return numericComparison(toplevel_->compatibilityBits());
  if (options & kSortCaseInsensitive) return &ArraySorter::compareStringsIgnoringCase;
  return &ArraySorter::compareStrings;
}

Atom ArraySorter::valueAt(uint32_t position) {
  return ordered_[position];
}

namespace {

// Integer atoms in ascending order of their values. Long runs go by digits of 11 bits of the value less
// the smallest (as many passes as the range needs, each counting then placing, into a scratch list and
// back); short ones, and ranges too wide for three passes, by comparison.
void sortIntegerAtoms(Atom* atoms, uint32_t n) {
  constexpr uint32_t kDigitBits = 11;
  constexpr uint32_t kBuckets = 1u << kDigitBits;
  constexpr uint32_t kMinRun = 1024;
  auto byValue = [](Atom a, Atom b) { return atomInteger(a) < atomInteger(b); };
  if (n < kMinRun) return std::sort(atoms, atoms + n, byValue);
  int64_t lo = atomInteger(atoms[0]), hi = lo;
  for (uint32_t i = 1; i < n; i++) {
    int64_t v = atomInteger(atoms[i]);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  const uint64_t range = uint64_t(hi) - uint64_t(lo);
  uint32_t passes = 0;
  while (passes < 4 && (range >> (passes * kDigitBits)) != 0) passes++;
  if (passes > 3) return std::sort(atoms, atoms + n, byValue);
  // Integer atoms hold no references: the scratch copies need no scanning.
  std::vector<Atom> scratch(n);
  Atom* from = atoms;
  Atom* to = scratch.data();
  std::vector<uint32_t> counts(kBuckets);
  for (uint32_t pass = 0; pass < passes; pass++) {
    const uint32_t shift = pass * kDigitBits;
    auto digit = [&](Atom a) {
      return uint32_t((uint64_t(atomInteger(a)) - uint64_t(lo)) >> shift) & (kBuckets - 1);
    };
    std::fill(counts.begin(), counts.end(), 0);
    for (uint32_t i = 0; i < n; i++) counts[digit(from[i])]++;
    uint32_t start = 0;
    for (uint32_t& c : counts) {
      uint32_t k = c;
      c = start;
      start += k;
    }
    for (uint32_t i = 0; i < n; i++) to[counts[digit(from[i])]++] = from[i];
    std::swap(from, to);
  }
  if (from != atoms) std::copy(from, from + n, atoms);
}

}  // namespace

Atom ArraySorter::sort() {
  const uint32_t n = subject_->getLengthProperty();
  if (n == 0 || n >= kMaxLength) return subject_->toAtom();
  AvmCore* core = toplevel_->core();
  QZgc::GC* gc = core->gc();
  if (n <= kStackIndexes) {
    index_ = stackIndex_;
  } else {
    index_ = static_cast<uint32_t*>(gc->allocaPush(size_t(n) * sizeof(uint32_t), mark_));
    marked_ = true;
  }
  values_ = AtomListHolder::create(gc, n);

  const bool oneField = compare_ == &ArraySorter::compareFields && fieldCount_ == 1;
  Multiname fieldName;
  if (oneField) {
    elements_ = AtomListHolder::create(gc, n);
    fieldName = Multiname(core->findPublicNamespace(), fields_[0].name);
  }
  const bool numeric = isNumeric(compare_) || (inner_ && isNumeric(inner_));

  // Gathering: [0, s) the elements to sort, [s, e) the existing ones that leave the range, [e, n) the
  // missing ones.
  uint32_t s = n, e = n;
  for (uint32_t i = n; i-- > 0;) {
    index_[i] = i;
    Atom v = subject_->getUintProperty(i);
    bool leaves;
    if (oneField) {
      elements_->list.set(i, v);
      leaves = !isObject(v);
      if (!leaves) values_->list.set(i, toplevel_->getProperty(v, fieldName, objectOf(v)->vtable()));
    } else {
      values_->list.set(i, v);
      if (numeric && !isNumber(v) && std::isnan(AvmCore::toNumber(v))) {
        String* text = isObject(v) ? objectOf(v)->traits()->formattedName() : core->atomToString(v);
        toplevel_->throwTypeError(kCheckTypeFailedError, text,
                                  Traits::formatName(core, core->builtinTraits(kBuiltinNumber)));
      }
      leaves = v == kUndefinedAtom;
    }
    if (leaves) {
      uint32_t t = index_[i];
      index_[i] = index_[s - 1];
      s--;
      if (subject_->hasUintProperty(i)) {
        index_[s] = t;
      } else {
        e--;
        index_[s] = index_[e];
        index_[e] = t;
      }
    }
  }
  if (oneField) {
    compare_ = fieldValueComparison(fields_[0].options);
    if (fields_[0].options & kSortDescending) {
      inner_ = compare_;
      compare_ = &ArraySorter::compareReversed;
    }
  }

  orderedValues_.resize(n);
  ordered_ = orderedValues_.data();
  for (uint32_t j = 0; j < n; j++) ordered_[j] = values_->list.get(index_[j]);

  // Plain ascending numbers that are all integers, written back by value: equal integers are the same
  // atom, so any correct order writes the same array as the quicksort below, and the library sort does.
  bool byValue =
      s > 1 && !oneField && compare_ == &ArraySorter::compareNumbers && !(options_ & kSortReturnIndexedArray);
  for (uint32_t j = 0; byValue && j < s; j++) byValue = isInteger(ordered_[j]);
  if (byValue) {
    sortIntegerAtoms(ordered_, s);
  } else if (s > 1) {
    if (compare_ == &ArraySorter::compareNumbers)
      // Two integers compare inline; any other pair takes the full rule.
      quickSort(0, s - 1, [this](uint32_t i, uint32_t j) {
        Atom a = ordered_[i], b = ordered_[j];
        if (isInteger(a) && isInteger(b)) {
          int64_t x = atomInteger(a), y = atomInteger(b);
          return x < y ? -1 : (x > y ? 1 : 0);
        }
        return compareNumbers(i, j);
      });
    else if (compare_ == &ArraySorter::compareNumberAtoms)
      quickSort(0, s - 1, [this](uint32_t i, uint32_t j) { return compareNumberAtoms(i, j); });
    else
      quickSort(0, s - 1, [this](uint32_t i, uint32_t j) { return compare(i, j); });
  }

  if (options_ & kSortUniqueSort) {
    for (uint32_t j = 1; j < n; j++)
      if (compare(j - 1, j) == 0) return intToAtom(0);
  }
  if (options_ & kSortReturnIndexedArray) {
    ArrayObject* positions = arrayClass_->newArray(n);
    for (uint32_t j = 0; j < n; j++) positions->push(uintToAtom(index_[j]));
    return positions->toAtom();
  }
  AtomList& list = oneField ? elements_->list : values_->list;
  for (uint32_t j = 0; j < e; j++)
    subject_->setUintProperty(j, byValue && j < s ? ordered_[j] : list.get(index_[j]));
  for (uint32_t j = e; j < n; j++) subject_->delUintProperty(j);
  return subject_->toAtom();
}

// The larger part is pushed and the smaller one continued, so fewer than log2(n) + 1 ranges are pending.
template <class Comparison>
void ArraySorter::quickSort(uint32_t lo, uint32_t hi, Comparison compare) {
  struct Range {
    uint32_t lo, hi;
  } pending[33];
  int depth = 0;
  auto push = [&](uint32_t l, uint32_t h) {
    if (depth < 33) pending[depth++] = {l, h};
  };
  for (;;) {
    if (lo < hi) {
      const uint32_t size = hi - lo + 1;
      if (size == 2) {
        if (compare(lo, lo + 1) > 0) swap(lo, lo + 1);
      } else if (size == 3) {
        if (compare(lo, lo + 1) > 0) swap(lo, lo + 1);
        if (compare(lo + 1, lo + 2) > 0) {
          swap(lo + 1, lo + 2);
          if (compare(lo, lo + 1) > 0) swap(lo, lo + 1);
        }
      } else {
        swap(lo + size / 2, lo);
        uint32_t left = lo, right = hi + 1;
        for (;;) {
          do {
            left++;
          } while (left <= hi && compare(left, lo) <= 0);
          do {
            right--;
          } while (right > lo && compare(right, lo) >= 0);
          if (right < left) break;
          swap(left, right);
        }
        swap(lo, right);
        if (right - 1 - lo >= hi - left) {
          if (lo + 1 < right) push(lo, right - 1);
          if (left < hi) {
            lo = left;
            continue;
          }
        } else {
          if (left < hi) push(left, hi);
          if (lo + 1 < right) {
            hi = right - 1;
            continue;
          }
        }
      }
    }
    if (depth == 0) return;
    depth--;
    lo = pending[depth].lo;
    hi = pending[depth].hi;
  }
}

// ---- comparisons

int32_t ArraySorter::compareTexts(Atom a, Atom b, bool ignoreCase) {
  AvmCore* core = toplevel_->core();
  String* x = core->atomToString(a);
  String* y = core->atomToString(b);
  if (ignoreCase) {
    x = x->toLowerCase();
    y = y->toLowerCase();
  }
  // (unit of x - unit of y) at the first difference; an empty x sorts first unless both are one string.
  return y->compareRange(x, 0, x->length());
}

int32_t ArraySorter::compareStrings(uint32_t i, uint32_t j) {
  return compareTexts(valueAt(i), valueAt(j), false);
}

int32_t ArraySorter::compareStringsIgnoringCase(uint32_t i, uint32_t j) {
  return compareTexts(valueAt(i), valueAt(j), true);
}

int32_t ArraySorter::compareNumbers(uint32_t i, uint32_t j) {
  Atom a = valueAt(i), b = valueAt(j);
  if (isInteger(a) && isInteger(b)) {
    int64_t x = atomInteger(a), y = atomInteger(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  double x = AvmCore::toNumber(a), y = AvmCore::toNumber(b);
  double d = x - y;
  if (!std::isnan(d)) return sign(d);
  if (!std::isnan(y)) return 1;
  return std::isnan(x) ? 0 : -1;
}

int32_t ArraySorter::compareNumberAtoms(uint32_t i, uint32_t j) {
  Atom a = valueAt(i), b = valueAt(j);
  if (isInteger(a) && isInteger(b)) return int32_t(uint32_t(a - b));
  return compareNumbers(i, j);
}

int32_t ArraySorter::functionResult(uint32_t i, uint32_t j, double* number) {
  Atom argv[3] = {subject_->toAtom(), valueAt(i), valueAt(j)};
  Atom r = objectOf(compareFunction_)->call(2, argv);
  if (isInteger(r)) {
    *number = double(atomInteger(r));
    return 1;
  }
  *number = AvmCore::toNumber(r);
  return 0;
}

int32_t ArraySorter::compareByFunction(uint32_t i, uint32_t j) {
  double x;
  functionResult(i, j, &x);
  return sign(x);
}

int32_t ArraySorter::compareByFunctionInteger(uint32_t i, uint32_t j) {
  double x;
  if (!functionResult(i, j, &x)) x = toInteger(x);
  return sign(x);
}

int32_t ArraySorter::compareReversed(uint32_t i, uint32_t j) {
  return (this->*inner_)(j, i);
}

int32_t ArraySorter::compareFields(uint32_t i, uint32_t j) {
  Atom a = valueAt(i), b = valueAt(j);
  if (!isObject(a) || !isObject(b)) {
    int32_t r = isObject(a) ? -1 : (isObject(b) ? 1 : 0);
    return (options_ & kSortDescending) ? -r : r;
  }
  AvmCore* core = toplevel_->core();
  Namespace* ns = core->findPublicNamespace();
  ScriptObject* oa = objectOf(a);
  ScriptObject* ob = objectOf(b);
  for (uint32_t f = 0; f < fieldCount_; f++) {
    const Field& field = fields_[f];
    Multiname name(ns, field.name);
    Atom va = toplevel_->getProperty(a, name, oa->vtable());
    Atom vb = toplevel_->getProperty(b, name, ob->vtable());
    const int32_t direction = (field.options & kSortDescending) ? -1 : 1;
    int32_t r = 0;
    if (va == kUndefinedAtom || vb == kUndefinedAtom) {
      if (va != kUndefinedAtom) {
        r = -1;
      } else if (vb != kUndefinedAtom) {
        r = 1;
      } else {
        // Both undefined: an element that has the property (declared or dynamic) sorts first.
        Atom key = field.name->toAtom();
        bool ha = toplevel_->getBinding(oa->traits(), name) != kBindNone || oa->hasAtomProperty(key);
        bool hb = toplevel_->getBinding(ob->traits(), name) != kBindNone || ob->hasAtomProperty(key);
        r = (!ha && hb) ? 1 : ((ha && !hb) ? -1 : 0);
      }
    } else if (field.options & kSortNumeric) {
      double x = AvmCore::toNumber(va), y = AvmCore::toNumber(vb);
      double d = x - y;
      if (std::isnan(d)) {
        r = !std::isnan(y) ? 1 : (std::isnan(x) ? 0 : -1);
      } else {
        r = sign(d);
      }
    } else {
      r = compareTexts(va, vb, (field.options & kSortCaseInsensitive) != 0);
    }
    if (r != 0) return direction * r;
  }
  return 0;
}

}  // namespace korvex
