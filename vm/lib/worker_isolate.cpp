// The aggregate, the isolate state machine, shared properties and interruptible waiting.
#include "vm/lib/worker_isolate.h"

#include <chrono>
#include <cstring>

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/lib/data_stream.h"
#include "vm/lib/mutex_state.h"

namespace korvex {

namespace {

int64_t monotonicMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---- WaitQueue

void WaitQueue::append(Node* node) {
  node->next = nullptr;
  if (tail_)
    tail_->next = node;
  else
    head_ = node;
  tail_ = node;
}

void WaitQueue::remove(Node* node) {
  Node* prev = nullptr;
  for (Node* n = head_; n; prev = n, n = n->next) {
    if (n != node) continue;
    if (prev)
      prev->next = n->next;
    else
      head_ = n->next;
    if (tail_ == n) tail_ = prev;
    // The next waiter becomes the head: it may be the one allowed to proceed now.
    if (!prev && head_) monitor_.notifyAll();
    break;
  }
  // A mark nobody consumed would keep notify waiting for it.
  consumeMark(node);
}

void WaitQueue::consumeMark(Node* node) {
  if (!node->notified) return;
  node->notified = false;
  pendingWakeups_--;
}

void WaitQueue::drainMarks(int64_t sliceMilliseconds) {
  // Lets the threads woken by an interruptAll consume their marks before a real wake-up follows, so they
  // cannot mistake it for theirs.
  while (pendingWakeups_ > 0) monitor_.timedWait(sliceMilliseconds);
}

void WaitQueue::notify() {
  MonitorLocker lock(monitor_);
  drainMarks(0);
  for (Node* n = head_; n; n = n->next) {
    if (!n->signalled) {
      n->signalled = true;
      break;
    }
  }
  // Every waiter wakes and tests its own mark, so the oldest one proceeds whichever thread the system
  // would have picked.
  monitor_.notifyAll();
}

void WaitQueue::notifyAll() {
  MonitorLocker lock(monitor_);
  drainMarks(0);
  for (Node* n = head_; n; n = n->next) n->signalled = true;
  monitor_.notifyAll();
}

void WaitQueue::interruptAll() {
  MonitorLocker lock(monitor_);
  drainMarks(1);
  if (!head_) return;
  for (Node* n = head_; n; n = n->next) {
    if (!n->notified) {
      n->notified = true;
      pendingWakeups_++;
    }
  }
  monitor_.notifyAll();
}

// ---- InterruptibleWait

InterruptibleWait::InterruptibleWait(WaitQueue& queue, WorkerIsolate* isolate)
    : isolate_(isolate), queue_(queue) {
  if (isolate_) {
    MonitorLocker lock(isolate_->waitLock_);
    isolate_->blockedOn_ = &queue_;
    lockSafely(queue_.monitor_.mutex());
  } else {
    lockSafely(queue_.monitor_.mutex());
  }
  queue_.append(&node_);
}

InterruptibleWait::~InterruptibleWait() {
  queue_.remove(&node_);
  queue_.monitor_.unlock();
  if (isolate_) {
    MonitorLocker lock(isolate_->waitLock_);
    isolate_->blockedOn_ = nullptr;
  }
}

bool InterruptibleWait::isolateInterrupted() const {
  if (!isolate_) return false;
  if (isolate_->isInterrupted()) return true;
  AvmCore* core = isolate_->core();
  return core && core->interruptReason() == kScriptTimeout;
}

bool InterruptibleWait::wait(int64_t milliseconds) {
  timedOut_ = false;
  if (isolateInterrupted()) {
    interrupted_ = true;
    return true;
  }
  queue_.consumeMark(&node_);
  queue_.waiters_.fetch_add(1, std::memory_order_acq_rel);
  const int64_t deadline = milliseconds >= 0 ? monotonicMilliseconds() + milliseconds : 0;
  bool first = true;
  for (;;) {
    if (milliseconds >= 0) {
      int64_t left = deadline - monotonicMilliseconds();
      if (left <= 0 && !first)
        timedOut_ = true;
      else if (queue_.monitor_.timedWait(left > 0 ? left : 0))
        timedOut_ = true;
    } else {
      queue_.monitor_.wait();
    }
    first = false;
    if (isolateInterrupted()) interrupted_ = true;
    if (node_.notified) {
      // An interruptAll meant for another isolate's thread: wait on unless this one ended.
      queue_.consumeMark(&node_);
      if (interrupted_ || timedOut_) break;
      continue;
    }
    break;
  }
  queue_.waiters_.fetch_sub(1, std::memory_order_acq_rel);
  return interrupted_ || timedOut_;
}

void InterruptibleWait::signal() {
  queue_.monitor_.notifyAll();
}

// ---- shared values

template <>
Atom SharedIntValue::toAtom(Toplevel*) {
  return integerAtom(value_);
}

template <>
Atom SharedDoubleValue::toAtom(Toplevel* toplevel) {
  return toplevel->core()->doubleToAtom(value_);
}

template <>
Atom SharedBooleanValue::toAtom(Toplevel*) {
  return value_ ? kTrueAtom : kFalseAtom;
}

namespace {

class VectorOutput : public DataOutput {
 public:
  VectorOutput(StreamToplevel* toplevel, std::vector<uint8_t>& bytes) : toplevel_(toplevel), bytes_(bytes) {}
  StreamToplevel* toplevel() const override { return toplevel_; }
  void write(const void* buffer, uint32_t count) override {
    auto* p = static_cast<const uint8_t*>(buffer);
    bytes_.insert(bytes_.end(), p, p + count);
  }

 private:
  StreamToplevel* toplevel_;
  std::vector<uint8_t>& bytes_;
};

class SerializedValue : public SharedValue {
 public:
  explicit SerializedValue(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  Atom toAtom(Toplevel* toplevel) override {
    BytesInput in(toplevel->streams(), bytes_.data(), static_cast<uint32_t>(bytes_.size()));
    return toplevel->streams()->readObject(3, &in);
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

SharedValue* serializeSharedValue(Toplevel* toplevel, Atom value) {
  std::vector<uint8_t> bytes;
  VectorOutput out(toplevel->streams(), bytes);
  toplevel->streams()->writeObject(3, &out, value);
  return new SerializedValue(std::move(bytes));
}

// ---- WorkerIsolate

WorkerIsolate::WorkerIsolate(int32_t id, int32_t parentId, Aggregate* aggregate)
    : id_(id), parentId_(parentId), aggregate_(aggregate) {}

WorkerIsolate::~WorkerIsolate() = default;

void WorkerIsolate::destroy() {
  Aggregate* aggregate = aggregate_.get();
  if (aggregate) aggregate->forgetThread(this);
  delete this;
}

bool WorkerIsolate::isPrimordial() const {
  Aggregate* a = aggregate_.get();
  return a && a->primordialId() == id_;
}

void WorkerIsolate::setByteCode(const uint8_t* bytes, uint32_t length) {
  code_.assign(bytes, bytes + length);
}

void WorkerIsolate::run() {
  Aggregate* aggregate = aggregate_.get();
  if (isInterrupted()) {
    aggregate->setState(this, kIsolateTerminated);
  } else {
    aggregate->setState(this, kIsolateStarting);
    doRun();
  }
  // The reference spawn took for the thread.
  release();
}

void WorkerIsolate::stop() {
  {
    MonitorLocker lock(propertyLock_);
    properties_.clear();
  }
  MonitorLocker lock(waitLock_);
  if (blockedOn_) blockedOn_->interruptAll();
}

void WorkerIsolate::interrupt() {
  MonitorLocker lock(waitLock_);
  if (blockedOn_) {
    MonitorLocker queueLock(blockedOn_->monitor());
    interrupted_.store(true, std::memory_order_release);
  } else {
    interrupted_.store(true, std::memory_order_release);
  }
}

SharedValue* WorkerIsolate::toSharedValue(Toplevel* toplevel, Atom value) {
  if (value == kUndefinedAtom) return nullptr;
  if (isInteger(value)) return new SharedIntValue(atomInteger(value));
  if (isDouble(value)) return new SharedDoubleValue(atomDouble(value));
  if (value == kTrueAtom || value == kFalseAtom) return new SharedBooleanValue(value == kTrueAtom);
  if (SharedValue* v = concurrentSharedValue(toplevel, value)) return v;
  return serializeSharedValue(toplevel, value);
}

void WorkerIsolate::setSharedProperty(const std::string& key, Toplevel* caller, Atom value) {
  std::unique_ptr<SharedValue> shared(toSharedValue(caller, value));
  MonitorLocker lock(propertyLock_);
  properties_.erase(key);
  if (shared) properties_.emplace(key, std::move(shared));
}

Atom WorkerIsolate::getSharedProperty(const std::string& key, Toplevel* caller) {
  // The copy is read back under the lock (a concurrent set would free it); a script error thrown by the
  // reading unlocks through the locker.
  MonitorLocker lock(propertyLock_);
  auto it = properties_.find(key);
  if (it == properties_.end()) return kUndefinedAtom;
  return it->second->toAtom(caller);
}

WorkerIsolate* isolateOf(AvmCore* core) {
  return core ? core->workerIsolate() : nullptr;
}

// ---- Aggregate

Aggregate::Aggregate(IsolateFactory factory) : factory_(std::move(factory)) {}

Aggregate::~Aggregate() {
  for (auto& [id, thread] : threads_) delete thread;
  threads_.clear();
  isolates_.clear();
}

void Aggregate::destroy() {
  delete this;
}

int32_t Aggregate::nextIsolateId() {
  if (idCounter_ == kMaxIsolateId || wrapped_) {
    wrapped_ = true;
    if (idCounter_ == kMaxIsolateId) idCounter_ = 1;
    MonitorLocker table(tableLock_);
    while (isolates_.count(idCounter_)) {
      idCounter_++;
      if (idCounter_ == kMaxIsolateId) idCounter_ = 1;
    }
  }
  return idCounter_++;
}

void Aggregate::setNextIdForTesting(int32_t next) {
  MonitorLocker lock(stateLock_);
  idCounter_ = next;
}

WorkerIsolate* Aggregate::newIsolate(WorkerIsolate* parent) {
  MonitorLocker lock(stateLock_);
  if (shuttingDown_) return nullptr;
  int32_t id = nextIsolateId();
  WorkerIsolate* isolate = factory_(id, parent ? parent->id() : 0, this);
  if (!isolate) return nullptr;
  {
    MonitorLocker table(tableLock_);
    isolates_[id].set(isolate);
  }
  activeCount_++;
  if (!parent) primordialId_.store(id, std::memory_order_release);
  return isolate;
}

bool Aggregate::spawn(WorkerIsolate* isolate) {
  MonitorLocker lock(stateLock_);
  auto* thread = new WorkerThread(isolate);
  isolate->incrementRef();
  if (!thread->start()) {
    isolate->release();
    setState(isolate, kIsolateFailed);
    delete thread;
    return false;
  }
  setState(isolate, kIsolateCanStart);
  MonitorLocker table(tableLock_);
  threads_[isolate->id()] = thread;
  return true;
}

void Aggregate::setState(WorkerIsolate* isolate, int32_t state) {
  MonitorLocker lock(stateLock_);
  int32_t old = isolate->state_.exchange(state, std::memory_order_acq_rel);
  switch (state) {
    case kIsolateFinishing:
      if (old != kIsolateFinishing) {
        isolate->interrupt();
        isolate->releaseHook();
      }
      break;
    case kIsolateTerminated:
      isolate->interrupt();
      break;
    case kIsolateFailed:
      isolate->failed_.store(true, std::memory_order_release);
      break;
    case kIsolateException:
      isolate->interrupt();
      isolate->releaseHook();
      break;
    default:
      break;
  }
  if (state == kIsolateTerminated || state == kIsolateFailed || state == kIsolateException) {
    // An isolate reaches a terminal state once: a second terminal store (a failed isolate's end) does
    // not count it off again.
    bool wasTerminal = old == kIsolateTerminated || old == kIsolateFailed || old == kIsolateException;
    if (!wasTerminal) activeCount_--;
    stateLock_.notifyAll();
  }
  isolate->stateChanged(state);
}

int32_t Aggregate::getState(WorkerIsolate* isolate) {
  MonitorLocker lock(stateLock_);
  return isolate->state();
}

FixedHeapRef<WorkerIsolate> Aggregate::lookupIsolate(int32_t id) {
  MonitorLocker lock(stateLock_);
  MonitorLocker table(tableLock_);
  auto it = isolates_.find(id);
  if (it == isolates_.end()) return {};
  return it->second;
}

bool Aggregate::requestTerminate(int32_t id, AvmCore* callerCore) {
  lockSafely(stateLock_.mutex());
  FixedHeapRef<WorkerIsolate> isolate;
  {
    MonitorLocker table(tableLock_);
    auto it = isolates_.find(id);
    if (it != isolates_.end()) isolate = it->second;
  }
  if (!isolate) {
    stateLock_.unlock();
    return false;
  }
  int32_t state = isolate->state();
  if ((state == kIsolateCanStart || state == kIsolateStarting || state == kIsolateRunning) &&
      !isolate->isInterrupted()) {
    setState(isolate.get(), kIsolateFinishing);
    state = kIsolateFinishing;
  }
  if (state >= kIsolateStarting) {
    MonitorLocker table(tableLock_);
    for (auto& [otherId, other] : isolates_) {
      if (other->parentId() == id) other->parentId_.store(0, std::memory_order_release);
    }
    isolates_.erase(id);
  }
  if (state == kIsolateStarting || state == kIsolateRunning || state == kIsolateFinishing) {
    AvmCore* core = isolate->core();
    if (core && core == callerCore) {
      stateLock_.unlock();
      isolate.clear();
      throwTerminated(callerCore);
    }
    if (core) core->raiseInterrupt(kTermination);
    isolate->stop();
    stateLock_.unlock();
    return true;
  }
  stateLock_.unlock();
  return false;
}

void Aggregate::requestShutdown() {
  std::vector<FixedHeapRef<WorkerIsolate>> all;
  {
    MonitorLocker lock(stateLock_);
    shuttingDown_ = true;
    MonitorLocker table(tableLock_);
    for (auto& [id, isolate] : isolates_) {
      all.push_back(isolate);
      if (isolate->isInterrupted()) continue;
      int32_t state = isolate->state();
      if (state <= kIsolateCanStart) {
        setState(isolate.get(), kIsolateTerminated);
      } else if (state <= kIsolateTerminated) {
        if (AvmCore* core = isolate->core()) core->raiseInterrupt(kTermination);
        if (!isolate->isInterrupted()) setState(isolate.get(), kIsolateFinishing);
      }
    }
  }
  for (auto& isolate : all) isolate->stop();
}

void Aggregate::waitForAll() {
  std::map<int32_t, WorkerThread*> threads;
  {
    MonitorLocker lock(stateLock_);
    while (activeCount_ > 0) stateLock_.wait();
    MonitorLocker table(tableLock_);
    isolates_.clear();
    threads.swap(threads_);
  }
  for (auto& [id, thread] : threads) {
    thread->join();
    delete thread;
  }
}

void Aggregate::forgetThread(WorkerIsolate* isolate) {
  // An isolate destroyed on another thread than its own joins that thread first.
  WorkerThread* thread = nullptr;
  {
    MonitorLocker table(tableLock_);
    auto it = threads_.find(isolate->id());
    if (it == threads_.end() || it->second == WorkerThread::current()) return;
    thread = it->second;
    threads_.erase(it);
  }
  thread->join();
  delete thread;
}

void Aggregate::runSafepointJob(SafepointJob* job) {
  MonitorLocker table(tableLock_);
  coordinator_.runJob(job);
}

void Aggregate::bindCore(AvmCore* core, WorkerIsolate* isolate) {
  isolate->core_.store(core, std::memory_order_release);
  isolate->incrementRef();
  core->setWorkerIsolate(isolate);
}

void Aggregate::startRunning(WorkerIsolate* isolate) {
  MonitorLocker lock(stateLock_);
  if (isolate->state() == kIsolateStarting) setState(isolate, kIsolateRunning);
}

void Aggregate::unbindCore(WorkerIsolate* isolate) {
  MonitorLocker lock(stateLock_);
  AvmCore* core = isolate->core();
  if (!core || core->workerIsolate() != isolate) return;
  core->setWorkerIsolate(nullptr);
  // The core may go as soon as this returns: a termination from another thread must not interrupt it then.
  isolate->core_.store(nullptr, std::memory_order_release);
  isolate->release();
}

void Aggregate::finishIsolate(WorkerIsolate* isolate) {
  MonitorLocker lock(stateLock_);
  int32_t state = isolate->state();
  if (state != kIsolateFailed && state != kIsolateException) setState(isolate, kIsolateTerminated);
  isolate->stop();
  isolate->core_.store(nullptr, std::memory_order_release);
}

void Aggregate::throwTerminated(AvmCore* core) {
  core->throwErrorOfClass(kErrorClass, kWorkerTerminatedError);
}

void Aggregate::throwAfterInterrupt(AvmCore* core) {
  if (core->interruptReason() == kScriptTimeout) core->handleInterrupt(nullptr, true);
  throwTerminated(core);
}

int32_t Aggregate::activeCount() {
  MonitorLocker lock(stateLock_);
  return activeCount_;
}

bool Aggregate::isShuttingDown() {
  MonitorLocker lock(stateLock_);
  return shuttingDown_;
}

std::vector<int32_t> Aggregate::isolatesInState(int32_t state) {
  MonitorLocker lock(stateLock_);
  MonitorLocker table(tableLock_);
  std::vector<int32_t> ids;
  for (auto& [id, isolate] : isolates_)
    if (isolate->state() == state) ids.push_back(id);
  return ids;
}

}  // namespace korvex
