#include "player/core/player/stage_services.h"

#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

PlatformStageServices::PlatformStageServices(DisplayListPart* window, korvex::Toplevel* toplevel)
    : window_(window) {
  toplevel_ = toplevel;
}

PlatformStageServices::PlatformStageServices(CorePlayer* player) : player_(player) {}

CorePlayer* PlatformStageServices::stagePlayer() const {
  if (player_) return player_;
  auto* list = dynamic_cast<PlayerDisplayList*>(window_);
  return list ? list->player() : nullptr;
}

bool PlatformStageServices::fullScreenSourceRect(SRECT* out) const {
  CorePlayer* player = stagePlayer();
  if (!player || player->fullScreenSourceRect.isEmpty()) return false;
  *out = player->fullScreenSourceRect;
  return true;
}

void PlatformStageServices::setFullScreenSourceRect(const SRECT* rect) {
  CorePlayer* player = stagePlayer();
  if (!player) return;
  if (!rect || rect->xmax < rect->xmin || rect->ymax < rect->ymin) {
    player->setFullScreenSourceRect(SRECT::empty());
    return;
  }
  player->setFullScreenSourceRect(*rect);
}

bool PlatformStageServices::gcTrace(QZgc::GC* gc, size_t) {
  stageVideos.trace(gc);
  stage3Ds.trace(gc);
  toplevel_.trace(gc);
  return false;
}

}  // namespace coreplayer
