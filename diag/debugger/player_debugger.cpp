// The player debugger's connection, greeting, service pass and reports.
#include "diag/debugger/player_debugger.h"

#include <atomic>
#include <optional>

#include "diag/debugger/report_writer.h"
#include "diag/debugger/vm/player_vm_debugger.h"
#include "diag/telemetry/telemetry_socket_transport.h"
#include "platform/host/clock.h"
#include "platform/host/globals/ct_globals.h"
#include "platform/host/log.h"
#include "platform/host/thread_util.h"
#include "player/core/player/core_player.h"
#include "player/core/player/settings_manager.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/fixed_malloc.h"

namespace diag {

namespace {

// One host prompt at a time in the process.
std::atomic<int> promptsActive{0};

// The pause between connection attempts, on the virtual clock in headless runs.
void pauseBetweenAttempts() {
  if (host::VirtualClock::enabled())
    host::VirtualClock::advanceBy(int64_t{PlayerDebugger::kConnectRetryMs} * 1000000);
  else
    host::sleepMilliseconds(PlayerDebugger::kConnectRetryMs);
}

std::string settingText(coreplayer::SettingsManager* settings, const char* name) {
  if (!settings) return {};
  char* text = settings->getString16(name).duplicateUtf8();
  std::string copy = text ? text : "";
  qzFree(text);
  return copy;
}

bool settingFlag(coreplayer::SettingsManager* settings, const char* name) {
  return settings && settings->getBool(name);
}

}  // namespace

PlayerDebugger::PlayerDebugger() = default;

PlayerDebugger::~PlayerDebugger() {
  resetMovies();
  if (agent_) agent_->unregisterPlayer(playerId_);
  // Whatever is still queued goes with the queue; the socket no longer points here.
}

void PlayerDebugger::setup(coreplayer::CorePlayer* player, coreplayer::DebuggerAgent* agent) {
  player_ = player;
  agent_ = dynamic_cast<PlayerDebuggerAgent*>(agent);
  if (!agent_ || playerId_) return;
  playerId_ = agent_->registerPlayer(this, &queue_, player && player->isRootPlayer());
  registration = static_cast<int32_t>(playerId_);
  if (isRoot())
    agent_->selectPlayer(playerId_);
  else if (agent_->connected())
    // A child player joins the root's connection (announced only while the tool asked for that).
    connect(false);
}

bool PlayerDebugger::isRoot() const {
  return player_ && player_->isRootPlayer();
}

bool PlayerDebugger::isConnected() const {
  return agent_ && agent_->remote().state() == DebuggerSocket::kConnected;
}

void PlayerDebugger::passwordChanged() {
  tryConfiguredHost_ = true;
  if (PlayerVmDebugger* vm = vmDebugger()) vm->setEnabled(true);
  if (isConnected() || !player_) return;
  connect(!settingFlag(player_->settings.get(), "debuggerDontShow"));
}

bool PlayerDebugger::connect(bool promptAllowed) {
  if (!agent_ || connected_ || (connectAttempted_ && !promptAllowed)) return false;
  connectAttempted_ = true;
  connected_ = agent_->connected();
  if (!connected_) {
    if (!isRoot() || !agent_->hasPassword()) return false;
    coreplayer::SettingsManager* settings = player_->settings.get();
    if (settingFlag(settings, "debuggerListenForConnection")) {
      // The tool connects to us, on this machine's loopback address only; nothing goes out.
      tryConfiguredHost_ = false;
      listenOn("127.0.0.1", settings->getInt("debuggerPort"));
    } else if (tryConfiguredHost_) {
      tryConfiguredHost_ = false;
      std::string host =
          settingFlag(settings, "debuggerLocalhost") ? "localhost" : settingText(settings, "debuggerMachine");
      if (!host.empty()) {
        for (int attempt = 0; attempt < kConnectAttempts && !isConnected(); ++attempt) {
          if (attempt > 0) pauseBetweenAttempts();
          connectTo(host, PlayerDebuggerAgent::outgoingPort());
        }
      }
    }
    bool prompt = promptAllowed || !settingFlag(settings, "debuggerDontShow");
    // Only the attempt that took the process's prompt mark gives it back.
    if (!isConnected() && prompt) {
      if (promptsActive.fetch_add(1) == 0) {
        while (std::optional<std::string> host = player_->promptForDebuggerHost()) {
          connectTo(*host, PlayerDebuggerAgent::outgoingPort());
          if (isConnected()) break;
          redrawAfterPrompt_ = true;
        }
      }
      promptsActive.fetch_sub(1);
    }
    if (!isConnected()) {
      connectFailed_ = true;
      connected_ = false;
      paused_ = false;
      player_->clearBreak(false);
      agent_->remote().close();
      return false;
    }
  }
  if (!isRoot() && agent_->concurrent()) {
    greet();
    agent_->replayOptions(
        [this](const std::string& name, const std::string& value) { applyOption(name, value); });
  }
  requestMissingDebugInfo();
  if (!player_->debuggerBridge.waiting()) player_->requestBreak();
  return true;
}

void PlayerDebugger::connectTo(const std::string& host, int port) {
  // The tool gets full control of the player: only a tool on this machine may have it.
  if (!TelemetrySocketTransport::isLoopbackHost(host.c_str())) {
    std::string line = "Debugger: not connecting to " + host + ": only this machine's addresses are allowed";
    player_->legacyTrace(line.c_str());
    return;
  }
  RemoteDebugger& remote = agent_->remote();
  if (!remote.start(&queue_, -1)) return;
  connected_ = true;
  drainQueue();
  remote.connect(host, port);
  // The connect is bounded by the socket's time-out; the margin covers the socket thread's pass.
  DebuggerSocketEvent event;
  while (queue_.waitPop(&event, RemoteDebugger::kConnectTimeoutMs + 2000)) {
    bool result = event.kind == DebuggerSocketEvent::Kind::ConnectResult;
    dispatch(event);
    if (result) return;
  }
  disconnect(true, false);
}

void PlayerDebugger::listenOn(const std::string& address, int port) {
  connected_ = false;
  int descriptor = player_->acceptDebuggerConnection(address, port);
  if (descriptor < 0) return;
  if (!agent_->remote().start(&queue_, descriptor)) return;
  connected_ = true;
  // The accepted connection's result is queued already: the greeting follows.
  drainQueue();
}

void PlayerDebugger::disconnect(bool failed, bool exitApplication) {
  if (isRoot() && agent_) {
    // The closed transport posts nothing more: the connection is over for every player of the tree, so that
    // a later debugger tag can connect again.
    agent_->remote().close();
    agent_->setConnected(false);
  }
  connected_ = false;
  paused_ = false;
  if (!player_) return;
  player_->clearBreak(false);
  // The platform player decides whether the application ends (this one refuses).
  if (exitApplication && player_->hasApplicationObject()) player_->exitApplication(0);
  (void)failed;
}

void PlayerDebugger::leave(bool closeTransport) {
  if (!agent_) return;
  bool connected = isConnected();
  if (connected) {
    if (isRoot())
      writeEmptyReport(out_, Report::Exit);
    else
      writeU32Report(out_, Report::PlayerExit, playerId_);
  }
  if (!isRoot()) {
    if (agent_->activePlayer() == playerId_) {
      uint32_t root = agent_->rootPlayer();
      agent_->selectPlayer(root);
      if (connected) writeActivePlayer(out_, root, true);
    }
  }
  flush();
  if (isRoot() && closeTransport) agent_->remote().close();
  paused_ = false;
  if (player_) player_->clearBreak(false);
  connected_ = false;
  // The player releases its agent reference right after this.
  agent_->unregisterPlayer(playerId_);
  agent_ = nullptr;
}

void PlayerDebugger::greet() {
  bool connected = isConnected();
  if (connected) writeVersion(out_, static_cast<uint32_t>(player_->contentVersion()));
  if (agent_->concurrent()) writeU32Report(out_, Report::PlayerCreated, playerId_);
  coreplayer::ScriptPlayer* root = player_->rootMovie();
  writeNamedValueReport(out_, Report::Parameter, "movie", root ? root->url : std::string());
  if (agent_->hasPassword())
    writeNamedValueReport(out_, Report::Parameter, "password", agent_->passwordText());
  if (!player_->avmCore) {
    listLegacyObjects();
    writeGlobalObjectPlaced(out_);
  }
  for (const RegisteredMovie& entry : movies_) reportScripts(entry);
  if (connected)
    for (const RegisteredMovie& entry : movies_) reportBreakpoints(entry);
  writeEmptyReport(out_, Report::BreakpointsWanted);
  flush();
  checkInSync();
}

bool PlayerDebugger::deliveryAllowed() const {
  return connected_ && agent_ && (isRoot() || agent_->concurrent());
}

void PlayerDebugger::flush() {
  if (deliveryAllowed() && out_.length() > 0) {
    agent_->remote().send(playerId_, out_.data(), static_cast<size_t>(out_.length()));
    agent_->remote().flush();
    sentSomething_ = true;
  }
  out_.clear();
}

void PlayerDebugger::drainQueue() {
  DebuggerSocketEvent event;
  while (queue_.pop(&event)) dispatch(event);
}

void PlayerDebugger::dispatch(DebuggerSocketEvent& event) {
  switch (event.kind) {
    case DebuggerSocketEvent::Kind::ConnectResult:
      if (event.status != 0) return disconnect(true, false);
      agent_->setConnected(true);
      return greet();
    case DebuggerSocketEvent::Kind::Closed:
      agent_->setConnected(false);
      return disconnect(false, false);
    case DebuggerSocketEvent::Kind::Data:
      return handleCommand(event.bytes);
  }
}

bool PlayerDebugger::service() {
  if (!agent_) return false;
  drainQueue();
  if (redrawAfterPrompt_) {
    redrawAfterPrompt_ = false;
    if (player_ && player_->mainDisplayList) player_->mainDisplayList->redraw();
  }
  if (!isConnected()) return false;
  uint32_t enabled, selected;
  menuMasks(&enabled, &selected);
  if (enabled != menuEnabled_ || selected != menuSelected_) {
    menuEnabled_ = enabled;
    menuSelected_ = selected;
    if (connected_) {
      writeMenuState(out_, enabled, selected);
      flush();
    }
  }
  reportFocusProperties();
  return paused_;
}

void PlayerDebugger::endOfFrame() {
  if (!isConnected() || paused_ || !sentSomething_) return;
  sentSomething_ = false;
  writeEmptyReport(out_, Report::Paused);
  flush();
  // The pause message itself is no reason for another pause.
  sentSomething_ = false;
  paused_ = true;
}

void PlayerDebugger::reportTrace(std::string_view text) {
  if (!isConnected()) return;
  writeTextReport(out_, Report::Trace, text);
  flush();
}

void PlayerDebugger::reportFault() {
  if (!breakOnFault_ || evaluating_) return;
  breakReason_ = kFault;
  stopRequested_ = true;
}

coreplayer::DebuggerAgent* makeDebuggerAgent(coreplayer::CorePlayer* root) {
  if (root && root->globals && root->globals->host().debugging()) return new PlayerDebuggerAgent(root);
  return new coreplayer::DebuggerAgent();
}

std::unique_ptr<coreplayer::PlayerDebugger> makePlayerDebugger(coreplayer::CorePlayer* player) {
  if (player && player->globals && player->globals->host().debugging())
    return std::make_unique<PlayerDebugger>();
  return std::make_unique<coreplayer::PlayerDebugger>();
}

}  // namespace diag
