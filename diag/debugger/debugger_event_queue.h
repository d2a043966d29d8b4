// What the socket thread hands a player's debugger: one queue of events per player, filled on the socket
// thread and drained on the player's main thread. Every lock and wait is safepoint-aware, so a script thread
// waiting here never holds up a collection.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "vm/lib/thread_primitives.h"

namespace diag {

struct DebuggerSocketEvent {
  enum class Kind { Data = 0, Closed = 1, ConnectResult = 2 };
  Kind kind = Kind::Data;
  // For ConnectResult: 0 connected, anything else failed.
  int32_t status = 0;
  // For Data: the message's id and payload, without the length word.
  std::vector<uint8_t> bytes;
};

class DebuggerSocketEventQueue {
 public:
  void push(DebuggerSocketEvent event);
  // The oldest event, when there is one.
  bool pop(DebuggerSocketEvent* event);
  // As pop, waiting up to timeoutMs for an event to arrive.
  bool waitPop(DebuggerSocketEvent* event, int64_t timeoutMs);
  bool empty();

 private:
  korvex::RecursiveMonitor monitor_;
  std::deque<DebuggerSocketEvent> events_;
};

}  // namespace diag
