// The generic Array operations behind the private statics of Array: element operations (pop, reverse,
// concat, shift, slice, unshift, splice, indexOf, lastIndexOf), the callback operations (every, filter,
// forEach, map, some) and the option parsing of sort and sortOn before the sorter (array_sort.cpp) runs.
// Every one accepts any receiver and works through its index and length operations; an Array receiver
// takes its dense fast path first.
#include <algorithm>
#include <cmath>

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_closure.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/gc/gc.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_sort.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

constexpr int32_t kCallbackThisError = 1510;

// The receiver as an object, null for every other value (null and undefined included).
ScriptObject* asObject(Atom o) {
  return isObject(o) ? reinterpret_cast<ScriptObject*>(atomPointer(o)) : nullptr;
}

ArrayObject* arrayOf(Atom o) {
  ScriptObject* object = asObject(o);
  return object ? object->asArray() : nullptr;
}

// slice's bounds: a negative value counts from the end (0 at the least), others are truncated and at most
// n; NaN is 0.
uint32_t sliceBound(double v, uint32_t n) {
  if (v < 0) {
    v += n;
    return v < 0 ? 0 : uint32_t(std::trunc(v));
  }
  if (v > n) return n;
  if (std::isnan(v)) return 0;
  return uint32_t(std::trunc(v));
}

// ToInteger: an integer atom directly, else the number truncated toward zero (NaN: 0).
double toInteger(Atom a) {
  if (isInteger(a)) return double(atomInteger(a));
  double d = AvmCore::toNumber(a);
  return std::isnan(d) ? 0 : std::trunc(d);
}

uint64_t lengthOf(ScriptObject* o) {
  return o->getLengthProperty();
}

}  // namespace

// ---- element operations

Atom ArrayClass::genericPop(Atom o) {
  ScriptObject* object = asObject(o);
  if (!object) return kUndefinedAtom;
  if (ArrayObject* a = object->asArray()) return a->pop();
  uint32_t n = object->getLengthProperty();
  if (n == 0) {
    object->setLengthProperty(0);
    return kUndefinedAtom;
  }
  Atom v = object->getUintProperty(n - 1);
  object->delUintProperty(n - 1);
  object->setLengthProperty(n - 1);
  return v;
}

Atom ArrayClass::genericReverse(Atom o) {
  ScriptObject* object = asObject(o);
  if (!object) return o;
  if (ArrayObject* a = object->asArray(); a && a->tryReverse()) return o;
  uint32_t n = object->getLengthProperty();
  if (n <= 1) return o;
  for (uint32_t i = 0; i < n - 1 - i; i++) {
    Atom a = object->getUintProperty(i);
    Atom b = object->getUintProperty(n - 1 - i);
    object->setUintProperty(i, b);
    object->setUintProperty(n - 1 - i, a);
  }
  return o;
}

void ArrayClass::append(ArrayObject* target, ScriptObject* source) {
  if (ArrayObject* a = source->asArray(); a && target->tryConcat(a)) return;
  uint32_t n = source->getLengthProperty();
  for (uint32_t i = 0; i < n; i++) target->push(source->getUintProperty(i));
}

ArrayObject* ArrayClass::genericConcat(Atom o, ArrayObject* args) {
  ScriptObject* object = asObject(o);
  uint32_t argc = args ? args->getLength() : 0;
  uint64_t capacity = object ? lengthOf(object) : 0;
  for (uint32_t i = 0; i < argc; i++) {
    ArrayObject* a = arrayOf(args->getUintProperty(i));
    capacity += a ? a->getLength() : 1;
  }
  // A sum beyond 32 bits is held at 2^32 - 1: more than any list holds, it aborts as too large.
  ArrayObject* r = newArray(uint32_t(std::min<uint64_t>(capacity, UINT32_MAX)));
  if (ArrayObject* self = object ? object->asArray() : nullptr) append(r, self);
  for (uint32_t i = 0; i < argc; i++) {
    Atom v = args->getUintProperty(i);
    if (ArrayObject* a = arrayOf(v))
      append(r, a);
    else
      r->push(v);
  }
  return r;
}

Atom ArrayClass::genericShift(Atom o) {
  ScriptObject* object = asObject(o);
  if (!object) return kUndefinedAtom;
  Atom removed;
  if (ArrayObject* a = object->asArray(); a && a->tryShift(&removed)) return removed;
  uint32_t n = object->getLengthProperty();
  if (n == 0) {
    object->setLengthProperty(0);
    return kUndefinedAtom;
  }
  Atom v = object->getUintProperty(0);
  for (uint32_t i = 1; i < n; i++) object->setUintProperty(i - 1, object->getUintProperty(i));
  object->delUintProperty(n - 1);
  object->setLengthProperty(n - 1);
  return v;
}

ArrayObject* ArrayClass::genericSlice(Atom o, double start, double end) {
  ScriptObject* object = asObject(o);
  if (!object) return nullptr;
  uint32_t n = object->getLengthProperty();
  uint32_t from = sliceBound(start, n);
  uint32_t to = sliceBound(end, n);
  ArrayObject* r = newArray(std::max(from, to) - from);
  for (uint32_t i = from; i < to; i++) r->setUintProperty(i - from, object->getUintProperty(i));
  return r;
}

// For a receiver that is not an Array, the elements move up one by one (missing ones stay missing).
uint32_t ArrayClass::genericUnshift(Atom o, ArrayObject* args) {
  ScriptObject* object = asObject(o);
  if (!object) return 0;
  uint32_t argc = args ? args->getLength() : 0;
  if (ArrayObject* a = object->asArray()) {
    if (args && a->tryUnshiftArray(args)) return a->getLength();
    for (uint32_t i = argc; i-- > 0;) {
      Atom v = args->getUintProperty(i);
      a->unshift(&v, 1);
    }
    return a->getLength();
  }
  uint32_t n = object->getLengthProperty();
  if (argc) {
    for (uint32_t i = n; i-- > 0;) {
      if (object->hasUintProperty(i))
        object->setUintProperty(i + argc, object->getUintProperty(i));
      else
        object->delUintProperty(i + argc);
    }
    for (uint32_t k = 0; k < argc; k++) object->setUintProperty(k, args->getUintProperty(k));
  }
  object->setLengthProperty(n + argc);
  return n + argc;
}

ArrayObject* ArrayClass::genericSplice(Atom o, ArrayObject* args) {
  ScriptObject* object = asObject(o);
  uint32_t argc = args ? args->getLength() : 0;
  if (argc == 0 || !object) return nullptr;
  uint32_t n = object->getLengthProperty();
  double first = toInteger(args->getUintProperty(0));
  uint32_t start;
  if (first < 0) {
    first += n;
    start = first < 0 ? 0 : uint32_t(first);
  } else {
    start = first > n ? n : uint32_t(first);
  }
  uint32_t deleteCount = n - start;
  if (argc >= 2) {
    // Clamped as a number: a count beyond 2^32 must not wrap to a small one.
    double d = toInteger(args->getUintProperty(1));
    deleteCount = d < 0 ? 0 : uint32_t(std::min(d, double(n - start)));
  }
  uint32_t insertCount = argc >= 3 ? argc - 2 : 0;
  if (ArrayObject* a = object->asArray()) {
    if (ArrayObject* r = a->trySplice(start, insertCount, deleteCount, args, 2)) return r;
  }
  ArrayObject* r = newArray(deleteCount);
  for (uint32_t j = 0; j < deleteCount; j++) r->setUintProperty(j, object->getUintProperty(start + j));
  int64_t diff = int64_t(insertCount) - int64_t(deleteCount);
  uint32_t tail = start + deleteCount;
  if (diff >= 0) {
    for (uint32_t i = n; i-- > tail;) object->setUintProperty(uint32_t(i + diff), object->getUintProperty(i));
  } else {
    for (uint32_t i = tail; i < n; i++)
      object->setUintProperty(uint32_t(i + diff), object->getUintProperty(i));
    for (uint32_t k = uint32_t(n + diff); k < n; k++) object->delUintProperty(k);
  }
  for (uint32_t k = 0; k < insertCount; k++) object->setUintProperty(start + k, args->getUintProperty(k + 2));
  object->setLengthProperty(uint32_t(n + diff));
  return r;
}

int32_t ArrayClass::genericIndexOf(Atom o, Atom search, int32_t from) {
  ScriptObject* object = asObject(o);
  if (!object) return -1;
  // Lengths are unsigned: one of 2^31 or more still finds its elements.
  int64_t n = object->getLengthProperty();
  int64_t i = from >= 0 ? std::min<int64_t>(from, n) : std::max<int64_t>(n + from, 0);
  for (; i < n; i++)
    if (AvmCore::stricteq(object->getUintProperty(uint32_t(i)), search) == kTrueAtom) return int32_t(i);
  return -1;
}

int32_t ArrayClass::genericLastIndexOf(Atom o, Atom search, int32_t from) {
  ScriptObject* object = asObject(o);
  if (!object) return -1;
  int64_t n = object->getLengthProperty();
  int64_t k = from >= 0 ? std::min<int64_t>(from, n) : std::max<int64_t>(n + from, 0);
  if (k == n) k = n - 1;
  for (; k >= 0; k--)
    if (AvmCore::stricteq(object->getUintProperty(uint32_t(k)), search) == kTrueAtom) return int32_t(k);
  return -1;
}

// ---- callback operations

Atom ArrayClass::forEachElement(CallbackKind kind, Atom o, ScriptObject* callback, Atom thisObject) {
  ArrayObject* made = nullptr;
  Atom answer = kUndefinedAtom;
  switch (kind) {
    case CallbackKind::kEvery:
      answer = kTrueAtom;
      break;
    case CallbackKind::kSome:
      answer = kFalseAtom;
      break;
    case CallbackKind::kFilter:
    case CallbackKind::kMap:
      made = newArray(0);
      answer = made->toAtom();
      break;
    case CallbackKind::kForEach:
      break;
  }
  ScriptObject* object = asObject(o);
  if (!callback || !object) return answer;
  // A bound method keeps its own receiver; a receiver given beside it would be silently dropped.
  if (kind != CallbackKind::kMap && !isNull(thisObject) && callback->asMethodClosure())
    toplevel()->throwTypeError(kCallbackThisError);
  uint32_t n = object->getLengthProperty();
  for (uint32_t i = 0; i < n; i++) {
    Atom v = object->getUintProperty(i);
    Atom argv[4] = {thisObject, v, uintToAtom(i), o};
    Atom result = callback->call(3, argv);
    switch (kind) {
      case CallbackKind::kEvery:
        if (result != kTrueAtom) return kFalseAtom;
        break;
      case CallbackKind::kSome:
        if (result == kTrueAtom) return kTrueAtom;
        break;
      case CallbackKind::kFilter:
        if (result == kTrueAtom) made->push(v);
        break;
      case CallbackKind::kMap:
        made->push(result);
        break;
      case CallbackKind::kForEach:
        break;
    }
  }
  return answer;
}

bool ArrayClass::genericEvery(Atom o, ScriptObject* callback, Atom thisObject) {
  return forEachElement(CallbackKind::kEvery, o, callback, thisObject) == kTrueAtom;
}

ArrayObject* ArrayClass::genericFilter(Atom o, ScriptObject* callback, Atom thisObject) {
  return arrayOf(forEachElement(CallbackKind::kFilter, o, callback, thisObject));
}

void ArrayClass::genericForEach(Atom o, ScriptObject* callback, Atom thisObject) {
  forEachElement(CallbackKind::kForEach, o, callback, thisObject);
}

ArrayObject* ArrayClass::genericMap(Atom o, ScriptObject* callback, Atom thisObject) {
  return arrayOf(forEachElement(CallbackKind::kMap, o, callback, thisObject));
}

bool ArrayClass::genericSome(Atom o, ScriptObject* callback, Atom thisObject) {
  return forEachElement(CallbackKind::kSome, o, callback, thisObject) == kTrueAtom;
}

// ---- sort and sortOn

namespace {

// TypeError 1034 naming the value and the type.
[[noreturn]] void coercionFailed(Toplevel* toplevel, Atom value, int32_t builtinType) {
  AvmCore* core = toplevel->core();
  String* text = isObject(value) ? asObject(value)->traits()->formattedName() : core->atomToString(value);
  toplevel->throwTypeError(kCheckTypeFailedError, text,
                           Traits::formatName(core, core->builtinTraits(builtinType)));
}

}  // namespace

Atom ArrayClass::genericSort(Atom o, ArrayObject* args) {
  ScriptObject* object = asObject(o);
  if (!object) return kUndefinedAtom;
  Toplevel* tl = toplevel();
  AvmCore* c = core();
  const uint32_t bits = tl->compatibilityBits();
  uint32_t argc = args ? args->getLength() : 0;
  int32_t options = 0;
  ArraySorter::Compare compare = &ArraySorter::compareStrings;
  Atom compareFunction = kUndefinedAtom;
  if (argc > 0) {
    Atom first = args->getUintProperty(0);
    if (isObject(first)) {
      Traits* functionType = c->builtinTraits(kBuiltinFunction);
      if (functionType && !AvmCore::istype(first, functionType)) coercionFailed(tl, first, kBuiltinFunction);
      compareFunction = first;
      compare = ArraySorter::functionComparison(bits);
      if (argc > 1) {
        Atom second = args->getUintProperty(1);
        if (!isNumber(second)) coercionFailed(tl, second, kBuiltinNumber);
        options = AvmCore::toInt32(second);
      }
    } else if (isNumber(first)) {
      options = AvmCore::toInt32(first);
      if (options & kSortNumeric)
        compare = ArraySorter::numericComparison(bits);
      else if (options & kSortCaseInsensitive)
        compare = &ArraySorter::compareStringsIgnoringCase;
    } else {
      coercionFailed(tl, first, kBuiltinFunction);
    }
  }
  ArraySorter::Compare inner = nullptr;
  if (options & kSortDescending) {
    inner = compare;
    compare = &ArraySorter::compareReversed;
  }
  ArraySorter sorter(this, object, options, compare, inner, compareFunction);
  return sorter.sort();
}

Atom ArrayClass::genericSortOn(Atom o, Atom names, Atom options) {
  ScriptObject* object = asObject(o);
  if (!object) return kUndefinedAtom;
  AvmCore* c = core();
  ArraySorter::Field stackFields[ArraySorter::kStackFields];
  ArraySorter::Field* fields = stackFields;
  uint32_t fieldCount = 0;
  int32_t globalOptions = 0;
  QZgc::AllocaMark mark{};
  bool marked = false;
  // The field table of many names lives in the collector's temporary memory until the sort ends.
  struct Release {
    QZgc::AllocaMark& mark;
    bool& marked;
    ~Release() {
      if (marked) mark.gc->allocaPopTo(mark.top);
    }
  } release{mark, marked};
  if (isString(names)) {
    fieldCount = 1;
    globalOptions = AvmCore::toInt32(options);
    fields[0] = {c->internStringAtom(names), globalOptions};
  } else if (ArrayObject* list = arrayOf(names)) {
    uint32_t n = list->getLength();
    if (n >= ArraySorter::kMaxLength) QZgc::abortTooLargeAllocation();
    if (n > ArraySorter::kStackFields) {
      fields =
          static_cast<ArraySorter::Field*>(c->gc()->allocaPush(size_t(n) * sizeof(ArraySorter::Field), mark));
      marked = true;
    }
    for (uint32_t i = 0; i < n; i++) fields[i] = {c->internAtom(list->getUintProperty(i)), 0};
    fieldCount = n;
    if (ArrayObject* perField = arrayOf(options)) {
      if (perField->getLength() == n) {
        globalOptions = AvmCore::toInt32(perField->getUintProperty(0));
        for (uint32_t i = 0; i < n; i++) fields[i].options = AvmCore::toInt32(perField->getUintProperty(i));
      }
    } else {
      globalOptions = AvmCore::toInt32(options);
      for (uint32_t i = 0; i < n; i++) fields[i].options = globalOptions;
    }
  }
  ArraySorter sorter(this, object, globalOptions, &ArraySorter::compareFields, nullptr, kUndefinedAtom,
                     fields, fieldCount);
  return sorter.sort();
}

}  // namespace korvex
