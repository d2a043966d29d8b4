// The player's service list (player_service_list.h).
#include "player/core/player/player_service_list.h"

#include <algorithm>

namespace coreplayer {

void PlayerServiceList::registerService(PlayerService* service) {
  host::CriticalSectionLock hold(lock_.section);
  services_.push_back(service);
}

void PlayerServiceList::unregisterService(PlayerService* service) {
  lock_.section.lock();
  // The poll runs without the lock: wait for it to return unless it is this thread's own (a service that
  // unregisters itself from inside its poll).
  while (calling_ == service && caller_ != std::this_thread::get_id()) {
    lock_.section.unlock();
    std::this_thread::yield();
    lock_.section.lock();
  }
  for (size_t i = services_.size(); i-- > 0;) {
    if (services_[i] != service) continue;
    services_.erase(services_.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < cursor_) cursor_--;
  }
  lock_.section.unlock();
}

bool PlayerServiceList::pollServices() {
  bool worked = false;
  host::CriticalSectionLock hold(lock_.section);
  for (cursor_ = 0; cursor_ < services_.size();) {
    PlayerService* service = services_[cursor_++];
    calling_ = service;
    caller_ = std::this_thread::get_id();
    lock_.section.unlock();
    const bool did = service->poll();
    lock_.section.lock();
    calling_ = nullptr;
    caller_ = std::thread::id();
    worked = worked || did;
  }
  cursor_ = 0;
  return worked;
}

void PlayerServiceList::pauseServices() {
  host::CriticalSectionLock hold(lock_.section);
  for (PlayerService* service : std::vector<PlayerService*>(services_)) service->pause();
}

void PlayerServiceList::resumeServices() {
  host::CriticalSectionLock hold(lock_.section);
  for (PlayerService* service : std::vector<PlayerService*>(services_)) service->resume();
}

size_t PlayerServiceList::size() {
  host::CriticalSectionLock hold(lock_.section);
  return services_.size();
}

}  // namespace coreplayer
