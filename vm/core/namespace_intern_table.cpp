// Probe, growth, rebuild and the sweep's judgment of the namespace intern table.
#include "vm/core/namespace_intern_table.h"

#include "vm/core/namespace.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace korvex {

namespace {

uintptr_t* allocSlots(int64_t capacity) {
  if (capacity > (int64_t{1} << 29)) QZgc::abortTooLargeAllocation();
  return static_cast<uintptr_t*>(QZgc::FixedMalloc::instance()->alloc(
      static_cast<size_t>(capacity) * sizeof(uintptr_t), QZgc::FixedMalloc::kZero));
}

Namespace* slotNamespace(uintptr_t w) {
  return reinterpret_cast<Namespace*>(w);
}

}  // namespace

void NamespaceInternTable::init(int32_t capacity) {
  slots_ = allocSlots(capacity);
  capacity_ = capacity;
  count_ = 0;
}

void NamespaceInternTable::destroy() {
  judgmentDue_ = false;
  if (!slots_) return;
  for (int32_t i = capacity_ - 1; i >= 0; i--) {
    if (slots_[i]) slotNamespace(slots_[i])->decrementRef();
    slots_[i] = 0;
  }
  QZgc::FixedMalloc::instance()->free(slots_);
  slots_ = nullptr;
  capacity_ = count_ = 0;
}

// The slot of (uri word, API version), or the empty slot where it goes. One round of the growing step, then
// a linear pass, so that colliding uris cannot make the probe spin.
int32_t NamespaceInternTable::probe(uintptr_t uriWord, int32_t apiVersion) const {
  uint32_t mask = static_cast<uint32_t>(capacity_) - 1;
  uint32_t index = static_cast<uint32_t>(uriWord >> 3) & mask & 0x7FFFFFFF;
  uint32_t step = 7;
  for (int32_t n = 0; n < capacity_; n++) {
    uintptr_t w = slots_[index];
    if (!w) return static_cast<int32_t>(index);
    Namespace* ns = slotNamespace(w);
    if (ns->uriWord() == uriWord && ns->apiVersion() == apiVersion) return static_cast<int32_t>(index);
    index = (index + step) & mask;
    step++;
  }
  int32_t empty = -1;
  for (int32_t i = 0; i < capacity_; i++) {
    uintptr_t w = slots_[i];
    if (!w) {
      if (empty < 0) empty = i;
      continue;
    }
    if (slotNamespace(w)->uriWord() == uriWord && slotNamespace(w)->apiVersion() == apiVersion) return i;
  }
  return empty;
}

Namespace* NamespaceInternTable::intern(Namespace* ns) {
  if (isNull(ns->prefix())) return ns;
  if (judgmentDue_) judge();
  if (static_cast<int64_t>(count_) * 5 >= static_cast<int64_t>(capacity_) * 4) rebuild(capacity_ * 2);
  int32_t slot = probe(ns->uriWord(), ns->apiVersion());
  if (slots_[slot]) return slotNamespace(slots_[slot]);
  slots_[slot] = reinterpret_cast<uintptr_t>(ns);
  ns->incrementRef();
  count_++;
  return ns;
}

Namespace* NamespaceInternTable::find(uintptr_t uriWord, int32_t apiVersion) {
  if (judgmentDue_) judge();
  int32_t slot = probe(uriWord, apiVersion);
  return slot >= 0 ? slotNamespace(slots_[slot]) : nullptr;
}

// Entries move with their counted references.
void NamespaceInternTable::rebuild(int32_t capacity) {
  uintptr_t* old = slots_;
  int32_t oldCapacity = capacity_;
  slots_ = allocSlots(capacity);
  capacity_ = capacity;
  for (int32_t i = 0; i < oldCapacity; i++) {
    if (!old[i]) continue;
    Namespace* ns = slotNamespace(old[i]);
    slots_[probe(ns->uriWord(), ns->apiVersion())] = old[i];
  }
  QZgc::FixedMalloc::instance()->free(old);
}

void NamespaceInternTable::marksFinal(bool aborted) {
  if (!judgmentDue_) return;
  if (aborted) {
    judgmentDue_ = false;
    return;
  }
  judge();
}

void NamespaceInternTable::judge() {
  judgmentDue_ = false;
  bool removed = false;
  for (int32_t i = 0; i < capacity_; i++) {
    uintptr_t w = slots_[i];
    if (!w || (*QZgc::bitsOf(reinterpret_cast<void*>(w)) & QZgc::kFreeItem) == QZgc::kMarked) continue;
    slots_[i] = 0;
    slotNamespace(w)->decrementRef();
    count_--;
    removed = true;
  }
  // Emptied slots would cut probe paths: the survivors are placed again.
  if (removed) rebuild(capacity_);
}

}  // namespace korvex
