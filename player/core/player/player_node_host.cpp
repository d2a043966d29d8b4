#include "player/core/player/player_node_host.h"

#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"

namespace coreplayer {

int32_t PlayerNodeHost::contentVersion() const {
  return player_->contentVersion();
}

int32_t PlayerNodeHost::maxSwfVersion() const {
  return player_->maxSwfVersion;
}

bool PlayerNodeHost::isShuttingDown() const {
  return player_->shuttingDown;
}

bool PlayerNodeHost::hasQuitRequest() const {
  return player_->quitRequested;
}

NodeWindow* PlayerNodeHost::mainWindow() const {
  return dynamic_cast<PlayerDisplayList*>(player_->mainDisplayList.get());
}

SObject* PlayerNodeHost::dragTarget() const {
  return player_->dragNode;
}

void PlayerNodeHost::endDrag() {
  if (SObject* node = player_->dragNode) node->flags &= ~SObject::kDragLockCenter;
  player_->dragNode = nullptr;
  player_->dragInProgress = false;
}

}  // namespace coreplayer
