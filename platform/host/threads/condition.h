// A one-shot event with one waiter: `signal` sets it and wakes the waiter, `wait` consumes it (a signal given
// before the wait is not lost), `reset` drops it. Timed waits run against the monotonic clock, so changes of
// the wall clock neither shorten nor stretch them.
#pragma once

#include <cstdint>
#include <memory>

namespace host {

class PlatformCondition {
 public:
  static constexpr uint32_t kWaitForever = 0xFFFFFFFF;

  // `owner` is the creator's tag (the background workers pass their thread); never used here.
  explicit PlatformCondition(void* owner = nullptr);
  ~PlatformCondition();
  PlatformCondition(const PlatformCondition&) = delete;
  PlatformCondition& operator=(const PlatformCondition&) = delete;

  void signal();
  // 1 when `timeoutMs` passed without a signal (the event stays as it was), 0 when signalled (the signal is
  // consumed). kWaitForever waits without a time-out.
  int wait(uint32_t timeoutMs);
  // Drops a pending signal, without locking (used before posting new work).
  void reset();
  bool isSignalled() const;
  void* owner() const { return owner_; }

 private:
  struct Impl;
  void* owner_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
