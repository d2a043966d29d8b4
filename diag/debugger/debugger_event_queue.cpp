// The per-player event queue of the debugger connection.
#include "diag/debugger/debugger_event_queue.h"

namespace diag {

void DebuggerSocketEventQueue::push(DebuggerSocketEvent event) {
  korvex::MonitorLocker lock(monitor_);
  events_.push_back(std::move(event));
  monitor_.notifyAll();
}

bool DebuggerSocketEventQueue::pop(DebuggerSocketEvent* event) {
  korvex::MonitorLocker lock(monitor_);
  if (events_.empty()) return false;
  *event = std::move(events_.front());
  events_.pop_front();
  return true;
}

bool DebuggerSocketEventQueue::waitPop(DebuggerSocketEvent* event, int64_t timeoutMs) {
  korvex::MonitorLocker lock(monitor_);
  if (events_.empty()) monitor_.timedWait(timeoutMs);
  if (events_.empty()) return false;
  *event = std::move(events_.front());
  events_.pop_front();
  return true;
}

bool DebuggerSocketEventQueue::empty() {
  korvex::MonitorLocker lock(monitor_);
  return events_.empty();
}

}  // namespace diag
