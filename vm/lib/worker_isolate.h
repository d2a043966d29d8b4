// Worker isolates: a worker is a second program beside the main one with a VM core and a collector of its
// own, on a WorkerThread. Every program, the main one included (the primordial isolate, id 1), is a
// WorkerIsolate; one Aggregate owns them all: it hands out ids (1, 2, ... never reused while in use), keeps
// their states, starts and joins their threads, terminates them, and holds the SafepointCoordinator that
// stops them for shared-heap jobs. Values cross isolates only as SharedValue copies. Threads of an isolate
// block in WaitQueues through an InterruptibleWait, so terminating the isolate wakes them.
//
// Lock order: the aggregate's state lock before its table lock; the state lock before an isolate's wait
// lock before the monitor of a WaitQueue; an isolate's property lock is taken alone. Every lock goes
// through lockSafely and every wait is a safe wait.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vm/core/atom.h"
#include "vm/lib/fixed_heap_ref.h"
#include "vm/lib/safepoint.h"
#include "vm/lib/thread_primitives.h"

namespace korvex {

class Aggregate;
class AvmCore;
class Toplevel;
class WorkerIsolate;

enum IsolateState : int32_t {
  kIsolateNone = 0,
  kIsolateNew = 1,
  kIsolateCanStart = 2,
  kIsolateStarting = 3,
  kIsolateRunning = 4,
  kIsolateFinishing = 5,
  kIsolateTerminated = 6,
  kIsolateFailed = 7,
  kIsolateAborted = 8,
  kIsolateException = 9,
};

// The threads blocked on one shared object (a mutex, a condition, a channel), in arrival order. Its monitor
// guards the object's own fields too.
class WaitQueue {
 public:
  struct Node {
    Node* next = nullptr;
    bool notified = false;   // marked by interruptAll, not yet consumed
    bool signalled = false;  // chosen by notify / notifyAll
  };

  WaitQueue() = default;
  WaitQueue(const WaitQueue&) = delete;
  WaitQueue& operator=(const WaitQueue&) = delete;

  RecursiveMonitor& monitor() { return monitor_; }
  // Wakes the oldest waiter not yet chosen (it is marked, so it knows it was meant).
  void notify();
  void notifyAll();
  // Wakes every waiter so the interrupted ones see their flag; the others wait on.
  void interruptAll();
  bool hasWaiters() const { return waiters_.load(std::memory_order_acquire) != 0; }
  // The oldest node; call with the monitor held.
  Node* head() const { return head_; }

 private:
  friend class InterruptibleWait;
  void append(Node* node);
  void remove(Node* node);
  void consumeMark(Node* node);
  void drainMarks(int64_t sliceMilliseconds);

  RecursiveMonitor monitor_;
  std::atomic<int32_t> waiters_{0};
  int32_t pendingWakeups_ = 0;  // interruptAll marks not yet consumed
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
};

// A stack scope: the calling thread of an isolate joins a WaitQueue (at its tail) and holds the queue's
// monitor for the whole scope, releasing it only inside wait.
class InterruptibleWait {
 public:
  InterruptibleWait(WaitQueue& queue, WorkerIsolate* isolate);
  ~InterruptibleWait();
  InterruptibleWait(const InterruptibleWait&) = delete;
  InterruptibleWait& operator=(const InterruptibleWait&) = delete;

  // One wait: milliseconds from now (monotonic), or -1 for no limit. Answers true when it ended by time-out
  // or interruption (then timedOut() / interrupted() tell which); false for a wake.
  bool wait(int64_t milliseconds);
  // Wakes the waiters of the queue (they test their own conditions again).
  void signal();
  bool interrupted() const { return interrupted_; }
  bool timedOut() const { return timedOut_; }
  WaitQueue::Node& node() { return node_; }
  WaitQueue& queue() { return queue_; }

 private:
  bool isolateInterrupted() const;

  bool interrupted_ = false;
  bool timedOut_ = false;
  WorkerIsolate* isolate_;
  WaitQueue& queue_;
  WaitQueue::Node node_;
};

// A value copied from one isolate to another.
class SharedValue {
 public:
  virtual ~SharedValue() = default;
  // The value in the receiving toplevel.
  virtual Atom toAtom(Toplevel* toplevel) = 0;
};

// The kinds that carry a plain number or boolean.
template <class T>
class SharedPrimitiveValue : public SharedValue {
 public:
  explicit SharedPrimitiveValue(T v) : value_(v) {}
  Atom toAtom(Toplevel* toplevel) override;

 private:
  T value_;
};

using SharedIntValue = SharedPrimitiveValue<int64_t>;
using SharedDoubleValue = SharedPrimitiveValue<double>;
using SharedBooleanValue = SharedPrimitiveValue<bool>;
template <>
Atom SharedIntValue::toAtom(Toplevel* toplevel);
template <>
Atom SharedDoubleValue::toAtom(Toplevel* toplevel);
template <>
Atom SharedBooleanValue::toAtom(Toplevel* toplevel);

class WorkerIsolate : public ThreadBody, public FixedHeapRCObject {
 public:
  WorkerIsolate(int32_t id, int32_t parentId, Aggregate* aggregate);
  WorkerIsolate(const WorkerIsolate&) = delete;
  WorkerIsolate& operator=(const WorkerIsolate&) = delete;

  int32_t id() const { return id_; }
  int32_t parentId() const { return parentId_.load(std::memory_order_acquire); }
  Aggregate* aggregate() const { return aggregate_.get(); }
  AvmCore* core() const { return core_.load(std::memory_order_acquire); }
  int32_t state() const { return state_.load(std::memory_order_acquire); }
  bool isPrimordial() const;
  bool isFailed() const { return failed_.load(std::memory_order_acquire); }
  bool isInterrupted() const { return interrupted_.load(std::memory_order_acquire); }

  // The worker's code: one block holding a copy of the bytes.
  void setByteCode(const uint8_t* bytes, uint32_t length);
  const std::vector<uint8_t>& byteCode() const { return code_; }

  // The thread body: state 6 when terminated before it ran, else state 3 and doRun.
  void run() override;
  // Empties the shared properties and wakes the queue the isolate's thread is blocked in.
  virtual void stop();
  // Sets the interrupted flag under the wait lock and the blocked-on queue's monitor.
  void interrupt();

  // Shared properties: values converted in the caller's toplevel; undefined removes the key.
  void setSharedProperty(const std::string& key, Toplevel* caller, Atom value);
  // Undefined for an absent key; every get of a copied value makes a fresh copy.
  Atom getSharedProperty(const std::string& key, Toplevel* caller);
  // Null for undefined.
  virtual SharedValue* toSharedValue(Toplevel* toplevel, Atom value);

  // ---- hooks of the player's isolate
  // The body on the worker thread (sets up a core, loads the code, runs it, tears down).
  virtual void doRun() = 0;
  // Runs under the aggregate's state lock after every change.
  virtual void stateChanged(int32_t state) {}
  // Stops the isolate's run loop (states 5 and 9).
  virtual void releaseHook() {}
  virtual void setGrantedSandboxType(int32_t) {}

 protected:
  void destroy() override;
  ~WorkerIsolate() override;

 private:
  friend class Aggregate;
  friend class InterruptibleWait;

  std::vector<uint8_t> code_;
  const int32_t id_;
  std::atomic<int32_t> parentId_;
  RecursiveMonitor propertyLock_;
  std::map<std::string, std::unique_ptr<SharedValue>> properties_;
  std::atomic<AvmCore*> core_{nullptr};
  WaitQueue* blockedOn_ = nullptr;
  RecursiveMonitor waitLock_;
  FixedHeapRef<Aggregate> aggregate_;
  std::atomic<int32_t> state_{kIsolateNew};
  std::atomic<bool> failed_{false};
  std::atomic<bool> interrupted_{false};
};

// Any other value as its object-encoding copy, read back afresh by every toAtom.
SharedValue* serializeSharedValue(Toplevel* toplevel, Atom value);

// The isolate of a core (null for a core outside every aggregate).
WorkerIsolate* isolateOf(AvmCore* core);

class Aggregate : public FixedHeapRCObject {
 public:
  // The platform's isolate factory: (id, parent id, aggregate).
  using IsolateFactory = std::function<WorkerIsolate*(int32_t id, int32_t parentId, Aggregate* aggregate)>;
  static constexpr int32_t kMaxIsolateId = 2147483647;

  explicit Aggregate(IsolateFactory factory);
  Aggregate(const Aggregate&) = delete;
  Aggregate& operator=(const Aggregate&) = delete;

  // A new isolate in state 1, entered in the isolate table; without a parent it is the primordial isolate.
  // Null while shutting down.
  WorkerIsolate* newIsolate(WorkerIsolate* parent);
  // Creates and starts the isolate's thread: state 2, or state 7 (failed) when the thread cannot start.
  bool spawn(WorkerIsolate* isolate);
  void setState(WorkerIsolate* isolate, int32_t state);
  int32_t getState(WorkerIsolate* isolate);
  // A worker's toplevel is set up: a starting isolate (3) runs (4); any other state is left as it is (a
  // termination that came first stays).
  void startRunning(WorkerIsolate* isolate);
  // The isolate of a live id (a counted reference), or empty.
  FixedHeapRef<WorkerIsolate> lookupIsolate(int32_t id);
  // Worker.terminate: false for an unknown id, a never-started or an ended isolate. An isolate that
  // terminates itself (its core is callerCore) gets Error 1513 thrown through that core.
  bool requestTerminate(int32_t id, AvmCore* callerCore);
  // The application ends: no new isolates; every isolate is stopped.
  void requestShutdown();
  // Waits until no isolate is active, then joins and deletes every thread.
  void waitForAll();
  // Runs a job while every other isolate's registered thread stands still.
  void runSafepointJob(SafepointJob* job);

  void bindCore(AvmCore* core, WorkerIsolate* isolate);
  // The core lets its isolate go, and the isolate forgets the core (which may be destroyed afterwards).
  void unbindCore(WorkerIsolate* isolate);
  // End of the worker body: state 6 unless it failed or ended by a script error; the core is cleared.
  void finishIsolate(WorkerIsolate* isolate);

  // Error 1513 through the core.
  [[noreturn]] static void throwTerminated(AvmCore* core);
  // After an interrupted wait: a pending script time-out is handed to the core's interrupt handling,
  // anything else is Error 1513.
  [[noreturn]] static void throwAfterInterrupt(AvmCore* core);

  int32_t primordialId() const { return primordialId_.load(std::memory_order_acquire); }
  int32_t activeCount();
  bool isShuttingDown();
  SafepointCoordinator& coordinator() { return coordinator_; }
  // The ids of the isolates in a state, in id order.
  std::vector<int32_t> isolatesInState(int32_t state);

  // The id counter (tests drive it to the wrapping point).
  void setNextIdForTesting(int32_t next);

 protected:
  void destroy() override;
  ~Aggregate() override;

 private:
  friend class WorkerIsolate;
  int32_t nextIsolateId();
  // Joins and deletes the thread of an isolate being destroyed (unless that thread is the caller).
  void forgetThread(WorkerIsolate* isolate);

  RecursiveMonitor stateLock_;
  int32_t idCounter_ = 1;
  bool wrapped_ = false;
  std::map<int32_t, FixedHeapRef<WorkerIsolate>> isolates_;
  RecursiveMonitor tableLock_;
  std::atomic<int32_t> primordialId_{0};
  int32_t activeCount_ = 0;
  SafepointCoordinator coordinator_;
  bool shuttingDown_ = false;
  std::map<int32_t, WorkerThread*> threads_;
  IsolateFactory factory_;
};

}  // namespace korvex
