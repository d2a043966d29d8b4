// The thread primitives the worker isolates are built from: the processor count, RecursiveMonitor (a
// recursive mutex with one condition variable), and WorkerThread, which runs one body on a native thread of
// its own, named "Thread-N" from a process-wide counter that starts at 1 and never reuses a number. Every
// lock and wait here goes through the safepoint-aware forms of safepoint.h, so a thread that takes part in
// safepoints never blocks where a safepoint job would wait for it.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace korvex {

// The number of processors, read once; anything below 2 counts as 1.
int32_t hardwareConcurrency();
// The rule applied to the raw count the system reports.
int32_t normalizeProcessorCount(int64_t reported);

class RecursiveMonitor {
 public:
  RecursiveMonitor();
  virtual ~RecursiveMonitor();
  RecursiveMonitor(const RecursiveMonitor&) = delete;
  RecursiveMonitor& operator=(const RecursiveMonitor&) = delete;

  // Plain lock and unlock; callers that take part in safepoints use lockSafely(monitor.mutex()).
  void lock() { pthread_mutex_lock(&mutex_); }
  bool tryLock() { return pthread_mutex_trylock(&mutex_) == 0; }
  void unlock() { pthread_mutex_unlock(&mutex_); }
  // Condition waits on the monitor's own mutex (held once by the caller). A thread registered for
  // safepoints waits in the safe state.
  void wait();
  // Relative time-out in milliseconds against the monotonic clock; true when the wait timed out.
  bool timedWait(int64_t milliseconds);
  void notify() { pthread_cond_signal(&condition_); }
  void notifyAll() { pthread_cond_broadcast(&condition_); }

  pthread_mutex_t* mutex() { return &mutex_; }
  pthread_cond_t* condition() { return &condition_; }
  // The plain waits, without safepoint handling (the blocking steps of the safe ones).
  void waitPlain() { pthread_cond_wait(&condition_, &mutex_); }
  bool timedWaitPlain(int64_t milliseconds);

 private:
  pthread_mutex_t mutex_;
  pthread_cond_t condition_;
};

// Holds a monitor locked through lockSafely for one scope.
class MonitorLocker {
 public:
  explicit MonitorLocker(RecursiveMonitor& m);
  ~MonitorLocker() { monitor_.unlock(); }
  MonitorLocker(const MonitorLocker&) = delete;
  MonitorLocker& operator=(const MonitorLocker&) = delete;

 private:
  RecursiveMonitor& monitor_;
};

class ThreadBody {
 public:
  virtual void run() = 0;

 protected:
  ~ThreadBody() = default;
};

class WorkerThread {
 public:
  enum RunState : int32_t { kNotStarted = 0, kStarted = 1, kFinished = 2 };
  static constexpr size_t kStackSize = 0x200000;

  explicit WorkerThread(ThreadBody* body);
  // Waits until a started thread has finished and no joiner is left.
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Creates the native thread (2 MiB stack); false when that fails or the thread was started before.
  bool start();
  // Waits (safely) until the body has returned; returns at once for a thread that was never started.
  void join();
  const char* name() const { return name_; }
  int32_t number() const { return number_; }
  int32_t runState();
  // The WorkerThread of the calling thread, null on threads it did not start.
  static WorkerThread* current();

 private:
  static void* threadMain(void* self);
  void setName(int32_t number);

  ThreadBody* body_;
  char* name_ = nullptr;
  int32_t number_ = 0;
  pthread_t thread_{};
  int32_t runState_ = kNotStarted;
  RecursiveMonitor monitor_;
  int32_t joiners_ = 0;
};

}  // namespace korvex
