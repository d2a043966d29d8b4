// What every driver shares: the system around the application on the main thread. A driver runs the main run
// loop until the run ends, delivers pointer and key records to the handlers the program installs (stamped
// with the clock and with their tap counts), counts the frames the program shows it, and ends the run once:
// at a frame limit, on a request, or on SIGINT or SIGTERM (through a SignalPipe), calling the end-of-run
// handler exactly once before run() returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/host/drivers/input_script.h"
#include "platform/host/drivers/pointer_event.h"
#include "platform/host/drivers/tap_counter.h"
#include "platform/host/runloop/run_loop.h"

namespace host::drivers {

class SignalPipe;

enum class EndReason { kRequested, kFrameLimit, kTerminate, kSignal, kQuit };

const char* endReasonName(EndReason reason);

class Driver {
 public:
  // One call per input moment: the records of the fingers that changed together, all of one phase (a touch
  // handler's set of touches).
  using PointerHandler = std::function<void(const std::vector<PointerEvent>&)>;
  using KeyHandler = std::function<void(const KeyEvent&)>;
  using EndHandler = std::function<void(EndReason)>;
  using SystemHandler = std::function<void(const ScriptEvent&)>;

  explicit Driver(RunLoop& loop);
  virtual ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  void setPointerHandler(PointerHandler handler) { pointerHandler_ = std::move(handler); }
  // Until the player takes keyboard input, keys are kept (keys()) and logged; the handler is optional.
  void setKeyHandler(KeyHandler handler) { keyHandler_ = std::move(handler); }
  void setEndOfRunHandler(EndHandler handler) { endHandler_ = std::move(handler); }
  // The system's events of the input script (activation changes, memory warnings); logged without one.
  void setSystemHandler(SystemHandler handler) { systemHandler_ = std::move(handler); }
  // The run ends once `frames` frames have been shown (0: no limit).
  void setFrameLimit(uint64_t frames) { frameLimit_ = frames; }
  // Whether run() ends the run on SIGINT and SIGTERM (default true). Set before run().
  void setHandlesSignals(bool handles) { handlesSignals_ = handles; }

  // The program's frame path calls this on the main thread after each presented frame, `index` counting from
  // 0.
  virtual void frameShown(uint64_t index);
  uint64_t framesShown() const { return framesShown_; }

  // Runs the loop until the run ends; the end-of-run handler has run once when it returns.
  virtual EndReason run() = 0;
  // Any thread: ends the run on a later turn of the loop (only the first request counts).
  void endRun(EndReason reason = EndReason::kRequested);
  bool ending() const { return ending_.load(); }

  // The key records so far (the first kKeptKeys).
  const std::vector<KeyEvent>& keys() const { return keys_; }
  static constexpr size_t kKeptKeys = 4096;
  RunLoop& loop() { return loop_; }

 protected:
  // Stamps the records with the clock and their tap counts and hands them to the pointer handler.
  void deliverPointers(std::vector<PointerEvent> events);
  void deliverKey(KeyEvent key);
  void deliverSystem(const ScriptEvent& event);
  // Run() brackets: installs the signal pipe, and afterwards calls the end handler when the run ended without
  // one (the loop was stopped from outside).
  void beginRun();
  EndReason finishRun();

 private:
  void endNow(EndReason reason);

  RunLoop& loop_;
  PointerHandler pointerHandler_;
  KeyHandler keyHandler_;
  EndHandler endHandler_;
  SystemHandler systemHandler_;
  TapCounter taps_;
  std::vector<KeyEvent> keys_;
  std::unique_ptr<SignalPipe> signals_;
  uint64_t frameLimit_ = 0;
  uint64_t framesShown_ = 0;
  bool handlesSignals_ = true;
  std::atomic<bool> ending_{false};           // an end was requested
  bool ended_ = false;                        // the end handler ran (main thread)
  EndReason reason_ = EndReason::kRequested;  // main thread
};

}  // namespace host::drivers
