// The player's local connections: one manager for each transport scope, the global and the per-user one,
// each over its own shared segment. Both segments are owner-only and named with the user's id (a segment
// open to every user of the machine would let any of them read and forge the messages); the global scope's
// segment carries its key 0x53414E44 in its name, the per-user scope's the key derived from the user id.
// A segment that cannot be opened leaves its manager without a lock, so its connects answer true and
// register nothing, as the protocol says.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/localconnection/legacy_object_services.h"
#include "net/localconnection/local_connection_manager.h"
#include "player/core/net/local_connection_shared_memory.h"
#include "player/core/player/player_parts.h"

namespace korvex {
class Toplevel;
}

namespace coreplayer {

class CorePlayer;

// The per-user scope's key of the user id: the hash of the protocol, 1 for a hash of 0.
uint32_t perUserLocalConnectionKey(uint32_t uid);
// The base name of a scope's segment and semaphore.
std::string localConnectionSegmentName(bool perUser, uint32_t uid);

class PlayerLocalConnections final : public LocalConnectionLayer, public LocalConnectionHost {
 public:
  explicit PlayerLocalConnections(CorePlayer* player) : player_(player) {}
  // The player's first-engine LocalConnection objects let go of their records.
  ~PlayerLocalConnections() override;

  // The player's layer, made on first use when `create`; null otherwise.
  static PlayerLocalConnections* of(CorePlayer* player, bool create);

  // The manager of the scope, made (with its segment opened) on first use when `create`; null otherwise.
  // The global one is refused with TypeError 3691, thrown through `toplevel`, while its state words say the
  // resource limit is reached and the root movie is script-VM content.
  static LocalConnectionManager* manager(CorePlayer* player, bool perUser, bool create,
                                         korvex::Toplevel* toplevel = nullptr);

  // What the player's first-engine listeners ask of it; null before the player's first manager is made.
  static LegacyObjectServices* legacyObjects(CorePlayer* player);

  // The global scope's idle work, then the per-user scope's.
  void idle() override;
  void closeAll() override;

 private:
  struct Scope {
    SharedMemoryLocalConnection transport;  // declared first: it outlives the manager working on it
    std::unique_ptr<LocalConnectionManager> manager;
  };
  void collect(bool full) override;
  void showLocalSecurityPrompt(const LocalConnectionDelivery& report) override;
  SecurityContextTable* securityContexts() override;

  CorePlayer* player_;
  PlayerLegacyObjectServices legacyObjects_{player_};  // outlives the managers' listeners
  std::unique_ptr<Scope> scopes_[2];                   // global, per-user
};

}  // namespace coreplayer
