// Vector objects: the name rules of the property protocol, the append-at-length rule, the length limit
// and the natives that every element kind shares. The element lists themselves are the guarded lists of
// vm/core; each kind supplies its conversions and list operations (vector_object.h).
#include "vm/lib/vector_object.h"

#include <algorithm>
#include <cmath>

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

// Bit 2 of the compatibility flags: numeric names that are not indexes are range errors.
constexpr uint32_t kNumericNamesAreRangeErrorsBit = 1u << 2;
// TypeError: a bound method as a callback with a this object beside it.
constexpr int32_t kCallbackThisError = 1510;

bool numericNamesAreRangeErrors(Toplevel* toplevel) {
  return (toplevel->compatibilityBits() & kNumericNamesAreRangeErrorsBit) != 0;
}

VectorObject::NameKind classifyNumber(double d, uint32_t* index) {
  if (d < 0) return VectorObject::NameKind::kNegative;
  if (d == std::floor(d) && d <= 2147483647.0) {
    *index = uint32_t(d);
    return VectorObject::NameKind::kIndex;
  }
  return VectorObject::NameKind::kNumericNonIndex;
}

}  // namespace

// ---- element conversions

int32_t IntElements::fromAtom(Atom a) {
  return isInteger(a) ? int32_t(atomInteger(a)) : AvmCore::toInt32(a);
}

uint32_t UintElements::fromAtom(Atom a) {
  return isInteger(a) ? uint32_t(atomInteger(a)) : AvmCore::toUint32(a);
}

double DoubleElements::fromAtom(Atom a) {
  return AvmCore::toNumber(a);
}

Atom DoubleElements::toAtom(const ScriptObject* owner, double v) {
  return owner->core()->doubleToAtom(v);
}

// ---- the shared part

VectorObject::VectorObject(VTable* vtable, ScriptObject* delegate, TypedVectorClass* vectorClass)
    : ScriptObject(vtable, delegate) {
  vectorClass_ = vectorClass;
}

VectorObject::~VectorObject() {
  vectorClass_ = nullptr;
}

TypedVectorClass* VectorObject::vectorClass() const {
  return static_cast<TypedVectorClass*>(vectorClass_.get());
}

VectorObject::NameKind VectorObject::classifyName(Atom name, uint32_t* index) {
  if (isInteger(name)) {
    int64_t v = atomInteger(name);
    if (v < 0) return NameKind::kNegative;
    if (v > int64_t(0xFFFFFFFFu)) return NameKind::kNumericNonIndex;
    *index = uint32_t(v);
    return NameKind::kIndex;
  }
  if (isDouble(name)) {
    double d = atomDouble(name);
    if (std::isnan(d)) return NameKind::kOther;
    return classifyNumber(d, index);
  }
  if (!isString(name)) return NameKind::kOther;
  auto* s = reinterpret_cast<String*>(atomPointer(name));
  if (s->parseArrayIndex(index)) return NameKind::kIndex;
  if (s->length() == 0) return NameKind::kOther;
  uint32_t first = s->charAt(0);
  if (first != '-' && (first < '0' || first > '9')) return NameKind::kOther;
  double d = AvmCore::toNumber(name);
  if (std::isnan(d)) return NameKind::kOther;
  return classifyNumber(d, index);
}

void VectorObject::checkLength(uint64_t n) const {
  if (n > kMaxVectorLength) toplevel()->throwMemoryError(kOutOfMemoryError);
}

void VectorObject::throwIndexError(uint32_t index) const {
  AvmCore* c = core();
  toplevel()->throwRangeError(kOutOfRangeError, c->uintToString(index), c->uintToString(length()));
}

void VectorObject::throwIndexErrorSigned(int32_t index) const {
  AvmCore* c = core();
  toplevel()->throwRangeError(kOutOfRangeError, c->intToString(index), c->uintToString(length()));
}

void VectorObject::throwFixedError() const {
  toplevel()->throwRangeError(kVectorFixedError);
}

void VectorObject::throwNameError(int32_t id, Atom name) const {
  AvmCore* c = core();
  String* text = c->atomToString(name);
  if (id == kOutOfRangeError) toplevel()->throwRangeError(id, text, c->uintToString(length()));
  toplevel()->throwReferenceError(id, text, traits()->formattedName());
}

void VectorObject::setLength(uint32_t newLength) {
  if (fixed_) throwFixedError();
  checkLength(newLength);
  resizeExactly(newLength);
}

// ---- the counted base

bool VectorObject::gcTrace(QZgc::GC* gc, size_t) {
  traceInstance(gc);
  vectorClass_.trace(gc);
  return false;
}

size_t VectorObject::bytesUsed() const {
  if (!constructed_) {
    reportPending_ = true;
    return 0;
  }
  return ScriptObject::bytesUsed() + listBytes();
}

// ---- the property protocol

Atom VectorObject::getAtomProperty(Atom name) {
  uint32_t index = 0;
  switch (classifyName(name, &index)) {
    case NameKind::kIndex:
      return getUintProperty(index);
    case NameKind::kNumericNonIndex:
      throwNameError(numericNamesAreRangeErrors(toplevel()) ? kOutOfRangeError : kReadSealedError, name);
    case NameKind::kNegative:
    case NameKind::kOther:
      break;
  }
  // Other names come from the prototypes only: a vector keeps no dynamic properties of its own.
  Atom key = normalizeName(name);
  Atom v;
  for (ScriptObject* o = getDelegate(); o; o = o->getDelegate())
    if (o->traits()->dynamicTableOffset() && o->findDynamicProperty(key, &v)) return v;
  throwNameError(kReadSealedError, name);
}

void VectorObject::setAtomProperty(Atom name, Atom value) {
  uint32_t index = 0;
  switch (classifyName(name, &index)) {
    case NameKind::kIndex:
      return setUintProperty(index, value);
    case NameKind::kNumericNonIndex:
    case NameKind::kNegative:
      if (numericNamesAreRangeErrors(toplevel())) throwNameError(kOutOfRangeError, name);
      break;
    case NameKind::kOther:
      break;
  }
  throwNameError(kWriteSealedError, name);
}

bool VectorObject::hasAtomProperty(Atom name) {
  uint32_t index = 0;
  switch (classifyName(name, &index)) {
    case NameKind::kIndex:
      return index < length();
    case NameKind::kNumericNonIndex:
      return false;
    case NameKind::kNegative:
      if (numericNamesAreRangeErrors(toplevel())) return false;
      break;
    case NameKind::kOther:
      break;
  }
  return ScriptObject::hasAtomProperty(name);
}

bool VectorObject::deleteAtomProperty(Atom name) {
  uint32_t index = 0;
  if (classifyName(name, &index) != NameKind::kOther) return false;
  return ScriptObject::deleteAtomProperty(name);
}

Atom VectorObject::getUintProperty(uint32_t i) {
  if (i >= length()) throwIndexError(i);
  return elementAtom(i);
}

void VectorObject::setUintProperty(uint32_t i, Atom value) {
  // The value is converted before the index is looked at (its conversion may be what throws).
  Atom converted = convertElement(value);
  uint32_t n = length();
  if (i < n) return storeAtom(i, converted);
  if (i != n || fixed_) throwIndexError(i);
  checkLength(uint64_t(n) + 1);
  openRoom(n, 1);
  storeAtom(n, converted);
}

Atom VectorObject::nextName(int32_t index) {
  if (index < 1 || uint32_t(index) > length()) return kNullStringAtom;
  return intToAtom(index - 1);
}

Atom VectorObject::nextValue(int32_t index) {
  if (index < 1 || uint32_t(index) > length()) return kUndefinedAtom;
  return elementAtom(uint32_t(index - 1));
}

int32_t VectorObject::nextNameIndex(int32_t index) {
  if (index < 0) index = 0;
  return uint32_t(index) < length() ? index + 1 : 0;
}

// ---- natives

uint32_t VectorObject::push(const Atom* values, uint32_t count) {
  if (fixed_) throwFixedError();
  uint32_t n = length();
  checkLength(uint64_t(n) + count);
  openRoom(n, count);
  // A conversion that throws leaves the rest of the room holding default elements.
  for (uint32_t k = 0; k < count; k++) storeAtom(n + k, values[k]);
  return length();
}

uint32_t VectorObject::unshift(const Atom* values, uint32_t count) {
  if (fixed_) throwFixedError();
  checkLength(uint64_t(length()) + count);
  openRoom(0, count);
  for (uint32_t k = 0; k < count; k++) storeAtom(k, values[k]);
  return length();
}

Atom VectorObject::pop() {
  if (fixed_) throwFixedError();
  uint32_t n = length();
  if (n == 0) return emptyElementAtom();
  Atom v = elementAtom(n - 1);
  removeRange(n - 1, 1);
  return v;
}

Atom VectorObject::shift() {
  if (fixed_) throwFixedError();
  if (length() == 0) return emptyElementAtom();
  Atom v = elementAtom(0);
  removeRange(0, 1);
  return v;
}

void VectorObject::insertAt(int32_t index, Atom value) {
  if (fixed_) throwFixedError();
  uint32_t n = length();
  int64_t at = index;
  if (at < 0) at = std::max<int64_t>(at + n, 0);
  if (at > int64_t(n)) at = n;
  checkLength(uint64_t(n) + 1);
  Atom converted = convertElement(value);
  openRoom(uint32_t(at), 1);
  storeAtom(uint32_t(at), converted);
}

Atom VectorObject::removeAt(int32_t index) {
  if (fixed_) throwFixedError();
  uint32_t n = length();
  int64_t at = index;
  if (at < 0) at = std::max<int64_t>(at + n, 0);
  if (at >= int64_t(n)) throwIndexError(uint32_t(at));
  Atom v = elementAtom(uint32_t(at));
  removeRange(uint32_t(at), 1);
  return v;
}

void VectorObject::spliceHelper(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, Atom source,
                                uint32_t offset) {
  uint32_t n = length();
  // The script half passes ranges inside both vectors; anything else is refused rather than trusted.
  if (insertPoint > n || deleteCount > n - insertPoint) throwIndexError(insertPoint);
  ScriptObject* from = isObject(source) ? reinterpret_cast<ScriptObject*>(atomPointer(source)) : nullptr;
  if (!from) {
    removeRange(insertPoint, deleteCount);
    return;
  }
  checkLength(uint64_t(n) - deleteCount + insertCount);
  auto* vector = dynamic_cast<VectorObject*>(from);
  if (vector && sameKind(vector)) {
    uint32_t available = vector->length();
    if (offset > available || insertCount > available - offset) vector->throwIndexError(offset);
    copyFrom(insertPoint, insertCount, deleteCount, vector, offset);
    return;
  }
  removeRange(insertPoint, deleteCount);
  openRoom(insertPoint, insertCount);
  for (uint32_t j = 0; j < insertCount; j++) {
    Atom v = from->getUintProperty(offset + j);
    // The read may have run script code that shortened this vector.
    if (insertPoint + j >= length()) throwIndexError(insertPoint + j);
    storeAtom(insertPoint + j, v);
  }
}

void VectorObject::spliceValues(uint32_t insertPoint, uint32_t deleteCount, const Atom* values,
                                uint32_t count) {
  uint32_t n = length();
  if (insertPoint > n || deleteCount > n - insertPoint) throwIndexError(insertPoint);
  checkLength(uint64_t(n) - deleteCount + count);
  removeRange(insertPoint, deleteCount);
  openRoom(insertPoint, count);
  for (uint32_t j = 0; j < count; j++) storeAtom(insertPoint + j, values[j]);
}

VectorObject* VectorObject::newThisType() {
  return vectorClass()->newVector(0, false);
}

VectorObject* VectorObject::map(ScriptObject* callback, Atom thisObject) {
  VectorObject* result = newThisType();
  uint32_t n = length();
  result->setLength(n);
  if (!callback) return result;
  for (uint32_t i = 0; i < n; i++) {
    Atom argv[4] = {thisObject, getUintProperty(i), uintToAtom(i), toAtom()};
    result->setUintProperty(i, callback->call(3, argv));
  }
  return result;
}

VectorObject* VectorObject::filter(ScriptObject* callback, Atom thisObject) {
  VectorObject* result = newThisType();
  uint32_t n = length();
  if (!callback) return result;
  // As for the Array callbacks: a bound method keeps its own receiver, so one given beside it is refused.
  if (!isNull(thisObject) && callback->asMethodClosure()) toplevel()->throwTypeError(kCallbackThisError);
  for (uint32_t i = 0; i < n; i++) {
    Atom element = getUintProperty(i);
    Atom argv[4] = {thisObject, element, uintToAtom(i), toAtom()};
    if (callback->call(3, argv) == kTrueAtom) result->push(&element, 1);
  }
  return result;
}

// ---- object vectors

ObjectVectorObject::ObjectVectorObject(VTable* vtable, ScriptObject* delegate, TypedVectorClass* vectorClass)
    : VectorObject(vtable, delegate, vectorClass), list_(QZgc::gcOf(this)) {
  markConstructed();
}

ObjectVectorObject::~ObjectVectorObject() {
  if (!list_.destroyed()) {
    // Elements that died in the same sweep are not touched (releaseAtomSlot checks).
    uint32_t n = list_.length();
    Atom* words = list_.words();
    for (uint32_t i = 0; i < n; i++) releaseAtomSlot(&words[i]);
    list_.destroy();
  }
}

bool ObjectVectorObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  VectorObject::gcTrace(gc, cursor);
  list_.gcTrace(gc);
  return false;
}

Atom ObjectVectorObject::elementAtom(uint32_t i) const {
  Atom v = list_.get(i);
  return v == kEmptyAtom ? kNullObjectAtom : v;
}

Atom ObjectVectorObject::getUintProperty(uint32_t i) {
  if (i >= ObjectVectorObject::length()) throwIndexError(i);
  return ObjectVectorObject::elementAtom(i);
}

void ObjectVectorObject::setUintProperty(uint32_t i, Atom value) {
  // A coerced value is its own coercion, so it is stored as it stands.
  const Atom converted = coerceElement(value);
  const uint32_t n = list_.length();
  if (i < n) return list_.set(i, converted);
  if (i != n || isFixed()) throwIndexError(i);
  checkLength(uint64_t(n) + 1);
  openRoom(n, 1);
  list_.set(n, converted);
}

bool ObjectVectorObject::sameKind(const VectorObject* other) const {
  auto* o = dynamic_cast<const ObjectVectorObject*>(other);
  return o && o->traits()->subtypeof(traits());
}

Atom ObjectVectorObject::coerceElement(Atom value) const {
  Traits* type = vectorClass()->elementType();
  if (!type || type->builtinType() == kBuiltinObject)
    return value == kUndefinedAtom ? kNullObjectAtom : value;
  if (isNullOrUndefined(value)) return kNullObjectAtom;
  if (isObject(value) && AvmCore::istype(value, type)) return value;
  return toplevel()->coerce(value, type);
}

void ObjectVectorObject::resizeExactly(uint32_t n) {
  if (n > list_.capacity()) list_.setCapacity(n);
  list_.resize(n);
}

}  // namespace korvex
