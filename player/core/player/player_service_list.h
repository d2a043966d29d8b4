// The player's service list: the objects that are polled once per frame and told when the player pauses and
// resumes (the network context among them). Services may be registered and unregistered from any thread; an
// unregister waits while another thread is inside exactly that service's poll, so a service is never
// destroyed under a running poll. A service may unregister itself from inside its own poll.
#pragma once

#include <cstddef>
#include <thread>
#include <vector>

#include "platform/host/threads/critical_section.h"

namespace coreplayer {

class PlayerService {
 public:
  virtual ~PlayerService() = default;
  // Whether work was done.
  virtual bool poll() = 0;
  virtual void pause() {}
  virtual void resume() {}
};

class PlayerServiceList {
 public:
  PlayerServiceList() = default;
  PlayerServiceList(const PlayerServiceList&) = delete;
  PlayerServiceList& operator=(const PlayerServiceList&) = delete;

  void registerService(PlayerService* service);
  // Removes every entry of the service, after any poll of it on another thread has returned.
  void unregisterService(PlayerService* service);
  // Each service's poll in order, the lock released around each call; whether any answered true.
  bool pollServices();
  void pauseServices();
  void resumeServices();
  size_t size();

 private:
  host::TMutex lock_;
  std::vector<PlayerService*> services_;
  // The service being polled and the thread polling it.
  PlayerService* calling_ = nullptr;
  std::thread::id caller_;
  // The index of the next service of the running poll pass, moved back by removals before it.
  size_t cursor_ = 0;
};

}  // namespace coreplayer
