#include "player/core/player/player_security_scope.h"

#include "player/core/player/core_player.h"

namespace coreplayer {

PlayerSecurityContextScope::PlayerSecurityContextScope(CorePlayer* player, QZgc::GCObject* context)
    : player_(player), saved_(player->currentSecurityContext) {
  player_->currentSecurityContext = context;
}

PlayerSecurityContextScope::~PlayerSecurityContextScope() {
  player_->currentSecurityContext = saved_;
}

}  // namespace coreplayer
