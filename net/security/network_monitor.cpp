#include "net/security/network_monitor.h"

#include "player/core/player/core_player.h"
#include "vm/gc/enter_frame.h"

namespace coreplayer {

void NetworkMonitor::onNetworkChange() {
  CorePlayer* player = player_;
  if (!player) return;
  if (player->isCloseRequested()) {
    player->closeProtected();
    return;
  }
  // No re-entry: a thread that is inside the player already (a change reported from within a callback)
  // is not let in a second time.
  if (QZgc::EnterFrame::current()) return;
  player->enter([&] {
    if (listeners_.application) listeners_.application(*player);
    if (PlatformGlobals::isLivePlayer(player) && listeners_.connections) listeners_.connections(*player);
  });
}

}  // namespace coreplayer
