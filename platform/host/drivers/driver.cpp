// The shared half of the drivers: stamping and delivering records, the frame count and the one end of a run.
// The end always runs as a posted task, so that a limit reached inside the program's frame path, or a request
// from another thread, ends the run between turns and never in the middle of the caller.
#include "platform/host/drivers/driver.h"

#include <signal.h>

#include "platform/host/clock.h"
#include "platform/host/drivers/signal_pipe.h"
#include "platform/host/log.h"

namespace host::drivers {

const char* endReasonName(EndReason reason) {
  switch (reason) {
    case EndReason::kRequested:
      return "requested";
    case EndReason::kFrameLimit:
      return "frame limit";
    case EndReason::kTerminate:
      return "terminate";
    case EndReason::kSignal:
      return "signal";
    case EndReason::kQuit:
      return "quit";
  }
  return "?";
}

Driver::Driver(RunLoop& loop) : loop_(loop) {}

Driver::~Driver() = default;

void Driver::frameShown(uint64_t index) {
  if (ending_.load()) return;
  framesShown_ = index + 1;
  if (frameLimit_ > 0 && framesShown_ >= frameLimit_) endRun(EndReason::kFrameLimit);
}

void Driver::endRun(EndReason reason) {
  if (ending_.exchange(true)) return;
  loop_.post([this, reason] { endNow(reason); });
}

void Driver::endNow(EndReason reason) {
  if (!ended_) {
    ended_ = true;
    reason_ = reason;
    logf(2, "run ends: %s\n", endReasonName(reason));
    if (endHandler_) endHandler_(reason);
  }
  loop_.stop();
}

void Driver::beginRun() {
  if (handlesSignals_ && !signals_) {
    // SIGINT and SIGTERM end the run; SIGUSR1 is the system's memory warning.
    signals_ = std::make_unique<SignalPipe>(loop_, [this](int signal) {
      if (signal != SIGUSR1) {
        endRun(EndReason::kSignal);
        return;
      }
      ScriptEvent warning;
      warning.kind = ScriptEvent::Kind::kSystem;
      warning.system = SystemEvent::kMemoryWarning;
      deliverSystem(warning);
    });
    if (!signals_->installed())
      logf(1, "SIGINT, SIGTERM and SIGUSR1 are not handled: the signal pipe is in use\n");
  }
}

EndReason Driver::finishRun() {
  signals_.reset();
  // The loop was stopped from outside before (or without) a requested end: the end still happens once.
  ending_.store(true);
  if (!ended_) {
    ended_ = true;
    if (endHandler_) endHandler_(reason_);
  }
  return reason_;
}

void Driver::deliverPointers(std::vector<PointerEvent> events) {
  if (ending_.load() || events.empty()) return;
  double now = mediaTime();
  for (PointerEvent& event : events) {
    event.timestamp = now;
    taps_.stamp(event);
    logf(3, "pointer %d %s (%.2f, %.2f) taps=%d\n", event.finger, pointerPhaseName(event.phase), event.x,
         event.y, event.tapCount);
  }
  if (pointerHandler_) pointerHandler_(events);
}

void Driver::deliverKey(KeyEvent key) {
  if (ending_.load()) return;
  key.timestamp = mediaTime();
  if (keys_.size() < kKeptKeys) keys_.push_back(key);
  if (keyHandler_) {
    keyHandler_(key);
  } else {
    logf(1, "key %s %d (no keyboard input yet)\n", key.down ? "down" : "up", key.code);
  }
}

void Driver::deliverSystem(const ScriptEvent& event) {
  if (ending_.load()) return;
  if (systemHandler_) {
    systemHandler_(event);
  } else {
    logf(1, "system event %d (no application yet)\n", static_cast<int>(event.system));
  }
}

}  // namespace host::drivers
