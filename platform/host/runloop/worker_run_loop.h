// The run loop a script worker's thread runs to receive platform callbacks, ticking its player every quarter
// second. A stop from any thread ends the run; a stop given before the run starts ends it at its first entry.
// A stop that finds the loop's mutex held waits through the installed lock wait: the script VM installs one
// that lets a thread running script code stand at its safepoint meanwhile, so that a safepoint another
// thread requests completes.
#pragma once

#include <mutex>

#include "platform/host/runloop/run_loop.h"

namespace host {

// What the worker loop ticks (the platform player's display tick).
class TickTarget {
 public:
  virtual ~TickTarget() = default;
  virtual void displayTick() = 0;
};

class WorkerRunLoop {
 public:
  static constexpr int64_t kTickNanos = 250000000;

  WorkerRunLoop() = default;
  virtual ~WorkerRunLoop();
  WorkerRunLoop(const WorkerRunLoop&) = delete;
  WorkerRunLoop& operator=(const WorkerRunLoop&) = delete;

  // Runs the calling thread's run loop until stopped; true when it ran.
  virtual bool run();
  virtual void stop();
  virtual int query() { return 0; }
  virtual void setPlayer(TickTarget* player);

  bool stopRequested() const;

  // How stop() waits for the mutex another thread holds (null: a plain lock). Process-wide.
  using LockWait = void (*)(std::recursive_mutex& mutex);
  static void setLockWait(LockWait wait);
  static LockWait lockWait();
  // The loop's mutex, for tests that hold it while another thread stops the loop.
  std::recursive_mutex& mutexForTesting() { return mutex_; }

 private:
  mutable std::recursive_mutex mutex_;
  RunLoop* loop_ = nullptr;  // the loop being run, null when not running
  bool stopRequested_ = false;
  TickTarget* player_ = nullptr;
};

}  // namespace host
