// The timer that samples a device's cached controls every sampling interval (`CTTimerMgr`): a repeating
// player timer of the device's player, owned by the player's timer list once added. Each fire takes one
// sample pass of the device while the device is enabled; a disabled device's fire does nothing. The device
// forgets its timer when it stops caching or goes, which marks the timer dead for the list's purge.
#pragma once

#include <cstdint>

#include "player/core/player/interval_timers.h"

namespace coreplayer {

class CTGameInputDevice;

class CTTimerMgr final : public PlayerTimer {
 public:
  // `movie` and `context` are the running code's, which starts the caching.
  CTTimerMgr(CTGameInputDevice* device, CorePlayer* player, ScriptPlayer* movie, QZgc::GCObject* context,
             uint32_t intervalMs);
  ~CTTimerMgr() override;

  void fire() override;
  // The device lets the timer go: it fires no more and waits for the purge.
  void detach();
  CTGameInputDevice* device() const { return device_; }

 private:
  CTGameInputDevice* device_;
};

}  // namespace coreplayer
