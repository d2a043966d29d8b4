// Mutex and Condition of the concurrent package. The script objects belong to one isolate; the lock and
// the condition are shared states that cross isolates, so a Mutex sent to a worker is the same lock there.
// The mutex is reentrant and fair (only the oldest waiter may take it; tryLock refuses while anyone waits);
// waits are interruptible by the termination of the waiting isolate; a condition wait gives up its mutex
// completely, whatever the recursion depth, and restores it afterwards.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/lib/fixed_heap_ref.h"
#include "vm/lib/worker_isolate.h"

namespace korvex {

class SharedMutexState : public FixedHeapRCObject {
 public:
  // Pass false to leave the attributes out (a mutex whose attributes cannot be set is still initialised,
  // with the default ones, which this class's own recursion count makes reentrant anyway).
  explicit SharedMutexState(bool recursiveAttributes = true);
  SharedMutexState(const SharedMutexState&) = delete;
  SharedMutexState& operator=(const SharedMutexState&) = delete;

  // Acquires for the calling thread (reentrant). False when the isolate was interrupted while waiting (the
  // caller raises the termination). Without an isolate the call returns true without locking.
  bool lock(WorkerIsolate* isolate);
  bool tryLock();
  // False when the calling thread is not the owner.
  bool unlock();

  bool initialized() const { return initialized_; }
  bool ownedByCaller() const;
  int64_t recursionCount() const { return count_; }
  WaitQueue& queue() { return queue_; }

 protected:
  void destroy() override;

 private:
  friend class SharedConditionState;
  // Lock step 4: waits as the queue's head for the native mutex; false when interrupted.
  bool acquire(InterruptibleWait& wait);
  void setOwner();

  pthread_mutex_t mutex_;
  int64_t count_ = 0;
  std::atomic<pthread_t> owner_{0};
  bool initialized_ = false;
  WaitQueue queue_;
};

class SharedConditionState : public FixedHeapRCObject {
 public:
  explicit SharedConditionState(SharedMutexState* mutex) : mutex_(mutex) {}

  // Gives up the mutex (which the caller owns), waits for a notify or the time-out (milliseconds, -1
  // without limit) and takes the mutex back at its old depth. Answers true when the time-out elapsed; sets
  // *interrupted when the isolate was terminated meanwhile (the mutex is then not held).
  bool wait(int64_t milliseconds, WorkerIsolate* isolate, bool* interrupted);
  SharedMutexState* mutex() const { return mutex_.get(); }
  WaitQueue& queue() { return queue_; }

 protected:
  void destroy() override { delete this; }

 private:
  FixedHeapRef<SharedMutexState> mutex_;
  WaitQueue queue_;
};

class MutexClass : public ClassClosure {
 public:
  static constexpr int32_t kClassIndex = 48;
  explicit MutexClass(VTable* cvtable);
};

class MutexObject : public ScriptObject {
 public:
  MutexObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}
  ~MutexObject() override;
  static ScriptObject* createInstance(ScriptObject* classObject);
  // The toplevel's object for a state (made without running the script constructor, and recorded).
  static MutexObject* forState(Toplevel* toplevel, SharedMutexState* state);

  // The private constructor: a new state, recorded in the toplevel's registry; Error 1520 when the native
  // mutex could not be made. (The script object's construct operation stays visible beside it.)
  using ScriptObject::construct;
  void construct();
  void lock();
  bool tryLock();
  // IllegalOperationError 1514 when the caller does not own it.
  void unlock();
  SharedMutexState* state() const { return state_.get(); }
  void adoptState(SharedMutexState* s) { state_.set(s); }

 private:
  FixedHeapRef<SharedMutexState> state_;
};

class ConditionClass : public ClassClosure {
 public:
  static constexpr int32_t kClassIndex = 49;
  explicit ConditionClass(VTable* cvtable);
};

class ConditionObject : public ScriptObject {
 public:
  ConditionObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}
  static ScriptObject* createInstance(ScriptObject* classObject);
  static ConditionObject* forState(Toplevel* toplevel, SharedConditionState* state);

  // The private constructor (ArgumentError 2007 for a null mutex).
  using ScriptObject::construct;
  void construct(MutexObject* mutex);
  // The Mutex of this toplevel for the condition's mutex state.
  MutexObject* mutex();
  // Milliseconds, -1 for no limit: true when the time-out elapsed. ArgumentError 1515 for another negative
  // value, IllegalOperationError 1518 when the caller does not own the mutex.
  bool wait(double milliseconds);
  void notify();
  void notifyAll();
  SharedConditionState* state() const { return state_.get(); }
  void adoptState(SharedConditionState* s) { state_.set(s); }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  QZgc::RCMember<MutexObject> mutex_;
  FixedHeapRef<SharedConditionState> state_;
};

// The whole-millisecond time-out of a condition wait: rounded up, saturated to 32 bits, NaN as 0.
int64_t conditionTimeoutMilliseconds(double milliseconds);

// A Mutex or Condition as a shared value (null for any other value).
SharedValue* concurrentSharedValue(Toplevel* toplevel, Atom value);

// The memory intrinsic: compare-and-swap of the 32-bit word at address of the given memory (base, length),
// answering the value found; RangeError 1506 for an unaligned or out-of-range address.
int32_t casi32(Toplevel* toplevel, uint8_t* base, uint32_t length, int32_t address, int32_t expected,
               int32_t replacement);

}  // namespace korvex
