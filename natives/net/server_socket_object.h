// The native half of ServerSocket: `ServerSocketObject` (the event dispatcher, application and runtime
// content only) and its `ServerSocketListener`, a request of the player over the platform's listening
// transport (made by the player's component factory) whose accept thread posts each accepted descriptor to
// the player thread. There it becomes a connected Socket, handed out in a "connect" event.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "natives/events/event_dispatcher_object.h"
#include "net/platform/listening_transport.h"
#include "platform/host/threads/safe_thread.h"
#include "player/core/player/async_messages.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class ServerSocketObject;

class ServerSocketListener final : public NetworkASync {
 public:
  // How long the accept thread waits after an accept that failed for want of descriptors.
  static constexpr int32_t kExhaustedBackOffMs = 100;
  static constexpr uint32_t kStopWaitMs = 2000;

  ServerSocketListener(CorePlayer* player, ServerSocketObject* owner,
                       std::unique_ptr<ListeningTransport> transport);
  ~ServerSocketListener() override;

  ListeningTransport* transport() const { return transport_.get(); }
  // Starts the accept thread; a listener whose thread runs starts none.
  bool startListening(int32_t backlog);
  // Marks the listener cancelled, closes the socket (which ends the blocked accept) and forgets the owner.
  void stop();
  void onCancel() override;
  // Player thread: an accepted descriptor reaches the owner as a connected Socket.
  void accepted(int fd);
  ServerSocketObject* owner() const { return owner_; }

 private:
  static void threadEntry(void* self);
  void acceptLoop();

  ServerSocketObject* owner_;
  std::unique_ptr<ListeningTransport> transport_;
  host::TSafeThread thread_;
  std::atomic<int32_t> backlog_{0};
  std::atomic<bool> stopping_{false};
};

class ServerSocketObject final : public EventDispatcherObject {
 public:
  static constexpr int32_t kInvalidSocket = 2002;     // IOError
  static constexpr int32_t kInvalidPort = 2003;       // RangeError
  static constexpr int32_t kInvalidParameter = 2004;  // ArgumentError
  static constexpr int32_t kOutOfBounds = 2006;       // RangeError
  static constexpr int32_t kApplicationOnly = 3205;   // SecurityError

  ServerSocketObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~ServerSocketObject() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  void bind(int32_t localPort, const std::string& localAddress);
  void listen(int32_t backlog);
  void close();
  korvex::String* localAddress() const;
  int32_t localPort() const;

  // The listener ends: a "close" event when it is armed (not for a close the script asked for), unless the
  // player is quitting; the socket cannot be bound again.
  void stopListening();
  // Player thread: a connected Socket around the accepted connection, in a "connect" event.
  void accepted(std::unique_ptr<SocketRequest> connection);

  ServerSocketListener* listener = nullptr;  // deleted by the player's request registry once cancelled
  bool listening = false;
  bool bound = false;
  bool closed = false;
  bool closeEventArmed = true;
  // The code context of the constructing code: accepted sockets are made as its code.
  QZgc::GCMember<QZgc::GCObject> codeContext;
};

// Construction: SecurityError 3205 unless the constructing code is application or runtime content.
korvex::ScriptObject* createServerSocketObjectInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
