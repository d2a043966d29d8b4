// The stage video view of a StageVideo: a `CTStageVideoView` whose host is the StageVideo itself (held
// weakly) and its player. The stream controller that plays a file or a live stream through the platform for
// a StageVideo makes it here.
#pragma once

#include <memory>

#include "media/video/ios/stage_video_view.h"

namespace coreplayer {

class StageVideoObject;

// Null when the StageVideo serves no player or its player has no files.
std::unique_ptr<VexilVideo::CTStageVideoView> createStageVideoView(StageVideoObject* stageVideo);

}  // namespace coreplayer
