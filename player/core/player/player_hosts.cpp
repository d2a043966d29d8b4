#include "player/core/player/player_hosts.h"

#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/draw/drawing_list.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/action_list.h"
#include "player/movie/timeline/script_thread.h"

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

void PlayerNodeHost::requestQuit() {
  player_->requestQuit(true);
}

bool PlayerNodeHost::dispatchUnload(ScriptThread* timeline) {
  constexpr uint32_t kClipEventUnload = 0x4;
  return timeline->dispatchClipEvent(kClipEventUnload);
}

void PlayerNodeHost::dropQueuedActions(ScriptThread* timeline, bool onlyForeignCode) {
  // With unload handlers queued, the entries of the timeline's own movie code stay for them; every other
  // entry of the timeline goes.
  for (int list : {2, 3})
    if (ActionList* actions = player_->actionList(list)) actions->neutralise(timeline, onlyForeignCode);
}

void PlayerNodeHost::noteNodeRemoved(SObject* node) {
  if (player_->debugger && player_->debugger->isActive()) player_->debugger->nodeRemoved(node);
}

NodeDrawing* PlayerNodeHost::createDrawing(SObject* node) {
  return DrawingList::create(node);
}

int32_t PlayerPlacementHost::contentVersion() const {
  return player_->contentVersion();
}

SObject* PlayerPlacementHost::windowRoot(Window* w) {
  if (w) return nullptr;  // other windows keep their roots themselves
  auto* main = dynamic_cast<PlayerDisplayList*>(player_->mainDisplayList.get());
  return main ? main->root : nullptr;
}

ScriptAtom PlayerPlacementHost::internName(const std::string& text) {
  return player_->internName(text.c_str());
}

std::string PlayerPlacementHost::nextInstanceName() {
  // One counter for the player: the placement's names continue the core player's own.
  return player_->nextInstanceName();
}

uint32_t PlayerLoadHost::contentVersion() const {
  return static_cast<uint32_t>(player_->contentVersion());
}

bool PlayerLoadHost::isShuttingDown() const {
  return player_->shuttingDown;
}

double PlayerLoadHost::currentTimeMillis() {
  return player_->currentTimeMs();
}

void PlayerLoadHost::resizeView(ScriptPlayer*) {
  if (player_->mainDisplayList) player_->mainDisplayList->resizeView(2);
}

}  // namespace coreplayer
