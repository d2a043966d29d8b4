// The native halves of vexil.system::Worker, WorkerDomain and MessageChannel over the VM's isolates and
// channel buffers (vm/lib/worker_isolate.h, channel_buffer.h). A WorkerObject stands for one isolate in
// one toplevel (the toplevel's registry keeps it under the isolate's id, so a Worker that reaches the
// toplevel again is the same object); a MessageChannelObject is one toplevel's end of a ChannelBuffer,
// told of the buffer's changes on other threads through its ChannelListener, which posts them to its own
// player's thread, where the events are dispatched.
// Header-only: the platform library's tables size them in every executable.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "natives/events/event_dispatcher_object.h"
#include "vm/gc/gc_member.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/channel_buffer.h"
#include "vm/lib/fixed_heap_ref.h"
#include "vm/lib/worker_isolate.h"

namespace coreplayer {

class WorkerObject : public EventDispatcherObject {
 public:
  WorkerObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  ~WorkerObject() override { byteCode = nullptr; }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    EventDispatcherObject::gcTrace(gc, cursor);
    byteCode.trace(gc);
    return false;
  }

  // Null when the aggregate refused to make one (it was shutting down).
  korvex::FixedHeapRef<korvex::WorkerIsolate> isolate;
  // The worker's code until start hands it to the isolate.
  QZgc::RCMember<korvex::ByteArrayObject> byteCode;
};

class WorkerDomainObject : public korvex::ScriptObject {
 public:
  WorkerDomainObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : ScriptObject(vtable, delegate) {}
};

class MessageChannelObject;

// What a channel object hears from its buffer, on the thread that changed it and under the buffer's lock:
// it only posts the news to the object's own player thread.
class MessageChannelListener final : public korvex::ChannelListener {
 public:
  explicit MessageChannelListener(MessageChannelObject* owner) : owner_(owner) {}
  void stateChanged(int32_t state) override;
  void messageArrived() override;

 private:
  MessageChannelObject* owner_;
};

class MessageChannelObject : public EventDispatcherObject {
 public:
  MessageChannelObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  // Leaves the buffer's listeners, closes the channel and lets the buffer go.
  ~MessageChannelObject() override;

  // Binds the object to a buffer in its own isolate: sender or receiver by that isolate's id, the
  // listener entered, the messages already queued pending.
  void bind(korvex::ChannelBuffer* buffer);
  korvex::ChannelBuffer* buffer() const { return endpoint ? endpoint->buffer() : nullptr; }

  // On the object's own player thread: a "channelState" event when the state changed since the last one
  // dispatched; a "channelMessage" event, or one more pending message while nobody listens.
  void deliverStateEvent();
  void deliverMessageEvent();

  std::unique_ptr<korvex::ChannelEndpoint> endpoint;
  std::unique_ptr<MessageChannelListener> listener;
  // The isolate whose player thread gets this object's news (the object's own; null outside every aggregate).
  korvex::FixedHeapRef<korvex::WorkerIsolate> home;
  int32_t lastState = 0;
  // Read by the listener on other threads.
  std::atomic<bool> stateListened{false};
  bool messageListened = false;
  int32_t pendingMessages = 0;
};

}  // namespace coreplayer
