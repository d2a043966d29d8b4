// The biased spin lock's first take and its sharing (see spin_lock.h).
#include "vm/gc/spin_lock.h"

#include "vm/gc/platform.h"

namespace QZgc {

uint32_t BiasedSpinLock::newToken() {
  static std::atomic<uint32_t> next{1};
  uint32_t t;
  do {
    t = next.fetch_add(1, std::memory_order_relaxed);
  } while (t == kNoOwner);
  token_ = t;
  return t;
}

void BiasedSpinLock::lockSlow() {
  const uint32_t me = threadToken();
  if (!shared_.load(std::memory_order_acquire)) {
    uint32_t owner = owner_.load(std::memory_order_acquire);
    if (owner == kNoOwner && enableProcessBarrier()) {
      // The first thread to ask owns it: taken at once (nothing else can hold it, nobody owned it).
      inner_.lock();
      if (owner_.compare_exchange_strong(owner, me, std::memory_order_acq_rel) &&
          !shared_.load(std::memory_order_acquire)) {
        inner_.unlock();
        lock();
        return;
      }
      inner_.unlock();
    }
  }
  inner_.lock();
  if (!shared_.load(std::memory_order_relaxed)) {
    shared_.store(true, std::memory_order_seq_cst);
    if (owner_.load(std::memory_order_acquire) != kNoOwner) {
      processBarrier();
      while (busy_.load(std::memory_order_acquire)) cpuRelax();
    }
  }
  heldByOwner_ = false;
}

void BiasedSpinLock::clear() {
  owner_.store(kNoOwner, std::memory_order_release);
  busy_.store(false, std::memory_order_release);
  shared_.store(false, std::memory_order_release);
  heldByOwner_ = false;
  inner_.clear();
}

}  // namespace QZgc
