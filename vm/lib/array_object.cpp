// Array objects: the dense list with its movable start, the switch to the dynamic-property table when the
// list would hold too many holes, the length rules, the property protocol over both storage forms, the
// instance natives (push, pop, unshift, insertAt, removeAt) and the dense fast paths of the generic
// operations. The generic operations themselves are array_class.cpp's.
#include "vm/lib/array_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/core/error_messages.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/pool_object.h"
#include "vm/core/print_writer.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/lib/array_class.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

// Below this an index is keyed in the dynamic table as an integer atom; from here on by its interned name.
constexpr uint32_t kIntegerKeyLimit = 1u << 28;
// Dense starts stay below 2^31 (denseOffset is signed).
constexpr uint32_t kDenseIndexLimit = 1u << 31;
constexpr uint32_t kMaxIndex = 0xFFFFFFFFu;
constexpr uint32_t kMaxCopyLength = (1u << 29) - 1;

bool isLengthName(AvmCore* core, Atom name) {
  if (!isString(name)) return false;
  auto* s = reinterpret_cast<String*>(atomPointer(name));
  String* length = core->constant(ConstantString::length);
  return s == length || s->equals(length);
}

}  // namespace

bool ArrayObject::denseEnough(uint32_t entries, uint32_t filled) {
  if (entries < 33) return true;
  if (entries & 0x80000000u) return false;
  return uint64_t(filled) * 4 + 4 >= entries;
}

ArrayObject::ArrayObject(VTable* vtable, ScriptObject* delegate, uint32_t capacity, bool constructed)
    : ScriptObject(vtable, delegate), dense_(QZgc::gcOf(this), capacity) {
  denseOffset_ = traits()->isDynamic() ? 0 : kNoIndexedStorage;
  if (!constructed) return;
  AvmCore* c = core();
  if (c->sampler) {
    // The sampler attributes what the end of construction reports to an "Array" frame.
    CallStackNode frame(c, c->internConstantString("Array"));
    markConstructed();
  } else {
    markConstructed();
  }
}

ArrayObject::ArrayObject(VTable* vtable, ScriptObject* delegate, const Atom* values, uint32_t count)
    : ScriptObject(vtable, delegate), dense_(QZgc::gcOf(this), count, values) {
  denseOffset_ = 0;
  denseFilled_ = count;
  length_ = count;
  // A hole among the values is not an element.
  for (uint32_t i = 0; i < count; i++)
    if (values[i] == kEmptyAtom) denseFilled_--;
  markConstructed();
}

ArrayObject::~ArrayObject() {
  if (!dense_.destroyed()) {
    // Elements that died in the same sweep are not touched (releaseAtomSlot checks).
    AvmCore::releaseAtoms(dense_.words(), int32_t(dense_.length()));
    // Released already: the list lets its storage go without a second pass over the entries.
    dense_.setLength(0);
    dense_.destroy();
  }
  denseOffset_ = 0;
  denseFilled_ = 0;
  length_ = 0;
}

void ArrayObject::markConstructed() {
  constructed_ = true;
  reportPending_ = false;
}

// ---- the counted base

bool ArrayObject::gcTrace(QZgc::GC* gc, size_t) {
  traceInstance(gc);
  dense_.gcTrace(gc);
  return false;
}

size_t ArrayObject::bytesUsed() const {
  if (!constructed_) {
    reportPending_ = true;
    return 0;
  }
  return ScriptObject::bytesUsed() + (size_t(dense_.capacity()) + 2) * sizeof(Atom);
}

void ArrayObject::visitDynamicProperties(void (*visit)(void*, Atom, Atom), void* context) {
  if (!constructed_) {
    reportPending_ = true;
    return;
  }
  if (isDense()) {
    uint32_t n = dense_.length();
    for (uint32_t i = 0; i < n; i++) {
      Atom v = dense_.get(i);
      if (v != kEmptyAtom) visit(context, uintToAtom(uint32_t(denseOffset_) + i), v);
    }
  }
  ScriptObject::visitDynamicProperties(visit, context);
}

// ---- names and ranges

bool ArrayObject::indexName(Atom name, uint32_t* index) {
  if (isInteger(name)) {
    int64_t v = atomInteger(name);
    if (v < 0 || v > int64_t(kMaxIndex)) return false;
    *index = uint32_t(v);
    return true;
  }
  if (!isString(name)) return false;
  return reinterpret_cast<String*>(atomPointer(name))->parseArrayIndex(index);
}

Atom ArrayObject::keyOf(uint32_t index) {
  return index < kIntegerKeyLimit ? uintToAtom(index) : core()->internUint(index)->toAtom();
}

bool ArrayObject::inDenseRange(uint32_t index, uint32_t* position) const {
  if (denseOffset_ < 0) return false;
  uint32_t p = index - uint32_t(denseOffset_);
  if (p >= dense_.length()) return false;
  *position = p;
  return true;
}

bool ArrayObject::isExactArray() {
  Traits* t = traits();
  return t == core()->builtinTraits(kBuiltinArray);
}

uint32_t ArrayObject::countFilled() const {
  uint32_t n = dense_.length();
  uint32_t filled = 0;
  for (uint32_t i = 0; i < n; i++)
    if (dense_.get(i) != kEmptyAtom) filled++;
  return filled;
}

void ArrayObject::clearDense() {
  dense_.clear();
  denseOffset_ = 0;
  denseFilled_ = 0;
}

void ArrayObject::convertToSparse() {
  if (!isDense()) return;
  // A sealed instance has no table to move its elements into.
  if (!traits()->isDynamic())
    toplevel()->throwReferenceError(kWriteSealedError, core()->internUint(length_),
                                    traits()->formattedName());
  uint32_t n = dense_.length();
  if (n) {
    InlineHashtable* table = getTable();
    for (uint32_t p = 0; p < n; p++) {
      Atom v = dense_.get(p);
      if (v != kEmptyAtom) table->add(keyOf(uint32_t(denseOffset_) + p), v);
    }
  }
  dense_.clear();
  denseOffset_ = kSparse;
  denseFilled_ = 0;
}

// ---- the indexed write

void ArrayObject::setIndexedOutsideFilled(uint32_t index, Atom value) {
  uint32_t n = dense_.length();
  uint32_t off = index - uint32_t(denseOffset_);
  if (denseOffset_ >= 0 && off < n) {
    if (denseFilled_ < n && dense_.get(off) == kEmptyAtom) denseFilled_++;
    dense_.set(off, value);
    return;
  }
  if (denseOffset_ < 0 || index >= kDenseIndexLimit) {
    if (denseOffset_ == kNoIndexedStorage)
      toplevel()->throwReferenceError(kWriteSealedError, core()->internUint(index),
                                      traits()->formattedName());
    // The largest index is a name like any other: it does not move the length.
    if (index != kMaxIndex && length_ <= index) length_ = index + 1;
    if (denseOffset_ >= 0) convertToSparse();
    getTable()->add(keyOf(index), value);
    return;
  }
  if (length_ <= index) length_ = index + 1;
  if (off == n) {
    denseFilled_++;
    dense_.add(value);
    return;
  }
  if (n == 0) {
    denseOffset_ = int32_t(index);
    denseFilled_++;
    dense_.add(value);
    return;
  }
  uint32_t offset = uint32_t(denseOffset_);
  if (index < offset) {
    // Growth at the front takes as many leading holes as the capacity allows, so that filling an array
    // backwards does not move the list on every store.
    uint32_t entries = (offset - index) + n;
    if (denseEnough(entries, denseFilled_ + 1)) {
      if (dense_.capacity() < entries) {
        uint32_t capacity = listGrowthCapacity(entries, list_limits::kMaxCollectedCapacity);
        if (capacity == 0) QZgc::abortTooLargeAllocation();
        dense_.setCapacity(capacity);
      }
      uint32_t k = std::min(offset, dense_.capacity() - n);
      dense_.insert(0, kEmptyAtom, k);
      denseOffset_ = int32_t(offset - k);
      denseFilled_++;
      dense_.set(index - uint32_t(denseOffset_), value);
      return;
    }
  } else {
    uint32_t entries = off + 1;
    if (denseEnough(entries, denseFilled_ + 1)) {
      denseFilled_++;
      dense_.insert(n, kEmptyAtom, off - n);
      dense_.add(value);
      return;
    }
  }
  convertToSparse();
  getTable()->add(keyOf(index), value);
}

void ArrayObject::deleteDense(uint32_t index) {
  uint32_t p = index - uint32_t(denseOffset_);
  if (dense_.get(p) != kEmptyAtom) {
    dense_.set(p, kEmptyAtom);
    if (--denseFilled_ == 0) {
      clearDense();
      return;
    }
  }
  uint32_t n = dense_.length();
  if (n > 32 && uint64_t(denseFilled_) * 4 + 4 < n) convertToSparse();
}

// ---- length

void ArrayObject::setLength(uint32_t newLength) {
  if (denseOffset_ == kNoIndexedStorage) return;
  uint32_t old = getLength();
  length_ = newLength;
  if (isDense()) {
    uint32_t n = dense_.length();
    if (old == 0 && n == 0) return;
    uint32_t offset = uint32_t(denseOffset_);
    if (newLength < old) {
      if (offset < newLength) {
        if (n > newLength - offset) {
          dense_.resize(newLength - offset);
          recountFilled();
        }
      } else {
        clearDense();
      }
    } else if (newLength > old) {
      uint32_t entries = newLength - offset;
      if (denseEnough(entries, denseFilled_)) {
        if (entries > n) dense_.insert(n, kEmptyAtom, entries - n);
      } else {
        convertToSparse();
      }
    }
    return;
  }
  InlineHashtable* table = traits()->isDynamic() ? getTable() : nullptr;
  if (!table || newLength >= old) return;
  std::vector<Atom> doomed;
  for (int32_t i = table->next(0); i; i = table->next(i)) {
    uint32_t index;
    Atom key = table->keyAt(i);
    if (indexName(key, &index) && index >= newLength) doomed.push_back(key);
  }
  for (Atom key : doomed) table->remove(key);
}

uint32_t ArrayObject::getLengthProperty() {
  return isExactArray() ? getLength() : ScriptObject::getLengthProperty();
}

void ArrayObject::setLengthProperty(uint32_t length) {
  if (isExactArray())
    setLength(length);
  else
    ScriptObject::setLengthProperty(length);
}

// ---- the property protocol

bool ArrayObject::findDenseProperty(Atom name, Atom* value) {
  uint32_t index, p;
  if (indexName(name, &index)) {
    if (!inDenseRange(index, &p)) return false;
    Atom v = dense_.get(p);
    if (v == kEmptyAtom) return false;
    *value = v;
    return true;
  }
  if (denseOffset_ != kNoIndexedStorage && isLengthName(core(), name)) {
    *value = uintToAtom(length_);
    return true;
  }
  return false;
}

Atom ArrayObject::getAtomProperty(Atom name) {
  Atom v;
  if (findDenseProperty(name, &v)) return v;
  return ScriptObject::getAtomProperty(name);
}

void ArrayObject::setAtomProperty(Atom name, Atom value) {
  if (denseOffset_ != kNoIndexedStorage) {
    uint32_t index;
    if (indexName(name, &index)) return setIndexed(index, value);
    if (isLengthName(core(), name)) return setLength(uint32_t(AvmCore::toInt32(value)));
  }
  ScriptObject::setAtomProperty(name, value);
}

bool ArrayObject::deleteAtomProperty(Atom name) {
  uint32_t index, p;
  if (indexName(name, &index) && inDenseRange(index, &p)) {
    deleteDense(index);
    return true;
  }
  return ScriptObject::deleteAtomProperty(name);
}

bool ArrayObject::hasAtomProperty(Atom name) {
  uint32_t index, p;
  if (indexName(name, &index) && inDenseRange(index, &p)) return dense_.get(p) != kEmptyAtom;
  return ScriptObject::hasAtomProperty(name);
}

bool ArrayObject::getAtomPropertyIsEnumerable(Atom name) {
  uint32_t index;
  if (indexName(name, &index)) return hasUintProperty(index);
  return ScriptObject::getAtomPropertyIsEnumerable(name);
}

Atom ArrayObject::uintPropertyOutsideDense(uint64_t position) {
  // Back to the index: the start is the one the caller's position was taken from.
  const uint32_t i = uint32_t(position + uint32_t(denseOffset_));
  // The list's check first: getUintProperty's bound is 0 when it fails.
  (void)dense_.length();
#ifdef NDEBUG
  return lookUpOutsideDense(i);
#else
  const auto* storage = dense_.storage();
  const uint32_t length = dense_.rawLength(), check = storage->check;
  const int32_t offset = denseOffset_;
  const bool sealed = sealed_;
  Atom v = lookUpOutsideDense(i);
  if (dense_.storage() != storage || dense_.rawLength() != length || storage->check != check ||
      denseOffset_ != offset || sealed_ != sealed) {
    std::fputs("fatal: an array read outside its dense list changed the array\n", stderr);
    std::abort();
  }
  return v;
#endif
}

#ifndef NDEBUG
void ArrayObject::expectFilled(Atom v) {
  if (v != kEmptyAtom) return;
  std::fputs("fatal: an array counted every dense entry filled but held a hole\n", stderr);
  std::abort();
}
#endif

Atom ArrayObject::lookUpOutsideDense(uint32_t i) {
  if (sealed_) {
    String* name = nullptr;
    if (!core()->findInternedUint(i, &name)) return kUndefinedAtom;
    return getAtomProperty(name->toAtom());
  }
  return ScriptObject::getUintProperty(i);
}

void ArrayObject::setUintProperty(uint32_t i, Atom value) {
  setIndexed(i, value);
}

bool ArrayObject::delUintProperty(uint32_t i) {
  uint32_t p;
  if (inDenseRange(i, &p)) {
    deleteDense(i);
    return true;
  }
  return ScriptObject::delUintProperty(i);
}

bool ArrayObject::hasUintProperty(uint32_t i) {
  uint32_t p;
  if (inDenseRange(i, &p)) return dense_.get(p) != kEmptyAtom;
  return ScriptObject::hasUintProperty(i);
}

bool ArrayObject::findDynamicProperty(Atom key, Atom* value) {
  if (findDenseProperty(key, value)) return true;
  return ScriptObject::findDynamicProperty(key, value);
}

// Enumeration: the filled dense entries in index order (positions 1 .. dense length), then the table's
// entries with their positions moved up by the dense length.
Atom ArrayObject::nextName(int32_t index) {
  uint32_t n = isDense() ? dense_.length() : 0;
  if (index > 0 && uint32_t(index) <= n) return uintToAtom(uint32_t(denseOffset_) + uint32_t(index) - 1);
  return ScriptObject::nextName(index - int32_t(n));
}

Atom ArrayObject::nextValue(int32_t index) {
  uint32_t n = isDense() ? dense_.length() : 0;
  if (index > 0 && uint32_t(index) <= n) return dense_.get(uint32_t(index) - 1);
  return ScriptObject::nextValue(index - int32_t(n));
}

int32_t ArrayObject::nextNameIndex(int32_t index) {
  uint32_t n = isDense() ? dense_.length() : 0;
  uint32_t from = index > 0 ? uint32_t(index) : 0;
  for (uint32_t p = from; p < n; p++)
    if (dense_.get(p) != kEmptyAtom) return int32_t(p + 1);
  int32_t base = ScriptObject::nextNameIndex(from > n ? int32_t(from - n) : 0);
  return base ? base + int32_t(n) : 0;
}

void ArrayObject::printIdentity(PrintWriter& out) {
  out.write("[]@").writeHex(toAtom());
}

// ---- other index forms

Atom ArrayObject::getIntProperty(int32_t index) {
  if (index >= 0) return getUintProperty(uint32_t(index));
  return getAtomProperty(core()->internInt(index)->toAtom());
}

void ArrayObject::setIntProperty(int32_t index, Atom value) {
  if (index >= 0) return setUintProperty(uint32_t(index), value);
  setAtomProperty(core()->internInt(index)->toAtom(), value);
}

namespace {
bool doubleIndex(double d, uint32_t* index) {
  if (!(d >= 0 && d <= double(kMaxIndex))) return false;
  auto u = uint32_t(d);
  if (double(u) != d) return false;
  *index = u;
  return true;
}
}  // namespace

Atom ArrayObject::getDoubleProperty(double index) {
  uint32_t u;
  if (doubleIndex(index, &u)) return getUintProperty(u);
  return getAtomProperty(core()->internDouble(index)->toAtom());
}

void ArrayObject::setDoubleProperty(double index, Atom value) {
  uint32_t u;
  if (doubleIndex(index, &u)) return setUintProperty(u, value);
  setAtomProperty(core()->internDouble(index)->toAtom(), value);
}

Atom* ArrayObject::denseCopy() {
  uint32_t n = denseLength();
  if (n == 0) return nullptr;
  if (n > kMaxCopyLength) QZgc::abortTooLargeAllocation();
  auto* copy = static_cast<Atom*>(
      QZgc::gcOf(this)->alloc(size_t(n) * sizeof(Atom), QZgc::kZero | QZgc::kContainsPointers));
  for (uint32_t i = 0; i < n; i++) copy[i] = dense_.get(i);
  return copy;
}

// ---- natives

namespace {

// The references of held values that the array has not taken over: each goes back once, also when a store
// throws (ReferenceError 1056 on an array without indexed storage), so that none is left counted.
struct HeldReferences {
  const Atom* next;
  const Atom* end;
  HeldReferences(const Atom* values, int32_t count) : next(values), end(values + count) {}
  HeldReferences(const HeldReferences&) = delete;
  HeldReferences& operator=(const HeldReferences&) = delete;
  ~HeldReferences() {
    for (; next < end; next++) QZgc::atomDecrement(*next);
  }
};

}  // namespace

uint32_t ArrayObject::pushHeldAsStores(const Atom* values, int32_t count) {
  if (count <= 0) return getLength();
  HeldReferences held(values, count);
  // While the dense list reaches the length every such store is an append: the run goes in by the pieces
  // that fit the storage, and a full list grows by a one-element append.
  while (held.next < held.end && isDense() && length_ != 0xFFFFFFFFu &&
         uint32_t(denseOffset_) + dense_.length() == length_) {
    const uint32_t room = dense_.capacity() - dense_.length();
    const auto left = uint32_t(held.end - held.next);
    const uint32_t piece = room == 0 ? 1 : std::min(room, left);
    if (!pushDense(held.next, piece, true)) break;
    held.next += piece;
  }
  for (; held.next < held.end; held.next++) {
    setIndexed(getLength(), *held.next);
    QZgc::atomDecrement(*held.next);
  }
  return getLength();
}

uint32_t ArrayObject::push(const Atom* values, int32_t count) {
  if (count <= 0) return getLength();
  // One value onto a dense list that reaches the length (most pushes): what pushDense's append does.
  if (count == 1 && isDense() && uint32_t(denseOffset_) + dense_.length() == length_ && length_ < kMaxIndex) {
    const Atom value = values[0];
    dense_.add(value);
    denseFilled_ += value != kEmptyAtom;
    return ++length_;
  }
  if (pushDense(values, uint32_t(count), false)) return length_;
  for (int32_t i = 0; i < count; i++) setIndexed(getLength(), values[i]);
  return getLength();
}

uint32_t ArrayObject::pushHeld(const Atom* values, int32_t count) {
  if (count <= 0) return getLength();
  if (pushDense(values, uint32_t(count), true)) return length_;
  // The stores count the values for themselves; the held references go back, whether they succeed or throw.
  HeldReferences held(values, count);
  return push(values, count);
}

bool ArrayObject::pushDense(const Atom* values, uint32_t count, bool adopt) {
  if (isDense()) {
    uint32_t n = dense_.length();
    uint32_t offset = uint32_t(denseOffset_);
    uint32_t gap = length_ - (offset + n);
    bool fits = uint64_t(length_) + uint32_t(count) <= kMaxIndex;
    if (fits && gap != 0) {
      uint32_t entries = length_ - offset + uint32_t(count);
      if (entries < gap || !denseEnough(entries, denseFilled_ + uint32_t(count))) {
        convertToSparse();
        fits = false;
      } else {
        dense_.insert(n, kEmptyAtom, gap);
      }
    }
    if (fits) {
      if (adopt)
        dense_.insertArrayAdopting(dense_.length(), values, count);
      else
        dense_.insertArray(dense_.length(), values, count);
      // Counted in a local: the values could alias the member, which would keep it in memory every turn.
      denseFilled_ += count - uint32_t(std::count(values, values + count, kEmptyAtom));
      length_ += count;
      return true;
    }
  }
  return false;
}

Atom ArrayObject::pop() {
  uint32_t len = getLength();
  if (len == 0) return kUndefinedAtom;
  if (!isDense()) {
    Atom v = getUintProperty(len - 1);
    setLength(len - 1);
    return v;
  }
  uint32_t n = dense_.length();
  length_--;
  // The last index lies beyond the dense list (a list emptied and refilled lower down): a hole.
  if (uint64_t(uint32_t(denseOffset_)) + n < len) return kUndefinedAtom;
  if (n == 0) return kUndefinedAtom;
  Atom v = dense_.removeLast();
  if (dense_.length() == 0) denseOffset_ = 0;
  if (v == kEmptyAtom) return kUndefinedAtom;
  denseFilled_--;
  return v;
}

uint32_t ArrayObject::unshift(const Atom* values, int32_t count) {
  if (count <= 0) return getLength();
  if (isDense() && uint64_t(length_) + uint32_t(count) <= kMaxIndex) {
    uint32_t n = dense_.length();
    if (denseOffset_ > 0) {
      uint32_t entries = n + uint32_t(count) + uint32_t(denseOffset_);
      if (denseEnough(entries, denseFilled_ + uint32_t(count))) {
        dense_.insert(0, kEmptyAtom, uint32_t(denseOffset_));
        denseOffset_ = 0;
      } else {
        convertToSparse();
      }
    }
    if (denseOffset_ == 0) {
      dense_.insertArray(0, values, uint32_t(count));
      denseFilled_ += uint32_t(count) - uint32_t(std::count(values, values + count, kEmptyAtom));
      length_ += uint32_t(count);
      return length_;
    }
  }
  uint32_t len = getLength();
  for (uint32_t i = len; i-- > 0;) {
    Atom v = getUintProperty(i);
    setIndexed(i + uint32_t(count), v);
  }
  for (int32_t k = 0; k < count; k++) setIndexed(uint32_t(k), values[k]);
  setLength(len + uint32_t(count));
  return getLength();
}

namespace {
// A negative index counts from the end (clamped at 0); a non-negative one is clamped at len.
uint32_t clampIndex(int32_t index, uint32_t len) {
  if (index < 0) {
    int64_t i = int64_t(len) + index;
    return i < 0 ? 0 : uint32_t(i);
  }
  return std::min(uint32_t(index), len);
}
}  // namespace

void ArrayObject::insertAt(int32_t index, Atom value) {
  uint32_t len = getLengthProperty();
  uint32_t at = clampIndex(index, len);
  if (isDense()) {
    uint32_t offset = uint32_t(denseOffset_);
    uint32_t n = dense_.length();
    if (at >= offset && at - offset <= n && length_ < kMaxIndex) {
      dense_.insert(at - offset, value);
      if (value != kEmptyAtom) denseFilled_++;
      length_++;
      return;
    }
  }
  for (uint32_t i = len; i-- > at;) setUintProperty(i + 1, getUintProperty(i));
  setUintProperty(at, value);
  setLengthProperty(len + 1);
}

Atom ArrayObject::removeAt(int32_t index) {
  uint32_t len = getLengthProperty();
  if (len == 0) return kUndefinedAtom;
  uint32_t at = clampIndex(index, len);
  uint32_t p;
  if (inDenseRange(at, &p)) {
    Atom v = dense_.removeAt(p);
    length_--;
    if (dense_.length() == 0) denseOffset_ = 0;
    if (v == kEmptyAtom) return kUndefinedAtom;
    denseFilled_--;
    return v;
  }
  if (at >= len) return kUndefinedAtom;
  Atom v = getUintProperty(at);
  for (uint32_t i = at + 1; i < len; i++) setUintProperty(i - 1, getUintProperty(i));
  delUintProperty(len - 1);
  setLengthProperty(len - 1);
  return v;
}

// ---- fast paths

bool ArrayObject::tryConcat(ArrayObject* other) {
  if (!isDense() || !other->isDense()) return false;
  if (length_ != getLengthProperty() || other->length_ != other->getLengthProperty()) return false;
  uint64_t total = uint64_t(length_) + other->length_;
  if (total > kMaxIndex || !denseEnough(uint32_t(total), denseFilled_ + other->denseFilled_)) {
    convertToSparse();
    return false;
  }
  uint32_t n = dense_.length();
  uint32_t end = uint32_t(denseOffset_) + n;
  uint32_t holes = (length_ > end ? length_ - end : 0) + uint32_t(other->denseOffset_);
  if (holes) dense_.insert(n, kEmptyAtom, holes);
  dense_.addAll(other->dense_);
  denseFilled_ += other->denseFilled_;
  length_ = uint32_t(total);
  return true;
}

bool ArrayObject::tryReverse() {
  if (!isDense()) return false;
  // Reversed, the entries start where the trailing holes ended: at length - (denseOffset + n), which is 0
  // unless the length reaches past the list.
  uint64_t end = uint64_t(uint32_t(denseOffset_)) + dense_.length();
  uint64_t start = length_ > end ? length_ - end : 0;
  if (start >= kDenseIndexLimit) return false;
  dense_.reverse();
  denseOffset_ = int32_t(start);
  return true;
}

bool ArrayObject::tryShift(Atom* removed) {
  if (!isDense() || length_ == 0 || length_ != getLengthProperty()) return false;
  *removed = kUndefinedAtom;
  if (denseOffset_ > 0) {
    denseOffset_--;
  } else if (dense_.length() != 0) {
    Atom v = dense_.removeAt(0);
    if (v != kEmptyAtom) {
      denseFilled_--;
      *removed = v;
    }
    if (dense_.length() == 0) denseOffset_ = 0;
  }
  length_--;
  return true;
}

bool ArrayObject::tryUnshiftArray(ArrayObject* other) {
  if (other == this || !isDense() || !other->isDense()) return false;
  if (length_ != getLengthProperty() || other->length_ != other->getLengthProperty()) return false;
  uint32_t c = other->length_;
  if (uint64_t(length_) + c > kMaxIndex) return false;
  uint32_t n = dense_.length();
  uint32_t otherN = other->dense_.length();
  // Holes between the other's entries and this array's once these are shifted up by c.
  uint32_t g = uint32_t(denseOffset_) + c - (uint32_t(other->denseOffset_) + otherN);
  if (g != 0 && !denseEnough(n + g, denseFilled_ + other->denseFilled_)) {
    convertToSparse();
    return false;
  }
  dense_.insert(0, kEmptyAtom, otherN + g);
  for (uint32_t i = 0; i < otherN; i++) dense_.set(i, other->dense_.get(i));
  denseOffset_ = other->denseOffset_;
  denseFilled_ += other->denseFilled_;
  length_ += c;
  return true;
}

ArrayObject* ArrayObject::trySplice(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                                    ArrayObject* args, uint32_t argsOffset) {
  if (!args || !isDense() || !args->isDense() || args->denseOffset_ != 0) return nullptr;
  uint32_t offset = uint32_t(denseOffset_);
  uint32_t n = dense_.length();
  if (start < offset || uint64_t(start) + deleteCount > uint64_t(offset) + n) return nullptr;
  ArrayClass* arrayClass = ArrayClass::of(toplevel());
  ArrayObject* removed = arrayClass->newArray(deleteCount);
  uint32_t p = start - offset;
  for (uint32_t i = 0; i < deleteCount; i++) removed->dense_.add(dense_.get(p + i));
  removed->recountFilled();
  removed->length_ = deleteCount;
  uint32_t argsN = args->dense_.length();
  uint32_t k = argsN > argsOffset ? std::min(argsN - argsOffset, insertCount) : 0;
  if (k)
    dense_.spliceFrom(p, k, deleteCount, args->dense_, argsOffset);
  else
    dense_.splice(p, 0, deleteCount, nullptr);
  recountFilled();
  length_ = length_ + k - deleteCount;
  if (dense_.length() == 0) denseOffset_ = 0;
  return removed;
}

// ---- the sealed variant

SealedArrayObject::SealedArrayObject(VTable* vtable, ScriptObject* delegate, uint32_t capacity)
    : ArrayObject(vtable, delegate, capacity) {
  setDenseOffset(0);
  markSealed();
}

Atom SealedArrayObject::getAtomProperty(Atom name) {
  Atom v;
  if (findDenseProperty(name, &v)) return v;
  Atom key = normalizeName(name);
  for (ScriptObject* o = getDelegate(); o; o = o->getDelegate())
    if (o->traits()->dynamicTableOffset() && o->findDynamicProperty(key, &v)) return v;
  AvmCore* c = core();
  Atom text = isInteger(key) ? c->internAtom(key)->toAtom() : key;
  toplevel()->throwReferenceError(kReadSealedError, c->atomToString(text), traits()->formattedName());
}

void SealedArrayObject::setAtomProperty(Atom name, Atom) {
  Atom key = normalizeName(name);
  AvmCore* c = core();
  toplevel()->throwReferenceError(kWriteSealedError, c->internAtom(key), traits()->formattedName());
}

void SealedArrayObject::setUintProperty(uint32_t i, Atom) {
  toplevel()->throwReferenceError(kWriteSealedError, core()->internUint(i), traits()->formattedName());
}

void SealedArrayObject::setAtomPropertyIsEnumerable(Atom name, bool) {
  setAtomProperty(name, kUndefinedAtom);
}

ArrayObject* SealedArrayObject::trySplice(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                                          ArrayObject* args, uint32_t argsOffset) {
  if (deleteCount != 0)
    toplevel()->throwReferenceError(kReadSealedError, core()->internUint(start), traits()->formattedName());
  return ArrayObject::trySplice(start, insertCount, deleteCount, args, argsOffset);
}

}  // namespace korvex
