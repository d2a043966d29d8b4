// The sparse list: an array grown 4 entries at a time, a count, a holes flag and a walk counter.
#include "platform/host/globals/sparse_pointer_list.h"

#include <algorithm>

namespace host {

size_t SparsePointerList::lastUsed() const {
  for (size_t i = entries_.size(); i > 0; --i) {
    if (entries_[i - 1]) return i;
  }
  return 0;
}

void SparsePointerList::compact() {
  void* startItem = start_ < entries_.size() ? entries_[start_] : nullptr;
  size_t to = 0;
  for (size_t from = 0; from < entries_.size(); ++from) {
    if (!entries_[from]) continue;
    if (entries_[from] == startItem) start_ = to;
    entries_[to++] = entries_[from];
  }
  std::fill(entries_.begin() + static_cast<std::ptrdiff_t>(to), entries_.end(), nullptr);
  if (!startItem) start_ = 0;
  holes_ = false;
}

void SparsePointerList::add(void* item) {
  if (!item) return;
  if (holes_ && iterations_ == 0) compact();
  if (count_ == entries_.size()) entries_.resize(entries_.size() + 4, nullptr);
  if (holes_) {
    auto hole =
        std::find(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(lastUsed()), nullptr);
    *hole = item;
  } else {
    entries_[lastUsed()] = item;
  }
  ++count_;
  if (holes_ && std::find(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(lastUsed()),
                          nullptr) == entries_.begin() + static_cast<std::ptrdiff_t>(lastUsed())) {
    holes_ = false;
  }
}

void SparsePointerList::remove(void* item) {
  if (!item) return;
  if (holes_ && iterations_ == 0) compact();
  auto it = std::find(entries_.begin(), entries_.end(), item);
  if (it == entries_.end()) return;
  size_t index = static_cast<size_t>(it - entries_.begin());
  if (index == start_) {
    start_ = 0;
    for (size_t i = index + 1; i < entries_.size(); ++i) {
      if (entries_[i]) {
        start_ = i;
        break;
      }
    }
  }
  bool wasLast = index + 1 == lastUsed();
  *it = nullptr;
  --count_;
  if (!wasLast) holes_ = true;
}

bool SparsePointerList::contains(void* item) const {
  return item && std::find(entries_.begin(), entries_.end(), item) != entries_.end();
}

void SparsePointerList::forEach(const std::function<void(void*)>& visit) {
  ++iterations_;
  size_t n = entries_.size();
  // Snapshot of the order: each entry in use is visited once, from the start index round to it again.
  std::vector<void*> order;
  for (size_t k = 0; k < n; ++k) {
    void* item = entries_[(start_ + k) % n];
    if (item) order.push_back(item);
  }
  for (void* item : order) {
    if (contains(item)) visit(item);
  }
  if (--iterations_ == 0 && holes_) compact();
}

}  // namespace host
