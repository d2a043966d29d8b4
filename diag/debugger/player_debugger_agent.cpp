// The players' shared debugger agent.
#include "diag/debugger/player_debugger_agent.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "diag/debugger/player_debugger.h"
#include "vm/gc/platform.h"

namespace diag {

namespace {
std::atomic<int> outgoingPortOverride{0};

}  // namespace

PlayerDebuggerAgent::PlayerDebuggerAgent(coreplayer::CorePlayer* root)
    : root_(root), remote_(std::make_shared<RemoteDebugger>(this)) {
  // Without the kernel's random bytes the key would be guessable: end rather than send raw addresses.
  if (!QZgc::getRandomBytes(&addressMask_, sizeof addressMask_)) {
    std::fputs("fatal: cannot read the debugger address key\n", stderr);
    std::abort();
  }
  addressMask_ &= (uint64_t{1} << 47) - 1;
}

PlayerDebuggerAgent::~PlayerDebuggerAgent() {
  remote_->shutdown();
}

uint32_t PlayerDebuggerAgent::registerPlayer(PlayerDebugger* debugger, DebuggerSocketEventQueue* queue,
                                             bool isRoot) {
  korvex::MonitorLocker lock(playersMutex_);
  uint32_t id = ++idCounter_;
  players_[id] = {debugger, queue};
  if (isRoot) rootId_ = id;
  if (activeId_ == 0) activeId_ = id;
  return id;
}

void PlayerDebuggerAgent::unregisterPlayer(uint32_t id) {
  korvex::MonitorLocker lock(playersMutex_);
  players_.erase(id);
  if (rootId_ == id) rootId_ = 0;
}

bool PlayerDebuggerAgent::selectPlayer(uint32_t id) {
  korvex::MonitorLocker lock(playersMutex_);
  auto it = players_.find(id);
  if (it == players_.end()) return false;
  activeId_ = id;
  remote_->setEventQueue(it->second.queue);
  return true;
}

uint32_t PlayerDebuggerAgent::activePlayer() {
  korvex::MonitorLocker lock(playersMutex_);
  return activeId_;
}

uint32_t PlayerDebuggerAgent::rootPlayer() {
  korvex::MonitorLocker lock(playersMutex_);
  return rootId_;
}

std::vector<uint32_t> PlayerDebuggerAgent::playerIds() {
  korvex::MonitorLocker lock(playersMutex_);
  std::vector<uint32_t> ids;
  for (const auto& [id, entry] : players_) ids.push_back(id);
  return ids;
}

PlayerDebugger* PlayerDebuggerAgent::debuggerOf(uint32_t id) {
  korvex::MonitorLocker lock(playersMutex_);
  auto it = players_.find(id);
  return it == players_.end() ? nullptr : it->second.debugger;
}

void PlayerDebuggerAgent::storeOption(const std::string& name, const std::string& value) {
  korvex::MonitorLocker lock(optionsMutex_);
  options_[name] = value;
}

void PlayerDebuggerAgent::replayOptions(
    const std::function<void(const std::string&, const std::string&)>& apply) {
  korvex::MonitorLocker lock(optionsMutex_);
  for (const auto& [name, value] : options_) apply(name, value);
}

void PlayerDebuggerAgent::enable(const char* passwordDigest) {
  if (!passwordDigest) return;
  bool changed = !enabled() || !passwordMatches(passwordDigest);
  DebuggerAgent::enable(passwordDigest);
  if (!changed) return;
  if (PlayerDebugger* root = debuggerOf(rootPlayer())) root->passwordChanged();
}

int PlayerDebuggerAgent::outgoingPort() {
  int port = outgoingPortOverride.load();
  return port ? port : kOutgoingPort;
}

void PlayerDebuggerAgent::setOutgoingPortForTesting(int port) {
  outgoingPortOverride.store(port);
}

}  // namespace diag
