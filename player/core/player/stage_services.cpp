#include "player/core/player/stage_services.h"

#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

PlatformStageServices::PlatformStageServices(DisplayListPart* window, korvex::Toplevel* toplevel)
    : window_(window) {
  toplevel_ = toplevel;
}

PlatformStageServices::PlatformStageServices(CorePlayer* player) : player_(player) {}

bool PlatformStageServices::gcTrace(QZgc::GC* gc, size_t) {
  stageVideos.trace(gc);
  stage3Ds.trace(gc);
  toplevel_.trace(gc);
  return false;
}

}  // namespace coreplayer
