// Counting of the telemetry values, their cycle groups, and the tagged value's copy, hash and equality.
#include "diag/telemetry/tlm_value.h"

#include <cstdio>
#include <cstring>

namespace diag {

void TlmCounted::retain() {
  refCount_++;
  if (TlmCycleGroup* g = group()) g->retain();
}

void TlmCounted::tableRetain() {
  if (TlmCycleGroup* g = group()) {
    g->tableRetain();
    return;
  }
  refCount_++;
  link_ = ((static_cast<uintptr_t>(tally()) + 1) << 1) | 1;
}

void TlmCounted::release() {
  if (TlmCycleGroup* g = group()) {
    g->release();
    return;
  }
  if (--refCount_ == 0) tlmDelete(this);
}

TlmCycleGroup* TlmCycleGroup::begin(TlmCounted* target) {
  TlmCycleGroup* g = tlmNew<TlmCycleGroup>();
  g->count_ = -1 - static_cast<int32_t>(target->tally());
  target->link_ = reinterpret_cast<uintptr_t>(g);
  g->members_.push(target);
  return g;
}

bool TlmCycleGroup::join(TlmCounted* value) {
  if (value->link_ && !(value->link_ & 1)) return false;
  count_ -= static_cast<int32_t>(value->tally());
  value->link_ = reinterpret_cast<uintptr_t>(this);
  members_.push(value);
  return true;
}

TlmCycleGroup* TlmCycleGroup::joinOnBackReference(TlmCycleGroup* pending, TlmCounted* target,
                                                  TlmList<TlmCounted*>& inProgress) {
  bool building = false;
  for (TlmCounted* v : inProgress) building |= v == target;
  if (!building && !(pending && pending->contains(target))) return pending;
  if (!pending) pending = begin(target);
  for (TlmCounted* v : inProgress) pending->join(v);
  return pending;
}

void TlmCycleGroup::release() {
  if (count_ <= 0) return;
  if (--count_ > 0) return;
  // While the members drop their references, the releases they make of each other find the count at -1
  // and do nothing; every member is still alive then. The destructors run next, the memory goes last.
  count_ = -1;
  uint32_t n = members_.size();
  TlmList<void*> blocks;
  blocks.reserve(n);
  for (uint32_t i = 0; i < n; i++) blocks.push(dynamic_cast<void*>(members_[i]));
  for (uint32_t i = 0; i < n; i++) members_[i]->dropReferences();
  for (uint32_t i = 0; i < n; i++) members_[i]->~TlmCounted();
  for (uint32_t i = 0; i < n; i++) tlmFree(blocks[i]);
  tlmDelete(this);
}

TlmValue& TlmValue::operator=(const TlmValue& other) {
  if (this != &other) {
    destroy();
    copyFrom(other);
  }
  return *this;
}

TlmValue& TlmValue::operator=(TlmValue&& other) noexcept {
  if (this != &other) {
    destroy();
    payload_ = other.payload_;
    type_ = other.type_;
    other.type_ = kTlmEmptySlot;
  }
  return *this;
}

TlmValue TlmValue::integer(int32_t i) {
  TlmValue v(kTlmInteger);
  v.payload_.i = i;
  return v;
}

TlmValue TlmValue::number(double d) {
  TlmValue v(kTlmDouble);
  v.payload_.d = d;
  return v;
}

TlmValue TlmValue::text(const char* s, bool copy) {
  if (!s) return null();
  TlmValue v(kTlmString);
  v.payload_.s = copy ? coreplayer::duplicateString(s) : const_cast<char*>(s);
  return v;
}

TlmValue TlmValue::counted(TlmCounted* value, bool copy) {
  if (!value) return null();
  TlmValue v(value->valueType());
  v.payload_.c = value;
  if (copy) value->retain();
  return v;
}

void TlmValue::copyFrom(const TlmValue& other) {
  type_ = other.type_;
  payload_ = other.payload_;
  if (type_ == kTlmString) {
    payload_.s = coreplayer::duplicateString(other.payload_.s);
  } else if (isCountedType(type_)) {
    payload_.c->retain();
  }
}

void TlmValue::destroy() {
  if (type_ == kTlmString) {
    tlmFree(payload_.s);
  } else if (isCountedType(type_)) {
    payload_.c->release();
  }
  type_ = kTlmEmptySlot;
  payload_.raw = 0;
}

uint32_t tlmStringHash(const char* text) {
  uint32_t h = 0;
  for (const char* p = text; *p; p++) {
    uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
    h = c ^ ((h << 4) | (h >> 28));
  }
  return h;
}

uint32_t tlmIdentityHash(const void* address) {
  uint64_t a = reinterpret_cast<uintptr_t>(address);
  uint32_t h = 2166136261u;
  for (int i = 0; i < 8; i++) {
    uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(a >> (8 * i))));
    h = (h ^ b) * 16777619u;
  }
  return h;
}

uint32_t TlmValue::hash() const {
  char buffer[512];
  switch (type_) {
    case kTlmUndefined:
    case kTlmNull:
    case kTlmFalse:
      return tlmStringHash("0");
    case kTlmTrue:
      return tlmStringHash("1");
    case kTlmInteger:
      std::snprintf(buffer, sizeof buffer, "%d", payload_.i);
      return tlmStringHash(buffer);
    case kTlmDouble:
      std::snprintf(buffer, sizeof buffer, "%f", payload_.d);
      return tlmStringHash(buffer);
    case kTlmString:
      return tlmStringHash(payload_.s);
    default:
      return tlmIdentityHash(isCountedType(type_) ? payload_.c : nullptr);
  }
}

bool TlmValue::equals(const TlmValue& a, const TlmValue& b) {
  if (a.isEmpty() || b.isEmpty()) return a.isEmpty() && b.isEmpty();
  bool aNull = a.type_ == kTlmUndefined || a.type_ == kTlmNull;
  bool bNull = b.type_ == kTlmUndefined || b.type_ == kTlmNull;
  if (aNull || bNull) return aNull && bNull;
  if (a.type_ != b.type_) return false;
  switch (a.type_) {
    case kTlmFalse:
    case kTlmTrue:
      return true;
    case kTlmInteger:
      return a.payload_.i == b.payload_.i;
    case kTlmDouble:
      return a.payload_.d == b.payload_.d;
    case kTlmString:
      return std::strcmp(a.payload_.s, b.payload_.s) == 0;
    default:
      return a.payload_.c == b.payload_.c;
  }
}

}  // namespace diag
