// Small services of the core player for the rest of the system: the shared gradient ramps, the render
// hold, the movie rectangle the stage planes are fitted to, the URL comparison of the networking code, and
// the default makers of the settings manager and the strict-mode scope.
#include <cstring>
#include <string>

#include "player/core/net/url_variables.h"
#include "player/core/player/core_player.h"
#include "player/core/player/settings_manager.h"
#include "player/core/player/strict_mode.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/gradient.h"

namespace coreplayer {

GradientRampTable::GradientRampTable() : ramps_(std::make_shared<GradientRampCache>()) {}
GradientRampTable::~GradientRampTable() = default;

const uint32_t* CorePlayer::acquireGradientRamp(const GradientRecord& gradient, int interpolation,
                                                uint8_t spreadCode) {
  return gradientRampTable ? gradientRampTable->ramps().acquire(gradient, interpolation, spreadCode)
                           : nullptr;
}

void CorePlayer::releaseGradientRamp(const uint32_t* ramp) {
  if (gradientRampTable) gradientRampTable->ramps().release(ramp);
}

bool CorePlayer::movieRect(SRECT* out) const {
  int32_t width = 0, height = 0;
  if (!rootMovie_ || !rootMovie_->getFrameSizeInPixels(&width, &height)) return false;
  const SRECT& f = rootMovie_->frameRect;
  *out = SRECT{f.xmin / 20, f.xmax / 20, f.ymin / 20, f.ymax / 20};
  return true;
}

void CorePlayer::changeRenderHold(int32_t flag) {
  if (flag == 0) {
    renderHoldCount++;
  } else if (renderHoldCount != 0) {
    renderHoldCount--;
  }
}

namespace {

// A URL as the comparison sees it: percent-decoded by the version-10 rules, without one trailing "/", and
// without an explicit default port (":80" for "http:", ":443" for "https:").
std::string comparableUrl(const char* url) {
  VexilString decoded;
  decoded.assignCString("");
  for (const char* p = url; *p;) p = decodeUrlChar(p, decoded, 10, false, true, false, false);
  std::string s(decoded.c_str(), static_cast<size_t>(decoded.length()));
  if (!s.empty() && s.back() == '/') s.pop_back();
  for (const auto& [scheme, port] : {std::pair{"http://", ":80"}, std::pair{"https://", ":443"}}) {
    if (s.compare(0, std::strlen(scheme), scheme) != 0) continue;
    const size_t hostStart = std::strlen(scheme);
    const size_t hostEnd = std::min(s.find('/', hostStart), s.size());
    const size_t portLength = std::strlen(port);
    if (hostEnd - hostStart > portLength && s.compare(hostEnd - portLength, portLength, port) == 0)
      s.erase(hostEnd - portLength, portLength);
  }
  return s;
}

}  // namespace

bool CorePlayer::urlsDiffer(const char* a, const char* b) {
  if (!a || !b) return a != b;
  return comparableUrl(a) != comparableUrl(b);
}

void PlayerParts::updateChangedVariables(CorePlayer* p) {
  p->refreshChangedVariables();
}

std::unique_ptr<SettingsManager> PlayerParts::settings(CorePlayer* p) {
  return std::make_unique<SettingsManager>(p, p->globals->host().debugging());
}

std::unique_ptr<StrictModeManager> PlayerParts::strictMode(CorePlayer* p) {
  return std::make_unique<StrictModeManager>(p);
}

}  // namespace coreplayer
