// The probe sequence (triangular steps, which visit every slot of a power-of-two table), the store that
// reuses deletion marks, and the rebuild that sizes the table to its live entries.
#include "diag/telemetry/address_int_map.h"

#include <cstring>

#include "vm/gc/fixed_malloc.h"
#include "vm/gc/page_heap.h"

namespace diag {

AddressIntMap::AddressIntMap(uint32_t capacity) : capacity_(capacity) {
  rebuild(false);
}

uint32_t AddressIntMap::find(uint64_t key) const {
  uint32_t mask = capacity_ - 1;
  uint32_t h = home(key, mask);
  for (uint32_t step = 1; entries_[h].key != kEmptyKey && entries_[h].key != key; step++) {
    h = (h + step) & mask;
  }
  return h;
}

void AddressIntMap::put(uint64_t key, uint64_t value) {
  uint32_t mask = capacity_ - 1;
  uint32_t h = home(key, mask);
  Entry* firstDeleted = nullptr;
  for (uint32_t step = 1; entries_[h].key != kEmptyKey; step++) {
    if (entries_[h].key == key) {
      entries_[h].value = value;
      return;
    }
    if (entries_[h].key == kDeletedKey && !firstDeleted) firstDeleted = &entries_[h];
    h = (h + step) & mask;
  }
  if (firstDeleted) {
    firstDeleted->key = key;
    firstDeleted->value = value;
    deleted_--;
    return;
  }
  if (uint64_t{4} * used_ >= uint64_t{3} * capacity_) {
    rebuild(false);
    h = find(key);
  }
  entries_[h].key = key;
  entries_[h].value = value;
  used_++;
}

void AddressIntMap::reset(uint32_t capacity) {
  destroy();
  capacity_ = capacity;
  used_ = deleted_ = 0;
  rebuild(false);
}

bool AddressIntMap::remove(uint64_t key) {
  if (key <= kDeletedKey) return false;
  Entry& e = entries_[find(key)];
  if (e.key != key) return false;
  e.key = kDeletedKey;
  e.value = 0;
  deleted_++;
  return true;
}

void AddressIntMap::rebuild(bool mayFail) {
  if (mayFail) {
    QZgc::GCHeap* heap = QZgc::GCHeap::instance();
    if (heap && heap->status() == QZgc::kMemoryAborting) return;
  }
  uint32_t liveCount = live();
  uint32_t capacity = capacity_;
  if (capacity < uint64_t{2} * liveCount) {
    capacity *= 2;
  } else if (capacity > 16 && uint64_t{5} * liveCount < capacity && entries_) {
    capacity /= 2;
  }
  auto* fresh = static_cast<Entry*>(QZgc::systemAlloc(sizeof(Entry) * capacity, mayFail ? 3 : 1));
  if (!fresh) return;
  Entry* old = entries_;
  uint32_t oldCapacity = capacity_;
  entries_ = fresh;
  capacity_ = capacity;
  used_ = 0;
  deleted_ = 0;
  for (uint32_t i = 0; old && i < oldCapacity; i++) {
    if (old[i].key <= kDeletedKey) continue;
    entries_[find(old[i].key)] = old[i];
    used_++;
  }
  QZgc::systemFree(old);
}

void AddressIntMap::destroy() {
  QZgc::systemFree(entries_);
  entries_ = nullptr;
  capacity_ = 0;
  used_ = 0;
  deleted_ = 0;
}

}  // namespace diag
