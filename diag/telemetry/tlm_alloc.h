// Memory of the telemetry library. Everything comes from the system allocator (QZgc::systemAlloc), which ends
// the process when memory is exhausted, so callers take every result as valid; sizes that the program
// computes itself and that would overflow go to QZgc::abortTooLargeAllocation. Sizes read from a peer are
// bounded by the decoder before they reach these helpers. Texts are copied with coreplayer::duplicateString
// and duplicateBytes, which allocate the same way. No exceptions: TlmList never throws, it aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "player/core/util/c_string.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"

namespace diag {

// Lists of pointers (and the tables' buckets) stop below 2^29 entries; vectors of 32-bit elements below 2^30.
inline constexpr uint64_t kTlmMaxPointerEntries = uint64_t{1} << 29;
inline constexpr uint64_t kTlmMaxWordElements = uint64_t{1} << 30;

template <class T, class... Args>
T* tlmNew(Args&&... args) {
  return new (QZgc::systemAlloc(sizeof(T))) T(std::forward<Args>(args)...);
}

// Runs the destructor and frees the block of the most derived object.
template <class T>
void tlmDelete(T* p) {
  if (!p) return;
  void* block;
  if constexpr (std::is_polymorphic_v<T>) {
    block = dynamic_cast<void*>(p);
  } else {
    block = p;
  }
  p->~T();
  QZgc::systemFree(block);
}

// Ownership of one tlmNew object.
struct TlmDeleter {
  template <class T>
  void operator()(T* p) const {
    tlmDelete(p);
  }
};
template <class T>
using TlmOwned = std::unique_ptr<T, TlmDeleter>;

inline void tlmFree(void* p) {
  QZgc::systemFree(p);
}

// A growable list of trivially copyable items over the system allocator. Growth: the larger of the needed
// size and four times the old capacity (2 when empty), below kTlmMaxPointerEntries. While the capacity is
// at most kInline the items are kept in the list itself (the capacity grows by the same steps).
template <class T, uint32_t kInline = 0>
class TlmList {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  TlmList() = default;
  ~TlmList() {
    if (!isInline()) tlmFree(items_);
  }
  TlmList(const TlmList&) = delete;
  TlmList& operator=(const TlmList&) = delete;

  void push(const T& item) {
    reserve(size_ + 1);
    items_[size_++] = item;
  }
  void pop() { size_--; }
  void truncate(uint32_t size) {
    if (size < size_) size_ = size;
  }
  void clear() { size_ = 0; }
  void reserve(uint64_t needed) {
    if (needed <= capacity_) return;
    uint64_t grown = capacity_ ? uint64_t{capacity_} * 4 : 2;
    if (grown < needed) grown = needed;
    if (grown >= kTlmMaxPointerEntries) QZgc::abortTooLargeAllocation();
    if constexpr (kInline > 0) {
      // The items stay in the list's own room while they fit it.
      if (grown <= kInline) {
        items_ = inlineItems_.items;
        capacity_ = static_cast<uint32_t>(grown);
        return;
      }
    }
    T* fresh = static_cast<T*>(QZgc::systemAlloc(sizeof(T) * grown));
    if (size_) std::memcpy(static_cast<void*>(fresh), items_, sizeof(T) * size_);
    if (!isInline()) tlmFree(items_);
    items_ = fresh;
    capacity_ = static_cast<uint32_t>(grown);
  }
  // Removes the first item equal to `item` (order kept); false when there is none.
  bool remove(const T& item) {
    for (uint32_t i = 0; i < size_; i++) {
      if (items_[i] == item) {
        std::memmove(static_cast<void*>(items_ + i), items_ + i + 1, sizeof(T) * (size_ - i - 1));
        size_--;
        return true;
      }
    }
    return false;
  }

  uint32_t size() const { return size_; }
  uint32_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T& operator[](uint32_t i) { return items_[i]; }
  const T& operator[](uint32_t i) const { return items_[i]; }
  T& back() { return items_[size_ - 1]; }
  T* begin() { return items_; }
  T* end() { return items_ + size_; }

 private:
  struct NoItems {};
  struct InlineItems {
    T items[kInline];
  };
  bool isInline() const {
    if constexpr (kInline > 0) return items_ == inlineItems_.items;
    return false;
  }

  T* items_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  [[no_unique_address]] std::conditional_t<(kInline > 0), InlineItems, NoItems> inlineItems_;
};

}  // namespace diag
