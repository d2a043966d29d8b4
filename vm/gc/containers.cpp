// The collected containers: creation, tracing and destruction of traced element arrays, the u32 arrays and
// the index hash table built on them, flags records, buffer holders and byte buffers.
#include "vm/gc/containers.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/page_heap.h"
#include "vm/gc/rc_object.h"

namespace QZgc {

namespace {

constexpr uint64_t kTraceStep = 250;

// The tracer's range for a cursor: [from, to); answers false when the cursor is past the elements.
bool traceRange(uint64_t n, size_t cursor, uint64_t& from, uint64_t& to) {
  from = uint64_t(cursor) * kTraceStep;
  if (from >= n) return false;
  to = std::min(n, from + kTraceStep);
  return true;
}

uint32_t nextPowerOfTwo(uint32_t n) {
  uint32_t c = 2;
  while (c < n) c <<= 1;
  return c;
}

}  // namespace

void legacy_value::reset(uintptr_t* value) {
  if (holdsPointer(*value)) decrementRC(*value);
  *value = kUndefined;
}

void* allocU32Array(size_t header, GC* gc, uint64_t n) {
  if (n == 0) n = 1;
  const uint64_t extra = 4 * (n - 1);
  if (extra >= (uint64_t{1} << 32) || header + extra >= (uint64_t{1} << 32)) abortTooLargeAllocation();
  return gc->alloc(header + extra, 0);
}

// ---- traced element arrays
// -------------------------------------------------------------------------------------

template <ElementLayout L>
TracedElementArray<L>* TracedElementArray<L>::create(GC* gc, Finalizer finalizer, uint64_t length) {
  if (length > kMaxLength) abortTooLargeAllocation();
  const size_t element = kElementWords * sizeof(uintptr_t);
  const uint64_t further = length == 0 ? 0 : length - 1;
  const uint32_t flags = kZero | kContainsPointers | kExactlyTraced | (finalizer ? uint32_t{kFinalize} : 0u);
  void* memory = gc->allocExtra(sizeof(TracedElementArray), size_t(further * element), flags);
  return new (memory) TracedElementArray(static_cast<uint32_t>(length), finalizer);
}

template <ElementLayout L>
bool TracedElementArray<L>::gcTrace(GC* gc, size_t cursor) {
  uint64_t from, to;
  if (!traceRange(length_, cursor, from, to)) return false;
  for (uint64_t i = from; i < to; i++) {
    const uintptr_t* e = element(static_cast<uint32_t>(i));
    if constexpr (L == ElementLayout::kA || L == ElementLayout::kB) {
      gc->markItem(reinterpret_cast<const void*>(e[1]));
    } else if constexpr (L == ElementLayout::kC) {
      if (e[0] != 1) gc->markItem(reinterpret_cast<const void*>(e[0]));
      gc->markConservative(e[1], false);
    } else {
      if (legacy_value::holdsPointer(e[0])) gc->markItem(reinterpret_cast<const void*>(e[0] & ~uintptr_t{7}));
      gc->markItem(reinterpret_cast<const void*>(e[2] & ~uintptr_t{7}));
    }
  }
  return to < length_;
}

template <ElementLayout L>
TracedElementArray<L>::~TracedElementArray() noexcept(false) {
  if (finalizer_) finalizer_(this);
  // Every element's counted or legacy member is let go (a finalizer that already did so left null or
  // undefined behind, which releases nothing).
  for (uint32_t i = 0; i < length_; i++) {
    uintptr_t* e = element(i);
    if constexpr (L == ElementLayout::kA) {
      releaseRCSlot(&e[1]);
    } else if constexpr (L == ElementLayout::kC) {
      e[0] = 0;
    } else if constexpr (L == ElementLayout::kD) {
      legacy_value::reset(&e[0]);
    }
  }
}

template class TracedElementArray<ElementLayout::kA>;
template class TracedElementArray<ElementLayout::kB>;
template class TracedElementArray<ElementLayout::kC>;
template class TracedElementArray<ElementLayout::kD>;

// ---- flags records
// ---------------------------------------------------------------------------------------------

FlagsRecord* FlagsRecord::ensure(GC* gc, uintptr_t* field) {
  if (FlagsRecord* r = of(*field)) return r;
  void* target = reinterpret_cast<void*>(*field & ~uintptr_t{7});
  auto* r =
      new (gc->alloc(sizeof(FlagsRecord), kZero | kContainsPointers | kExactlyTraced)) FlagsRecord(target);
  *field = reinterpret_cast<uintptr_t>(r) | 4 | (*field & 3);
  if (gc->isMarking()) gc->requeueContainerOfSlot(field);
  return r;
}

void* FlagsRecord::target(uintptr_t field) {
  if (FlagsRecord* r = of(field)) return r->target_;
  return reinterpret_cast<void*>(field & ~uintptr_t{7});
}

void FlagsRecord::setAllFlags(GC* gc, uintptr_t* field, uint8_t flags) {
  if (flags == 0 && !of(*field)) return;
  ensure(gc, field)->flags_ = flags;
}

// ---- buffer holders
// --------------------------------------------------------------------------------------------

void BufferHolder::assign(BufferHolder** slot, const uint8_t* data, int32_t length) {
  if (length < 0) return;
  BufferHolder* previous = *slot;
  auto* h = static_cast<BufferHolder*>(systemAlloc(sizeof(BufferHolder), 1));
  h->data = data;
  h->length = length;
  h->gc = previous ? previous->gc : nullptr;
  h->refCount = 1;
  *slot = h;
  if (previous) release(previous);
}

void BufferHolder::assignOwned(BufferHolder** slot, const uint8_t* data, int32_t length) {
  BufferHolder* before = *slot;
  assign(slot, data, length);
  BufferHolder* h = *slot;
  if (h == before) return;  // a negative length changed nothing
  h->ownsData = 1;
  if (h->gc) h->gc->signalExternalAlloc(length == INT32_MAX ? 0 : size_t(length), 1);
}

void BufferHolder::release(BufferHolder* h) {
  if (--h->refCount > 0) return;
  if (h->ownsData) {
    if (h->gc) h->gc->signalExternalFree(h->length == INT32_MAX ? 0 : size_t(h->length), 1);
    systemFree(const_cast<uint8_t*>(h->data));
  }
  systemFree(h);
}

void BufferHolder::freeData(BufferHolder** slot) {
  if (BufferHolder* h = *slot) {
    *slot = nullptr;
    release(h);
  }
}

// ---- byte buffers
// ----------------------------------------------------------------------------------------------

void ByteBuffer::init(uint64_t n) {
  if (n > uint64_t(INT32_MAX)) abortTooLargeAllocation();
  data = static_cast<uint8_t*>(systemAlloc(n ? size_t(n) : 1));
  length = 0;
  capacity = static_cast<int32_t>(n);
}

bool ByteBuffer::reserve(uint64_t additional) {
  const uint64_t need = uint64_t(length) + additional;
  if (uint64_t(capacity) >= need) return true;
  uint64_t c = capacity <= 65536 ? uint64_t(capacity) * 2 : uint64_t(capacity) + 65536;
  c = std::max<uint64_t>(c, 256);
  if (c < need) c = need + 1024;
  if (c > uint64_t(INT32_MAX)) abortTooLargeAllocation();
  auto* fresh = static_cast<uint8_t*>(systemAlloc(size_t(c)));
  if (data) {
    std::memcpy(fresh, data, size_t(length));
    systemFree(data);
  }
  data = fresh;
  capacity = static_cast<int32_t>(c);
  return true;
}

void ByteBuffer::release() {
  if (data) systemFree(data);
  data = nullptr;
  length = capacity = 0;
}

// ---- index hash table
// ------------------------------------------------------------------------------------------

IndexHashTable* IndexHashTable::create(GC* gc, uint32_t capacityHint) {
  auto* t =
      new (gc->alloc(sizeof(IndexHashTable), kZero | kContainsPointers | kExactlyTraced)) IndexHashTable;
  t->allocateSlots(nextPowerOfTwo(capacityHint));
  return t;
}

void IndexHashTable::allocateSlots(uint32_t capacity) {
  GC* gc = gcOf(this);
  auto* slots = static_cast<uint32_t*>(allocU32Array(4, gc, capacity));
  std::fill(slots, slots + capacity, kEmpty);
  GC::writeBarrierSlot(&slots_, slots);
  capacity_ = capacity;
  used_ = deleted_ = 0;
}

const void* IndexHashTable::nameOf(const uintptr_t* records, uint32_t index) {
  uintptr_t w = records[size_t(index) * 3 + 2];
  if (w & 4) return reinterpret_cast<const void*>(reinterpret_cast<const uintptr_t*>(w & ~uintptr_t{7})[1]);
  return reinterpret_cast<const void*>(w & ~uintptr_t{7});
}

uint32_t IndexHashTable::find(const uintptr_t* records, const void* key, bool exact) const {
  const uintptr_t hash = static_cast<const uintptr_t*>(key)[3];
  const uint32_t mask = capacity_ - 1;
  uint32_t i = static_cast<uint32_t>(hash >> 3) & mask;
  // Every slot is visited before the step wraps to a multiple of the capacity; a full table without the key
  // answers the slot where the walk ended, which the owner's rehash rule never lets happen.
  for (uint64_t step = 7, visited = 0; visited <= capacity_; step++, visited++) {
    const uint32_t v = slots_[i];
    if (v == kEmpty) return i;
    if (v != kDeleted) {
      const void* name = nameOf(records, v);
      if (name == key) return i;
      if (!exact && reinterpret_cast<uintptr_t>(name) >= 2 && reinterpret_cast<uintptr_t>(key) >= 2 &&
          static_cast<const uintptr_t*>(name)[3] == hash)
        return i;
    }
    i = static_cast<uint32_t>((i + step) & mask);
  }
  return i;
}

void IndexHashTable::insert(const uintptr_t* records, uint32_t propertyIndex, bool exact) {
  if (uint64_t(used_) * 5 + 5 >= uint64_t(capacity_) * 4) rehash(records);
  const uint32_t i = find(records, nameOf(records, propertyIndex), exact);
  if (slots_[i] == kEmpty) used_++;
  slots_[i] = propertyIndex;
}

bool IndexHashTable::remove(const uintptr_t* records, const void* key) {
  const uint32_t i = find(records, key, true);
  if (slots_[i] == kEmpty || slots_[i] == kDeleted) return false;
  slots_[i] = kDeleted;
  deleted_++;
  return true;
}

void IndexHashTable::rehash(const uintptr_t* records) {
  const uint32_t oldCapacity = capacity_;
  uint32_t* old = slots_;
  allocateSlots(deleted_ < 5 ? oldCapacity * 2 : oldCapacity);
  for (uint32_t i = 0; i < oldCapacity; i++) {
    if (old[i] == kEmpty || old[i] == kDeleted) continue;
    const uint32_t j = find(records, nameOf(records, old[i]), true);
    if (slots_[j] == kEmpty) used_++;
    slots_[j] = old[i];
  }
}

}  // namespace QZgc
