// Native class 252, Array: the constructor, the element methods and the sorting engine (sort and sortOn with
// their option bits, compare functions and several fields). Elements are the properties named by their
// indexes, read and written through the object model's element operations, so watchers, setters and
// shared-object data see every change; an array in shared-object data also tells the change recorder that
// it changes as a whole, and push and unshift name each index they fill.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "legacy/natives/native_call.h"
#include "legacy/object/owner_links.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/util/vexil_string16.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_thread.h"
#include "vm/gc/alloca_array.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyArrayClass = 252;

enum ArrayMethod : uint64_t {
  kArrayConstructor = 0,
  kArrayPush = 1,
  kArrayPop = 2,
  kArrayConcat = 3,
  kArrayShift = 4,
  kArrayUnshift = 5,
  kArraySlice = 6,
  kArrayJoin = 7,
  kArraySplice = 8,
  kArrayToString = 9,
  kArraySort = 10,
  kArrayReverse = 11,
  kArraySortOn = 12,
};

enum SortOption : uint32_t {
  kCaseInsensitive = 1,
  kDescending = 2,
  kUniqueSort = 4,
  kReturnIndexedArray = 8,
  kNumeric = 16,
};

bool changesElements(uint64_t method) {
  switch (method) {
    case kArrayPush:
    case kArrayPop:
    case kArrayShift:
    case kArrayUnshift:
    case kArraySplice:
    case kArraySort:
    case kArrayReverse:
    case kArraySortOn:
      return true;
    default:
      return false;
  }
}

// The most elements a sort snapshots. A longer "length" (a script can set any) would ask for gigabytes for
// the snapshot and the index order: such a sort does nothing instead of ending the process.
constexpr int32_t kMaxSortedElements = 1 << 24;

bool tracked(ScriptObject* o) {
  return o->kind == kObjectSharedObjectDataKind || hasOwners(o);
}

bool isNumberAtom(ScriptAtom a) {
  const uint32_t kind = atomKind(a);
  return kind == kKindInteger || kind == kKindNumber;
}

ScriptAtom elementOf(ScriptObject* o, int32_t i) {
  ScriptAtom v = kUndefinedValue;
  o->getElement(i, &v);
  return v;
}

void constructArray(LegacyBridge& b, NativeCallInfo& call) {
  ScriptObject* array = nullptr;
  if (call.constructing) {
    array = atomObject(call.thisValue);
    if (!isPlainObject(array)) return;
    array->kind = kObjectArray;
    array->setLength(0, true);
  } else {
    array = b.newArray(call.argc);
    call.result = objectAtom(array);
  }
  if (call.argc == 1 && isNumberAtom(call.args[0])) {
    array->setLength(b.atomToInt(call.args[0]), true);
    return;
  }
  for (int32_t i = 0; i < call.argc; i++) array->pushElement(call.args[i], 0);
}

ScriptAtom concat(LegacyBridge& b, NativeCallInfo& call, ScriptObject* self) {
  const int32_t length = self->getLength();
  ScriptObject* out = b.newArray(call.argc + std::max(length, 0));
  for (int32_t i = 0; i < length; i++) out->pushElement(elementOf(self, i), 0);
  for (int32_t a = 0; a < call.argc; a++) {
    ScriptObject* other = atomKind(call.args[a]) == kKindObject ? atomObject(call.args[a]) : nullptr;
    if (other && other->kind == kObjectArray) {
      const int32_t n = other->getLength();
      for (int32_t i = 0; i < n; i++) out->pushElement(elementOf(other, i), 0);
    } else {
      out->pushElement(call.args[a], 0);
    }
  }
  return objectAtom(out);
}

ScriptAtom slice(LegacyBridge& b, NativeCallInfo& call, ScriptObject* self) {
  const int32_t length = self->getLength();
  const int32_t start = fromEnd(given(call, 0) ? b.atomToInt(call.args[0]) : 0, length);
  const int32_t end = std::max(fromEnd(given(call, 1) ? b.atomToInt(call.args[1]) : length, length), start);
  ScriptObject* out = b.newArray(end - start);
  out->setLength(end - start, true);
  for (int32_t i = start; i < end; i++) out->setSlot(b.intToNameAtom(i - start), elementOf(self, i), 0);
  return objectAtom(out);
}

ScriptAtom join(LegacyBridge& b, CorePlayer* player, NativeCallInfo& call, ScriptObject* self) {
  const bool separated = call.index == kArrayJoin && call.argc >= 1;
  const VexilString16 separator = separated ? b.atomToString16(call.args[0])
                                            : VexilString16::fromUtf8(*player, ",", player->contentVersion());
  std::u16string out;
  // The length is read again at each step: a conversion may change it.
  for (int32_t i = 0; i < self->getLength(); i++) {
    if (i > 0) out.append(separator.chars(), separator.length());
    const VexilString16 text = b.atomToString16(elementOf(self, i));
    out.append(text.chars(), text.length());
  }
  if (out.empty()) return stringAtom(player->emptyString16());
  return stringAtom(
      VexilString16::fromUtf16WithLength(*player, out.data(), int32_t(out.size()), player->contentVersion())
          .rep());
}

ScriptAtom splice(LegacyBridge& b, NativeCallInfo& call, ScriptObject* self) {
  if (!given(call, 0)) return kUndefinedValue;
  const int32_t length = self->getLength();
  const int32_t start = fromEnd(b.atomToInt(call.args[0]), length);
  int32_t count = length - start;
  if (call.argc >= 2) {
    if (atomKind(call.args[1]) == kKindUndefined) return kUndefinedValue;
    const int32_t asked = b.atomToInt(call.args[1]);
    if (asked < 0) return kUndefinedValue;
    count = std::min(asked, length - start);
  }
  ScriptObject* removed = b.newArray(count);
  for (int32_t i = start; i < start + count; i++) removed->pushElement(elementOf(self, i), 0);
  ScriptObject* rest = b.newArray(length - count + std::max(call.argc - 2, 0));
  for (int32_t i = 0; i < start; i++) rest->pushElement(elementOf(self, i), 0);
  for (int32_t a = 2; a < call.argc; a++) rest->pushElement(call.args[a], 0);
  for (int32_t i = start + count; i < length; i++) rest->pushElement(elementOf(self, i), 0);
  self->setLength(0, false);
  const int32_t n = rest->getLength();
  for (int32_t i = 0; i < n; i++) self->pushElement(elementOf(rest, i), 0);
  return objectAtom(removed);
}

void reverse(ScriptObject* self) {
  const int32_t length = self->getLength();
  for (int32_t i = 0; i < length - 1 - i; i++) {
    const ScriptAtom a = elementOf(self, i);
    const ScriptAtom z = elementOf(self, length - 1 - i);
    self->setElement(i, z);
    self->setElement(length - 1 - i, a);
  }
}

// One sort or sortOn call: the compare function or the fields, the options, a snapshot of the elements
// (kept where the collector scans, as a compare function may run script that drops them from the array)
// and the index order being sorted.
class ArraySort {
 public:
  // count elements, and room for that many field names (kept where the collector scans them).
  ArraySort(LegacyBridge& b, NativeCallInfo& call, ScriptObject* self, int32_t count, size_t fieldCount)
      : b_(b),
        call_(call),
        self_(self),
        values_(call.player->collector(), size_t(count)),
        fieldNames(call.player->collector(), fieldCount),
        fieldOptions(fieldCount, 0) {
    const bool cs = b.host().isCaseSensitive();
    order_.resize(size_t(count));
    for (int32_t i = 0; i < count; i++) {
      PropertyEntry* slot = self->findSlot(b.intToNameAtom(i), cs);
      values_[size_t(i)] = slot ? slot->plainValue() : kUndefinedValue;
      order_[size_t(i)] = i;
    }
  }

  ScriptObject* compareFunction = nullptr;
  uint32_t options = 0;  // the call's, without a DESCENDING applied at the end
  bool reverseAtEnd = false;
  bool multiField = false;

 private:
  LegacyBridge& b_;
  NativeCallInfo& call_;
  ScriptObject* self_;
  QZgc::AllocaArray<ScriptAtom> values_;

 public:
  QZgc::AllocaArray<ScriptAtom> fieldNames;
  std::vector<uint32_t> fieldOptions;

  ScriptAtom run() {
    if (!order_.empty()) quicksort(0, int32_t(order_.size()) - 1);
    if (reverseAtEnd) std::reverse(order_.begin(), order_.end());
    if (options & kUniqueSort) {
      for (size_t i = 1; i < order_.size(); i++) {
        if (compare(value(order_[i - 1]), value(order_[i])) == 0) return b_.numberToAtom(0);
      }
    }
    if (options & kReturnIndexedArray) {
      ScriptObject* out = b_.newArray(int32_t(order_.size()));
      for (int32_t i : order_) out->pushElement(intAtom(i), 0);
      return objectAtom(out);
    }
    for (size_t i = 0; i < order_.size(); i++) {
      if (order_[i] != int32_t(i)) self_->setElement(int32_t(i), value(order_[i]));
    }
    return objectAtom(self_);
  }

 private:
  ScriptAtom value(int32_t i) { return values_[size_t(i)]; }

  // Recurses into the smaller part and loops over the larger one, so that the machine stack stays bounded
  // on sorted input; the comparisons within each range are the pivot scans of the range.
  void quicksort(int32_t lo, int32_t hi) {
    while (lo < hi) {
      if (hi - lo == 1) {
        if (compare(value(order_[size_t(lo)]), value(order_[size_t(hi)])) > 0)
          std::swap(order_[size_t(lo)], order_[size_t(hi)]);
        return;
      }
      const ScriptAtom pivot = value(order_[size_t(lo)]);
      int32_t e = lo + 1;
      int32_t d = hi;
      for (;;) {
        while (e <= hi && compare(pivot, value(order_[size_t(e)])) > 0) e++;
        while (d > lo && compare(pivot, value(order_[size_t(d)])) <= 0) d--;
        if (e >= d) break;
        std::swap(order_[size_t(e)], order_[size_t(d)]);
        e++;
        d--;
      }
      std::swap(order_[size_t(lo)], order_[size_t(d)]);
      if (d - lo < hi - d) {
        quicksort(lo, d - 1);
        lo = d + 1;
      } else {
        quicksort(d + 1, hi);
        hi = d - 1;
      }
    }
  }

  // Greater than 0 when a sorts after b; NaN from a compare function counts as not greater.
  double compare(ScriptAtom a, ScriptAtom z) {
    if (compareFunction) {
      ActionScriptStack& stack = b_.actionStack();
      const size_t depth = stack.depth();
      stack.push(z);
      stack.push(a);
      const ScriptAtom answer =
          callPushed(call_.player, b_, nullptr, kUndefinedValue, compareFunction, 2, depth);
      return b_.toNumber(answer, false);
    }
    if (!multiField) return compareValues(a, z, options);
    ScriptObject* x = atomKind(a) == kKindObject ? atomObject(a) : nullptr;
    ScriptObject* y = atomKind(z) == kKindObject ? atomObject(z) : nullptr;
    if (!x || !y) return compareValues(a, z, fieldOptions.empty() ? 0 : fieldOptions[0]);
    for (size_t f = 0; f < fieldOptions.size(); f++) {
      ScriptAtom u = kUndefinedValue;
      ScriptAtom v = kUndefinedValue;
      const bool hasU = b_.getProperty(x, fieldNames[f], &u, 0, nullptr) != 0;
      const bool hasV = b_.getProperty(y, fieldNames[f], &v, 0, nullptr) != 0;
      if (!hasU && !hasV) continue;
      const int32_t c = compareValues(u, v, fieldOptions[f]);
      if (c != 0) return c;
    }
    return 0;
  }

  int32_t compareValues(ScriptAtom a, ScriptAtom z, uint32_t active) {
    int32_t c = 0;
    if ((active & kNumeric) && isNumberAtom(a) && isNumberAtom(z)) {
      const double x = atomDouble(a);
      const double y = atomDouble(z);
      c = x < y ? -1 : x > y ? 1 : 0;
    } else {
      VexilString16 x = b_.atomToString16(a);
      VexilString16 y = b_.atomToString16(z);
      if (active & kCaseInsensitive) {
        x = VexilString16::toUpperCase(*call_.player, x);
        y = VexilString16::toUpperCase(*call_.player, y);
      }
      const int r =
          std::u16string_view(x.chars(), x.length()).compare(std::u16string_view(y.chars(), y.length()));
      c = r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    return (active & kDescending) ? -c : c;
  }

  std::vector<int32_t> order_;
};

// The calling timeline is marked as sorting while a sort runs: a removal of it waits for the sort's end.
class SortingMark {
 public:
  explicit SortingMark(const NativeCallInfo& call) {
    SObject* node = call.target ? call.target->getDisplayObject() : nullptr;
    timeline_ = node ? node->timeline() : nullptr;
    if (!timeline_) return;
    wasMarked_ = (timeline_->flags & ScriptThread::kDeferUnload) != 0;
    timeline_->flags |= ScriptThread::kDeferUnload;
  }
  ~SortingMark() {
    if (timeline_ && !wasMarked_) timeline_->flags &= uint16_t(~ScriptThread::kDeferUnload);
  }
  SortingMark(const SortingMark&) = delete;
  SortingMark& operator=(const SortingMark&) = delete;

 private:
  ScriptThread* timeline_ = nullptr;
  bool wasMarked_ = false;
};

ScriptAtom sort(LegacyBridge& b, NativeCallInfo& call, ScriptObject* self) {
  ScriptObject* function = nullptr;
  uint32_t options = 0;
  if (call.argc >= 1) {
    const ScriptAtom first = call.args[0];
    if (atomKind(first) == kKindObject) {
      function = atomObject(first);
      if (!function) return kUndefinedValue;
    } else if (isNumberAtom(first)) {
      options = uint32_t(b.atomToInt(first));
    } else {
      return kUndefinedValue;
    }
  }
  if (call.argc >= 2 && isNumberAtom(call.args[1])) options = uint32_t(b.atomToInt(call.args[1]));
  if (self->getLength() > kMaxSortedElements) return kUndefinedValue;
  ArraySort s(b, call, self, std::max(self->getLength(), 0), 0);
  s.compareFunction = function;
  s.reverseAtEnd = (options & kDescending) != 0;
  s.options = options & ~uint32_t(kDescending);
  return s.run();
}

ScriptAtom sortOn(LegacyBridge& b, NativeCallInfo& call, ScriptObject* self) {
  if (call.argc < 1 || self->getLength() > kMaxSortedElements) return kUndefinedValue;
  const ScriptAtom names = call.args[0];
  const ScriptAtom second = call.argc >= 2 ? call.args[1] : kUndefinedValue;
  ScriptObject* list = atomKind(names) == kKindObject ? atomObject(names) : nullptr;
  ScriptObject* optionList = atomKind(second) == kKindObject ? atomObject(second) : nullptr;
  const bool nameList = list && list->kind == kObjectArray;
  const int32_t n = nameList ? std::max(list->getLength(), 0) : list ? 0 : 1;
  ArraySort s(b, call, self, std::max(self->getLength(), 0), size_t(n));
  s.multiField = true;
  uint32_t options = 0;
  if (nameList) {
    for (int32_t i = 0; i < n; i++) s.fieldNames[size_t(i)] = b.toNameAtom(elementOf(list, i));
    if (optionList && optionList->kind == kObjectArray && optionList->getLength() == n) {
      for (int32_t i = 0; i < n; i++)
        s.fieldOptions[size_t(i)] = uint32_t(b.atomToInt(elementOf(optionList, i)));
      if (n > 0) s.options = s.fieldOptions[0] & ~uint32_t(kDescending);
    } else if (isNumberAtom(second)) {
      options = uint32_t(b.atomToInt(second));
    }
  } else if (n == 1) {
    s.fieldNames[0] = b.toNameAtom(names);
    if (isNumberAtom(second)) options = uint32_t(b.atomToInt(second));
  }
  if (options) {
    s.reverseAtEnd = (options & kDescending) != 0;
    s.options = options & ~uint32_t(kDescending);
    std::fill(s.fieldOptions.begin(), s.fieldOptions.end(), s.options);
  }
  return s.run();
}

}  // namespace

void legacyArrayNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.index > kArraySortOn) return;
  LegacyBridge& b = *bridge;
  if (call.index == kArrayConstructor) return constructArray(b, call);
  ScriptObject* self = resolveReceiver(b, call);
  if (!self) return;
  const bool shared = tracked(self);
  if (shared && changesElements(call.index)) notifyObjectChanged(self);
  switch (call.index) {
    case kArrayPush:
      for (int32_t i = 0; i < call.argc; i++) {
        const int32_t at = self->getLength();
        self->pushElement(call.args[i], 0);
        if (shared) notifyPropertyChanged(self, b.intToNameAtom(at));
      }
      call.result = b.numberToAtom(self->getLength());
      return;
    case kArrayPop:
      self->popElement(&call.result);
      return;
    case kArrayShift:
      call.result = elementOf(self, 0);
      self->shiftElements(-1);
      return;
    case kArrayUnshift:
      self->shiftElements(call.argc);
      for (int32_t i = 0; i < call.argc; i++) {
        self->setElement(i, call.args[i]);
        if (shared) notifyPropertyChanged(self, b.intToNameAtom(i));
      }
      call.result = b.numberToAtom(self->getLength());
      return;
    case kArrayConcat:
      call.result = concat(b, call, self);
      return;
    case kArraySlice:
      call.result = slice(b, call, self);
      return;
    case kArrayJoin:
    case kArrayToString:
      call.result = join(b, call.player, call, self);
      return;
    case kArraySplice:
      call.result = splice(b, call, self);
      return;
    case kArrayReverse:
      reverse(self);
      call.result = objectAtom(self);
      return;
    case kArraySort: {
      SortingMark mark(call);
      call.result = sort(b, call, self);
      return;
    }
    case kArraySortOn: {
      SortingMark mark(call);
      call.result = sortOn(b, call, self);
      return;
    }
    default:
      return;
  }
}

namespace {
const bool arrayRegistered = registerLegacyNativeClass(kLegacyArrayClass, &legacyArrayNative);
}  // namespace

}  // namespace coreplayer
