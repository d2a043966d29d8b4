// Native class 250, the interval timers: setInterval (0), clearInterval (1) and setTimeout (2), handed to
// the player's interval manager as their kinds.
#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/script_interval_timer.h"

namespace coreplayer {

namespace {
constexpr int32_t kLegacyIntervalClass = 250;
}  // namespace

void legacyIntervalNative(NativeCallInfo& call) {
  if (call.index <= kSetTimeout) intervalNative(call.player, call, static_cast<int32_t>(call.index));
}

namespace {
const bool intervalRegistered = registerLegacyNativeClass(kLegacyIntervalClass, &legacyIntervalNative);
}  // namespace

}  // namespace coreplayer
