// `DebuggerSocket`, the one TCP stream to the debugging tool: outgoing bytes queued by the players' main
// thread and written on flush, incoming bytes cut into messages on the socket thread and pushed to the
// active player's queue. Its owner (`RemoteDebugger`) serialises every call under its monitor except the
// queue pointer, which has a mutex of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "diag/debugger/data_recorder.h"
#include "diag/debugger/debugger_event_queue.h"
#include "diag/debugger/message_reader.h"
#include "platform/host/net/stream_socket.h"

namespace diag {

class DebuggerSocket {
 public:
  // As `RemoteDebugger::state` reports them.
  enum State { kClosed = 0, kConnecting = 1, kConnected = 3 };

  DebuggerSocket() = default;
  ~DebuggerSocket();

  // Takes a connected stream (an accepted descriptor or a finished connect).
  void attach(std::unique_ptr<host::net::StreamSocket> stream);
  void setConnecting() { state_ = kConnecting; }
  State state() const { return state_; }
  bool closed() const { return closed_; }

  void setEventQueue(DebuggerSocketEventQueue* queue);
  // Posts to the current queue, when there is one.
  void post(DebuggerSocketEvent event);

  // Queues bytes for the next flush; dropped once the socket is closed.
  void queueBytes(const void* bytes, size_t count);
  // Writes what the stream takes now; the rest waits for the next flush or I/O pass.
  void flush();
  // One I/O pass: writes what waits, reads what arrived and queues every complete message. A
  // `CommandSelectPlayer` stops the pass before it is queued and answers its player id (0 otherwise): the
  // owner selects that player outside its monitor and the next pass queues the message to the new player.
  uint32_t pump();
  // Marks the socket cancelled and closes its stream; a closed socket takes nothing more.
  void close();

 private:
  void fail();

  std::unique_ptr<host::net::StreamSocket> stream_;
  State state_ = kClosed;
  bool closed_ = false;
  DataRecorder outgoing_;
  MessageFramer incoming_;
  // The front message is a select whose selection has been made: queue it now.
  bool selectionMade_ = false;
  std::mutex queueMutex_;
  DebuggerSocketEventQueue* queue_ = nullptr;
};

}  // namespace diag
