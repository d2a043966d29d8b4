// The memory manager's spin locks. SpinLock: a word that is taken by atomic exchange and cleared by a release
// store; the page heap, the entry lock and the address-hint generator use one each. BiasedSpinLock: the same
// for every thread once two have taken it, and two plain stores for the one thread that alone takes it; every
// FixedAlloc size class has one. None of them is ever held across a call that may block for long.
#pragma once

#include <atomic>
#include <cstdint>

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

// A spin lock that the first thread to take it takes and gives back with plain stores, for as long as no
// other thread asks for it. The owner marks itself busy and then reads whether the lock was shared; a thread
// that asks shares it: it takes the inner spin lock, marks the lock shared, makes every thread of the process
// pass a full barrier (processBarrier) and waits until the owner is not busy. Either the owner's read finds
// the lock shared or the asking thread's read finds the owner busy, so the two never hold it together; from
// then on it is the inner spin lock for every thread. Where the system has no process barrier it is shared
// from the start.
class BiasedSpinLock {
 public:
  void lock() {
    if (owner_.load(std::memory_order_relaxed) == threadToken()) {
      busy_.store(true, std::memory_order_relaxed);
      // The busy store stays before the read in program order; the process barrier of a sharing thread
      // stands in for the processor's store-load fence.
      std::atomic_signal_fence(std::memory_order_seq_cst);
      if (!shared_.load(std::memory_order_acquire)) {
        heldByOwner_ = true;
        return;
      }
      busy_.store(false, std::memory_order_release);
    }
    lockSlow();
  }
  void unlock() {
    if (heldByOwner_) {
      heldByOwner_ = false;
      busy_.store(false, std::memory_order_release);
    } else {
      inner_.unlock();
    }
  }
  // Teardown: no owner, not shared, the inner lock cleared.
  void clear();

 private:
  static uint32_t threadToken() {
    uint32_t t = token_;
    return t ? t : newToken();
  }
  static uint32_t newToken();
  void lockSlow();

  static constexpr uint32_t kNoOwner = 0;
  static inline constinit thread_local uint32_t token_ = 0;
  std::atomic<uint32_t> owner_{kNoOwner};
  std::atomic<bool> busy_{false};
  std::atomic<bool> shared_{false};
  bool heldByOwner_ = false;  // read and written only by the holder
  SpinLock inner_;
};

template <class Lock>
class SpinLockGuard {
 public:
  explicit SpinLockGuard(Lock& lock) : lock_(lock) { lock_.lock(); }
  ~SpinLockGuard() { lock_.unlock(); }
  SpinLockGuard(const SpinLockGuard&) = delete;
  SpinLockGuard& operator=(const SpinLockGuard&) = delete;

 private:
  Lock& lock_;
};

}  // namespace QZgc
