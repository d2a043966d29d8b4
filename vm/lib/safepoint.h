// Safepoints: a change that must not race with other isolates (reallocating a byte-array store they share,
// among others) runs as a job while every other isolate's thread stands still at a safe point. Each thread
// that runs script code of a core registers a SafepointEntry with its aggregate's SafepointCoordinator for
// as long as the code runs (SafepointScope). A requester flags every running core's interrupt word with the
// safepoint reason (3), waits until every registered entry is safe, runs the job holding the coordinator's
// mutex, and releases it; a thread leaves the safe state only by taking that mutex, so no other isolate runs
// script code during a job. Every blocking step of the worker code goes through lockSafely or blockSafely,
// which mark the thread safe (with its registers on its stack for the conservative scan) while it blocks.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "vm/core/exceptions.h"
#include "vm/lib/thread_primitives.h"

namespace korvex {

class SafepointCoordinator;
class SafepointEntry;

namespace detail {
void markSafe(SafepointEntry* entry, const void* savedRegisters);
void leaveSafe(SafepointEntry* entry);
void spillRegistersAndCall(void (*fn)(void* registers, void* context), void* context);
}  // namespace detail

class SafepointJob {
 public:
  virtual void run() = 0;

 protected:
  ~SafepointJob() = default;
};

class SafepointEntry : public SafepointThread {
 public:
  enum Status : int32_t { kRunning = 0, kSafe = 1 };

  SafepointEntry() = default;
  SafepointEntry(const SafepointEntry&) = delete;
  SafepointEntry& operator=(const SafepointEntry&) = delete;

  // The calling thread's innermost entry, or null.
  static SafepointEntry* current();

  int32_t status() const { return status_.load(std::memory_order_acquire); }
  SafepointCoordinator* coordinator() const { return coordinator_; }
  int32_t isolateId() const { return isolateId_; }
  std::atomic<int32_t>* interruptWord() const { return interruptWord_; }
  SafepointEntry* enclosing() const { return enclosing_; }
  const void* savedContext() const { return savedContext_; }

  // The core's answer to a safepoint request: the safe step with nothing to block on.
  bool participates() const override { return coordinator_ != nullptr && status() == kRunning; }
  void announceAtSafepoint() override;

 private:
  friend class SafepointCoordinator;
  friend class SafepointScope;
  friend void detail::markSafe(SafepointEntry* entry, const void* savedRegisters);
  friend void detail::leaveSafe(SafepointEntry* entry);
  void setStatus(int32_t s) { status_.store(s, std::memory_order_seq_cst); }

  std::atomic<int32_t> status_{kRunning};
  const void* savedContext_ = nullptr;
  SafepointEntry* enclosing_ = nullptr;
  SafepointEntry* prev_ = nullptr;
  SafepointEntry* next_ = nullptr;
  SafepointCoordinator* coordinator_ = nullptr;
  std::atomic<int32_t>* interruptWord_ = nullptr;
  int32_t isolateId_ = 0;
};

class SafepointCoordinator {
 public:
  SafepointCoordinator();
  virtual ~SafepointCoordinator() = default;
  SafepointCoordinator(const SafepointCoordinator&) = delete;
  SafepointCoordinator& operator=(const SafepointCoordinator&) = delete;

  void addEntry(SafepointEntry* entry);
  void removeEntry(SafepointEntry* entry);
  // Stops every other isolate's registered thread, runs the job on the calling thread, releases them.
  void runJob(SafepointJob* job);
  // The thread running a job right now (null when none); read under the coordinator's mutex.
  bool isRequester(pthread_t thread) const;

  // Told after a job changed a shared byte-array store: every isolate refreshes its domain-memory views.
  // The aggregate overrides it; the base has no isolates to tell.
  virtual void refreshSharedByteArrays() {}

  RecursiveMonitor& monitor() { return monitor_; }
  int32_t processorCount() const { return processorCount_; }

 private:
  // Step 3 of a job: flags every running entry of another isolate; false when another interrupt is pending
  // on one of them (the requester backs off).
  bool flagRunningEntries(SafepointEntry* own);
  void waitUntilAllSafe(SafepointEntry* own);

  SafepointEntry* head_ = nullptr;
  RecursiveMonitor monitor_;
  // Written by the requester under the mutex; read by any thread asking whether it is the requester.
  std::atomic<pthread_t> requester_{0};
  int32_t processorCount_;
};

// Registers the calling thread with a coordinator while script code of one core runs on it.
class SafepointScope {
 public:
  // interruptWord: the core's interrupt word; isolateId: the core's isolate. A null coordinator registers
  // nothing (a core without an isolate).
  SafepointScope(SafepointCoordinator* coordinator, std::atomic<int32_t>* interruptWord, int32_t isolateId);
  ~SafepointScope() { leave(); }
  SafepointScope(const SafepointScope&) = delete;
  SafepointScope& operator=(const SafepointScope&) = delete;

  // Unregisters early; the destructor then does nothing.
  void leave();
  SafepointEntry& entry() { return entry_; }

 private:
  SafepointCoordinator* coordinator_;
  SafepointEntry entry_;
};

// Runs a blocking step in the safe state when the calling thread has an entry: its registers are saved on
// its stack, the entry is marked safe, the step runs, and the thread returns to the running state only once
// it holds the coordinator's mutex (so never during a job). Without an entry the step runs as it is.
// Answers the step's result.
template <class Step>
auto blockSafely(Step&& step) {
  SafepointEntry* entry = SafepointEntry::current();
  if (!entry || !entry->coordinator()) return step();
  using Result = decltype(step());
  struct Context {
    Step* step;
    SafepointEntry* entry;
    Result* result;
  };
  if constexpr (std::is_void_v<Result>) {
    Context c{&step, entry, nullptr};
    detail::spillRegistersAndCall(
        [](void* registers, void* context) {
          auto* c = static_cast<Context*>(context);
          detail::markSafe(c->entry, registers);
          (*c->step)();
          detail::leaveSafe(c->entry);
        },
        &c);
  } else {
    Result result{};
    Context c{&step, entry, &result};
    detail::spillRegistersAndCall(
        [](void* registers, void* context) {
          auto* c = static_cast<Context*>(context);
          detail::markSafe(c->entry, registers);
          *c->result = (*c->step)();
          detail::leaveSafe(c->entry);
        },
        &c);
    return result;
  }
}

// Takes the mutex: a free one at once; otherwise, for a thread in the running state of an entry, as the
// blocking step of blockSafely, and plainly for everyone else.
void lockSafely(pthread_mutex_t* mutex);

}  // namespace korvex
