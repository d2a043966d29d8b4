// The live-player list over the platform's process-wide registry, the activity state computed over it, and
// the lifecycle registrations.
#include "player/core/player/player_globals.h"

#include <algorithm>

#include "player/core/player/core_player.h"
#include "vm/gc/page_heap.h"

namespace coreplayer {

void PlatformGlobals::addLivePlayer(CorePlayer* player) {
  host::CTGlobals::registerPlayer(player);
}

void PlatformGlobals::removeLivePlayer(CorePlayer* player) {
  host::CTGlobals::unregisterPlayer(player);
}

bool PlatformGlobals::isLivePlayer(CorePlayer* player) {
  return host::CTGlobals::isPlayerRegistered(player);
}

void PlatformGlobals::updateActivityState() {
  bool video = false;
  bool sound = false;
  host::CTGlobals::forEachPlayer([&](void* p) {
    auto* player = static_cast<CorePlayer*>(p);
    if (player->paused) return;
    video |= player->videoActivity > 0;
    sound |= player->soundActivity > 0;
  });
  globals_.hooks().activityChanged(video ? 1 : sound ? 2 : 0);
}

void PlatformGlobals::lowMemoryCleanupDone(CorePlayer*) {
  bool pending = false;
  host::CTGlobals::forEachPlayer(
      [&](void* p) { pending |= static_cast<CorePlayer*>(p)->lowMemoryCleanupPending; });
  if (pending) return;
  if (QZgc::GCHeap* heap = QZgc::GCHeap::instance()) heap->recheckMemoryStatus();
}

void PlatformGlobals::registerLifecycle(CorePlayer* player) {
  std::lock_guard<std::mutex> guard(lifecycleLock_);
  if (std::find(lifecyclePlayers_.begin(), lifecyclePlayers_.end(), player) == lifecyclePlayers_.end()) {
    lifecyclePlayers_.push_back(player);
  }
}

void PlatformGlobals::unregisterLifecycle(CorePlayer* player) {
  std::lock_guard<std::mutex> guard(lifecycleLock_);
  std::erase(lifecyclePlayers_, player);
}

bool PlatformGlobals::isLifecycleRegistered(CorePlayer* player) {
  std::lock_guard<std::mutex> guard(lifecycleLock_);
  return std::find(lifecyclePlayers_.begin(), lifecyclePlayers_.end(), player) != lifecyclePlayers_.end();
}

}  // namespace coreplayer
