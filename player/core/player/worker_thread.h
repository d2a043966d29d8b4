// The generic worker queue: one thread running jobs first in, first out, whose completions run on the
// player's thread in the same order through the player's message queue. The worker is an asynchronous
// request of the registry, so its id is what owners keep; a completion or notice that arrives after the
// worker was cancelled is deleted unrun. A worker that waited its idle time with nothing queued and no
// completion outstanding tells the player's thread, which stops it: its owner makes a new one at its next
// job. Jobs that a stop finds still queued are released without running.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/host/threads/condition.h"
#include "platform/host/threads/safe_thread.h"
#include "player/core/player/async_messages.h"

namespace coreplayer {

class WorkerJob {
 public:
  virtual ~WorkerJob() = default;
  // On the worker.
  virtual void run() = 0;
  // On the player's thread, after run, inside the drain of the player's messages.
  virtual void complete() = 0;
  // A stop's word to the job, under the worker's queue lock: to the running job, that it should return
  // early; to a queued one, just before its release, that it will never run (any thread).
  virtual void cancel() {}
  // After complete, or instead of run and complete when a stop drains the queue or the completion cannot
  // be delivered (any thread).
  virtual void release() { delete this; }

  WorkerJob* next = nullptr;  // the queue's link
};

class WorkerThread : public NetworkASync {
 public:
  static constexpr uint32_t kDefaultIdleWaitMs = 10000;
  static constexpr int kSqlThreadKind = 98;

  // Registered at once; the thread starts with the first job. The registry deletes the worker once it is
  // stopped and cancelled (stopIdle and the player's close do both).
  WorkerThread(CorePlayer* player, uint32_t idleWaitMs = kDefaultIdleWaitMs, int threadKind = kSqlThreadKind);
  ~WorkerThread() override;

  // Player's thread. Queues the job (the worker owns it from here) and starts the thread when it is not
  // running. Answers false, with the job released, once a stop was requested.
  bool submit(WorkerJob* job);

  // Requests the stop, cancels the running job, cancels and releases every queued job unrun in order, wakes
  // the thread and waits for it to end (the running job returns first). Derived workers add their own
  // teardown after calling it.
  virtual void stop();

  // The idle notice's action on the player's thread: when the last wait timed out and nothing is queued,
  // the worker stops and leaves the registry. True when it did.
  bool stopIdle();

  bool stopRequested() const;
  int32_t completionsOutstanding() const { return outstanding_.load(); }
  bool threadRunning() const { return thread_.isRunning(); }

  // The registry's close of the player: the stop, then the deletion once the thread is done.
  void onCancel() override;
  void abort() override;
  void waitForCompletion(int32_t remainingMs, int32_t timeoutMs) override;

 protected:
  // On the worker, each time the queue is found empty, before the wait.
  virtual void idle() {}
  // Wakes the thread when its queue is empty, so that it runs its idle hook again.
  void wakeWhenIdle();
  // Whether the stop that ended the worker was its idle stop (an owner's resources stay with the owner).
  bool stoppedIdle() const { return stoppedIdle_.load(); }

 private:
  class Completion;
  class IdleNotice;

  static void threadEntry(void* self);
  void loop();
  void requestStop();

  mutable PlatformCriticalSection queueLock_;
  WorkerJob* head_ = nullptr;            // guarded by queueLock_
  WorkerJob* tail_ = nullptr;            // guarded by queueLock_
  WorkerJob* running_ = nullptr;         // guarded by queueLock_
  bool stopRequested_ = false;           // guarded by queueLock_
  bool lastWaitTimedOut_ = false;        // guarded by queueLock_
  std::atomic<int32_t> outstanding_{0};  // completions posted and not yet run
  std::atomic<bool> stoppedIdle_{false};
  const uint32_t idleWaitMs_;
  host::PlatformCondition wake_;
  host::TSafeThread thread_;
};

}  // namespace coreplayer
