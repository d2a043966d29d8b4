// The sample timer of a device.
#include "platform/services/gameinput/game_input_sample_timer.h"

#include "platform/services/gameinput/game_input_device.h"

namespace coreplayer {

CTTimerMgr::CTTimerMgr(CTGameInputDevice* device, CorePlayer* player, ScriptPlayer* movie,
                       QZgc::GCObject* context, uint32_t intervalMs)
    : PlayerTimer(true, player, movie, context, double(intervalMs)), device_(device) {}

CTTimerMgr::~CTTimerMgr() {
  if (device_) device_->timerGone(this);
  device_ = nullptr;
  ownerContext = nullptr;
}

void CTTimerMgr::fire() {
  if (device_ && device_->enabled()) device_->cacheSample();
}

void CTTimerMgr::detach() {
  device_ = nullptr;
  dead = true;
}

}  // namespace coreplayer
