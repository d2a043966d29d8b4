// The address-keyed open-addressing table.
#include "vm/gc/pointer_hashtable.h"

#include "vm/gc/fixed_malloc.h"
#include "vm/gc/page_heap.h"

namespace QZgc {

namespace {

constexpr uint32_t kStaticCapacity = PointerHashtable::kMinCapacity;
// The shared array of an empty table: all keys 0, never written (the first put rehashes away from it).
PointerHashtable::Entry gEmptyEntries[kStaticCapacity];

inline uint32_t hashSlot(uintptr_t key, uint32_t capacity) {
  return static_cast<uint32_t>((key << 29) ^ (key >> 3)) & (capacity - 1);
}

}  // namespace

PointerHashtable::PointerHashtable() : entries_(gEmptyEntries), capacity_(kStaticCapacity) {}

PointerHashtable::~PointerHashtable() {
  release();
}

void PointerHashtable::release() {
  if (entries_ != gEmptyEntries) systemFree(entries_);
  entries_ = gEmptyEntries;
  capacity_ = kStaticCapacity;
  count_ = deleted_ = 0;
}

uint32_t PointerHashtable::find(uintptr_t key, const Entry* entries, uint32_t capacity) {
  uint32_t slot = hashSlot(key, capacity);
  for (uint32_t step = 1;; step++) {
    uintptr_t k = entries[slot].key;
    if (k == key || k == 0) return slot;
    slot = (slot + step) & (capacity - 1);
  }
}

void* PointerHashtable::get(const void* key) const {
  const Entry& e = entries_[find(reinterpret_cast<uintptr_t>(key), entries_, capacity_)];
  return e.key == reinterpret_cast<uintptr_t>(key) ? e.value : nullptr;
}

void PointerHashtable::put(const void* keyPointer, void* value) {
  const uintptr_t key = reinterpret_cast<uintptr_t>(keyPointer);
  uint32_t slot = hashSlot(key, capacity_);
  uint32_t reuse = capacity_;
  for (uint32_t step = 1;; step++) {
    uintptr_t k = entries_[slot].key;
    if (k == key) {
      entries_[slot].value = value;
      return;
    }
    if (k == 1 && reuse == capacity_) reuse = slot;
    if (k == 0) break;
    slot = (slot + step) & (capacity_ - 1);
  }
  if (reuse != capacity_) {
    deleted_--;
    entries_[reuse] = {value, key};
    return;
  }
  // The static array is never written: the first insertion always gets an array of its own.
  if (entries_ == gEmptyEntries || uint64_t(count_) * 4 >= uint64_t(capacity_) * 3) {
    rehash(false);
    slot = find(key, entries_, capacity_);
  }
  count_++;
  entries_[slot] = {value, key};
}

void* PointerHashtable::remove(const void* keyPointer, bool allowShrink) {
  const uintptr_t key = reinterpret_cast<uintptr_t>(keyPointer);
  Entry& e = entries_[find(key, entries_, capacity_)];
  if (e.key != key) return nullptr;
  void* value = e.value;
  e.key = 1;
  e.value = nullptr;
  deleted_++;
  if (allowShrink && uint64_t(count_ - deleted_) * 5 < capacity_) rehash(true);
  return value;
}

bool PointerHashtable::rehash(bool allowShrink) {
  const uint32_t live = count_ - deleted_;
  uint32_t capacity = capacity_;
  if (capacity < 2 * uint64_t(live)) {
    capacity *= 2;
  } else if (allowShrink && uint64_t(live) * 5 < capacity && capacity > kMinCapacity) {
    capacity /= 2;
  }
  if (allowShrink) {
    GCHeap* heap = GCHeap::instance();
    if (heap && heap->status() == kMemoryAborting) return false;
  }
  auto* fresh = static_cast<Entry*>(systemAlloc(sizeof(Entry) * capacity, allowShrink ? 3 : 1));
  if (!fresh) return false;
  for (uint32_t i = 0; i < capacity_; i++) {
    if (entries_[i].key < 2) continue;
    fresh[find(entries_[i].key, fresh, capacity)] = entries_[i];
  }
  if (entries_ != gEmptyEntries) systemFree(entries_);
  entries_ = fresh;
  capacity_ = capacity;
  count_ = live;
  deleted_ = 0;
  return true;
}

}  // namespace QZgc
