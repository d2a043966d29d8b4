// Message channels: the shared buffer and one isolate's endpoint; starting workers and their state names.
#include "vm/lib/channel_buffer.h"

#include <algorithm>
#include <atomic>

#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/lib/thread_primitives.h"

namespace korvex {

namespace {

enum ChannelErrorId : int32_t {
  kNotASender = 3736,
  kNotAReceiver = 3737,
  kChannelClosed = 3738,
};

}  // namespace

// ---- ChannelBuffer

bool ChannelBuffer::waitForRoom(InterruptibleWait& wait, size_t n) {
  while (messages_.size() > n && state_ == kOpen) {
    if (wait.wait(-1) && wait.interrupted()) return true;
  }
  return false;
}

void ChannelBuffer::notifyStateChanged() {
  for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it) (*it)->stateChanged(state_);
}

bool ChannelBuffer::send(WorkerIsolate* isolate, int32_t queueLimit,
                         const std::function<SharedValue*()>& make) {
  InterruptibleWait wait(queue_, isolate);
  if (queueLimit >= 1) {
    if (waitForRoom(wait, static_cast<size_t>(queueLimit - 1)) || state_ != kOpen) return false;
  }
  messages_.emplace_back(make());
  for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it) (*it)->messageArrived();
  wait.signal();
  if (queueLimit == 0) {
    if (waitForRoom(wait, 0) || state_ != kOpen) return false;
  }
  return true;
}

bool ChannelBuffer::receive(WorkerIsolate* isolate, bool block, std::unique_ptr<SharedValue>* out) {
  InterruptibleWait wait(queue_, isolate);
  if (messages_.empty()) {
    if (!block) return false;
    while (messages_.empty() && state_ == kOpen) {
      if (wait.wait(-1) && wait.interrupted()) return false;
    }
    if (messages_.empty()) return false;
  }
  *out = std::move(messages_.front());
  messages_.pop_front();
  if (state_ == kClosing && messages_.empty()) {
    state_ = kClosed;
    notifyStateChanged();
  }
  // A sender may be waiting for room.
  wait.signal();
  return true;
}

void ChannelBuffer::close() {
  MonitorLocker lock(queue_.monitor());
  if (state_ == kOpen) {
    state_ = messages_.empty() ? kClosed : kClosing;
    notifyStateChanged();
  }
  queue_.monitor().notifyAll();
}

int32_t ChannelBuffer::state() {
  MonitorLocker lock(queue_.monitor());
  return state_;
}

bool ChannelBuffer::messageAvailable() {
  MonitorLocker lock(queue_.monitor());
  return !messages_.empty();
}

int32_t ChannelBuffer::queuedCount() {
  MonitorLocker lock(queue_.monitor());
  return static_cast<int32_t>(messages_.size());
}

void ChannelBuffer::addListener(ChannelListener* listener) {
  MonitorLocker lock(queue_.monitor());
  listeners_.push_back(listener);
}

void ChannelBuffer::removeListener(ChannelListener* listener) {
  MonitorLocker lock(queue_.monitor());
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// ---- ChannelEndpoint

ChannelEndpoint::ChannelEndpoint(ChannelBuffer* buffer, WorkerIsolate* isolate)
    : buffer_(buffer),
      isolate_(isolate),
      isSender_(isolate && isolate->id() == buffer->senderId()),
      isReceiver_(isolate && isolate->id() == buffer->receiverId()) {}

void ChannelEndpoint::checkOpen(Toplevel* toplevel) {
  // A worker that is being terminated or whose program is ending gets no error for a channel that closed
  // under it.
  if (isolate_ && !isolate_->isPrimordial() &&
      (isolate_->isInterrupted() || isolate_->state() >= kIsolateFinishing))
    return;
  toplevel->throwIOError(kChannelClosed);
}

void ChannelEndpoint::send(Toplevel* toplevel, Atom value, int32_t queueLimit) {
  if (!isSender_) toplevel->throwArgumentError(kNotASender);
  if (buffer_->state() != ChannelBuffer::kOpen) checkOpen(toplevel);
  WorkerIsolate* isolate = isolate_;
  bool sent = buffer_->send(isolate, queueLimit, [&] { return isolate->toSharedValue(toplevel, value); });
  if (!sent && buffer_->state() != ChannelBuffer::kOpen) checkOpen(toplevel);
}

Atom ChannelEndpoint::receive(Toplevel* toplevel, bool block) {
  if (!isReceiver_) toplevel->throwArgumentError(kNotAReceiver);
  if (buffer_->state() == ChannelBuffer::kClosed) checkOpen(toplevel);
  std::unique_ptr<SharedValue> message;
  if (!buffer_->receive(isolate_, block, &message)) {
    if (block && buffer_->state() == ChannelBuffer::kClosed) checkOpen(toplevel);
    return kUndefinedAtom;
  }
  return message ? message->toAtom(toplevel) : kUndefinedAtom;
}

String* ChannelEndpoint::stateName(Toplevel* toplevel) {
  static const char* const kNames[] = {"open", "closing", "closed"};
  int32_t s = buffer_->state();
  if (s < 0 || s > 2) return nullptr;
  return toplevel->core()->internStringLatin1(kNames[s]);
}

// ---- workers

ChannelBuffer* newChannelBuffer(WorkerIsolate* sender, WorkerIsolate* receiver) {
  static std::atomic<int32_t> counter{0};
  int32_t id = counter.fetch_add(1, std::memory_order_acq_rel) + 1;
  return new ChannelBuffer(id, sender ? sender->id() : 0, receiver ? receiver->id() : 0);
}

int32_t terminateWorker(WorkerIsolate* worker, AvmCore* callerCore, bool* result) {
  *result = false;
  if (worker && worker->isPrimordial()) return 3732;
  if (worker) *result = worker->aggregate()->requestTerminate(worker->id(), callerCore);
  return 0;
}

int32_t startWorker(WorkerIsolate* worker, WorkerIsolate* caller, const uint8_t* code, uint32_t length) {
  if (!worker) return 0;
  if (worker->state() != kIsolateNew) return 1511;
  if (!caller || worker->parentId() != caller->id()) return 1521;
  if (worker->isFailed()) return 1512;
  worker->setByteCode(code, length);
  worker->aggregate()->spawn(worker);
  return 0;
}

const char* workerStateName(WorkerIsolate* worker) {
  static const char* const kNames[] = {"none",      "new",        "canstart", "starting", "running",
                                       "finishing", "terminated", "failed",   "aborted",  "exception"};
  if (!worker) return kNames[kIsolateAborted];
  // Read under the aggregate's lock: a state seen here has been told to its listeners already.
  Aggregate* aggregate = worker->aggregate();
  int32_t s = aggregate ? aggregate->getState(worker) : worker->state();
  switch (s) {
    case kIsolateFailed:
    case kIsolateAborted:
    case kIsolateException:
      s = kIsolateTerminated;
      break;
    case kIsolateCanStart:
    case kIsolateStarting:
      s = kIsolateNew;
      break;
    case kIsolateFinishing:
      s = kIsolateRunning;
      break;
    default:
      break;
  }
  return kNames[s];
}

}  // namespace korvex
