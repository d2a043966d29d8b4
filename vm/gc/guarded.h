// The memory manager's guard against overwritten bookkeeping: a process-wide random cookie, values stored
// beside their copy XOR-ed with it (`Guarded`), and the fatal memory fault that ends the process when a pair
// no longer matches. Pixel records, canvases and fill bitmaps keep their sizes and pointers this way, so that
// a corrupted record stops the process instead of reading or writing through a tampered pointer or stride.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace QZgc {

// Ends the process at once (a message, then abort): a guarded value no longer matches its check copy.
// Never returns and stores nothing.
[[noreturn]] void raiseMemoryFault();
// The process-wide cookie, made once from the system's random source; never 0. Every guarded read asks for
// it, so the answer after the first is one load.
uint64_t makeIntegrityCookie();
extern std::atomic<uint64_t> madeIntegrityCookie;  // 0 until the cookie is made
inline uint64_t integrityCookie() {
  const uint64_t cookie = madeIntegrityCookie.load(std::memory_order_relaxed);
  return __builtin_expect(cookie != 0, 1) ? cookie : makeIntegrityCookie();
}

// A value stored with its check copy; every read compares the pair. Signed values are widened with their
// sign, unsigned ones and pointers without.
template <typename T>
class Guarded {
 public:
  Guarded() { set(T{}); }
  void set(T v) {
    value_ = v;
    check_ = widen(v) ^ integrityCookie();
  }
  T get() const {
    if ((widen(value_) ^ integrityCookie()) != check_) raiseMemoryFault();
    return value_;
  }
  // For tests of the fault path: the stored value and the check copy, to be overwritten.
  T* valueForTest() { return &value_; }
  uint64_t* checkWordForTest() { return &check_; }

 private:
  static uint64_t widen(T v) {
    if constexpr (std::is_pointer_v<T>)
      return reinterpret_cast<uintptr_t>(v);
    else if constexpr (std::is_signed_v<T>)
      return static_cast<uint64_t>(static_cast<int64_t>(v));
    else
      return static_cast<uint64_t>(v);
  }
  T value_;
  uint64_t check_;
};

}  // namespace QZgc
