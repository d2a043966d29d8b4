// The player's current security context switched for a scope: both the current and the second context
// come back when the scope ends, on every exit (also when a script error unwinds through it), through the
// setters that keep the value accessors in step. The security table's own switch, with its effective
// context and clone rules, is SecurityContextScope (net/security/security_context_scope.h).
#pragma once

#include "player/core/player/core_player.h"

namespace coreplayer {

class CurrentContextScope {
 public:
  CurrentContextScope(CorePlayer* player, QZgc::GCObject* context)
      : player_(player), current_(player->currentSecurityContext), second_(player->secondSecurityContext) {
    player_->setCurrentSecurityContext(context);
  }
  ~CurrentContextScope() {
    player_->setCurrentSecurityContext(current_);
    player_->setSecondSecurityContext(second_);
  }
  CurrentContextScope(const CurrentContextScope&) = delete;
  CurrentContextScope& operator=(const CurrentContextScope&) = delete;

 private:
  CorePlayer* player_;
  QZgc::GCObject* current_;
  QZgc::GCObject* second_;
};

}  // namespace coreplayer
