// The memory manager's spin lock: a word that is taken by atomic exchange and cleared by a release store.
// The page heap, every FixedAlloc size class, the entry lock and the address-hint generator use one each;
// none of them is ever held across a call that may block for long.
#pragma once

#include <atomic>

namespace QZgc {

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

class SpinLock {
 public:
  void lock() {
    while (word_.exchange(true, std::memory_order_acquire)) {
      while (word_.load(std::memory_order_relaxed)) cpuRelax();
    }
  }
  bool tryLock() { return !word_.exchange(true, std::memory_order_acquire); }
  void unlock() { word_.store(false, std::memory_order_release); }
  bool isLocked() const { return word_.load(std::memory_order_relaxed); }
  // Teardown clears the word whatever its state, so a heap that aborted with a lock taken can be rebuilt.
  void clear() { word_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> word_{false};
};

class SpinLockGuard {
 public:
  explicit SpinLockGuard(SpinLock& lock) : lock_(lock) { lock_.lock(); }
  ~SpinLockGuard() { lock_.unlock(); }
  SpinLockGuard(const SpinLockGuard&) = delete;
  SpinLockGuard& operator=(const SpinLockGuard&) = delete;

 private:
  SpinLock& lock_;
};

}  // namespace QZgc
