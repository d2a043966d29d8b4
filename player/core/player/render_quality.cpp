// The player's render quality as scripts name it: "_quality" and "_highquality" of first-engine clips and
// the quality names of the newer VM's stage read and set the same level and flags here.
#include "player/core/legacy/clip_properties.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"

namespace coreplayer {

bool CorePlayer::setQualityByName(const char* name) {
  RenderQuality q;
  if (!qualityFromName(name, &q)) return false;
  frameQuality = q.level;
  autoQuality = q.autoQuality;
  bestQuality = q.best;
  linearQuality = q.linear;
  if (!displayLists.empty() && displayLists.front()) displayLists.front()->resizeView(2);
  return true;
}

const char* CorePlayer::qualityName() const {
  return qualityNameOf(frameQuality, bestQuality);
}

int32_t CorePlayer::highQuality() const {
  return highQualityOf(frameQuality, bestQuality);
}

}  // namespace coreplayer
