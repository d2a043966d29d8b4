// `PlayerDebugger`, a player's end of the remote debugging conversation: it connects to the debugging tool
// once a movie's debugger tag has set a password in a player started for debugging, greets the tool,
// reports script output, holds the player after every frame that sent something until the tool catches up,
// and hands what the tool sends to the command dispatch. Runs on the player's main thread; bytes go through
// the shared agent's `RemoteDebugger`.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "diag/debugger/data_recorder.h"
#include "diag/debugger/debugger_event_queue.h"
#include "diag/debugger/debugger_messages.h"
#include "diag/debugger/message_reader.h"
#include "diag/debugger/player_debugger_agent.h"
#include "player/core/player/player_parts.h"

namespace diag {

class PlayerDebugger : public coreplayer::PlayerDebugger {
 public:
  // Why the player stopped last.
  enum BreakReason {
    kNoBreak = 0,
    kBreakpoint = 1,
    kWatch = 2,
    kFault = 3,
    kStopRequest = 4,
    kStep = 5,
    kAwaitingMovie = 7
  };
  static constexpr int kConnectAttempts = 4;
  static constexpr int kConnectRetryMs = 10;

  PlayerDebugger();
  ~PlayerDebugger() override;

  // ---- the core player's calls
  void setup(coreplayer::CorePlayer* player, coreplayer::DebuggerAgent* agent) override;
  void poll() override { service(); }
  void shutdown() override { leave(true); }
  // Paused or stopped while connected: the player does no frame work.
  bool isSuspended() const override { return isConnected() && paused_; }
  bool isActive() const override { return isConnected(); }

  // The agent's password changed (a movie's debugger tag): connect unless connected.
  void passwordChanged();
  bool connect(bool promptAllowed);
  void connectTo(const std::string& host, int port);
  void disconnect(bool failed, bool exitApplication);
  void leave(bool closeTransport);
  bool isConnected() const;

  // One pass per player tick, before the frame work: drains the tool's messages; true to skip the frame.
  bool service();
  // After every player frame: a frame that sent something waits for `CommandResumeProcessing`.
  void endOfFrame() override;

  void reportTrace(const char* text) override { reportTrace(std::string_view(text ? text : "")); }
  void reportTrace(std::string_view text);
  void reportUrlError(std::string_view url);
  // A script fault: with `break_on_fault` the player stops with reason 3.
  void reportFault();

  // ---- the tool's commands and options
  void handleCommand(std::span<const uint8_t> message);
  // The option's value as text, "undefined" for a name this player does not know.
  std::string getOption(std::string_view name) const;
  // Applies a value; false for an unknown name or a read-only one. Nothing is stored or sent.
  bool applyOption(std::string_view name, std::string_view value);

  // An older control command written as one XML element ("<TOGGLE ID='PLAY'/>"); other text is ignored.
  void handleControlXml(const char* text);
  // The tool's menu: which items apply now and which are checked (all zero until the root movie is in).
  void menuMasks(uint32_t* enabled, uint32_t* selected) const;

  uint32_t playerId() const { return playerId_; }
  int32_t breakReason() const { return breakReason_; }
  bool stopRequested() const { return stopRequested_; }
  bool paused() const { return paused_; }
  DebuggerSocketEventQueue& queue() { return queue_; }

 private:
  bool isRoot() const;
  void greet();
  void flush();
  void drainQueue();
  void dispatch(DebuggerSocketEvent& event);
  bool deliveryAllowed() const;
  void setOption(std::string_view name, std::string_view value);
  void controlTimeline(Command id, MessageReader& in);

  struct OwnFlag;
  static const OwnFlag kOwnFlags[7];

  DataRecorder out_;
  coreplayer::CorePlayer* player_ = nullptr;
  PlayerDebuggerAgent* agent_ = nullptr;
  DebuggerSocketEventQueue queue_;
  uint32_t playerId_ = 0;
  bool connected_ = false;
  bool connectAttempted_ = false;
  bool tryConfiguredHost_ = false;
  bool paused_ = false;
  bool sentSomething_ = false;
  bool squelch_ = true;
  bool stopRequested_ = false;
  int32_t breakReason_ = kNoBreak;
  bool breakOnFault_ = false;
  bool notifyOnFailure_ = false;
  bool enumerateOverride_ = false;
  bool evaluating_ = false;
  bool swfLoadMessages_ = false;
  bool invokeSetters_ = false;
  bool consoleErrors_ = false;
  bool wideLines_ = false;
  uint32_t menuEnabled_ = 0;
  uint32_t menuSelected_ = 0;
};

// The parts a debugging player's debugger is made of: the real agent and debugger in a player started for
// debugging, the inert stand-ins otherwise (so nothing ever connects).
coreplayer::DebuggerAgent* makeDebuggerAgent(coreplayer::CorePlayer* root);
std::unique_ptr<coreplayer::PlayerDebugger> makePlayerDebugger(coreplayer::CorePlayer* player);

}  // namespace diag
