// AllocaArray: a temporary array of words (atoms, collected pointers) that native code fills and hands to
// calls that allocate. Collections and zero-count reaps find objects only from the native stack, root memory
// and roots: a std::vector's buffer is none of these, so a new string or number kept only there may be freed
// by the next allocation. Up to kLocal elements live in the holder itself (a local variable, so on the
// native stack), more in the collector's alloca area (root memory), released when the holder goes. Only for
// locals: the holder pops the alloca area in its destructor, in the order the stack unwinds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <type_traits>

#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"

namespace QZgc {

template <class T, size_t kLocal = 16>
class AllocaArray {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 8, "words only");

 public:
  // `count` zeroed elements.
  AllocaArray(GC* gc, size_t count) : count_(count) {
    if (count > kLocal) {
      if (count > (size_t{1} << 31) / sizeof(T)) abortTooLargeAllocation();
      data_ = static_cast<T*>(gc->allocaPush(sizeof(T) * count, mark_));
    }
    std::fill_n(data_, count, T{});
  }
  // `head` followed by `tail`: the receiver-first argument areas of calls.
  AllocaArray(GC* gc, std::initializer_list<T> head, std::initializer_list<T> tail = {})
      : AllocaArray(gc, head.size() + tail.size()) {
    std::copy(tail.begin(), tail.end(), std::copy(head.begin(), head.end(), data_));
  }
  ~AllocaArray() {
    if (mark_.gc) mark_.gc->allocaPopTo(mark_.top);
  }
  AllocaArray(const AllocaArray&) = delete;
  AllocaArray& operator=(const AllocaArray&) = delete;

  T* data() { return data_; }
  size_t size() const { return count_; }
  T& operator[](size_t i) { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + count_; }

 private:
  T local_[kLocal];
  T* data_ = local_;
  size_t count_;
  AllocaMark mark_{nullptr, nullptr};
};

}  // namespace QZgc
