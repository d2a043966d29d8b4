// A process-wide spin lock for very short critical sections (the entry guard, worker acquisition). Spins with
// a pause and yields the processor after a while, so a preempted holder is not starved.
#pragma once

#include <atomic>

namespace host {

class SpinLock {
 public:
  void lock() {
    int spins = 0;
    while (flag_.test_and_set(std::memory_order_acquire)) {
      while (flag_.test(std::memory_order_relaxed)) {
        if (++spins < 64) {
          pause();
        } else {
          spins = 0;
          yield();
        }
      }
    }
  }
  bool tryLock() { return !flag_.test_and_set(std::memory_order_acquire); }
  void unlock() { flag_.clear(std::memory_order_release); }

 private:
  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  static void yield();
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

class SpinLockHolder {
 public:
  explicit SpinLockHolder(SpinLock& lock) : lock_(lock) { lock_.lock(); }
  ~SpinLockHolder() { lock_.unlock(); }
  SpinLockHolder(const SpinLockHolder&) = delete;
  SpinLockHolder& operator=(const SpinLockHolder&) = delete;

 private:
  SpinLock& lock_;
};

}  // namespace host
