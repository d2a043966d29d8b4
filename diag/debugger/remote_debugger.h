// `RemoteDebugger`, the one connection object of the players' shared agent: it owns the `DebuggerSocket`
// and the socket thread that drives it. Everything the players' main threads call takes the monitor; the
// socket thread takes it for one I/O pass at a time and sleeps 1 ms between passes. A player selection that
// the tool asks for is made after the pass, outside the monitor, so that the players lock is always taken
// before the monitor.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "diag/debugger/debugger_event_queue.h"
#include "diag/debugger/debugger_socket.h"
#include "platform/host/threads/safe_thread.h"
#include "vm/lib/thread_primitives.h"

namespace diag {

// Who makes a player active when the tool selects one (the agent).
class PlayerSelector {
 public:
  virtual ~PlayerSelector() = default;
  virtual bool selectPlayer(uint32_t playerId) = 0;
};

class RemoteDebugger : public std::enable_shared_from_this<RemoteDebugger> {
 public:
  static constexpr int kThreadKind = 110;
  static constexpr uint32_t kStopWaitMs = 2000;
  // The bound on an outgoing connect: a player never hangs on an unreachable tool.
  static constexpr int kConnectTimeoutMs = 5000;

  explicit RemoteDebugger(PlayerSelector* selector);
  ~RemoteDebugger();

  // Makes a socket (on `descriptor`, an accepted connection, or unconnected with -1) posting to `queue`
  // and starts the socket thread; true when there is a socket.
  bool start(DebuggerSocketEventQueue* queue, int descriptor);
  // Connects the unconnected socket; the outcome arrives as a `ConnectResult` event.
  void connect(const std::string& host, int port);
  // Queues a message of a player; a player other than the last one is announced with `ReportPlayerSwitch`
  // first (id 0 never is). Dropped without a socket or while it is closed.
  void send(uint32_t playerId, const void* bytes, size_t count);
  void flush();
  // 0 no socket or closed, 1 connecting, 3 connected.
  int state();
  void setEventQueue(DebuggerSocketEventQueue* queue);
  void close();
  // Closes the socket, forgets the selector and stops the socket thread (waiting up to 2 s; a thread that
  // does not stop in time keeps this object alive until it ends). The agent calls it before it goes.
  void shutdown();

 private:
  static void threadEntry(void* argument);
  void run();
  void connectNow(std::string host, int port, uint64_t attempt);

  korvex::RecursiveMonitor monitor_;
  std::unique_ptr<DebuggerSocket> socket_;
  uint32_t lastPlayerId_ = 0;
  // A connect asked for and not yet made; the attempt number tells a stale result from the current one.
  bool connectPending_ = false;
  std::string connectHost_;
  int connectPort_ = 0;
  uint64_t attempt_ = 0;
  std::unique_ptr<host::TSafeThread> thread_;
  // The socket thread runs its loop (cleared under the monitor as it leaves, so start never counts on a
  // thread that is on its way out).
  bool threadActive_ = false;
  // Guards the selector against the agent's shutdown while the socket thread selects.
  std::mutex selectorMutex_;
  PlayerSelector* selector_;
};

}  // namespace diag
