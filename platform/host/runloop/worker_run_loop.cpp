// The worker run loop: an entry observer that honours an early stop and a 0.25-second timer that ticks the
// player, on the calling thread's run loop.
#include "platform/host/runloop/worker_run_loop.h"

#include <atomic>

namespace host {

namespace {

std::atomic<WorkerRunLoop::LockWait> installedLockWait{nullptr};

}  // namespace

void WorkerRunLoop::setLockWait(LockWait wait) {
  installedLockWait.store(wait, std::memory_order_release);
}

WorkerRunLoop::LockWait WorkerRunLoop::lockWait() {
  return installedLockWait.load(std::memory_order_acquire);
}

WorkerRunLoop::~WorkerRunLoop() {
  stop();
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  player_ = nullptr;
}

bool WorkerRunLoop::run() {
  RunLoop& loop = RunLoop::current();
  {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    loop_ = &loop;
  }
  SourceId observer = loop.addEntryObserver(
      [this] {
        if (stopRequested()) stop();
      },
      false);
  // Fires at once, then every quarter second.
  TimerId timer = loop.addTimer(0, Period::nanos(kTickNanos), [this] {
    TickTarget* player;
    {
      std::lock_guard<std::recursive_mutex> guard(mutex_);
      player = player_;
    }
    if (player) player->displayTick();
  });
  loop.run();
  loop.cancelTimer(timer);
  loop.removeEntryObserver(observer);
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  loop_ = nullptr;
  return true;
}

void WorkerRunLoop::stop() {
  if (!mutex_.try_lock()) {
    if (LockWait wait = installedLockWait.load(std::memory_order_acquire))
      wait(mutex_);
    else
      mutex_.lock();
  }
  std::lock_guard<std::recursive_mutex> guard(mutex_, std::adopt_lock);
  stopRequested_ = true;
  if (loop_) loop_->stop();
}

void WorkerRunLoop::setPlayer(TickTarget* player) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  player_ = player;
}

bool WorkerRunLoop::stopRequested() const {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return stopRequested_;
}

}  // namespace host
