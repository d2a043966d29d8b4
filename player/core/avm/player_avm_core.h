// PlayerAvmCore: the player's script VM core, one per CorePlayer (held in the player's `avmCore`). Beyond the
// VM core it keeps the player's table of constant strings, the platform script library (parsed into a
// domain of its own at construction), the stack-overflow guard, the console that turns VM output into
// trace lines, the compatibility flags by content version and the script-timeout watchdog of the root
// player: a thread that interrupts a script running past its deadline.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "player/core/avm/player_constant_strings.h"
#include "player/core/player/player_parts.h"
#include "vm/core/avm_core.h"
#include "vm/core/compatibility_flags.h"
#include "vm/core/print_writer.h"

namespace korvex {
class Domain;
class PoolObject;
class String;
class Toplevel;
}  // namespace korvex

namespace coreplayer {

class CorePlayer;
class PlayerAvmCore;

// The VM's flags of a content version, and the player's own 64-bit mask of behaviour changes (player code
// tests these bits by number; bit 14 enables the "allComplete" broadcast without a debugger).
struct PlayerCompatibilityFlags {
  korvex::CompatibilityFlags vm;
  uint64_t playerMask = 0;
  bool has(int bit) const { return bit >= 0 && bit < 64 && (playerMask >> bit & 1) != 0; }
};

// Collects VM output byte by byte; a line feed hands the collected line (without it) to the core's
// trace-line output and starts a new one.
class ConsoleStream : public korvex::OutputStream {
 public:
  explicit ConsoleStream(PlayerAvmCore* core) : core_(core) {}
  using OutputStream::write;
  void write(const char* chars, size_t length) override;
  const std::string& pending() const { return line_; }

 private:
  PlayerAvmCore* core_;
  std::string line_;
};

class PlayerAvmCore : public korvex::AvmCore, public PlayerVm {
 public:
  // The script-timeout default when the player has no limit of its own.
  static constexpr int32_t kDefaultScriptTimeoutMs = 15000;
  static constexpr uintptr_t kStackMargin = 32768;
  // Runs inside the player's entry (its collector entered). A root player's core starts the watchdog.
  PlayerAvmCore(CorePlayer* player, bool debuggerEnabled);
  ~PlayerAvmCore() override;
  PlayerAvmCore(const PlayerAvmCore&) = delete;
  PlayerAvmCore& operator=(const PlayerAvmCore&) = delete;

  CorePlayer* player() const { return player_; }
  bool debuggerEnabled() const { return debuggerEnabled_; }

  // Entry index (0 to 572) of the constant-string table; callers pass constants, so no range check.
  korvex::String* constantString(int32_t index) const { return constantStrings_[index]; }

  // The platform library: parsed once by the constructor into its own domain.
  void loadPlatformLibrary();
  korvex::PoolObject* platformPool() const { return platformPool_; }
  korvex::Domain* platformDomain() const { return platformDomain_; }

  // ---- console
  korvex::PrintWriter& console() { return consoleWriter_; }
  const ConsoleStream& consoleStream() const { return consoleStream_; }
  // One finished console line; the player's log receives it.
  virtual void traceLine(const std::string& line);

  // ---- compatibility flags
  static PlayerCompatibilityFlags newCompatibilityFlags(int32_t level);

  // ---- stack guard
  // The base (lowest address) of the player thread's stack; the normal limit lies kStackMargin above it.
  void initStackLimit();
  void setStackBase(uintptr_t base);
  uintptr_t stackBase() const { return stackBase_; }
  uintptr_t normalStackLimit() const { return normalLimit_; }
  int32_t overflowCount() const { return overflowCount_; }
  // Throws StackOverflowError 1023; after more than three overflows without recovery it cannot be caught.
  [[noreturn]] void handleStackOverflow(korvex::Toplevel* toplevel);
  // Called as frames unwind: back at or above the normal limit the overflow count is reset.
  void checkStackRecovery(int32_t kind);
  void checkStackRecoveryAt(uintptr_t position, int32_t kind);

  // ---- script timeout
  bool watchdogRunning() const { return watchdog_.joinable(); }
  // Arms the deadline at now + the player's script time limit (the outermost script entry does this) and
  // drops a timeout interrupt the watchdog posted after an earlier script had already returned.
  void armScriptTimeout();
  void disarmScriptTimeout();
  // Serves a timeout interrupt: the first expiry throws the catchable 1502 and grants the time again;
  // the next, or a termination (kind 2), throws the uncatchable 1503.
  [[noreturn]] void handleScriptTimeout(korvex::Toplevel* toplevel, int32_t kind);
  [[noreturn]] void raiseFatalTimeout(korvex::Toplevel* toplevel);
  void pauseScriptTimeout();
  void resumeScriptTimeout();
  // One watchdog pass: true when the deadline has passed and the interrupt was requested.
  bool watchdogCheck();
  // A switch that turns the script timeout off (the watchdog then never interrupts).
  void setScriptTimeoutSuppressed(bool on) { timeoutSuppressed_.store(on); }
  bool fatalTimeoutRaised() const { return fatalTimeoutRaised_; }
  struct TimeoutState {
    uint32_t deadline;
    uint32_t pauseStart;
    bool armed;
    bool paused;
    bool warned;
  };
  TimeoutState timeoutState();

  // ---- the VM core's host operations
  int32_t defaultApiVersion() override;
  void interrupt() override;
  void stackOverflow() override;
  uintptr_t stackBoundary() override { return stackBase_; }
  void setStackBoundary(uintptr_t base) override { setStackBase(base); }
  void enterOutermostTry() override;

  // ---- the player's view of its core
  bool insideScript() const override { return exceptionFrame != nullptr; }
  void pauseTimeoutClock() override { pauseScriptTimeout(); }
  void resumeTimeoutClock() override { resumeScriptTimeout(); }

 private:
  uint32_t nowMs();
  [[noreturn]] void throwError(int32_t id, bool uncatchable);
  void watchdogMain();
  void stopWatchdog();

  CorePlayer* player_;
  bool debuggerEnabled_;
  bool fatalTimeoutRaised_ = false;
  korvex::Domain* platformDomain_ = nullptr;
  korvex::PoolObject* platformPool_ = nullptr;
  korvex::String* constantStrings_[kPlayerConstantStringCount] = {};

  uintptr_t stackBase_ = 0;
  uintptr_t normalLimit_ = 0;
  int32_t overflowHandlerDepth_ = 0;
  int32_t overflowCount_ = 0;

  ConsoleStream consoleStream_{this};
  korvex::PrintWriter consoleWriter_{this, &consoleStream_};

  std::recursive_mutex timeoutLock_;
  std::condition_variable_any timeoutWake_;
  bool stopRequested_ = false;
  uint32_t timeoutDeadline_ = 0;
  uint32_t pauseStart_ = 0;
  bool timeoutArmed_ = false;
  bool timeoutPaused_ = false;
  bool timeoutWarned_ = false;
  std::atomic<bool> timeoutSuppressed_{false};
  std::thread watchdog_;
};

// Runs player work under the script timeout: outside any script it arms the deadline, and its end disarms
// it again, so the watchdog never interrupts the player while no script of this scope runs.
class ScriptTimeoutScope {
 public:
  explicit ScriptTimeoutScope(PlayerAvmCore* core) : core_(core), armedByScope_(!core->insideScript()) {
    if (armedByScope_) core_->armScriptTimeout();
  }
  ~ScriptTimeoutScope() {
    if (armedByScope_) core_->disarmScriptTimeout();
  }
  ScriptTimeoutScope(const ScriptTimeoutScope&) = delete;
  ScriptTimeoutScope& operator=(const ScriptTimeoutScope&) = delete;

 private:
  PlayerAvmCore* core_;
  bool armedByScope_;
};

}  // namespace coreplayer
