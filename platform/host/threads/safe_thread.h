// `TSafeThread`, the one worker-thread class: a named thread running an entry function with an argument,
// inside an abort-unwind scope of its own, with cooperative stop (the entry polls isStopRequested and
// returns; stop waits with a time-out and never kills) and cooperative suspension at the thread's own
// checkSuspend calls. A thread that ended is joined by the next stop; the object's destruction never frees
// state the thread still uses: after the destructor's 2-second stop the thread, if still running, is left to
// finish on its own and keeps that state alive itself.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace host {

class TSafeThread;

// An owner's list of its running threads; holds at most 31 (a full list silently does not take one more).
class ThreadList {
 public:
  static constexpr int kCapacity = 31;
  bool add(const TSafeThread* thread);
  void remove(const TSafeThread* thread);
  int count() const;
  bool contains(const TSafeThread* thread) const;
  // Pausing the owner marks every listed thread for suspension (each blocks at its next checkSuspend);
  // resuming lets them go on.
  void markAllForSuspend();
  void resumeAll();

 private:
  mutable std::mutex mutex_;
  const TSafeThread* threads_[kCapacity] = {};
  int count_ = 0;
};

// Runs a thread body; the collector installs one that pushes its entry record around the entry function.
// The default makes an abort-unwind list current and, when the entry ends by an exception, releases
// whatever that list still holds.
using ThreadBodyWrapper = void (*)(void (*entry)(void*), void* argument);
void setThreadBodyWrapper(ThreadBodyWrapper wrapper);

class TSafeThread {
 public:
  using Entry = void (*)(void*);
  static constexpr int kNameCapacity = 128;
  static constexpr uint32_t kDestructorStopMs = 2000;

  explicit TSafeThread(int kind = 0);
  ~TSafeThread();
  TSafeThread(const TSafeThread&) = delete;
  TSafeThread& operator=(const TSafeThread&) = delete;

  // Starts `entry(argument)` on a new thread named `name` (at most 127 characters kept; null is empty) and,
  // when `list` is given, registers it there while it runs. Nothing starts while a stop request is pending
  // or the thread still runs; the result (also seen through isRunning) tells whether it started.
  // `priority` (0, 1 or 2) is accepted for the callers' sake; threads here all run at normal priority.
  bool start(Entry entry, void* argument, int priority = 0, const char* name = nullptr,
             ThreadList* list = nullptr);
  // Asks the thread to stop and waits up to `timeoutMs` (at least one 20-millisecond period) for its entry
  // to return; true when it is not running (then it has been joined), false on time-out.
  bool stop(uint32_t timeoutMs);
  bool isRunning() const;
  bool isStopRequested() const;

  void suspend();
  void resume();
  // Called by the thread itself at safe points: blocks while a suspension is requested.
  void checkSuspend();
  bool isSuspendRequested() const;

  int kind() const;
  const char* name() const;
  // The thread object whose entry runs on the calling thread; null on any other thread (the main thread,
  // threads not started through a TSafeThread). Only for comparison: the object may be gone already.
  static const TSafeThread* current();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace host
