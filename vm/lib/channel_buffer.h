// Message channels between worker isolates: ChannelBuffer is the shared state (a FIFO of SharedValue
// messages, the open / closing / closed state, the listeners of every channel object bound to it), and
// ChannelEndpoint is what one channel object of one isolate holds: the buffer, whether that isolate is the
// sender or the receiver, and the script-facing checks of send and receive. Senders and receivers of a
// buffer wait in its one WaitQueue; every change wakes them all and each tests its own condition again, so
// a wake-up meant for a receiver is never taken by a sender waiting for room.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "vm/core/atom.h"
#include "vm/lib/fixed_heap_ref.h"
#include "vm/lib/worker_isolate.h"

namespace korvex {

class AvmCore;
class String;
class Toplevel;

// Told of a buffer's changes on the thread that made them, under the buffer's lock: it must not run script
// code there (a channel object posts the news to its own isolate's thread).
class ChannelListener {
 public:
  virtual ~ChannelListener() = default;
  virtual void stateChanged(int32_t state) = 0;
  virtual void messageArrived() = 0;
};

class ChannelBuffer : public FixedHeapRCObject {
 public:
  enum State : int32_t { kOpen = 0, kClosing = 1, kClosed = 2 };

  ChannelBuffer(int64_t id, int32_t senderId, int32_t receiverId)
      : id_(id), senderId_(senderId), receiverId_(receiverId) {}

  int64_t id() const { return id_; }
  int32_t senderId() const { return senderId_; }
  int32_t receiverId() const { return receiverId_; }

  // Appends the message that make() converts (called under the lock, once there is room): with a limit of
  // 1 or more, first waits until fewer than limit messages are queued; with 0, afterwards waits until the
  // queue is empty; a negative limit never waits. False when the isolate was interrupted or the channel
  // left the open state meanwhile (then nothing was appended, or the wait for an empty queue was cut).
  bool send(WorkerIsolate* isolate, int32_t queueLimit, const std::function<SharedValue*()>& make);
  // The oldest message (null *out for an undefined one). Without block an empty queue answers false at
  // once; with block, waits until a message arrives, the channel is closed or the isolate is interrupted.
  bool receive(WorkerIsolate* isolate, bool block, std::unique_ptr<SharedValue>* out);
  // Open → closing (messages queued) or closed (none); a closing channel is closed by its last receive.
  void close();

  int32_t state();
  bool messageAvailable();
  int32_t queuedCount();
  void addListener(ChannelListener* listener);
  void removeListener(ChannelListener* listener);

 protected:
  void destroy() override { delete this; }

 private:
  // Waits while more than n messages are queued and the channel is open; true when interrupted.
  bool waitForRoom(InterruptibleWait& wait, size_t n);
  void notifyStateChanged();

  const int64_t id_;
  const int32_t senderId_;
  const int32_t receiverId_;
  WaitQueue queue_;  // its monitor guards everything below
  int32_t state_ = kOpen;
  std::deque<std::unique_ptr<SharedValue>> messages_;
  std::vector<ChannelListener*> listeners_;
};

// One isolate's view of a channel: what the script class's send, receive, close and state natives do.
class ChannelEndpoint {
 public:
  // Sender and receiver are decided by the isolate the endpoint is bound in.
  ChannelEndpoint(ChannelBuffer* buffer, WorkerIsolate* isolate);

  bool isSender() const { return isSender_; }
  bool isReceiver() const { return isReceiver_; }
  ChannelBuffer* buffer() const { return buffer_.get(); }

  // ArgumentError 3736 when not the sender; IOError 3738 when the channel is closing or closed.
  void send(Toplevel* toplevel, Atom value, int32_t queueLimit);
  // ArgumentError 3737 when not the receiver; IOError 3738 when closed (a closing channel still delivers);
  // undefined when nothing arrived.
  Atom receive(Toplevel* toplevel, bool block);
  // "open", "closing" or "closed".
  String* stateName(Toplevel* toplevel);

 private:
  // IOError 3738, unless the isolate is going away anyway.
  void checkOpen(Toplevel* toplevel);

  FixedHeapRef<ChannelBuffer> buffer_;
  WorkerIsolate* isolate_;
  bool isSender_;
  bool isReceiver_;
};

// Worker.createMessageChannel: a buffer from the sender's isolate to the receiver's (0 for a Worker without
// one), numbered from a process-wide counter.
ChannelBuffer* newChannelBuffer(WorkerIsolate* sender, WorkerIsolate* receiver);
// Worker.terminate: 0 with *result set, or 3732 (IllegalOperationError) for the main program's Worker.
// A worker terminating itself gets Error 1513 thrown through callerCore.
int32_t terminateWorker(WorkerIsolate* worker, AvmCore* callerCore, bool* result);
// Worker.start: 0 when started (or nothing to start), else the IllegalOperationError id: 1511 already
// started, 1521 the caller is not the worker's parent, 1512 it failed before.
int32_t startWorker(WorkerIsolate* worker, WorkerIsolate* caller, const uint8_t* code, uint32_t length);
// Worker.state as scripts see it: "new", "running" or "terminated" ("aborted" without an isolate).
const char* workerStateName(WorkerIsolate* worker);

}  // namespace korvex
