// `PlayerDebuggerAgent`, the debugger agent that the players of one tree share: the one connection to the
// tool (`RemoteDebugger`), the table of registered players with the active one whose queue receives what
// the tool sends, and the options the tool set, which a player that joins later takes over.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diag/debugger/debugger_event_queue.h"
#include "diag/debugger/remote_debugger.h"
#include "player/core/player/player_parts.h"

namespace diag {

class PlayerDebugger;

class PlayerDebuggerAgent : public coreplayer::DebuggerAgent, public PlayerSelector {
 public:
  static constexpr int kOutgoingPort = 7935;

  explicit PlayerDebuggerAgent(coreplayer::CorePlayer* root);
  ~PlayerDebuggerAgent() override;

  // Ids start at 1 and are never reused. The root player's debugger also becomes the root entry.
  uint32_t registerPlayer(PlayerDebugger* debugger, DebuggerSocketEventQueue* queue, bool isRoot);
  void unregisterPlayer(uint32_t id);
  // Makes a registered player the active one and points the socket at its queue; false for an unknown id.
  bool selectPlayer(uint32_t id) override;
  uint32_t activePlayer();
  uint32_t rootPlayer();
  std::vector<uint32_t> playerIds();
  PlayerDebugger* debuggerOf(uint32_t id);

  void storeOption(const std::string& name, const std::string& value);
  // Hands every stored option to `apply` (the joining player's option setter, which stores and sends
  // nothing).
  void replayOptions(const std::function<void(const std::string&, const std::string&)>& apply);

  // The movie's password changes: the root player's debugger connects.
  void enable(const char* passwordDigest) override;
  bool hasPassword() const { return enabled() && !password().empty(); }
  std::string_view passwordText() const { return password(); }

  // An object's address as the tool sees it: XOR one random key of the session, so that the tool can match
  // ids but learns nothing of the memory layout. Null stays 0.
  uint64_t objectId(const void* address) const {
    return address ? reinterpret_cast<uintptr_t>(address) ^ addressMask_ : 0;
  }

  RemoteDebugger& remote() { return *remote_; }
  coreplayer::CorePlayer* rootCorePlayer() const { return root_; }
  bool connected() const { return connected_; }
  void setConnected(bool connected) { connected_ = connected; }
  bool concurrent() const { return concurrent_; }
  void setConcurrent(bool concurrent) { concurrent_ = concurrent; }

  // The tool's port for outgoing connections; tests point it at a listener of their own.
  static int outgoingPort();
  static void setOutgoingPortForTesting(int port);

 private:
  struct Entry {
    PlayerDebugger* debugger;
    DebuggerSocketEventQueue* queue;
  };

  coreplayer::CorePlayer* root_;
  std::shared_ptr<RemoteDebugger> remote_;
  // Both locks are recursive and taken safepoint-aware; the players lock comes before the remote
  // debugger's monitor.
  korvex::RecursiveMonitor optionsMutex_;
  std::map<std::string, std::string> options_;
  korvex::RecursiveMonitor playersMutex_;
  std::map<uint32_t, Entry> players_;
  uint32_t idCounter_ = 0;
  uint32_t rootId_ = 0;
  uint32_t activeId_ = 0;
  bool connected_ = false;
  bool concurrent_ = false;
  uint64_t addressMask_ = 0;
};

}  // namespace diag
