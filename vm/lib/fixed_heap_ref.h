// Objects that several worker isolates hold at once live outside every collector, in FixedMalloc memory, with
// an atomically counted reference count: FixedHeapRCObject. Holders reach them through a FixedHeapRef, which
// keeps the pointer XOR-ed with the process-wide pointer cookie (an empty reference holds the cookie itself),
// so a stray write over a holder cannot hand out a usable pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "vm/core/random_pool.h"

namespace korvex {

class FixedHeapRCObject {
 public:
  FixedHeapRCObject() = default;
  FixedHeapRCObject(const FixedHeapRCObject&) = delete;
  FixedHeapRCObject& operator=(const FixedHeapRCObject&) = delete;

  // The new count; the increment is a full barrier.
  int32_t incrementRef() { return count_.fetch_add(1, std::memory_order_acq_rel) + 1; }
  // Drops one reference; the last one destroys the object.
  void release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
  }
  int32_t refCount() const { return count_.load(std::memory_order_acquire); }

 protected:
  // Frees what the object owns and then the object itself.
  virtual void destroy() = 0;
  virtual ~FixedHeapRCObject() = default;

 private:
  std::atomic<int32_t> count_{0};
};

template <class T>
class FixedHeapRef {
 public:
  FixedHeapRef() : word_(pointerCookie()) {}
  explicit FixedHeapRef(T* p) : word_(pointerCookie()) { set(p); }
  FixedHeapRef(const FixedHeapRef& other) : word_(pointerCookie()) { set(other.get()); }
  FixedHeapRef(FixedHeapRef&& other) noexcept : word_(other.word_) { other.word_ = pointerCookie(); }
  FixedHeapRef& operator=(const FixedHeapRef& other) {
    set(other.get());
    return *this;
  }
  FixedHeapRef& operator=(FixedHeapRef&& other) noexcept {
    std::swap(word_, other.word_);
    return *this;
  }
  ~FixedHeapRef() { clear(); }

  T* get() const { return reinterpret_cast<T*>(word_ ^ pointerCookie()); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

  // Counts the new target first, then lets go of the old one, so setting a reference to its own target is
  // safe.
  void set(T* p) {
    if (p) p->incrementRef();
    T* old = get();
    word_ = reinterpret_cast<uintptr_t>(p) ^ pointerCookie();
    if (old) old->release();
  }
  void clear() { set(nullptr); }

 private:
  uintptr_t word_;
};

}  // namespace korvex
