// PointerList: see pointer_list.h.
#include "diag/pointer_list.h"

#include <cstdlib>
#include <cstring>

bool PointerList::add(void* item) {
  if (hasHoles_ && iterations_ == 0) compact();
  if (hasHoles_) {
    for (uint32_t i = 0; i < capacity_; i++) {
      if (items_[i] == nullptr) {
        items_[i] = item;
        count_++;
        return true;
      }
    }
  }
  if (count_ == capacity_) {
    if (capacity_ + 4 >= kMaxCapacity) return false;
    auto* grown = static_cast<void**>(std::calloc(capacity_ + 4, sizeof(void*)));
    if (!grown) return false;
    if (items_) std::memcpy(grown, items_, capacity_ * sizeof(void*));
    std::free(items_);
    items_ = grown;
    capacity_ += 4;
  }
  items_[count_++] = item;
  return true;
}

void PointerList::remove(void* item) {
  if (hasHoles_ && iterations_ == 0) compact();
  uint32_t limit = slotLimit();
  uint32_t at = limit;
  for (uint32_t i = 0; i < limit; i++) {
    if (items_[i] == item) {
      at = i;
      break;
    }
  }
  if (at == limit) return;
  if (at == start_) {
    uint32_t next = 0;
    for (uint32_t i = at + 1; i < limit; i++) {
      if (items_[i]) {
        next = i;
        break;
      }
    }
    start_ = next;
  }
  items_[at] = nullptr;
  count_--;
  // Removing the last occupied slot leaves the occupied slots contiguous.
  bool last = true;
  for (uint32_t i = at + 1; i < limit; i++) {
    if (items_[i]) {
      last = false;
      break;
    }
  }
  if (!last) hasHoles_ = true;
}

void PointerList::compact() {
  uint32_t to = 0;
  uint32_t newStart = 0;
  for (uint32_t i = 0; i < capacity_; i++) {
    if (!items_[i]) continue;
    if (i == start_) newStart = to;
    items_[to++] = items_[i];
  }
  for (uint32_t i = to; i < capacity_; i++) items_[i] = nullptr;
  start_ = newStart;
  hasHoles_ = false;
}

void PointerList::destroy() {
  std::free(items_);
  items_ = nullptr;
  count_ = capacity_ = 0;
  hasHoles_ = false;
  start_ = 0;
}
