// The two transport scopes of a player's local connections, made on first use.
#include "net/localconnection/player_local_connections.h"

#include <unistd.h>

#include "net/localconnection/legacy_local_connection.h"
#include "net/security/security_context_table.h"
#include "net/security/security_services.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/script_player.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {

constexpr uint32_t kGlobalKey = 0x53414E44;  // "SAND"
constexpr int32_t kResourceLimitExceeded = 3691;

}  // namespace

uint32_t perUserLocalConnectionKey(uint32_t uid) {
  uint32_t h = ~(uid * 0x7FFFu);
  h ^= h >> 10;
  h *= 9;
  h ^= h >> 6;
  h *= 16389;
  h ^= h >> 16;
  return h ? h : 1;
}

std::string localConnectionSegmentName(bool perUser, uint32_t uid) {
  return "vexil-localconnection-" + std::to_string(perUser ? perUserLocalConnectionKey(uid) : kGlobalKey);
}

PlayerLocalConnections::~PlayerLocalConnections() {
  forgetLegacyLocalConnections(player_);
}

PlayerLocalConnections* PlayerLocalConnections::of(CorePlayer* player, bool create) {
  if (!player) return nullptr;
  if (auto* layer = dynamic_cast<PlayerLocalConnections*>(player->localConnections.get())) return layer;
  if (!create || player->localConnections) return nullptr;
  player->localConnections = std::make_unique<PlayerLocalConnections>(player);
  return static_cast<PlayerLocalConnections*>(player->localConnections.get());
}

LocalConnectionManager* PlayerLocalConnections::manager(CorePlayer* player, bool perUser, bool create,
                                                        korvex::Toplevel* toplevel) {
  PlayerLocalConnections* layer = of(player, create);
  if (!layer) return nullptr;
  std::unique_ptr<Scope>& scope = layer->scopes_[perUser ? 1 : 0];
  if (!scope) {
    if (!create) return nullptr;
    scope = std::make_unique<Scope>();
    scope->transport.open(localConnectionSegmentName(perUser, uint32_t(getuid())));
    scope->manager = std::make_unique<LocalConnectionManager>(player->gc, &scope->transport,
                                                              &scope->transport.segment(), layer);
  }
  if (!perUser && toplevel && scope->manager->resourceLimitReached() && player->rootMovie() &&
      player->rootMovie()->actionScript3)
    toplevel->throwTypeError(kResourceLimitExceeded);
  return scope->manager.get();
}

LegacyObjectServices* PlayerLocalConnections::legacyObjects(CorePlayer* player) {
  PlayerLocalConnections* layer = of(player, false);
  return layer ? &layer->legacyObjects_ : nullptr;
}

void PlayerLocalConnections::idle() {
  for (auto& scope : scopes_)
    if (scope) scope->manager->idle();
}

void PlayerLocalConnections::closeAll() {
  for (auto& scope : scopes_)
    if (scope) scope->manager->closeAll();
}

void PlayerLocalConnections::collect(bool full) {
  if (!player_->gc) return;
  if (full)
    player_->gc->collect();
  else
    player_->gc->reapZeroCountTable(true);
}

SecurityContextTable* PlayerLocalConnections::securityContexts() {
  auto* security = dynamic_cast<TableSecurityServices*>(player_->securityServices());
  return security ? &security->table() : nullptr;
}

void PlayerLocalConnections::showLocalSecurityPrompt(const LocalConnectionDelivery& report) {
  SecurityContextTable* contexts = securityContexts();
  if (!contexts) return;
  contexts->showLocalSecurityPrompt(report.accessorText.c_str(), report.targetText.c_str(),
                                    report.targetIsLocal, report.accessorVersion, report.targetVersion);
}

}  // namespace coreplayer
