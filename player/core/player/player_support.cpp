// Small services of the core player for the rest of the system: the shared gradient ramps and the default
// makers of the settings manager and the strict-mode scope.
#include "player/core/player/core_player.h"
#include "player/core/player/settings_manager.h"
#include "player/core/player/strict_mode.h"
#include "render/soft/gradient.h"

namespace coreplayer {

GradientRampTable::GradientRampTable() : ramps_(std::make_unique<GradientRampCache>()) {}
GradientRampTable::~GradientRampTable() = default;

const uint32_t* CorePlayer::acquireGradientRamp(const GradientRecord& gradient, int interpolation,
                                                uint8_t spreadCode) {
  return gradientRampTable ? gradientRampTable->ramps().acquire(gradient, interpolation, spreadCode)
                           : nullptr;
}

void CorePlayer::releaseGradientRamp(const uint32_t* ramp) {
  if (gradientRampTable) gradientRampTable->ramps().release(ramp);
}

std::unique_ptr<SettingsManager> PlayerParts::settings(CorePlayer* p) {
  return std::make_unique<SettingsManager>(p, p->globals->host().debugging());
}

std::unique_ptr<StrictModeManager> PlayerParts::strictMode(CorePlayer* p) {
  return std::make_unique<StrictModeManager>(p);
}

}  // namespace coreplayer
