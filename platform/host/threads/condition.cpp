// The one-shot event over a standard mutex and condition variable; steady_clock is the monotonic clock.
#include "platform/host/threads/condition.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace host {

struct PlatformCondition::Impl {
  std::mutex mutex;
  std::condition_variable condition;
  // Atomic because reset clears it without the mutex.
  std::atomic<bool> signalled{false};
};

PlatformCondition::PlatformCondition(void* owner) : owner_(owner), impl_(std::make_unique<Impl>()) {}

PlatformCondition::~PlatformCondition() = default;

void PlatformCondition::signal() {
  {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->signalled.store(true);
  }
  impl_->condition.notify_one();
}

int PlatformCondition::wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  auto isSet = [this] { return impl_->signalled.load(); };
  if (timeoutMs == kWaitForever) {
    impl_->condition.wait(lock, isSet);
  } else {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!impl_->condition.wait_until(lock, deadline, isSet)) return 1;
  }
  impl_->signalled.store(false);
  return 0;
}

void PlatformCondition::reset() {
  impl_->signalled.store(false);
}

bool PlatformCondition::isSignalled() const {
  return impl_->signalled.load();
}

}  // namespace host
