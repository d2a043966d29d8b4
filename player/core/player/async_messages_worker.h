// The script-actions worker: while a debugger is attached, the player's queued actions and the replay of the
// calls deferred during a debugger hold run on a thread of their own while the main thread waits. When the
// script stops in the debugger, the worker hands control back and the main thread keeps running its loop
// until the user resumes. The two threads take turns: exactly one of them runs player code at a time, and
// the one that waits does so with the player's collector released (its stack stays a root), so that the
// other can enter the player.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/host/threads/safe_thread.h"
#include "player/core/player/player_parts.h"

namespace coreplayer {

class CorePlayer;

// A flag with a mutex and a condition variable: signal sets it and wakes one waiter; wait blocks until it is
// set, then clears it; waitFor gives up after the limit (false then).
class WorkerEvent {
 public:
  void signal();
  void wait();
  bool waitFor(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

class DoActionsManager : public ActionsWorker {
 public:
  enum Code : int32_t { kRunActions = 0x402, kResume = 0x403, kStop = 0x404 };
  // Tags of a suspension: 0 the debugger's stop, 2 a request the worker hands to the main thread.
  enum Tag : int32_t { kDebuggerTag = 0, kMainThreadRequestTag = 2 };

  explicit DoActionsManager(CorePlayer* player) : player(player) {}
  ~DoActionsManager() override;

  // ActionsWorker
  void startThread() override;
  bool busy() const override { return busy_.load(); }

  void post(int32_t code, int32_t value, int32_t tag);
  struct Message {
    int32_t code;
    int32_t value;
    int32_t tag;
  };
  bool take(Message* out);

  // Main thread: runs the player's queued actions on the worker; returns when the worker hands back.
  void runOnWorker(int32_t value) override;
  // Suspends the running script until a resume with `tag`; the resume value (false on a stop).
  bool waitForResume(int32_t tag) override;
  // Main thread: gives control back to a suspended worker.
  void resume(int32_t value, int32_t tag) override;
  void releaseSuspended() { resume(1, kDebuggerTag); }
  bool isWorkerThread() const override;
  bool isThreaded() const { return threaded_; }
  void setThreaded(bool flag) { threaded_ = flag; }
  // Ends the worker thread: as an entry of its own (entry record and deferred-free scope), the stop is posted
  // and waited for; the thread is then joined when it ends within kStopJoinLimitMs, else left to end alone.
  void stop();
  static constexpr int32_t kStopJoinLimitMs = 2000;
  // The worker's thread is a runtime worker thread of this kind.
  static constexpr int kThreadKind = 99;

  CorePlayer* const player;

 protected:
  // The debugger's side, supplied by the platform subclass: its pending requests while the player is
  // suspended, whether it reports a suspension, finishing its step, clearing its suspension; the player's
  // debugger hold and the replay of the calls deferred during it.
  virtual void processDebuggerRequests() {}
  virtual bool debuggerSuspended() { return false; }
  virtual void finishDebuggerStep() {}
  virtual void clearDebuggerSuspension() {}
  virtual void setDebuggerHold(bool hold) {}
  virtual void runDeferred() {}
  virtual void afterHandoff() {}

 private:
  void threadMain();
  void runActions(int32_t value);
  // Runs the wait with the player's collector released when this thread holds it.
  template <class Wait>
  void waitReleased(Wait&& wait);

  std::mutex lock_;
  std::deque<Message> messages_;
  std::atomic<bool> busy_{false};
  bool threaded_ = true;
  host::TSafeThread thread_{kThreadKind};
  // The worker thread's identity as the thread itself gives it, once it runs.
  std::atomic<bool> threadKnown_{false};
  pthread_t threadId_{};
  WorkerEvent stoppedEvent_;
  WorkerEvent handoffEvent_;
  WorkerEvent endedEvent_;  // the thread's function has returned
};

}  // namespace coreplayer
